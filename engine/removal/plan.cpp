#include "engine/removal/plan.h"

#include <algorithm>

#include "engine/system/path_rules.h"
#include "engine/system/sha256.h"
#include "engine/system/text_case.h"
#include "engine/system/uninstall_entry.h"

namespace zelph {

namespace {

std::size_t Depth(const std::string& path)
{
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

// Why a folder the record says the installation created may not be removed, or "".
std::string FolderRefusal(const std::string& folder, const RemovalScope& scope)
{
    if (!IsPlainFullPath(folder)) return "is not a plain full path";
    if (folder.size() <= 3) return "is a drive root";
    if (!SameText(folder.substr(0, 2), scope.root.substr(0, 2))) return "is on another drive";
    if (IsInside(folder, scope.windows) || IsInside(scope.windows, folder))
        return "is the Windows folder or lies in it";
    return "";
}

// Why a file of the record may not be removed, or "".
std::string FileRefusal(const std::string& file, const std::vector<std::string>& ownFolders,
                        const RemovalScope& scope)
{
    if (!IsPlainFullPath(file)) return "is not a plain full path";
    if (IsInside(file, scope.windows)) return "lies in the Windows folder";
    for (const std::string& folder : ownFolders)
        if (IsInside(file, folder) && !SameText(file, folder)) return "";
    return "lies outside the installation's folders";
}

void Refuse(RemovalPlan& plan, const RecordLine& line, const std::string& why, RunLog& log)
{
    plan.refused.push_back(RecordText(line) + " (" + why + ")");
    log.Note("Refused: " + RecordText(line) + ": " + why);
}

}  // namespace

InstalledEntry FindInstallation(TRegistry& registry, const std::string& root)
{
    registry.SetRootKey(RootKey::LocalMachine);
    const std::string uninstall = std::string("\\") + kUninstallKey;
    std::vector<std::string> products;
    if (registry.OpenKey(uninstall)) products = registry.SubKeyNames();
    registry.CloseKey();
    for (const std::string& product : products) {
        if (!registry.OpenKey(uninstall + "\\" + product)) continue;
        InstalledEntry found;
        found.product = product;
        found.key = std::string(kUninstallKey) + "\\" + product;
        try {
            found.root = registry.ReadString("InstallRoot");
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
        const std::string why = FolderRefusal(line.path, scope);
        if (!why.empty()) {
            Refuse(plan, line, why, log);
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
            const std::string why = FileRefusal(line.path, ownFolders, scope);
            if (why.empty()) plan.files.push_back(line.path);
            else Refuse(plan, line, why, log);
            break;
        }
        case RecordKind::Shortcut:
            if (SameText(line.path, scope.desktopLink) || SameText(line.path, scope.groupLink))
                plan.files.push_back(line.path);
            else
                Refuse(plan, line, "is not one of the product's two shortcuts", log);
            break;
        case RecordKind::Group:
            if (SameText(line.path, scope.group)) plan.folders.push_back(line.path);
            else Refuse(plan, line, "is not the product's Start-menu group", log);
            break;
        case RecordKind::Key:
            if (SameText(line.path, scope.key)) plan.removeEntry = true;
            else Refuse(plan, line, "is not this product's uninstall entry", log);
            break;
        case RecordKind::Unknown:
            Refuse(plan, line, "is not a line of an install record", log);
            break;
        }
    }
    const auto deepestFirst = [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); };
    std::stable_sort(plan.folders.begin(), plan.folders.end(), deepestFirst);
    std::stable_sort(plan.above.begin(), plan.above.end(), deepestFirst);
    return plan;
}

}  // namespace zelph
