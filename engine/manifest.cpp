#include "engine/manifest.h"

#include "engine/file_services.h"
#include "engine/free_space.h"
#include "engine/install.h"
#include "engine/run_log.h"
#include "engine/system_info.h"

namespace zelph {

namespace {

// Checks every row and adds up the sizes of all listed sources. A source that cannot be
// sized stops the count at its row: it stays checked, later rows stay unchecked.
void CheckAndTotal(SetupView& form, const Medium& medium)
{
    const std::size_t rows = form.RowCount(ListId::FileNames);
    for (std::size_t i = 0; i < rows; ++i) {
        form.SetChecked(i, true);
        form.Row(ListId::SourceFiles, i);  // a row Source.inf lacks fails here, with its index
        Run.TotalSize += medium.sizes.at(i).Get();
    }
}

}  // namespace

void LoadManifest()
{
    SetupView& form = *Run.SetForm;
    Run.TotalSize = 0;
    Run.MediumLoaded = false;
    form.MoveTo(105, 182);
    Run.SourceDir = CurrentDirectory();
    const Medium& medium = TheMedium();
    form.SetRows(ListId::License, medium.license.Get());
    form.LoadLogo(JoinSource("Logo.bmp"));
    form.SetRows(ListId::FileNames, medium.targets.Get());
    form.SetRows(ListId::SourceFiles, medium.sources.Get());
    form.SetRows(ListId::Folders, medium.folders.Get());
    form.SetCaption(LabelId::Label2, "Space Required.");
    Run.ProductName = form.Row(ListId::Folders, 0);
    Run.LinkName = Run.ProductName + ".lnk";
    form.SetTitle(Run.ProductName + " Setup");
    Note("Medium " + Run.SourceDir + ": product \"" + Run.ProductName + "\", " +
         std::to_string(form.RowCount(ListId::FileNames)) + " files, " +
         std::to_string(form.RowCount(ListId::Folders)) + " folders");
    CheckAndTotal(form, medium);
    Run.MediumLoaded = true;
    Note("Size of the listed files: " + std::to_string(Run.TotalSize) + " bytes");
    form.SetCaption(LabelId::InstallSize, std::to_string(Run.TotalSize / 1000) + "  kilo bytes");
    ShowFreeSpace();
    form.Focus(FocusTarget::Install);
    ProbeInstallation();
}

}  // namespace zelph
