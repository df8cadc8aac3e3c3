/*
 * Works out what a removal may take away, and takes nothing away itself. FindInstallation finds
 * the registry entry that names the folder, TrustedRecord reads the record that entry points to
 * once its path and hash agree, and PlanRemoval sorts the record's lines into files, folders,
 * settings and refusals. A line gets into the plan by matching the RemovalScope, not by being in
 * the record, since CarryOut acts on the plan without asking again. Paths and names are compared
 * with SameText throughout, the record's hash exactly.
 */
#include "engine/removal/plan.h"

#include <algorithm>
#include <optional>

#include "engine/core/path_rules.h"
#include "engine/formats/uninstall_entry.h"
#include "engine/formats/prog_id.h"
#include "engine/platform/environment.h"
#include "engine/platform/sha256.h"
#include "engine/platform/system_folders.h"
#include "engine/text/language.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

// Counts backslashes, which is enough to put a folder after those below it: C:\App\a\b gives 3,
// C:\App\a gives 2.
std::size_t Depth(const std::string& path)
{
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

// Why a folder the record says the installation created may not be removed, or none.
std::optional<Text> FolderRefusal(const std::string& folder, const RemovalScope& scope)
{
    // Asked first, because the checks below take the first two characters for the drive.
    if (!IsPlainFullPath(folder)) return Text::RecordNotFullPath;
    if (folder.size() <= 3) return Text::RecordDriveRoot;
    if (!SameText(folder.substr(0, 2), scope.root.substr(0, 2))) return Text::RecordOtherDrive;
    // Both directions count: a folder within Windows, and one that has Windows somewhere below it.
    if (IsInside(folder, scope.windows) || IsInside(scope.windows, folder)) return Text::RecordWindowsFolder;
    return {};
}

// Why a file of the record may not be removed, or none.
std::optional<Text> FileRefusal(const std::string& file, const std::vector<std::string>& ownFolders,
                                const RemovalScope& scope)
{
    if (!IsPlainFullPath(file)) return Text::RecordNotFullPath;
    if (IsInside(file, scope.windows)) return Text::RecordInWindowsFolder;
    // The file has to lie below one of these folders; a line naming the folder itself as a file is
    // refused.
    for (const std::string& folder : ownFolders)
        if (IsInside(file, folder) && !SameText(file, folder)) return {};
    return Text::RecordOutsideFolders;
}

// Whether `path` is that place in any of the scope's desktops and Start menus.
bool AnyPlace(const RemovalScope& scope, const std::string& path, std::string ShortcutPlaces::*place)
{
    return std::any_of(scope.shortcuts.begin(), scope.shortcuts.end(), [&](const ShortcutPlaces& places) {
        // A desktop or Start menu that was not found leaves its places empty, and an empty place
        // must match nothing.
        return !(places.*place).empty() && SameText(path, places.*place);
    });
}

// A shortcut of the product's own beside its main one in its Start-menu group.
bool InGroup(const RemovalScope& scope, const std::string& path)
{
    // The folder directly around the shortcut must be the group, so a link in a subfolder of the
    // group does not pass.
    const std::string folder = FolderOf(path);
    return ToLower(path).ends_with(".lnk") && IsPlainFullPath(path) && AnyPlace(scope, folder, &ShortcutPlaces::group);
}

// Keeps the refusal twice: as a Message in the plan, to be said in the reader's language later,
// and in English in the log. The line is then left out of what CarryOut works on.
void Refuse(RemovalPlan& plan, const RecordLine& line, Text why, RunLog& log)
{
    plan.refused.push_back(Message(Text::RecordLineLeftAlone, {RecordText(line), why}));
    log.Note("Refused: " + RecordText(line) + ": " + English().Say(why));
}

}  // namespace

namespace {

// The entry of a hive that names the folder, if one does; raises ENotRemovable for one that names
// it but keeps no record.
std::optional<InstalledEntry> FindInHive(TRegistry& registry, RootKey hive, const std::string& root)
{
    registry.SetRootKey(hive);
    const std::string uninstall = std::string("\\") + kUninstallKey;
    std::vector<std::string> products;
    if (registry.OpenKey(uninstall)) products = registry.SubKeyNames();
    // Closed before the loop, which opens the products' keys one after another on the same
    // registry object.
    registry.CloseKey();
    for (const std::string& product : products) {
        if (!registry.OpenKey(uninstall + "\\" + product)) continue;
        InstalledEntry found;
        found.product = product;
        found.key = std::string(kUninstallKey) + "\\" + product;
        found.hive = hive;
        try {
            found.root = registry.ReadString(kInstallRootValue);
            found.recordPath = registry.ReadString(kRecordValue);
            found.recordHash = registry.ReadString(kRecordHashValue);
            found.language = registry.ReadString(kLanguageValue);
        } catch (const ERegistryException&) {
            // The root may have been read before a later value failed, so it is cleared for the
            // test below to pass over this entry.
            found.root.clear();  // an entry whose values are not text names nothing
        }
        registry.CloseKey();
        if (found.root.empty() || !SameText(found.root, root)) continue;
        // Without a hash TrustedRecord would have nothing to hold the record against. Raising here
        // ends the whole search: no later product is looked at, nor the user's hive after the
        // machine's.
        if (found.recordHash.empty())
            throw ENotRemovable(Message(Text::UninstallNoRecordKept, {product}));
        return found;
    }
    return std::nullopt;
}

}  // namespace

