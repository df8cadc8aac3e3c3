// How a run of Setup.exe or of the uninstaller ends, as installers of the field report it to the
// program that started them. The steps say what happened (an Ending and a few facts); one
// function turns that into the code, for every way of starting.
#pragma once

#include <exception>
#include <optional>

namespace zelph {

enum ExitCode : int {
    kSucceeded = 0,
    kCouldNotStart = 1,     // bad switches, registry unreadable
    kUserSaidNo = 2,        // the uninstaller was told No
    kMediumUnreadable = 3,  // the medium could not be read before installing, or was refused
    kInstallFailed = 4,     // a failure during the installation (or the removal)
    kNotEnoughSpace = 7,
    kInstallInProgress = 1618,  // another run of the same product held on (as Windows Installer says)
    kNewerInstalled = 1638,     // a newer version is installed (Windows Installer's "another version")
    kRestartRequired = 3010,    // installed; files in use are replaced when Windows restarts
};

// What a run's steps saw.
enum class Ending {
    Finished,          // the run did what it was asked, or a person closed its windows
    CouldNotStart,     // bad switches, a bad /DIR or log, nothing to remove
    UserSaidNo,        // the person answered No to the removal's question
    MediumUnreadable,  // the medium could not be read, or was refused: nothing was written
    Failed,            // the installation or the removal failed on the way
    NotEnoughSpace,    // the files do not fit, and nobody can pick another drive
    OtherRunHeld,      // another run of the product held the lock
    NewerInstalled,    // an older version was offered over a newer one: nothing was written
};

struct RunOutcome {
    Ending ending = Ending::Finished;
    bool filesAtRestart = false;      // something the run wrote or removes waits for the restart
    bool registryUnreadable = false;  // the run could not read the registry it needed
    std::optional<int> restartExitCode{};  // /RESTARTEXITCODE=: what stands for 3010
};

// The one place a run's exit code is decided.
int ExitCodeOf(const RunOutcome& outcome);

// What a failure that ended a step says of the run: a medium refused or one of its files that
// cannot be opened was never installed from; a disk that filled is too little space wherever it
// came; any other failure after Install was pressed is a failed installation, before it a run
// that could not start.
Ending EndingOf(const std::exception& failure, bool installStarted);

}  // namespace zelph
