// How a run of Setup.exe or of the uninstaller ends, as installers of the field report it to the
// program that started them.
#pragma once

namespace zelph {

enum ExitCode : int {
    kSucceeded = 0,
    kCouldNotStart = 1,     // bad switches, registry unreadable
    kUserSaidNo = 2,        // the uninstaller was told No
    kMediumUnreadable = 3,  // the medium could not be read before installing, or was refused
    kInstallFailed = 4,     // a failure during the installation
    kNotEnoughSpace = 7,
    kInstallInProgress = 1618,  // another run of the same product held on (as Windows Installer says)
    kRestartRequired = 3010,    // installed; files in use are replaced when Windows restarts
};

}  // namespace zelph
