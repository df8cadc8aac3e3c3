// One installation run's state: the medium it reads, the window it talks through, the drive and
// folders it installs to, its log and its record. The program builds one and passes it by hand
// to every step that needs it; tests build their own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>
#include <string>

#include "engine/core/install_scope.h"
#include "engine/removal/backup.h"
#include "engine/install/programs_in_use.h"
#include "engine/install/upgrade.h"
#include "engine/medium/medium.h"
#include "engine/medium/medium_source.h"
#include "engine/medium/setup_script.h"
#include "engine/platform/folder_ownership.h"
#include "engine/platform/record_writer.h"
#include "engine/platform/run_log.h"
#include "engine/setup_view.h"
#include "engine/text/language.h"

namespace zelph {

struct Installation {
private:
    RunLog ownLog_;  // the log of a run that was given none: it says nothing until opened

public:
    explicit Installation(const MediumSource& source) : Installation(source, ownLog_) {}
    Installation(const MediumSource& source, RunLog& log) : Source(source), Log(log) {}
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

    const MediumSource& Source;  // where every file of the medium is read from
    SetupView* SetForm = nullptr;
    bool RegistryError = false;
    bool Installed = false;  // set when Install is pressed, never reset
    std::string SystemRoot;
    std::string DesktopDir;
    std::string ProgramsDir;
    std::string TemplateDrive;
    std::string SourceDir;  // where the medium is, as the log names it
    std::string ProductName;
    std::string LinkName;
    std::int64_t TotalSize = 0;
    std::int64_t FreeSpace = 0;
    std::string InstallDrive;  // empty until the folders have been created
    std::string InstallRoot;
    // The product's folder that /DIR= named where it is not the default <drive>:\<product>;
    // empty for the default place (see destination.h).
    std::string ChosenFolder;
    std::string IconFile = kIconFile;
    std::string DriveLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::int64_t CopiedSize = 0;  // bytes the last copy wrote, for the uninstall entry
    RunLog& Log;                       // the install log; says nothing until one is opened
    std::optional<Medium> MediumRead;  // the medium as read once for this run
    SetupScript Script;                // what Setup.inf asks for besides the files, once checked
    bool StartAtEnd = false;           // /RUN, or the finished window's box: the program starts after
    bool RestartNeeded = false;        // a prerequisite asked for the restart that finishes it
    bool MediumLoaded = false;         // the loading sequence read every list and size
    bool NoIcons = false;              // no Start-menu group, only the desktop shortcut
    bool NoDesktopIcon = false;        // no desktop shortcut, only the group
    InstallScope Scope = InstallScope::Machine;  // for every user, or for the one who runs it
    std::string Unstaller = kUninstallerName;  // the uninstaller's name in the installation folder
    bool OwnUninstaller = false;       // the uninstaller there is this program, not the medium's
    RecordWriter Record;               // what this installation created
    Backup Back;                       // what it replaced or removed, until it is complete
    bool RootWasThere = false;         // the product's folder was there before this run
    InUsePolicy InUse;                 // what to do with programs that hold files to replace
    std::unique_ptr<ProgramsInUse> ClosedPrograms;  // what was closed, to start again
    std::vector<std::string> FilesAtRestart;  // in use: replaced when Windows restarts
    // Something the run wrote waits for the restart: files in use, a prerequisite's own.
    bool WaitsForRestart() const { return !FilesAtRestart.empty() || RestartNeeded; }
    std::optional<EarlierInstallation> Earlier;  // the product as its entry says it is installed
    bool AllowDowngrade = false;                 // /ALLOWDOWNGRADE: an older version may replace it
    const Language* Speaks = &English();       // the language of the windows and messages
    OwnerCalls* Security = &SystemOwnerCalls();  // who owns the folders it installs into
};

// The medium of this run: read from its source on first use, then kept.
const Medium& TheMedium(Installation& run);

}  // namespace zelph
