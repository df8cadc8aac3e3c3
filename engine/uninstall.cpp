/*
 * Removes an installed product by its install record, deleting only what the record names and the
 * rules here allow. FindInstallation finds the uninstall entry for a folder, TrustedRecord checks
 * the record against the hash in that entry, and PlanRemoval sorts its lines into files, folders
 * and refusals; up to there nothing is deleted. CarryOut then works through the plan, and
 * RemoveUninstallerAndFolder deals with the record, the uninstaller and the root folder, which the
 * plan leaves out. Both write to a RemovalReport, whose list of scheduled files also decides what
 * happens to folders that are not empty yet.
 */
#include "engine/uninstall.h"

#include <windows.h>

#include <algorithm>

#include "engine/file_services.h"
#include "engine/path_rules.h"
#include "engine/run_log.h"
#include "engine/sha256.h"
#include "engine/system_info.h"
#include "engine/text_case.h"

namespace zelph {

namespace {

bool Same(const std::string& a, const std::string& b)
{
    return ToLower(a) == ToLower(b);
}

std::size_t Depth(const std::string& path)
{
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

// Why a folder the record says the installation created may not be removed, or "".
std::string FolderRefusal(const std::string& folder, const RemovalScope& scope)
{
    // This test comes first because the ones below rely on the path's form: two characters of
    // drive, and three for a root such as "C:\".
    if (!IsPlainFullPath(folder)) return "is not a plain full path";
    if (folder.size() <= 3) return "is a drive root";
    if (!Same(folder.substr(0, 2), scope.root.substr(0, 2))) return "is on another drive";
    // Asked in both directions: a folder inside the Windows folder is refused, and so is one that
    // contains it.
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
    // One own folder around the file is enough. A line that names the folder itself as a file does
    // not count as lying in it.
    for (const std::string& folder : ownFolders)
        if (IsInside(file, folder) && !Same(file, folder)) return "";
    return "lies outside the installation's folders";
}

void Refuse(RemovalPlan& plan, const RecordLine& line, const std::string& why)
{
    plan.refused.push_back(RecordText(line) + " (" + why + ")");
    Note("Refused: " + RecordText(line) + ": " + why);
}

bool HoldsAny(const std::string& folder, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (IsInside(path, folder)) return true;
    return false;
}

void RemoveFile(const std::string& path, RemovalReport& report)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Note("Already gone: " + path);
        return;
    }
    // DeleteFileA refuses a read-only file, so the attribute has to go first.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileA(path.c_str())) {
        report.removed.push_back(path);
        Note("Removed: " + path);
        return;
    }
    // Read at once, because the next system call may overwrite the error code that both messages
    // below need.
    const DWORD code = GetLastError();
    // Without a target this asks Windows to delete the file at the next start. The path goes to
    // `scheduled`, where RemoveFolder looks for it.
    if (MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        report.scheduled.push_back(path);
        Note("In use (" + InOutMessage(code) + "), removed when Windows restarts: " + path);
        return;
    }
    report.failed.push_back(path + ": " + InOutMessage(code));
    Note("Could not remove " + path + ": " + InOutMessage(code));
}

// A folder goes only when it is empty; one that waits for a file removed at the restart goes
// then too, and one that holds what somebody put there later stays, with that.
void RemoveFolder(const std::string& folder, RemovalReport& report)
{
    if (GetFileAttributesA(folder.c_str()) == INVALID_FILE_ATTRIBUTES) return;
    // RemoveDirectoryA fails on a folder that still holds something, and that failure is what
    // keeps other people's files; nothing is emptied here.
    if (RemoveDirectoryA(folder.c_str())) {
        report.removed.push_back(folder);
        Note("Removed: " + folder);
        return;
    }
    // The folder is registered after its files, and Windows carries out such requests in the order
    // they were made, so it can be empty by its turn.
    if (HoldsAny(folder, report.scheduled)) {
        MoveFileExA(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        report.scheduled.push_back(folder);
        Note("Removed when Windows restarts: " + folder);
        return;
    }
    for (const std::string& file : Leftovers(folder, "")) {
        // Folders come deepest first, so a file that stays in "C:\App\Data" turns up again when
        // "C:\App" is listed; it is reported once.
        if (std::find(report.stayed.begin(), report.stayed.end(), file) != report.stayed.end()) continue;
        report.stayed.push_back(file);
        Note("Stays (not installed): " + file);
    }
}

// Collects files only, at every depth; folders without files leave no trace in `found`. `except`
// is left out, and when it is a folder, so is everything under it. A folder that cannot be
// searched adds nothing.
void ListTree(const std::string& folder, const std::string& except, std::vector<std::string>& found)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::string name = entry.cFileName;
        if (name == "." || name == "..") continue;
        const std::string path = folder + "\\" + name;
        if (Same(path, except)) continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ListTree(path, except, found);
        else found.push_back(path);
    } while (FindNextFileA(search, &entry));
    FindClose(search);
}

}  // namespace

