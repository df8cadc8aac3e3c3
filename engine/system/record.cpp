#include "engine/system/record.h"

#include <windows.h>

#include <algorithm>
#include <set>

#include "engine/system/errors.h"
#include "engine/system/sha256.h"
#include "engine/system/text_case.h"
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

// Where the seals of the records being written are kept, one value per record, by its path.
constexpr wchar_t kSealsKey[] = L"SOFTWARE\\Zelph Installer\\Records being written";

std::string SealName(const std::string& recordPath)
{
    return ToUpper(recordPath);
}

std::string ReadSeal(const std::string& recordPath)
{
    wchar_t value[128] = L"";
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kSealsKey, Wide(SealName(recordPath)).c_str(), RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS)
        return "";
    return Utf8(value);
}

void WriteSeal(const std::string& recordPath, const std::string& seal)
{
    const std::wstring text = Wide(seal);
    const LSTATUS result = RegSetKeyValueW(HKEY_LOCAL_MACHINE, kSealsKey, Wide(SealName(recordPath)).c_str(), REG_SZ,
                                           text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (result != ERROR_SUCCESS)
        throw SetupError("Cannot keep the seal of " + recordPath + " in HKLM\\" + Utf8(kSealsKey) + ": " +
                         SystemMessage(static_cast<unsigned long>(result)));
}

void DropSeal(const std::string& recordPath)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSealsKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    RegDeleteValueW(key, Wide(SealName(recordPath)).c_str());
    DWORD values = 0;
    const bool empty = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                        nullptr, nullptr, nullptr) == ERROR_SUCCESS && values == 0;
    RegCloseKey(key);
    if (empty) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSealsKey);
}

std::string Chained(const std::string& seal, const std::string& piece)
{
    return Sha256Hex(seal + piece);
}

// Calls `each` with the seal after every piece of `text` (up to and with a "\n", and the rest),
// chained on from `seal`, and the length taken so far; stops when it returns true. The last seal.
template <class Each>
std::string ForEachSeal(const std::string& text, std::string seal, Each each)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        seal = Chained(seal, text.substr(at, end - at));
        at = end;
        if (each(seal, at)) break;
    }
    return seal;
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
    kept = TakenOn(kept, trustedHash);
    // Opened for writing only, so that anybody may read it while Install goes on.
    DeleteFileAt(WorkingPath());
    // Written in UTF-8 with its mark whatever the earlier record's encoding: a record from an
    // older version, in the system's code page, is carried on in UTF-8.
    file_.emplace(File::Append(WorkingPath()));
    seal_.clear();
    unsealed_.clear();
    WriteSealed(std::string(kUtf8Mark) + kept);
    for (const RecordLine& line : waiting_) Write(line);
    waiting_.clear();
}

// A working record left by a run that was killed (the product's lock let go with it) holds what
// that run made: taken on as far as the seal it kept vouches for it, and when it carries on the
// same record.
std::string RecordWriter::TakenOn(const std::string& kept, const std::string& trustedHash) const
{
    const std::string seal = ReadSeal(path_);
    if (seal.empty() || !FileExists(WorkingPath())) return kept;
    std::string left;
    try {
        const std::string bytes = ReadWholeFile(WorkingPath());
        ForEachSeal(bytes, "", [&](const std::string& chained, std::size_t length) {
            if (chained != seal) return false;
            left = DecodeText(bytes.substr(0, length));
            return true;
        });
    } catch (const SetupError&) {
        return kept;
    }
    if (left.starts_with(kept) && (!kept.empty() || trustedHash.empty())) return left;
    return kept;
}

// The file first, then the seal: a run killed between the two leaves a line the seal does not
// cover yet, which the next run leaves out.
void RecordWriter::WriteSealed(const std::string& text)
{
    file_->WriteAll(text.data(), text.size());
    // The seal covers whole lines only, as the file is read back: the mark and a kept record's
    // last line without its end wait for the next line.
    unsealed_ += text;
    const std::size_t end = unsealed_.rfind('\n');
    if (end == std::string::npos) return;
    seal_ = ForEachSeal(unsealed_.substr(0, end + 1), seal_, [](const std::string&, std::size_t) { return false; });
    unsealed_.erase(0, end + 1);
    WriteSeal(path_, seal_);
}

std::string RecordWriter::WorkingPath() const
{
    return path_ + kRecordWorkingSuffix;
}

void RecordWriter::Write(const RecordLine& line)
{
    WriteSealed(RecordText(line) + "\r\n");
}

void RecordWriter::Abandon()
{
    if (file_) {
        file_.reset();
        DeleteFileAt(WorkingPath());
        DropSeal(path_);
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
    DropSeal(path_);
    made_.clear();
    return RecordHash(path_);
}

}  // namespace zelph
