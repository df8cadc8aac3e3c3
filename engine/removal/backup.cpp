#include "engine/removal/backup.h"

#include <algorithm>

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/formats/record.h"
#include "engine/platform/environment.h"
#include "engine/platform/record_writer.h"
#include "engine/removal/carry_out.h"
#include "engine/text/text_encoding.h"
#include "engine/text/text_lines.h"

namespace zelph {

namespace {

// The journal's last line once its run was completed.
constexpr char kJournalDone[] = "done";

// A journal's count or type: digits only; none for anything else, which the journal's own writer
// never writes.
std::optional<unsigned long> Count(const std::string& text)
{
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoul(text);
}

std::string Hex(const std::string& bytes)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) text += {kDigits[byte >> 4], kDigits[byte & 15]};
    return text;
}

std::string Unhex(const std::string& text)
{
    const auto digit = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) bytes += static_cast<char>(digit(text[i]) << 4 | digit(text[i + 1]));
    return bytes;
}

std::string EntryText(const std::vector<RegistryValue>& values)
{
    std::string text;
    for (const RegistryValue& value : values)
        text += Hex(value.name) + "\t" + std::to_string(value.type) + "\t" + Hex(value.data) + "\n";
    return text;
}

std::vector<RegistryValue> EntryValues(const std::string& text)
{
    std::vector<RegistryValue> values;
    for (const std::string& line : SplitRows(text)) {
        const std::vector<std::string> fields = TabFields(line);
        if (fields.size() != 3) continue;
        if (const std::optional<unsigned long> type = Count(fields[1])) values.push_back({Unhex(fields[0]), *type, Unhex(fields[2])});
    }
    return values;
}

enum class Made { Files, Folders };

// Takes back what the run's working record names beyond the lines it kept: the files and
// shortcuts it made, or the folders it made once they are empty.
void TakeBackMade(const std::vector<RecordLine>& lines, std::size_t kept, Made what, RunLog& log)
{
    for (std::size_t i = lines.size(); i-- > std::min(kept, lines.size());) {
        const RecordLine& line = lines[i];
        const bool folder = line.kind == RecordKind::Folder || line.kind == RecordKind::Group;
        if (folder != (what == Made::Folders) || IsSettingLine(line.kind) || line.kind == RecordKind::Unknown) continue;
        if (folder ? RemoveEmptyFolder(line.path) : DeleteAnyFileAt(line.path)) log.Note("Taken back: " + line.path);
    }
}

// Puts back one step of the journal.
void Undo(const std::vector<std::string>& step, const std::string& folder, RunLog& log)
{
    const std::string& kind = step[0];
    if ((kind == "moved" || kind == "copied") && step.size() == 3 && IsPlainFullPath(step[1])) {
        const std::string kept = folder + "\\" + step[2];
        if (!FileExists(kept)) return;  // the step never came
        DeleteAnyFileAt(step[1]);
        if (kind == "moved") MovePath(kept, step[1], true);
        else CopyFileAt(kept, step[1]);
        log.Note("Put back: " + step[1]);
    } else if (kind == "new" && step.size() == 2 && IsPlainFullPath(step[1])) {
        if (DeleteAnyFileAt(step[1])) log.Note("Taken back: " + step[1]);
    } else if (kind == "folder-removed" && step.size() == 2 && IsPlainFullPath(step[1])) {
        if (!PathExists(step[1]) && CreateDirectoryAt(step[1])) log.Note("Put back: " + step[1]);
    } else if (kind == "value-added" && step.size() == 3) {
        DeleteValue(step[1], Unhex(step[2]));
        log.Note("Taken back: " + step[1] + "\\" + Unhex(step[2]));
    } else if (kind == "path-added" && step.size() == 3) {
        if (RemoveFromPath(step[1], step[2])) log.Note("Taken back from PATH: " + step[2]);
    } else if (kind == "entry" && step.size() == 3) {
        if (step[2].empty()) RestoreKey(step[1], std::nullopt);
        else RestoreKey(step[1], EntryValues(ReadWholeFile(folder + "\\" + step[2])));
        log.Note("Put back: " + step[1]);
    }
}

// What is kept goes; a file a program still holds (an older program it ran from) goes at the
// restart, and the folder with it.
void RemoveBackupFolder(const std::string& folder, RunLog& log)
{
    for (const std::string& path : Leftovers(folder, ""))
        if (!DeleteAnyFileAt(path) && !ScheduleForRestart(path))
            log.Note("Could not remove " + path + ": " + LastSystemMessage());
    if (!RemoveEmptyFolder(folder) && PathExists(folder) && !ScheduleForRestart(folder))
        log.Note("Could not remove " + folder + ": " + LastSystemMessage());
}

// What the run left unfinished in the product's folders: files half copied, new files waiting for
// the restart (which then finds nothing to put in place).
void RemoveUnfinished(const std::string& root, RunLog& log)
{
    for (const std::string& path : Leftovers(root, ""))
        if ((path.ends_with(kPartialSuffix) || path.ends_with(kPendingSuffix)) && DeleteAnyFileAt(path))
            log.Note("Taken back: " + path);
}

