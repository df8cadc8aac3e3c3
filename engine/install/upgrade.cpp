/*
 * Deals with an earlier installation of the same product, from finding it to clearing what it
 * leaves. FindEarlierInstallation turns the uninstall entry into an EarlierInstallation, which the
 * later steps expect in run.Earlier, and RefuseDowngrade compares its version with the medium's.
 * Two cleanups follow different records: RemoveObsolete works inside the install root on the lines
 * this run's record kept, and puts files aside in run.Back so that a failed run can restore them.
 * RemoveMovedInstallation clears the earlier folder without that backup, by the record
 * KeepEarlierRecord must have read beforehand. Path sets hold lower-case text, so lookups have to
 * lower theirs too.
 */
#include "engine/install/upgrade.h"

#include <set>

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/formats/record.h"
#include "engine/formats/uninstall_entry.h"
#include "engine/formats/version_info.h"
#include "engine/install/destination.h"
#include "engine/install/installation.h"
#include "engine/install/registration.h"
#include "engine/platform/file_services.h"
#include "engine/platform/registry.h"
#include "engine/platform/sha256.h"
#include "engine/removal/carry_out.h"
#include "engine/removal/plan.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

// What a file is now: read whole through one handle, so that size, stamp and hash are of the
// same file; hashed only when `hashed`.
FileFacts FactsOfFile(const std::string& path, const Sha256& hashing, bool hashed)
{
    File file = File::OpenRead(path);
    // The hash stays "" unless asked for, which equals the "" of a record line that carries no
    // hash.
    FileFacts facts{file.Size(), file.Stamp(), ""};
    if (!hashed) return facts;
    Sha256::Digest digest = hashing.Start();
    // One mebibyte at a time, so a large file never sits in memory whole; a read of 0 bytes ends
    // the loop.
    std::string buffer(1 << 20, '\0');
    while (const std::size_t got = file.Read(buffer.data(), buffer.size())) digest.Add(buffer.data(), got);
    facts.sha256 = digest.Hex();
    return facts;
}

// A file that took the place of another counts like one created where there was none.
bool IsFileLine(const RecordLine& line)
{
    return line.kind == RecordKind::File || line.kind == RecordKind::Replaced;
}

// Whether the earlier version's file may go: there as it was installed. Said in the log when not.
bool AsInstalled(const RecordLine& line, const Sha256& hashing, RunLog& log)
{
    // Without recorded facts nothing can show that the user left the file alone, so it stays.
    if (!line.facts) {
        log.Note("Stays (no longer installed; its record is older than sizes and hashes): " + line.path);
        return false;
    }
    try {
        // Hashes only when the record holds a hash; otherwise both hashes are empty and size and
        // stamp alone decide.
        if (FactsOfFile(line.path, hashing, !line.facts->sha256.empty()) == *line.facts) return true;
        log.Note("Stays (no longer installed, and changed since it was installed): " + line.path);
    } catch (const SetupError& error) {
        // A file that cannot be read counts as changed: the failure is logged and the run goes on.
        log.Note("Stays (no longer installed, and cannot be read: " + std::string(error.what()) + "): " + line.path);
    }
    return false;
}

// Tells LeftBehind whether this run put something into a folder, even one the medium does not
// list.
bool HoldsAny(const std::string& folder, const std::vector<RecordLine>& lines)
{
    for (const RecordLine& line : lines)
        if (IsInside(line.path, folder)) return true;
    return false;
}

// The earlier record's files and folders in the product's folder that this version does not
// have: the files this run did not write, the folders its medium does not list.
std::vector<RecordLine> LeftBehind(const Installation& run)
{
    // Everything this version has: what the run's record says it made, plus each folder the medium
    // lists, whether or not the run had to create it.
    std::set<std::string> made;
    for (const RecordLine& line : run.Record.Made()) made.insert(ToLower(line.path));
    SetupView& form = *run.SetForm;
    for (std::size_t i = 0; i < form.RowCount(ListId::Folders); ++i)
        made.insert(ToLower(InstalledPath(run, form.Row(ListId::Folders, i))));
    std::vector<RecordLine> left;
    for (const RecordLine& line : run.Record.Kept()) {
        // Shortcuts, groups and registry lines are no concern of this cleanup.
        if (line.kind != RecordKind::Folder && !IsFileLine(line)) continue;
        if (made.contains(ToLower(line.path)) || !IsInside(line.path, run.InstallRoot)) continue;
        // An unlisted folder that holds something made by this run is still in use and keeps its
        // record line.
        if (line.kind == RecordKind::Folder && HoldsAny(line.path, run.Record.Made())) continue;
        left.push_back(line);
    }
    return left;
}

// Lower-cased like the lookups in RemoveMovedInstallation, so paths that differ only in case meet.
std::set<std::string> PathsOf(const std::vector<RecordLine>& lines)
{
    std::set<std::string> paths;
    for (const RecordLine& line : lines) paths.insert(ToLower(line.path));
    return paths;
}

