#include "engine/removal/carry_out.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/platform/environment.h"
#include "engine/platform/file_services.h"
#include "engine/platform/registry.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

bool HoldsAny(const std::string& folder, const std::vector<std::string>& paths)
{
    for (const std::string& path : paths)
        if (IsInside(path, folder)) return true;
    return false;
}

void RemoveFile(const std::string& path, RemovalReport& report, RunLog& log)
{
    if (!PathExists(path)) {
        log.Note("Already gone: " + path);
        return;
    }
    if (DeleteAnyFileAt(path)) {
        report.removed.push_back(path);
        log.Note("Removed: " + path);
        return;
    }
    const unsigned long code = LastSystemError();
    // What a link leads to is not the installation's: it is left, now and at the restart.
    if (code == kThroughLink) {
        report.failed.push_back(Message(Text::LinkRefused, {path}));
        log.Note("Not removed, a link or behind one: " + path);
        return;
    }
    if (ScheduleForRestart(path)) {
        report.scheduled.push_back(path);
        log.Note("In use (" + InOutMessage(code) + "), removed when Windows restarts: " + path);
        return;
    }
    report.failed.push_back(Message::Joined({path + ": ", InOutSaid(code)}));
    log.Note("Could not remove " + path + ": " + InOutMessage(code));
}

// A folder goes only when it is empty; one that waits for a file removed at the restart goes
// then too, and one that holds what somebody put there later stays, with that.
void RemoveFolder(const std::string& folder, RemovalReport& report, RunLog& log)
{
    if (!PathExists(folder)) return;
    if (RemoveEmptyFolder(folder)) {
        report.removed.push_back(folder);
        log.Note("Removed: " + folder);
        return;
    }
    if (LastSystemError() == kThroughLink) {
        report.failed.push_back(Message(Text::LinkRefused, {folder}));
        log.Note("Not removed, a link or behind one: " + folder);
        return;
    }
    if (HoldsAny(folder, report.scheduled)) {
        ScheduleForRestart(folder);
        report.scheduled.push_back(folder);
        log.Note("Removed when Windows restarts: " + folder);
        return;
    }
    for (const std::string& file : Leftovers(folder, "")) {
        if (std::find(report.stayed.begin(), report.stayed.end(), file) != report.stayed.end()) continue;
        report.stayed.push_back(file);
        log.Note("Stays (not installed): " + file);
    }
}

void ListTree(const std::string& folder, const std::string& except, std::vector<std::string>& found)
{
    if (!ReachedDirectly(folder)) return;  // what a link leads to is none of the removal's business
    std::vector<FolderEntry> entries;
    try {
        entries = ListFolder(folder);
    } catch (const EInOutError&) {
        return;
    }
    for (const FolderEntry& entry : entries) {
        const std::string path = folder + "\\" + entry.name;
        if (SameText(path, except)) continue;
        if (entry.isFolder && !entry.isLink) ListTree(path, except, found);
        else found.push_back(path);
    }
}

}  // namespace

namespace {

void TakeAwaySetting(const RecordLine& line)
{
    switch (line.kind) {
    case RecordKind::Values:
    case RecordKind::FileType:
        RestoreKey(line.path, std::nullopt);
        return;
    case RecordKind::OpenWith: {
        // The ProgID goes from the extension; the extension's keys go too once nothing else is in them.
        const std::string offered = FolderOf(line.path);
        DeleteValue(offered, FileNameOf(line.path));
        if (KeyIsEmpty(offered)) RestoreKey(offered, std::nullopt);
        if (KeyIsEmpty(FolderOf(offered))) RestoreKey(FolderOf(offered), std::nullopt);
        return;
    }
    case RecordKind::PathEntry: {
        const std::size_t bar = line.path.find('|');
        RemoveFromPath(line.path.substr(0, bar), line.path.substr(bar + 1));
        return;
    }
    default:
        return;
    }
}

void TakeAwaySettings(const std::vector<RecordLine>& settings, RemovalReport& report, RunLog& log)
{
    bool path = false, types = false;
    for (const RecordLine& line : settings) {
        try {
            TakeAwaySetting(line);
            log.Note("Removed: " + line.path);
            path = path || line.kind == RecordKind::PathEntry;
            types = types || line.kind == RecordKind::OpenWith;
        } catch (const SetupError& error) {
            report.failed.push_back(Message(line.path + ": " + error.what()));
            log.Note("Could not remove " + line.path + ": " + error.what());
        }
    }
    if (path) AnnounceEnvironmentChange();
    if (types) AnnounceAssociationChange();
}

}  // namespace

