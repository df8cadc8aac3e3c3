#include "engine/install.h"

#include "engine/copy.h"
#include "engine/errors.h"
#include "engine/file_services.h"
#include "engine/run_log.h"
#include "engine/shortcuts.h"
#include "engine/system_info.h"
#include "engine/text_case.h"

namespace zelph {

RunValues Run;

std::string JoinSource(const std::string& folder, const std::string& name)
{
    if (folder.size() < 4) return folder + name;
    return folder + "\\" + name;
}

std::string JoinSource(const std::string& name)
{
    return JoinSource(Run.SourceDir, name);
}

const Medium& TheMedium()
{
    if (!Run.MediumRead) Run.MediumRead = ReadMedium(CurrentDirectory());
    return *Run.MediumRead;
}

// Judged on what Install would use: the rows the window holds and the name taken from them.
void RefuseBadMedium()
{
    if (!Run.MediumLoaded)
        throw EMediumRefused("it could not be read whole; the message before said why");
    SetupView& form = *Run.SetForm;
    auto rows = [&](ListId list) {
        Rows all;
        for (std::size_t i = 0; i < form.RowCount(list); ++i) all.push_back(form.Row(list, i));
        return all;
    };
    const std::vector<std::string> refusals =
        Refusals(Run.ProductName, rows(ListId::FileNames), rows(ListId::Folders));
    if (refusals.empty()) return;
    Note("Install refused: " + refusals.front());
    throw EMediumRefused(refusals.front());
}

void InstallProduct()
{
    Run.Installed = true;
    RefuseBadMedium();
    CreateShortcuts();
    CreateFolders();
    StartRecord();
    WriteOwnUninstaller();
    CopyFiles();
}

bool MediumInstalls(const std::string& path)
{
    SetupView& form = *Run.SetForm;
    for (std::size_t i = 0; i < form.RowCount(ListId::FileNames); ++i)
        if (form.Checked(i) && ToLower(Run.InstallDrive + form.Row(ListId::FileNames, i)) == ToLower(path))
            return true;
    return false;
}

// This program, written as the product's uninstaller unless the medium installs one of its own:
// started as that name, it removes the installation again.
void WriteOwnUninstaller()
{
    const std::string target = Run.InstallRoot + "\\" + Run.Unstaller;
    Run.OwnUninstaller = !MediumInstalls(target);
    if (!Run.OwnUninstaller) return;
    const bool existed = FileExists(target);
    CopyFileAt(OwnProgramPath(), target);
    Run.Record.Add(existed ? RecordKind::Replaced : RecordKind::File, target);
    Note("Uninstaller written: " + target);
}

TInstall::TInstall(SetupWindowFactory createSetupWindow)
    : createSetupWindow_(std::move(createSetupWindow))
{
}

void TInstall::ApplyDefaultDrive()
{
    Run.TemplateDrive = DefaultDrive;
}

void TInstall::Execute()
{
    Run.Unstaller = Unstaller;
    // The window lives for this run only; SetForm must not outlive it, even when a step fails.
    struct ReleaseWindow {
        std::unique_ptr<SetupView> window;
        ~ReleaseWindow() { Run.SetForm = nullptr; }
    } setForm{createSetupWindow_()};
    Run.SetForm = setForm.window.get();

    ReadSystemInfo();
    if (Run.RegistryError) {
        Run.SetForm->ShowMessage(MessageKind::Error, "Error reading the \"Windows Registry!!!\"");
        return;
    }
    ApplyDefaultDrive();
    Run.SetForm->ShowModal();
    RegisterUninstall(Unstaller);
    RemoveMarker();
}

// Only a run that created the installation folder knows where the marker lies; before that,
// InstallRoot holds an earlier entry's name or nothing, which would point elsewhere.
void TInstall::RemoveMarker()
{
    if (Run.InstallDrive.empty()) return;
    const std::string marker = Run.InstallRoot + "\\" + MarkerFile;
    if (FileExists(marker)) DeleteFileAt(marker);
}

}  // namespace zelph
