#include "engine/install.h"

#include "engine/copy.h"
#include "engine/file_services.h"
#include "engine/shortcuts.h"
#include "engine/system_info.h"

namespace zelph {

RunValues Run;

std::string JoinSource(const std::string& name)
{
    if (Run.SourceDir.size() < 4) return Run.SourceDir + name;
    return Run.SourceDir + "\\" + name;
}

void InstallProduct()
{
    Run.Installed = true;
    CreateShortcuts();
    CreateFolders();
    CopyFiles();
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
