// The install component and the run sequence: what Install does, and one setup run from
// beginning to end.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/install/installation.h"
#include "engine/setup_view.h"

namespace zelph {

// Raises EMediumRefused for a medium Install must not touch the disk for.
void RefuseBadMedium(Installation& run);
// What the Install button does: shortcuts first, then the folders, the record and the
// uninstaller, then the files, and last what an earlier version left that this one no longer
// has; nothing at all for a medium that is refused or older than the installed version.
void InstallProduct(Installation& run);
// Takes back what a killed run of the product left half done, in the installed folder and the one
// this run installs to.
void RecoverInterruptedRuns(Installation& run);
// True when a checked row of the files installs to `path` (compared without regard to case).
bool MediumInstalls(const Installation& run, const std::string& path);
// Writes this program as the uninstaller in the installation folder, unless the medium installs
// a file of that name itself.
void WriteOwnUninstaller(Installation& run);

// Makes the setup window of a run.
using SetupWindowFactory = std::function<std::unique_ptr<SetupView>(Installation& run)>;

// Carries the build-time settings and performs one setup run from beginning to end.
class TInstall {
public:
    explicit TInstall(SetupWindowFactory createSetupWindow);

    std::string Unstaller = kUninstallerName;
    std::string DefaultDrive = "C";
    std::string MarkerFile = "Register.frm";

    void Execute(Installation& run);
    void ApplyDefaultDrive(Installation& run);

private:
    void RemoveMarker(Installation& run);

    SetupWindowFactory createSetupWindow_;
};

}  // namespace zelph
