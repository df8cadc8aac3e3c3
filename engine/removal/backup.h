// The way back of an installation: what it replaces or removes that was there before is kept
// aside until the installation is complete, so that a failure, a Cancel or a kill leaves the
// machine as it was. It lives in a folder inside the product's folder, which only administrators
// may change, on the same volume, so that moving a file aside is one rename; a journal there says,
// before each step, what the step is about to do, and is on the disk before the step is taken.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/platform/file_services.h"
#include "engine/platform/registry.h"
#include "engine/platform/run_log.h"

namespace zelph {

// The backup folder in the product's folder.
inline constexpr char kBackupFolder[] = ".zelph-backup";
inline constexpr char kJournalName[] = "Journal.txt";

class Backup {
public:
    Backup() = default;
    Backup(const Backup&) = delete;
    Backup& operator=(const Backup&) = delete;

    // Starts the journal of a run in `root`, once that folder is there. Raises EInOutError.
    void Begin(const std::string& root);
    // Says that the run's working record held `lines` lines of the installation before when it
    // was opened: what it names after them, this run made.
    void RecordKept(std::size_t lines);
    // Says that folders are about to be made where none are yet, all at once.
    void WillCreateFolders(const std::vector<std::string>& paths);
    bool Begun() const { return journal_.has_value(); }
    // Moves the file at `path` aside before it is replaced or removed: false when nothing is
    // there, or a program holds it (it is replaced at the restart instead). Raises EInOutError.
    bool MoveAside(const std::string& path);
    // Keeps a copy of the file at `path` before it is written over where moving it would leave
    // the volume or the place empty (a shortcut, the record). Raises EInOutError.
    void CopyAside(const std::string& path);
    // Says that files are about to be made where nothing is yet, all at once: a run killed on the
    // way leaves none of them, also those it made but had not recorded yet.
    void WillCreate(const std::vector<std::string>& paths);
    // Says that the empty folder at `path` is about to be removed.
    void FolderRemoved(const std::string& path);
    // Keeps the values of a key (named with its hive, as HivePath names it) before they are written.
    void KeepEntry(const std::string& key);
    // Says that a value is about to be added to a key that is there: undone, only it goes.
    void WillAddValue(const std::string& key, const std::string& name);
    // Says that `folder` is about to be added to the PATH in `environmentKey`: undone, only that
    // entry goes, whatever else changed the PATH meanwhile.
    void WillAddToPath(const std::string& environmentKey, const std::string& folder);
    // Puts back everything kept, newest first, and ends the journal; what cannot be put back is
    // said in the log.
    void Restore(RunLog& log);
    // The installation is complete: what was kept goes, and the journal with it.
    void Discard(RunLog& log);

private:
    void Write(const std::string& line);
    std::string NextName();

    std::string folder_;
    std::optional<File> journal_;
    int next_ = 0;
};

// A run in `root` that was killed or lost its power left its journal: what it did is taken back
// and what it kept put back, its working record and seal go, and the backup with them; the log
// says what was done. False when there was no journal.
bool RecoverInterruptedRun(const std::string& root, RunLog& log);

}  // namespace zelph