RemovalReport CarryOut(const RemovalPlan& plan, const InstalledEntry& installation,
                       TRegistry& registry, const std::function<void(std::size_t, std::size_t)>& step,
                       RunLog& log)
{
    RemovalReport report;
    const std::size_t total = plan.files.size() + plan.folders.size() + 1;
    std::size_t done = 0;
    for (const std::string& file : plan.files) {
        RemoveFile(file, report, log);
        step(++done, total);
    }
    for (const std::string& folder : plan.folders) {
        RemoveFolder(folder, report, log);
        step(++done, total);
    }
    TakeAwaySettings(plan.settings, report, log);
    if (plan.removeEntry) {
        registry.SetRootKey(installation.hive);
        report.entryRemoved = registry.DeleteKey("\\" + installation.key);
        if (report.entryRemoved) log.Note("Removed: " + installation.EntryPath());
        else report.failed.push_back(Message(Text::UninstallEntryStayed, {installation.EntryPath()}));
    }
    step(++done, total);
    return report;
}

namespace {

bool RemoveUninstallerAndRoot(const RemovalScope& scope, RemovalReport& report, RunLog& log)
{
    RemoveFile(scope.root + "\\" + kRecordName, report, log);
    // The uninstaller's file is free a moment after its program has ended, and an empty folder
    // goes once nobody looks into it any more (a window showing it, a listing under way).
    auto rootEmpty = [&] { return Leftovers(scope.root, "").empty(); };
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (FileExists(scope.uninstaller)) DeleteAnyFileAt(scope.uninstaller);
        if (!FileExists(scope.uninstaller) && rootEmpty() && RemoveEmptyFolder(scope.root)) {
            report.removed.push_back(scope.root);
            log.Note("Removed: " + scope.root);
            return true;
        }
        if (!FileExists(scope.uninstaller) && !rootEmpty()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (FileExists(scope.uninstaller)) RemoveFile(scope.uninstaller, report, log);
    RemoveFolder(scope.root, report, log);
    return !PathExists(scope.root);
}

// A folder above the installation's: it goes when empty, or at the restart with what it holds
// of the installation; what else it holds is none of the removal's business and is not listed.
void RemoveFolderAbove(const std::string& folder, RemovalReport& report, RunLog& log)
{
    if (PathExists(folder) && !ReachedDirectly(folder)) {
        log.Note("Not removed, a link or behind one: " + folder);
        return;
    }
    if (RemoveEmptyFolder(folder)) {
        report.removed.push_back(folder);
        log.Note("Removed: " + folder);
    } else if (HoldsAny(folder, report.scheduled)) {
        ScheduleForRestart(folder);
        report.scheduled.push_back(folder);
        log.Note("Removed when Windows restarts: " + folder);
    } else if (PathExists(folder)) {
        log.Note("Stays (it holds more than the installation): " + folder);
    }
}

}  // namespace

bool RemoveUninstallerAndFolder(const RemovalScope& scope, RemovalReport& report, RunLog& log)
{
    const bool removed = RemoveUninstallerAndRoot(scope, report, log);
    // The folders above it that the installation made go once they are empty, or with it at the
    // restart.
    for (const std::string& folder : scope.above) RemoveFolderAbove(folder, report, log);
    return removed;
}

std::vector<std::string> Leftovers(const std::string& folder, const std::string& except)
{
    std::vector<std::string> found;
    ListTree(folder, except, found);
    return found;
}

}  // namespace zelph
