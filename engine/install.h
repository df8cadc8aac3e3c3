// The install component, the values of one run, and the run sequence.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/medium.h"
#include "engine/record.h"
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
    std::optional<Medium> MediumRead;  // the medium as read once for this run
    bool MediumLoaded = false;         // the loading sequence read every list and size
    bool NoIcons = false;              // no Start-menu group, only the desktop shortcut
    std::string Unstaller = "Unset.exe";  // the uninstaller's name in the installation folder
    bool OwnUninstaller = false;       // the uninstaller there is this program, not the medium's
    RecordWriter Record;               // what this installation created
};

extern RunValues Run;

// A file of the medium: SourceDir and `name`, with a "\" between them unless SourceDir is a
// drive root such as A:\, which ends in one already.
std::string JoinSource(const std::string& name);
// The same rule for any folder of the medium.
std::string JoinSource(const std::string& folder, const std::string& name);

// The medium of this run: read from the working directory on first use, then kept.
const Medium& TheMedium();

// Raises EMediumRefused for a medium Install must not touch the disk for.
void RefuseBadMedium();
// What the Install button does: shortcuts first, then the folders, the record and the
// uninstaller, then the files; nothing at all for a medium that is refused.
void InstallProduct();
// True when a checked row of the files installs to `path` (compared without regard to case).
bool MediumInstalls(const std::string& path);
// Writes this program as the uninstaller in the installation folder, unless the medium installs
// a file of that name itself.
void WriteOwnUninstaller();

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
