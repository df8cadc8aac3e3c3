// What a removal may take back: the installation's entry and its install record, trusted only when
// the two agree, sorted into what lies inside the installation's own folders on its drive and its
// two shortcut files, and what is refused.
#pragma once

#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/message.h"
#include "engine/formats/record.h"
#include "engine/platform/registry.h"
#include "engine/platform/run_log.h"

namespace zelph {

// The uninstaller will not start: no entry or record, or a record that changed. Nothing was
// removed.
class ENotRemovable : public SetupError {
public:
    using SetupError::SetupError;
};

// What the uninstall entry of the installation in a folder says.
struct InstalledEntry {
    std::string product;     // the entry's name under the Uninstall key
    std::string key;         // the entry's path below its hive
    RootKey hive = RootKey::LocalMachine;  // every user's (HKLM) or the running user's (HKCU)
    std::string root;        // the installation folder
    std::string recordPath;  // the install record
    std::string recordHash;  // its SHA-256 as written when the entry was
    std::string language;    // the code of the language the setup spoke; empty before languages

    InstallScope Scope() const { return hive == RootKey::LocalMachine ? InstallScope::Machine : InstallScope::User; }
    std::string EntryPath() const { return HivePath(hive, key); }
};

// The installation whose folder is `root`, by the entry that names it (every user's first, then
// the running user's); raises ENotRemovable.
InstalledEntry FindInstallation(TRegistry& registry, const std::string& root);
// The record's lines when its SHA-256 is the one the entry keeps; raises ENotRemovable.
std::vector<RecordLine> TrustedRecord(const InstalledEntry& installation);

// Where an installation's shortcuts may be, in one desktop and Start menu.
struct ShortcutPlaces {
    std::string desktopLink;  // <Desktop>\<product>.lnk
    std::string group;        // <Programs>\<product>
    std::string groupLink;    // <Programs>\<product>\<product>.lnk
};
// The places in these folders; none for a folder that is not known ("").
ShortcutPlaces ShortcutPlacesIn(const std::string& desktop, const std::string& programs, const std::string& product,
                                const std::string& linkName);

// Where a scope's shortcuts of the product may be: its desktop and Start menu, and, for every
// user's installation, the running user's own too, where installations made before shortcuts went
// to every user's folders put them.
std::vector<ShortcutPlaces> ShortcutScope(TRegistry& registry, InstallScope scope, const std::string& product);

// The places a removal may touch besides the installation's own folders.
struct RemovalScope {
    std::string root;         // the installation folder
    std::string key;          // the entry, as the record names it: HKLM\... or HKCU\...
    std::string product;      // the product's name: its own values and file types bear it
    InstallScope scope = InstallScope::Machine;  // whose registry and PATH its settings are in
    std::vector<ShortcutPlaces> shortcuts;  // see ShortcutScope
    std::string windows;      // the Windows folder: never touched
    std::string uninstaller;  // removed last, once the uninstaller has let go of it
    // Folders above the root that the installation created (/DIR= named a folder whose parents
    // were missing), deepest first: they go after the root, each when it is empty.
    std::vector<std::string> above;
};

// What the record says to remove, sorted into what may go and what is refused.
struct RemovalPlan {
    std::vector<std::string> files;    // files and shortcuts, in the record's order
    std::vector<std::string> folders;  // created folders, deepest first; the group among them
    std::vector<std::string> above;    // created folders above the root, deepest first
    std::vector<RecordLine> settings;  // the product's own keys, file types and PATH entries
    bool removeEntry = false;
    std::vector<Message> refused;  // record lines, each with why
};

// Every refused line is said in `log` with why.
RemovalPlan PlanRemoval(const std::vector<RecordLine>& lines, const RemovalScope& scope,
                        RunLog& log);

}  // namespace zelph