Installation FindInstallation(TRegistry& registry, const std::string& root)
{
    registry.SetRootKey(RootKey::LocalMachine);
    const std::string uninstall = std::string("\\") + kUninstallKey;
    std::vector<std::string> products;
    // The names are gathered before any product is looked at, since the same registry object then
    // opens the key of each one.
    if (registry.OpenKey(uninstall)) products = registry.SubKeyNames();
    registry.CloseKey();
    for (const std::string& product : products) {
        if (!registry.OpenKey(uninstall + "\\" + product)) continue;
        Installation found;
        found.product = product;
        found.key = std::string(kUninstallKey) + "\\" + product;
        try {
            found.root = registry.ReadString("InstallRoot");
            found.recordPath = registry.ReadString(kRecordValue);
            found.recordHash = registry.ReadString(kRecordHashValue);
        } catch (const ERegistryException&) {
            // The empty root makes the check below pass over this entry, so one damaged entry does
            // not end the search for the others.
            found.root.clear();  // an entry whose values are not text names nothing
        }
        registry.CloseKey();
        if (found.root.empty() || !Same(found.root, root)) continue;
        // An entry for the right folder but without a hash ends the search with an error, as
        // TrustedRecord would have nothing to compare the record with.
        if (found.recordHash.empty())
            throw ENotRemovable("The uninstall entry of " + product +
                                " keeps no install record; nothing was removed");
        return found;
    }
    throw ENotRemovable("No uninstall entry names an installation in " + root +
                        "; nothing was removed");
}

std::vector<RecordLine> TrustedRecord(const Installation& installation)
{
    // The path in the entry must be the record's fixed place under the root; this is checked
    // before the file is opened.
    if (!Same(installation.recordPath, installation.root + "\\" + kRecordName))
        throw ENotRemovable("The uninstall entry of " + installation.product +
                            " names an install record outside its folder (" +
                            installation.recordPath + "); nothing was removed");
    std::string bytes;
    try {
        bytes = ReadWholeFile(installation.recordPath);
    } catch (const SetupError&) {
        throw ENotRemovable("The install record " + installation.recordPath +
                            " is missing or cannot be read; nothing was removed");
    }
    // The bytes that were hashed are the ones parsed below; the file is not read a second time, so
    // the lines belong to the content that was checked. The comparison is exact, including the
    // case of the hex digits.
    if (Sha256Hex(bytes) != installation.recordHash)
        throw ENotRemovable("The install record " + installation.recordPath +
                            " has changed since " + installation.product +
                            " was installed; nothing was removed");
    return ParseRecord(bytes);
}

