// Removing an installation again, from its install record: only when the uninstall entry vouches
// for the record, and never outside the installation's own folders on its drive and its two
// shortcut files.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "engine/record.h"
#include "engine/registry.h"

namespace zelph {

// The uninstaller will not start: no entry or record, or a record that changed. Nothing was
// removed.
class ENotRemovable : public SetupError {
public:
    using SetupError::SetupError;
};

// What the uninstall entry of the installation in a folder says.
struct Installation {
    std::string product;     // the entry's name under the Uninstall key
    std::string key;         // the entry's path below HKEY_LOCAL_MACHINE
    std::string root;        // the installation folder
    std::string recordPath;  // the install record
    std::string recordHash;  // its SHA-256 as written when the entry was
};

// The installation whose folder is `root`, by the entry that names it; raises ENotRemovable.
Installation FindInstallation(TRegistry& registry, const std::string& root);
// The record's lines when its SHA-256 is the one the entry keeps; raises ENotRemovable.
std::vector<RecordLine> TrustedRecord(const Installation& installation);

// The places a removal may touch besides the installation's own folders.
struct RemovalScope {
    std::string root;         // the installation folder
    std::string key;          // the entry, as the record names it: HKLM\...
    std::string desktopLink;  // <Desktop>\<product>.lnk
    std::string group;        // <Programs>\<product>
    std::string groupLink;    // <Programs>\<product>\<product>.lnk
    std::string windows;      // the Windows folder: never touched
    std::string uninstaller;  // removed last, once the uninstaller has let go of it
};

// What the record says to remove, sorted into what may go and what is refused.
struct RemovalPlan {
    std::vector<std::string> files;    // files and shortcuts, in the record's order
    std::vector<std::string> folders;  // created folders, deepest first; the group among them
    bool removeEntry = false;
    std::vector<std::string> refused;  // record lines, each with why
};

RemovalPlan PlanRemoval(const std::vector<RecordLine>& lines, const RemovalScope& scope);

struct RemovalReport {
    std::vector<std::string> removed;    // files and folders that are gone
    std::vector<std::string> scheduled;  // in use: removed when Windows restarts
    std::vector<std::string> stayed;     // folders left with files the installation did not put
    std::vector<std::string> failed;     // could be neither removed nor scheduled, with why
    bool entryRemoved = false;
    bool Failed() const { return !failed.empty(); }
};

// Removes what the plan allows, reporting each step; `step(done, total)` shows progress.
RemovalReport CarryOut(const RemovalPlan& plan, const Installation& installation,
                       TRegistry& registry, const std::function<void(std::size_t, std::size_t)>& step);

// The last step, once the uninstaller's own file is free: that file, the record, and the
// installation folder when it is empty. False when the folder stays.
bool RemoveUninstallerAndFolder(const RemovalScope& scope, RemovalReport& report);

// What stayed of a folder that was not removed: the names below it, for the person to see.
std::vector<std::string> Leftovers(const std::string& folder, const std::string& except);

}  // namespace zelph
