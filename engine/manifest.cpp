#include "engine/manifest.h"

#include "engine/file_services.h"
#include "engine/free_space.h"
#include "engine/install.h"
#include "engine/run_log.h"
#include "engine/system_info.h"
#include "engine/text_lines.h"

namespace zelph {

namespace {

void LoadList(SetupView& form, ListId list, const char* fileName)
{
    form.SetRows(list, LoadRows(JoinSource(fileName)));
}

// Checks every row and adds up the sizes of all listed sources. A source that cannot be
// sized stops the count at its row: it stays checked, later rows stay unchecked.
void CheckAndTotal(SetupView& form)
{
    const std::size_t rows = form.RowCount(ListId::FileNames);
    for (std::size_t i = 0; i < rows; ++i) {
        form.SetChecked(i, true);
        Run.TotalSize += FileSize(JoinSource(form.Row(ListId::SourceFiles, i)));
    }
}

}  // namespace

void LoadManifest()
{
    SetupView& form = *Run.SetForm;
    Run.TotalSize = 0;
    form.MoveTo(105, 182);
    Run.SourceDir = CurrentDirectory();
    LoadList(form, ListId::License, "License.txt");
    form.LoadLogo(JoinSource("Logo.bmp"));
    LoadList(form, ListId::FileNames, "Target.inf");
    LoadList(form, ListId::SourceFiles, "Source.inf");
    LoadList(form, ListId::Folders, "Folders.inf");
    form.SetCaption(LabelId::Label2, "Space Required.");
    Run.ProductName = form.Row(ListId::Folders, 0);
    Run.LinkName = Run.ProductName + ".lnk";
    form.SetTitle(Run.ProductName + " Setup");
    Note("Medium " + Run.SourceDir + ": product \"" + Run.ProductName + "\", " +
         std::to_string(form.RowCount(ListId::FileNames)) + " files, " +
         std::to_string(form.RowCount(ListId::Folders)) + " folders");
    CheckAndTotal(form);
    Note("Size of the listed files: " + std::to_string(Run.TotalSize) + " bytes");
    form.SetCaption(LabelId::InstallSize, std::to_string(Run.TotalSize / 1000) + "  kilo bytes");
    ShowFreeSpace();
    form.Focus(FocusTarget::Install);
    ProbeInstallation();
}

}  // namespace zelph