// Goes through the record twice. The first pass settles which folders belong to the installation,
// the second judges the other lines by them, so a file may stand before its folder in the record.
// A refused line is noted and left out, and the rest of the plan goes on.
RemovalPlan PlanRemoval(const std::vector<RecordLine>& lines, const RemovalScope& scope)
{
    RemovalPlan plan;
    std::vector<std::string> ownFolders{scope.root};
    for (const RecordLine& line : lines) {
        if (line.kind != RecordKind::Folder) continue;
        const std::string why = FolderRefusal(line.path, scope);
        if (!why.empty()) {
            Refuse(plan, line, why);
            continue;
        }
        // A refused folder never gets here, so files in it are refused as well, unless another own
        // folder holds them.
        ownFolders.push_back(line.path);
        // The root still holds the uninstaller and the record while the plan is carried out;
        // RemoveUninstallerAndFolder removes it at the end.
        if (!Same(line.path, scope.root)) plan.folders.push_back(line.path);
    }
    for (const RecordLine& line : lines) {
        switch (line.kind) {
        case RecordKind::Folder: break;
        case RecordKind::File:
        case RecordKind::Replaced: {
            if (Same(line.path, scope.uninstaller)) break;  // goes last
            const std::string why = FileRefusal(line.path, ownFolders, scope);
            if (why.empty()) plan.files.push_back(line.path);
            else Refuse(plan, line, why);
            break;
        }
        // Shortcuts, the group and the key are compared with what `scope` expects, so the record
        // can confirm these paths but not introduce others.
        case RecordKind::Shortcut:
            if (Same(line.path, scope.desktopLink) || Same(line.path, scope.groupLink))
                plan.files.push_back(line.path);
            else
                Refuse(plan, line, "is not one of the product's two shortcuts");
            break;
        case RecordKind::Group:
            if (Same(line.path, scope.group)) plan.folders.push_back(line.path);
            else Refuse(plan, line, "is not the product's Start-menu group");
            break;
        case RecordKind::Key:
            if (Same(line.path, scope.key)) plan.removeEntry = true;
            else Refuse(plan, line, "is not this product's uninstall entry");
            break;
        case RecordKind::Unknown:
            Refuse(plan, line, "is not a line of an install record");
            break;
        }
    }
    // A folder can go only after those inside it: "C:\App\Data\Old" has three backslashes and
    // comes before "C:\App\Data" with two. Folders of equal depth keep the record's order.
    std::stable_sort(plan.folders.begin(), plan.folders.end(),
                     [](const std::string& a, const std::string& b) { return Depth(a) > Depth(b); });
    return plan;
}

RemovalReport CarryOut(const RemovalPlan& plan, const Installation& installation,
                       TRegistry& registry, const std::function<void(std::size_t, std::size_t)>& step)
{
    RemovalReport report;
    // The extra step is the uninstall entry. It is counted even when the plan does not remove one,
    // so 3 files and 2 folders always end at 6 of 6.
    const std::size_t total = plan.files.size() + plan.folders.size() + 1;
    std::size_t done = 0;
    for (const std::string& file : plan.files) {
        RemoveFile(file, report);
        step(++done, total);
    }
    for (const std::string& folder : plan.folders) {
        RemoveFolder(folder, report);
        step(++done, total);
    }
    // The entry goes after files and folders, so a run broken off earlier leaves it for
    // FindInstallation to find again.
    if (plan.removeEntry) {
        registry.SetRootKey(RootKey::LocalMachine);
        report.entryRemoved = registry.DeleteKey("\\" + installation.key);
        if (report.entryRemoved) Note("Removed: HKLM\\" + installation.key);
        else report.failed.push_back("HKLM\\" + installation.key + ": the entry could not be removed");
    }
    step(++done, total);
    return report;
}

bool RemoveUninstallerAndFolder(const RemovalScope& scope, RemovalReport& report)
{
    RemoveFile(scope.root + "\\" + kRecordName, report);
    // The uninstaller's file is free a moment after its program has ended, and an empty folder
    // goes once nobody looks into it any more (a window showing it, a listing under way).
    auto rootEmpty = [&] { return Leftovers(scope.root, "").empty(); };
    // Up to 100 tries with a pause of 100 ms, about ten seconds in all, before the rest is left to
    // the restart.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (FileExists(scope.uninstaller)) {
            SetFileAttributesA(scope.uninstaller.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(scope.uninstaller.c_str());
        }
        if (!FileExists(scope.uninstaller) && rootEmpty() && RemoveDirectoryA(scope.root.c_str())) {
            report.removed.push_back(scope.root);
            Note("Removed: " + scope.root);
            return true;
        }
        // With the uninstaller gone, any other file left in the root will not disappear by
        // waiting, so the loop ends early.
        if (!FileExists(scope.uninstaller) && !rootEmpty()) break;
        Sleep(100);
    }
    // An uninstaller still in use is scheduled for the restart here. This must come before
    // RemoveFolder, which schedules the root only when it finds a scheduled file inside.
    if (FileExists(scope.uninstaller)) RemoveFile(scope.uninstaller, report);
    RemoveFolder(scope.root, report);
    // True only if the root is gone now; a root that waits for the restart gives false.
    return GetFileAttributesA(scope.root.c_str()) == INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> Leftovers(const std::string& folder, const std::string& except)
{
    std::vector<std::string> found;
    ListTree(folder, except, found);
    return found;
}

}  // namespace zelph
