// Writes the install record of a run (its format: engine/formats/record.h) and keeps its seal in
// HKLM while it is written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/formats/record.h"
#include "engine/platform/file_services.h"
#include "engine/platform/handle_owners.h"
#include "engine/platform/sha256.h"

namespace zelph {

// How long the seal of a record being written may lag behind its lines, in milliseconds.
inline constexpr unsigned long long kSealEvery = 10;

// Writes the record of this run. Lines said before the installation folder exists wait in
// memory; from then on each is written to the file as it is said. While it is written, a seal of
// what it holds (a hash chained over its lines) is kept where only administrators may write
// (HKLM), so that a run after a killed one takes on the killed run's lines only as this program
// wrote them, never a working record somebody else put in the folder.
class RecordWriter {
public:
    RecordWriter() = default;
    ~RecordWriter();
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;

    void Add(RecordKind kind, const std::string& path, std::optional<FileFacts> facts = std::nullopt);
    // Starts the record of `root`, with the lines that wait. An earlier record there whose
    // SHA-256 is `trustedHash` is kept and added to (a second installation of the product); any
    // other is started anew. A working record left by a killed run is taken on as far as its
    // seal vouches for it. Opening the record that is open already changes nothing.
    void Open(const std::string& root, const std::string& trustedHash);
    bool IsOpen() const { return file_.has_value(); }
    const std::string& Path() const { return path_; }
    // Keeps the seal of every line said so far now; lines said in quick succession are sealed
    // together otherwise, a few milliseconds apart.
    void Seal();
    // What the record held when it was opened: the earlier installation's lines it vouches for.
    const std::vector<RecordLine>& Kept() const { return kept_; }
    // The record will no longer name `path`: it was removed.
    void Drop(const std::string& path) { gone_.push_back(path); }
    // Ends the file, puts the record in its place, each path once (MergedRecord), and gives its
    // SHA-256, or "" when none was open. Raises EInOutError.
    std::string Close();
    // What this run said, in order: what a run that fails takes back, and what a product that
    // moved keeps of the paths its earlier installation named.
    const std::vector<RecordLine>& Made() const { return made_; }
    // Ends this run's record without putting it in place: its working file goes, and an earlier
    // record stays as it was, still the one its entry names.
    void Abandon();

    // The lines of the working record in `root` that its seal vouches for, in order; none when
    // there is no working record or no seal.
    static std::vector<RecordLine> SealedWorkingLines(const std::string& root);
    // Takes away the working record in `root` and its seal.
    static void DiscardWorking(const std::string& root);

private:
    void Write(const RecordLine& line);
    void WriteSealed(const std::string& text);
    void WriteMerged();
    std::string WorkingPath() const;
    std::string TakenOn(const std::string& kept, const std::string& trustedHash) const;
    void OpenSeals();
    void CloseSeals();

    std::vector<RecordLine> waiting_;
    std::vector<RecordLine> made_;
    std::vector<RecordLine> kept_;
    std::vector<std::string> gone_;
    std::optional<File> file_;
    std::string path_;
    std::string seal_;      // the chained hash of the whole lines the working record holds
    std::string unsealed_;  // what it holds after them
    std::string sealed_;    // the seal the registry holds
    unsigned long long sealedAt_ = 0;  // when it was written, in the system's milliseconds
    std::unique_ptr<Sha256> hash_;
    RegistryKey seals_;  // the open key the seals are kept under
};

// The SHA-256 of a record file; raises EInOutError when it cannot be read.
std::string RecordHash(const std::string& path);

}  // namespace zelph
