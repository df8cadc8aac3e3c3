#include "engine/system/record.h"

#include <windows.h>

#include <set>

#include "engine/system/errors.h"
#include "engine/system/sha256.h"
#include "engine/system/text_encoding.h"
#include "engine/system/text_lines.h"

namespace zelph {

namespace {

struct KindWord {
    RecordKind kind;
    const char* word;
};

constexpr KindWord kWords[] = {
    {RecordKind::Folder, "folder"},     {RecordKind::File, "file"},
    {RecordKind::Replaced, "replaced"}, {RecordKind::Shortcut, "shortcut"},
    {RecordKind::Group, "group"},       {RecordKind::Key, "key"},
};

RecordLine Parse(const std::string& text)
{
    const std::size_t tab = text.find('\t');
    if (tab != std::string::npos)
        for (const KindWord& entry : kWords)
            if (text.compare(0, tab, entry.word) == 0) return {entry.kind, text.substr(tab + 1)};
    return {RecordKind::Unknown, text};
}

}  // namespace

std::string RecordText(const RecordLine& line)
{
    for (const KindWord& entry : kWords)
        if (entry.kind == line.kind) return std::string(entry.word) + "\t" + line.path;
    return line.path;
}

std::vector<RecordLine> ParseRecord(const std::string& text)
{
    std::vector<RecordLine> lines;
    std::set<std::string> seen;
    for (const std::string& row : SplitRows(DecodeText(text))) {
        if (row.empty() || !seen.insert(row).second) continue;
        lines.push_back(Parse(row));
    }
    return lines;
}

std::string RecordHash(const std::string& path)
{
    return Sha256Hex(ReadWholeFile(path));
}

void RecordWriter::Add(RecordKind kind, const std::string& path)
{
    made_.push_back({kind, path});
    if (file_) Write({kind, path});
    else waiting_.push_back({kind, path});
}

void RecordWriter::Open(const std::string& root, const std::string& trustedHash)
{
    const std::string path = root + "\\" + kRecordName;
    if (file_ && path == path_) return;  // Install pressed again: the same record goes on
    Close();
    path_ = path;
    std::string kept;
    if (!trustedHash.empty() && FileExists(path_)) {
        try {
            const std::string bytes = ReadWholeFile(path_);
            if (Sha256Hex(bytes) == trustedHash) kept = DecodeText(bytes);
        } catch (const SetupError&) {
        }
    }
    // A working record left by a run that was killed (the product's lock let go with it) holds
    // what that run made; it is taken on when it carries on the same record.
    if (FileExists(WorkingPath())) {
        try {
            const std::string left = DecodeText(ReadWholeFile(WorkingPath()));
            if (left.starts_with(kept) && (!kept.empty() || trustedHash.empty())) kept = left;
        } catch (const SetupError&) {
        }
    }
    // Opened for writing only, so that anybody may read it while Install goes on.
    DeleteFileAt(WorkingPath());
    // Written in UTF-8 with its mark whatever the earlier record's encoding: a record from an
    // older version, in the system's code page, is carried on in UTF-8.
    file_.emplace(File::Append(WorkingPath()));
    const std::string start = std::string(kUtf8Mark) + kept;
    file_->WriteAll(start.data(), start.size());
    for (const RecordLine& line : waiting_) Write(line);
    waiting_.clear();
}

std::string RecordWriter::WorkingPath() const
{
    return path_ + kRecordWorkingSuffix;
}

void RecordWriter::Write(const RecordLine& line)
{
    const std::string text = RecordText(line) + "\r\n";
    file_->WriteAll(text.data(), text.size());
}

void RecordWriter::Abandon()
{
    if (file_) {
        file_.reset();
        DeleteFileAt(WorkingPath());
    }
    waiting_.clear();
    made_.clear();
    path_.clear();
}

std::string RecordWriter::Close()
{
    if (!file_) return "";
    file_->Close();
    file_.reset();
    // The old record, which the entry's hash names, stands whole until the new one replaces it.
    if (!MoveFileExW(Wide(WorkingPath()).c_str(), Wide(path_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw EInOutError(GetLastError());
    made_.clear();
    return RecordHash(path_);
}

}  // namespace zelph