// A folder given as empty leaves its places empty, which AnyPlace skips. With programs P, product
// Zed and link Zed.lnk, the group is P\Zed and its link P\Zed\Zed.lnk.
ShortcutPlaces ShortcutPlacesIn(const std::string& desktop, const std::string& programs, const std::string& product,
                                const std::string& linkName)
{
    ShortcutPlaces places;
    if (!desktop.empty()) places.desktopLink = desktop + "\\" + linkName;
    if (!programs.empty()) {
        places.group = programs + "\\" + product;
        places.groupLink = places.group + "\\" + linkName;
    }
    return places;
}

std::vector<ShortcutPlaces> ShortcutScope(TRegistry& registry, InstallScope scope, const std::string& product)
{
    std::vector<ShortcutPlaces> places;
    const std::string link = product + ".lnk";
    std::string desktop, programs;
    if (ReadShellFolders(registry, scope, desktop, programs)) places.push_back(ShortcutPlacesIn(desktop, programs, product, link));
    // Emptied so that nothing of the machine's folders can remain in the second answer. A
    // machine-wide installation also looks at the current user's places; one for the user looks at
    // those alone.
    desktop.clear();
    programs.clear();
    if (scope == InstallScope::Machine && ReadShellFolders(registry, InstallScope::User, desktop, programs))
        places.push_back(ShortcutPlacesIn(desktop, programs, product, link));
    return places;
}

// The machine's hive is asked first, so when both hives name the folder the machine's entry is the
// one returned.
InstalledEntry FindInstallation(TRegistry& registry, const std::string& root)
{
    if (auto machine = FindInHive(registry, RootKey::LocalMachine, root)) return *machine;
    if (auto user = FindInHive(registry, RootKey::CurrentUser, root)) return *user;
    throw ENotRemovable(Message(Text::UninstallNoEntry, {root}));
}

std::vector<RecordLine> TrustedRecord(const InstalledEntry& installation)
{
    // The entry may only point to the record in its own root; this is settled before the file is
    // opened.
    if (!SameText(installation.recordPath, installation.root + "\\" + kRecordName))
        throw ENotRemovable(Message(Text::UninstallRecordElsewhere, {installation.product, installation.recordPath}));
    std::string bytes;
    try {
        bytes = ReadWholeFile(installation.recordPath);
    } catch (const SetupError&) {
        throw ENotRemovable(Message(Text::UninstallRecordMissing, {installation.recordPath}));
    }
    // The hash is taken of the very bytes parsed below, so the file is not read a second time in
    // between. It is an exact comparison, in which the case of the hex digits counts.
    if (Sha256Hex(bytes) != installation.recordHash)
        throw ENotRemovable(Message(Text::UninstallRecordChanged, {installation.recordPath, installation.product}));
    return ParseRecord(bytes);
}

