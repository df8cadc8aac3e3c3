#include "engine/install/loading.h"

#include "engine/core/errors.h"
#include "engine/install/free_space.h"
#include "engine/install/install.h"
#include "engine/install/installation.h"
#include "engine/install/registration.h"
#include "engine/platform/file_services.h"
#include "engine/platform/run_log.h"

namespace zelph {

namespace {

// Checks every row and adds up the sizes of all listed sources. A source that cannot be
// sized stops the count at its row: it stays checked, later rows stay unchecked.
void CheckAndTotal(Installation& run, SetupView& form, const Medium& medium)
{
    const std::size_t rows = form.RowCount(ListId::FileNames);
    for (std::size_t i = 0; i < rows; ++i) {
        form.SetChecked(i, true);
        run.TotalSize += medium.sizes.at(i).Get();
    }
}

}  // namespace

void LoadManifest(Installation& run)
{
    SetupView& form = *run.SetForm;
    run.TotalSize = 0;
    run.MediumLoaded = false;
    form.MoveTo(105, 182);
    run.SourceDir = run.Source.Where();
    const Medium& medium = TheMedium(run);
    form.SetRows(ListId::License, medium.license.Get());
    form.LoadLogo(kLogoFile, run.Source.ReadWhole(kLogoFile));
    form.SetRows(ListId::FileNames, medium.targets.Get());
    form.SetRows(ListId::SourceFiles, medium.sources.Get());
    form.SetRows(ListId::Folders, medium.folders.Get());
    form.SetCaption(LabelId::Label2, Text::SetupSpaceRequired);
    // Refused for the reason the check gives, not for the list index that would run out.
    if (form.RowCount(ListId::Folders) == 0) throw EMediumRefused(Text::MediumFoldersEmpty);
    if (form.RowCount(ListId::SourceFiles) < form.RowCount(ListId::FileNames))
        throw EMediumRefused(FewerSourcesText(form.RowCount(ListId::SourceFiles), form.RowCount(ListId::FileNames)));
    run.ProductName = form.Row(ListId::Folders, 0);
    run.LinkName = run.ProductName + ".lnk";
    // An upgrade says so, and of what: the installed version, or its folder when it shows none;
    // a user's own installation says it is theirs alone.
    const bool user = run.Scope == InstallScope::User;
    if (run.Earlier)
        form.SetTitle(Message(user ? Text::SetupUserUpgradeTitle : Text::SetupUpgradeTitle,
                              {run.ProductName, run.Earlier->version.empty() ? run.Earlier->folder : run.Earlier->version}));
    else
        form.SetTitle(Message(user ? Text::SetupUserTitle : Text::SetupTitle, {run.ProductName}));
    run.Log.Note("Medium " + run.SourceDir + ": product \"" + run.ProductName + "\", " +
         std::to_string(form.RowCount(ListId::FileNames)) + " files, " +
         std::to_string(form.RowCount(ListId::Folders)) + " folders");
    CheckAndTotal(run, form, medium);
    run.MediumLoaded = true;
    run.Log.Note("Size of the listed files: " + std::to_string(run.TotalSize) + " bytes");
    form.SetCaption(LabelId::InstallSize, Message(Text::SetupKiloBytes, {Message::Count(run.TotalSize / 1000)}));
    ShowFreeSpace(run);
    form.Focus(FocusTarget::Install);
    ProbeInstallation(run);
}

}  // namespace zelph