// Tries the undoable way first, moving the file into the backup, then removal at restart. Only
// when one of the two succeeds does the record drop the file; one that stays is still named there.
void RemoveObsoleteFile(Installation& run, const std::string& file)
{
    if (!ReachedDirectly(file)) {
        run.Log.Note("Stays (no longer installed, and a link or behind one): " + file);
        return;
    }
    if (run.Back.MoveAside(file)) {
        run.Log.Note("Removed (no longer installed): " + file);
    } else if (ScheduleForRestart(file)) {
        run.Log.Note("In use, removed when Windows restarts (no longer installed): " + file);
        run.FilesAtRestart.push_back(file);
    } else {
        // The system message is read right after the failed attempt, before another call can
        // replace it.
        run.Log.Note("Stays (no longer installed, and cannot be removed: " + LastSystemMessage() + "): " + file);
        return;
    }
    run.Record.Drop(file);
}

// Looks at the folder afresh, since files the plan expected to go may have stayed. The record
// drops it only once it is really removed.
void RemoveObsoleteFolder(Installation& run, const std::string& folder)
{
    std::vector<FolderEntry> entries;
    try {
        entries = ListFolder(folder);
    } catch (const EInOutError&) {
        return;  // gone already
    }
    if (!entries.empty() || !ReachedDirectly(folder)) {
        run.Log.Note("Stays (no longer installed, and not empty): " + folder);
        return;
    }
    // The backup is told before the folder goes. If the removal then fails, the record goes on
    // naming the folder.
    run.Back.FolderRemoved(folder);
    if (!RemoveEmptyFolder(folder)) return;
    run.Log.Note("Removed (no longer installed): " + folder);
    run.Record.Drop(folder);
}

}  // namespace

namespace {

// Reads one hive's entry for the product. A missing key, values that are not text or a folder that
// is no plain full path all give nullopt, so callers never see an unusable folder.
std::optional<EarlierInstallation> EarlierIn(TRegistry& registry, InstallScope scope, const std::string& product)
{
    registry.SetRootKey(RootOf(scope));
    if (!registry.OpenKey(std::string("\\") + kUninstallKey + "\\" + product)) return std::nullopt;
    EarlierInstallation earlier;
    earlier.scope = scope;
    try {
        earlier.folder = registry.ReadString(kInstallRootValue);
        earlier.version = registry.ReadString(kDisplayVersionValue);
    } catch (const ERegistryException&) {
        // Also discards a folder already read when only the version fails; the check below then
        // rejects the entry.
        earlier.folder.clear();  // an entry whose values are not text names nothing
    }
    registry.CloseKey();
    if (!IsPlainFullPath(earlier.folder)) return std::nullopt;
    return earlier;
}

}  // namespace

std::optional<EarlierInstallation> FindEarlierInstallation(TRegistry& registry, const std::string& product,
                                                           std::optional<InstallScope> scope)
{
    // With an empty name the path would end at the uninstall key itself instead of a product's
    // entry.
    if (product.empty()) return std::nullopt;
    if (scope) return EarlierIn(registry, *scope, product);
    if (auto machine = EarlierIn(registry, InstallScope::Machine, product)) return machine;
    return EarlierIn(registry, InstallScope::User, product);
}

// The script's version wins; otherwise the program is read from the medium for its version
// information. No program row, or an unreadable one, gives "", which RefuseDowngrade lets pass.
std::string OfferedVersion(Installation& run)
{
    if (!run.Script.version.empty()) return run.Script.version;  // the vendor's, in place of the program's
    const std::optional<std::size_t> row = ProductProgramRow(run);
    if (!row) return "";
    try {
        return VersionOrNone(run.Source.ReadWhole(run.SetForm->Row(ListId::SourceFiles, *row))).version;
    } catch (const SetupError&) {
        return "";  // a program that cannot be read fails the copy, with its reason
    }
}

void RefuseDowngrade(Installation& run)
{
    if (!run.Earlier || run.Earlier->version.empty() || run.AllowDowngrade) return;
    const std::string offered = OfferedVersion(run);
    // With 2.1 installed, an offered 2.0 compares below zero and is refused, while 2.1 gives 0 and
    // goes on. An unknown version on either side refuses nothing.
    if (offered.empty() || CompareVersions(offered, run.Earlier->version) >= 0) return;
    const Message refusal(Text::DowngradeRefused, {run.ProductName, run.Earlier->version, offered});
    // The log gets the English wording; the exception carries the message itself, for its catcher
    // to word.
    run.Log.Note("Install refused: " + English().Say(refusal));
    throw ENewerInstalled(refusal);
}

// False as well until KeepEarlierRecord has run, or when the record was not vouched for.
bool EarlierRecordNames(const Installation& run, const std::string& path)
{
    if (!run.Earlier || !run.Earlier->record) return false;
    for (const RecordLine& line : *run.Earlier->record)
        if (SameText(line.path, path)) return true;
    return false;
}

