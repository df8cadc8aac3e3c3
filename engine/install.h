// The install component, the values of one run, and the run sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/setup_view.h"

namespace zelph {

// The one process-wide set of the run's names, paths, figures and flags.
struct RunValues {
    SetupView* SetForm = nullptr;
    bool RegistryError = false;
    bool Installed = false;  // set when Install is pressed, never reset
    std::string SystemRoot;
    std::string DesktopDir;
    std::string ProgramsDir;
    std::string TemplateDrive;
    std::string SourceDir;
    std::string ProductName;
    std::string LinkName;
    std::int64_t TotalSize = 0;
    std::int64_t FreeSpace = 0;
    std::string InstallDrive;  // empty until the folders have been created
    std::string InstallRoot;
    std::string IconFile = "Icon.inf";
    std::string DriveLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::int64_t CopiedSize = 0;  // bytes the last copy wrote, for the uninstall entry
    class RunLog* Log = nullptr;  // the install log, when one was asked for
};

extern RunValues Run;

// A file of the medium: SourceDir and `name`, with a "\" between them unless SourceDir is a
// drive root such as A:\, which ends in one already.
std::string JoinSource(const std::string& name);

// What the Install button does: shortcuts first, then the folders, then the files.
void InstallProduct();

// Makes the setup window of a run.
using SetupWindowFactory = std::function<std::unique_ptr<SetupView>()>;

// Carries the build-time settings and performs one setup run from beginning to end.
class TInstall {
public:
    explicit TInstall(SetupWindowFactory createSetupWindow);

    std::string Unstaller = "Unset.exe";
    std::string DefaultDrive = "C";
    std::string MarkerFile = "Register.frm";

    void Execute();
    void ApplyDefaultDrive();

private:
    void RemoveMarker();

    SetupWindowFactory createSetupWindow_;
};

}  // namespace zelph