namespace {

// A text shorter than the start is compared whole and so does not match.
bool StartsWithText(const std::string& text, const std::string& start)
{
    return SameText(text.substr(0, start.size()), start);
}

// A line of the product's own settings, in its scope's registry: its values key, a ProgID of its
// name, the ProgID it offered for an extension, an entry of a folder inside its own on PATH.
bool OwnSetting(const RecordLine& line, const RemovalScope& scope)
{
    const std::string classes = HivePath(RootOf(scope.scope), "Software\\Classes\\");
    const std::string stem = ProgIdStem(scope.product);
    std::string rest;
    switch (line.kind) {
    case RecordKind::Values:
        return !scope.product.empty() && SameText(line.path, HivePath(RootOf(scope.scope), "Software\\" + scope.product));
    case RecordKind::FileType:
        if (!RestBelow(line.path, classes.substr(0, classes.size() - 1), rest)) return false;
        // RestBelow leaves the rest with its leading backslash. For a stem Zed, \Zed.doc passes,
        // while \Zed.doc\shell is refused for its second backslash: the line must name the
        // ProgID's key itself.
        return rest.find('\\', 1) == std::string::npos && StartsWithText(rest.substr(1), stem);
    case RecordKind::OpenWith: {
        if (!RestBelow(line.path, classes.substr(0, classes.size() - 1), rest)) return false;
        // In \.zed\OpenWithProgids\Zed.doc the marker is found at 5, which is also the first
        // backslash after the dot, so nothing stands between extension and marker. The marker is
        // 17 characters long, so the ProgID starts at 22 and may hold no further backslash.
        const std::size_t offered = rest.find("\\OpenWithProgids\\");
        return rest.starts_with("\\.") && offered != std::string::npos && rest.find('\\', 2) == offered &&
               StartsWithText(rest.substr(offered + 17), stem) && rest.find('\\', offered + 17) == std::string::npos;
    }
    case RecordKind::PathEntry: {
        // The line reads key|folder, split at the first bar just as TakeAwaySetting splits it.
        // That method does not look for a missing bar, so it relies on the refusal here.
        const std::size_t bar = line.path.find('|');
        if (bar == std::string::npos || !SameText(line.path.substr(0, bar), EnvironmentKey(scope.scope))) return false;
        const std::string folder = line.path.substr(bar + 1);
        return IsPlainFullPath(folder) && IsInside(folder, scope.root);
    }
    default:
        return false;
    }
}

}  // namespace

RemovalPlan PlanRemoval(const std::vector<RecordLine>& lines, const RemovalScope& scope,
                        RunLog& log)
{
    RemovalPlan plan;
    // The root counts as the product's own even when no Folder line names it.
    std::vector<std::string> ownFolders{scope.root};
    // Folders take a pass of their own, so that a file may stand before its folder in the record.
    // A refused folder does not join ownFolders, and files that lie in it alone are then refused
    // too.
    for (const RecordLine& line : lines) {
        if (line.kind != RecordKind::Folder) continue;
        if (const std::optional<Text> why = FolderRefusal(line.path, scope)) {
            Refuse(plan, line, *why, log);
            continue;
        }
        // With the root C:\Vendor\App, a line for C:\Vendor lands in above and not in ownFolders,
        // so C:\Vendor\other.txt is still refused as outside.
        if (IsInside(scope.root, line.path) && !SameText(line.path, scope.root)) {
            plan.above.push_back(line.path);  // it holds the root: it can go only after it
            continue;
        }
        ownFolders.push_back(line.path);
        // The root stays out of the plan's folders because RemoveUninstallerAndFolder removes it,
        // after the uninstaller.
        if (!SameText(line.path, scope.root)) plan.folders.push_back(line.path);
    }
    for (const RecordLine& line : lines) {
        switch (line.kind) {
        case RecordKind::Folder: break;
        case RecordKind::File:
        case RecordKind::Replaced: {
            if (SameText(line.path, scope.uninstaller)) break;  // goes last
            const std::optional<Text> why = FileRefusal(line.path, ownFolders, scope);
            if (!why) plan.files.push_back(line.path);
            else Refuse(plan, line, *why, log);
            break;
        }
        case RecordKind::Shortcut:
            // Shortcuts join the files, which CarryOut removes before the folders, so the group
            // can be empty by its turn.
            if (AnyPlace(scope, line.path, &ShortcutPlaces::desktopLink) || AnyPlace(scope, line.path, &ShortcutPlaces::groupLink) ||
                InGroup(scope, line.path))
                plan.files.push_back(line.path);
            else
                Refuse(plan, line, Text::RecordNotShortcut, log);
            break;
        case RecordKind::Group:
            if (AnyPlace(scope, line.path, &ShortcutPlaces::group)) plan.folders.push_back(line.path);
            else Refuse(plan, line, Text::RecordNotGroup, log);
            break;
        case RecordKind::Key:
            // The line only sets a flag: CarryOut deletes the key of the entry that was found, and
            // without such a line the entry stays.
            if (SameText(line.path, scope.key)) plan.removeEntry = true;
            else Refuse(plan, line, Text::RecordNotEntry, log);
            break;
        case RecordKind::Values:
        case RecordKind::FileType:
        case RecordKind::OpenWith:
        case RecordKind::PathEntry:
            if (OwnSetting(line, scope)) plan.settings.push_back(line);
            else Refuse(plan, line, Text::RecordNotSetting, log);
            break;
        case RecordKind::Unknown:
            Refuse(plan, line, Text::RecordNotALine, log);
            break;
        }
    }
    // A folder goes only when empty, so those below it must come first. The stable sort keeps the
    // record's order among folders of equal depth.
    const auto deepestFirst = [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); };
    std::stable_sort(plan.folders.begin(), plan.folders.end(), deepestFirst);
    std::stable_sort(plan.above.begin(), plan.above.end(), deepestFirst);
    return plan;
}

}  // namespace zelph