// An install root not chosen yet is no move, nor is the same folder written in other case.
bool Moves(const Installation& run)
{
    return run.Earlier && !run.InstallRoot.empty() && !SameText(run.Earlier->folder, run.InstallRoot);
}

void KeepEarlierRecord(Installation& run)
{
    if (!run.Earlier) return;
    // Both are cleared first so that a repeated call leaves no stale answer; afterwards either the
    // record or the reason for its absence is set.
    run.Earlier->record.reset();
    run.Earlier->untrusted.reset();
    try {
        run.Earlier->record = TrustedRecord(FindInstallation(run.SetForm->Registry(), run.Earlier->folder));
    } catch (const ENotRemovable& why) {
        run.Earlier->untrusted = why.Said();
    }
}

void RemoveMovedInstallation(Installation& run)
{
    if (!Moves(run)) return;
    const std::string& folder = run.Earlier->folder;
    run.Log.Note("The product moved from " + folder + " to " + run.InstallRoot + ": the earlier installation goes");
    // Without a vouched-for record nothing is deleted: the earlier folder stays whole and the user
    // is warned.
    if (!run.Earlier->record) {
        const Message kept(Text::MoveKeptEarlier, {run.ProductName, run.InstallRoot, folder,
                                                   run.Earlier->untrusted.value_or(Message(""))});
        run.Log.Note("Warning: " + English().Say(kept));
        run.SetForm->ShowMessage(MessageKind::Warning, kept);
        return;
    }
    // What the new installation names is its own now, however alike the paths: its shortcuts, its
    // entry.
    const std::set<std::string> now = PathsOf(run.Record.Made());
    // A desktop shortcut with the same path in both records, for example, is left out here and so
    // survives.
    std::vector<RecordLine> earlier;
    for (const RecordLine& line : *run.Earlier->record)
        if (line.kind != RecordKind::Key && !now.contains(ToLower(line.path))) earlier.push_back(line);
    RemovalScope scope;
    scope.root = folder;
    scope.product = run.ProductName;
    // The earlier installation's scope, not this run's, because its shortcuts lie where that scope
    // put them.
    scope.scope = run.Earlier->scope;
    scope.windows = WindowsFolder();
    scope.uninstaller = folder + "\\" + run.Unstaller;
    scope.shortcuts = ShortcutScope(run.SetForm->Registry(), run.Earlier->scope, run.ProductName);
    const RemovalPlan plan = PlanRemoval(earlier, scope, run.Log);
    // Copied over because RemoveUninstallerAndFolder is given the scope and not the plan.
    scope.above = plan.above;
    // The empty entry hands the removal no registration to undo, and the progress callback does
    // nothing.
    RemovalReport report =
        CarryOut(plan, InstalledEntry{}, run.SetForm->Registry(), [](std::size_t, std::size_t) {}, run.Log);
    // Comes after CarryOut, as the folder can go only once its contents have.
    RemoveUninstallerAndFolder(scope, report, run.Log);
    for (const std::string& path : report.scheduled) run.FilesAtRestart.push_back(path);
    if (report.failed.empty()) return;
    std::vector<Message> listed;
    for (const Message& failed : report.failed) listed.push_back(Message::Joined({"\n  ", failed}));
    const Message left(Text::MoveLeftBehind, {run.ProductName, run.InstallRoot, folder, Message::Joined(std::move(listed))});
    run.Log.Note("Warning: " + English().Say(left));
    run.SetForm->ShowMessage(MessageKind::Warning, left);
}

void RemoveObsolete(Installation& run)
{
    const std::vector<RecordLine> left = LeftBehind(run);
    if (left.empty()) return;
    const Sha256 hashing;
    std::vector<RecordLine> going;
    for (const RecordLine& line : left) {
        // Folders carry no facts to compare; whether they are empty is settled later.
        if (!IsFileLine(line)) {
            going.push_back(line);
        } else if (!PathExists(line.path)) {
            // Already gone, so only its record line is left to remove.
            run.Record.Drop(line.path);
        } else if (AsInstalled(line, hashing, run.Log)) {
            going.push_back(line);
        }
    }
    // The removal's own rules judge every path: only inside the product's folders, never through
    // a link, a folder only when it is empty. What goes is kept aside until the installation is
    // complete.
    RemovalScope scope;
    scope.root = run.InstallRoot;
    scope.windows = WindowsFolder();
    scope.uninstaller = run.InstallRoot + "\\" + run.Unstaller;
    const RemovalPlan plan = PlanRemoval(going, scope, run.Log);
    // Files before folders, or the folders would still look full and stay.
    for (const std::string& file : plan.files) RemoveObsoleteFile(run, file);
    for (const std::string& folder : plan.folders) RemoveObsoleteFolder(run, folder);
}

}  // namespace zelph
