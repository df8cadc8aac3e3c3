#include "engine/removal/plan.h"

#include <algorithm>
#include <optional>

#include "engine/core/path_rules.h"
#include "engine/formats/uninstall_entry.h"
#include "engine/platform/sha256.h"
#include "engine/platform/system_folders.h"
#include "engine/text/language.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

std::size_t Depth(const std::string& path)
{
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

// Why a folder the record says the installation created may not be removed, or none.
std::optional<Text> FolderRefusal(const std::string& folder, const RemovalScope& scope)
{
    if (!IsPlainFullPath(folder)) return Text::RecordNotFullPath;
    if (folder.size() <= 3) return Text::RecordDriveRoot;
    if (!SameText(folder.substr(0, 2), scope.root.substr(0, 2))) return Text::RecordOtherDrive;
    if (IsInside(folder, scope.windows) || IsInside(scope.windows, folder)) return Text::RecordWindowsFolder;
    return {};
}

// Why a file of the record may not be removed, or none.
std::optional<Text> FileRefusal(const std::string& file, const std::vector<std::string>& ownFolders,
                                const RemovalScope& scope)
{
    if (!IsPlainFullPath(file)) return Text::RecordNotFullPath;
    if (IsInside(file, scope.windows)) return Text::RecordInWindowsFolder;
    for (const std::string& folder : ownFolders)
        if (IsInside(file, folder) && !SameText(file, folder)) return {};
    return Text::RecordOutsideFolders;
}

// Whether `path` is that place in any of the scope's desktops and Start menus.
bool AnyPlace(const RemovalScope& scope, const std::string& path, std::string ShortcutPlaces::*place)
{
    return std::any_of(scope.shortcuts.begin(), scope.shortcuts.end(), [&](const ShortcutPlaces& places) {
        return !(places.*place).empty() && SameText(path, places.*place);
    });
}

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
            found.root.clear();  // an entry whose values are not text names nothing
        }
        registry.CloseKey();
        if (found.root.empty() || !SameText(found.root, root)) continue;
        if (found.recordHash.empty())
            throw ENotRemovable(Message(Text::UninstallNoRecordKept, {product}));
        return found;
    }
    return std::nullopt;
}

}  // namespace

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
    desktop.clear();
    programs.clear();
    if (scope == InstallScope::Machine && ReadShellFolders(registry, InstallScope::User, desktop, programs))
        places.push_back(ShortcutPlacesIn(desktop, programs, product, link));
    return places;
}

InstalledEntry FindInstallation(TRegistry& registry, const std::string& root)
{
    if (auto machine = FindInHive(registry, RootKey::LocalMachine, root)) return *machine;
    if (auto user = FindInHive(registry, RootKey::CurrentUser, root)) return *user;
    throw ENotRemovable(Message(Text::UninstallNoEntry, {root}));
}

std::vector<RecordLine> TrustedRecord(const InstalledEntry& installation)
{
    if (!SameText(installation.recordPath, installation.root + "\\" + kRecordName))
        throw ENotRemovable(Message(Text::UninstallRecordElsewhere, {installation.product, installation.recordPath}));
    std::string bytes;
    try {
        bytes = ReadWholeFile(installation.recordPath);
    } catch (const SetupError&) {
        throw ENotRemovable(Message(Text::UninstallRecordMissing, {installation.recordPath}));
    }
    if (Sha256Hex(bytes) != installation.recordHash)
        throw ENotRemovable(Message(Text::UninstallRecordChanged, {installation.recordPath, installation.product}));
    return ParseRecord(bytes);
}

RemovalPlan PlanRemoval(const std::vector<RecordLine>& lines, const RemovalScope& scope,
                        RunLog& log)
{
    RemovalPlan plan;
    std::vector<std::string> ownFolders{scope.root};
    for (const RecordLine& line : lines) {
        if (line.kind != RecordKind::Folder) continue;
        if (const std::optional<Text> why = FolderRefusal(line.path, scope)) {
            Refuse(plan, line, *why, log);
            continue;
        }
        if (IsInside(scope.root, line.path) && !SameText(line.path, scope.root)) {
            plan.above.push_back(line.path);  // it holds the root: it can go only after it
            continue;
        }
        ownFolders.push_back(line.path);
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
            if (AnyPlace(scope, line.path, &ShortcutPlaces::desktopLink) || AnyPlace(scope, line.path, &ShortcutPlaces::groupLink))
                plan.files.push_back(line.path);
            else
                Refuse(plan, line, Text::RecordNotShortcut, log);
            break;
        case RecordKind::Group:
            if (AnyPlace(scope, line.path, &ShortcutPlaces::group)) plan.folders.push_back(line.path);
            else Refuse(plan, line, Text::RecordNotGroup, log);
            break;
        case RecordKind::Key:
            if (SameText(line.path, scope.key)) plan.removeEntry = true;
            else Refuse(plan, line, Text::RecordNotEntry, log);
            break;
        case RecordKind::Unknown:
            Refuse(plan, line, Text::RecordNotALine, log);
            break;
        }
    }
    const auto deepestFirst = [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); };
    std::stable_sort(plan.folders.begin(), plan.folders.end(), deepestFirst);
    std::stable_sort(plan.above.begin(), plan.above.end(), deepestFirst);
    return plan;
}

}  // namespace zelph