// Undoes the journal in `folder`, newest step first, then removes the backup.
void RollBack(const std::string& root, const std::string& folder, RunLog& log)
{
    const std::vector<std::string> lines = SplitRows(DecodeText(ReadWholeFile(folder + "\\" + kJournalName)));
    if (std::find(lines.begin(), lines.end(), kJournalDone) != lines.end()) {
        log.Note("The run that kept " + folder + " was completed: what it kept goes");
        RemoveBackupFolder(folder, log);
        return;
    }
    // The working record is this run's only once the journal says how much of it was there before.
    std::optional<std::size_t> kept;
    std::vector<std::string> newFolders;
    for (const std::string& line : lines) {
        const std::vector<std::string> fields = TabFields(line);
        if (fields.size() == 2 && fields[0] == "begun") kept = Count(fields[1]);
        if (fields.size() == 2 && fields[0] == "new-folder" && IsPlainFullPath(fields[1])) newFolders.push_back(fields[1]);
    }
    const std::vector<RecordLine> made = kept ? RecordWriter::SealedWorkingLines(root) : std::vector<RecordLine>{};
    if (kept) RecordWriter::DiscardWorking(root);
    TakeBackMade(made, kept.value_or(0), Made::Files, log);
    RemoveUnfinished(root, log);
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        if (line->empty()) continue;
        try {
            Undo(TabFields(*line), folder, log);
        } catch (const SetupError& error) {
            log.Note("Could not put back " + *line + ": " + error.what());
        }
    }
    RemoveBackupFolder(folder, log);
    TakeBackMade(made, kept.value_or(0), Made::Folders, log);
    // Deepest first: each was named after the one above it.
    for (auto path = newFolders.rbegin(); path != newFolders.rend(); ++path)
        if (RemoveEmptyFolder(*path)) log.Note("Taken back: " + *path);
}

}  // namespace

void Backup::Begin(const std::string& root)
{
    if (journal_) return;
    folder_ = root + "\\" + kBackupFolder;
    if (!CreateDirectoryAt(folder_) && !FolderExists(folder_)) throw EInOutError(LastSystemError());
    RefuseLink(folder_);
    journal_.emplace(File::Create(folder_ + "\\" + kJournalName));
    next_ = 0;
}

void Backup::RecordKept(std::size_t lines)
{
    if (journal_) Write("begun\t" + std::to_string(lines));
}

void Backup::WillCreateFolders(const std::vector<std::string>& paths)
{
    if (!journal_ || paths.empty()) return;
    std::string lines;
    for (const std::string& path : paths) lines += "new-folder\t" + path + "\r\n";
    journal_->WriteAll(lines.data(), lines.size());
    journal_->Flush();
}

std::string Backup::NextName()
{
    return std::to_string(++next_);
}

void Backup::Write(const std::string& line)
{
    const std::string text = line + "\r\n";
    journal_->WriteAll(text.data(), text.size());
    journal_->Flush();
}

bool Backup::MoveAside(const std::string& path)
{
    // A running program's file could be renamed, but the program would go on from the backup:
    // it stays, and the new one takes its place at the restart.
    if (!journal_ || !FileExists(path) || HeldByAProgram(path)) return false;
    const std::string name = NextName();
    Write("moved\t" + path + "\t" + name);
    try {
        MovePath(path, folder_ + "\\" + name, false);
    } catch (const EInOutError& error) {
        if (IsInUse(error.Code())) return false;
        throw;
    }
    return true;
}

void Backup::CopyAside(const std::string& path)
{
    if (!journal_ || !FileExists(path) || !ReachedDirectly(path)) return;
    const std::string name = NextName();
    // The copy is whole before the journal names it: a step it names always has its copy.
    CopyFileAt(path, folder_ + "\\" + name);
    Write("copied\t" + path + "\t" + name);
}

void Backup::WillCreate(const std::vector<std::string>& paths)
{
    if (!journal_ || paths.empty()) return;
    std::string lines;
    for (const std::string& path : paths) lines += "new\t" + path + "\r\n";
    journal_->WriteAll(lines.data(), lines.size());
    journal_->Flush();
}

void Backup::FolderRemoved(const std::string& path)
{
    if (journal_) Write("folder-removed\t" + path);
}

void Backup::WillAddValue(const std::string& key, const std::string& name)
{
    if (journal_) Write("value-added\t" + key + "\t" + Hex(name));
}

void Backup::WillAddToPath(const std::string& environmentKey, const std::string& folder)
{
    if (journal_) Write("path-added\t" + environmentKey + "\t" + folder);
}

void Backup::KeepEntry(const std::string& key)
{
    if (!journal_) return;
    const std::optional<std::vector<RegistryValue>> values = KeyValues(key);
    if (!values) {
        Write("entry\t" + key + "\t");
        return;
    }
    const std::string name = NextName();
    WriteWholeFile(folder_ + "\\" + name, EntryText(*values));
    Write("entry\t" + key + "\t" + name);
}

void Backup::Restore(RunLog& log)
{
    if (!journal_) return;
    journal_->Close();
    journal_.reset();
    const std::string root = folder_.substr(0, folder_.find_last_of('\\'));
    log.Note("Putting back what the installation replaced");
    RollBack(root, folder_, log);
}

void Backup::Discard(RunLog& log)
{
    if (!journal_) return;
    // Said first, on the disk: a journal that stays (a scanner holding it) must never take back
    // an installation that was completed.
    Write(kJournalDone);
    journal_->Close();
    journal_.reset();
    DeleteAnyFileAt(folder_ + "\\" + kJournalName);
    RemoveBackupFolder(folder_, log);
}

bool RecoverInterruptedRun(const std::string& root, RunLog& log)
{
    const std::string folder = root + "\\" + kBackupFolder;
    if (!FileExists(folder + "\\" + kJournalName) || !ReachedDirectly(folder)) return false;
    log.Note("An earlier run in " + root + " was interrupted: what it did is taken back first");
    RollBack(root, folder, log);
    return true;
}

}  // namespace zelph
