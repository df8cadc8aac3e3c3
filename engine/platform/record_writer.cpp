#include "engine/platform/record_writer.h"

#include <windows.h>

#include <algorithm>

#include "engine/core/errors.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// Where the seals of the records being written are kept, one value per record, by its path.
constexpr wchar_t kSealsKey[] = L"SOFTWARE\\Zelph Installer\\Records being written";

std::string SealName(const std::string& recordPath)
{
    return ToUpper(recordPath);
}

std::string ReadSealOf(const std::string& recordPath)
{
    wchar_t value[128] = L"";
    DWORD size = sizeof value - sizeof(wchar_t);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kSealsKey, Wide(SealName(recordPath)).c_str(), RRF_RT_REG_SZ, nullptr,
                     value, &size) != ERROR_SUCCESS)
        return "";
    return Utf8(value);
}

[[noreturn]] void RaiseSealError(const std::string& recordPath, LSTATUS result)
{
    throw SetupError(Message(Text::SealNotKept, {recordPath, "HKLM\\" + Utf8(kSealsKey),
                                                 SystemMessage(static_cast<unsigned long>(result))}));
}

void DropSeal(const std::string& recordPath)
{
    RegistryKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSealsKey, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, key.Out()) != ERROR_SUCCESS)
        return;
    RegDeleteValueW(key.Get(), Wide(SealName(recordPath)).c_str());
    DWORD values = 0;
    const bool empty = RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                                        nullptr, nullptr, nullptr) == ERROR_SUCCESS && values == 0;
    key.Reset();
    if (empty) RegDeleteKeyW(HKEY_LOCAL_MACHINE, kSealsKey);
}

// Calls `each` with the seal after every piece of `text` (up to and with a "\n", and the rest),
// chained on from `seal`, and the length taken so far; stops when it returns true. The last seal.
template <class Each>
std::string ForEachSeal(const Sha256& hash, const std::string& text, std::string seal, Each each)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size() - 1) + 1;
        seal = hash.Hex(seal + text.substr(at, end - at));
        at = end;
        if (each(seal, at)) break;
    }
    return seal;
}

}  // namespace

std::string RecordHash(const std::string& path)
{
    return Sha256Hex(ReadWholeFile(path));
}

void RecordWriter::Add(RecordKind kind, const std::string& path, std::optional<FileFacts> facts)
{
    const RecordLine line{kind, path, std::move(facts)};
    made_.push_back(line);
    if (file_) Write(line);
    else waiting_.push_back(line);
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
    if (!hash_) hash_ = std::make_unique<Sha256>();
    kept = TakenOn(kept, trustedHash);
    kept_ = ParseRecord(kept);
    gone_.clear();
    // Opened for writing only, so that anybody may read it while Install goes on.
    DeleteFileAt(WorkingPath());
    // Written in UTF-8 with its mark whatever the earlier record's encoding: a record from an
    // older version, in the system's code page, is carried on in UTF-8.
    file_.emplace(File::Append(WorkingPath()));
    OpenSeals();
    seal_.clear();
    sealed_.clear();
    sealedAt_ = 0;
    unsealed_.clear();
    WriteSealed(std::string(kUtf8Mark) + kept);
    for (const RecordLine& line : waiting_) Write(line);
    waiting_.clear();
}

// The key of the seals stays open while the record is written: a seal a line.
void RecordWriter::OpenSeals()
{
    if (seals_) return;
    RegistryKey key;
    const LSTATUS result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSealsKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE,
                                           nullptr, key.Out(), nullptr);
    if (result != ERROR_SUCCESS) RaiseSealError(path_, result);
    seals_ = std::move(key);
}

void RecordWriter::CloseSeals()
{
    seals_.Reset();
    DropSeal(path_);
}

// The seal stays: the run did not end its record.
RecordWriter::~RecordWriter() = default;

// A working record left by a run that was killed (the product's lock let go with it) holds what
// that run made: taken on as far as the seal it kept vouches for it, and when it carries on the
// same record.
std::string RecordWriter::TakenOn(const std::string& kept, const std::string& trustedHash) const
{
    const std::string seal = ReadSealOf(path_);
    if (seal.empty() || !FileExists(WorkingPath())) return kept;
    std::string left;
    try {
        const std::string bytes = ReadWholeFile(WorkingPath());
        ForEachSeal(*hash_, bytes, "", [&](const std::string& chained, std::size_t length) {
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

// The file first, then the seal: a run killed between the two leaves lines the seal does not
// cover yet, which the next run leaves out (and installs again, if its medium still has them).
void RecordWriter::WriteSealed(const std::string& text)
{
    file_->WriteAll(text.data(), text.size());
    // The seal covers whole lines only, as the file is read back: the mark and a kept record's
    // last line without its end wait for the next line.
    unsealed_ += text;
    const std::size_t end = unsealed_.rfind('\n');
    if (end == std::string::npos) return;
    seal_ = ForEachSeal(*hash_, unsealed_.substr(0, end + 1), seal_, [](const std::string&, std::size_t) { return false; });
    unsealed_.erase(0, end + 1);
    // A registry write costs a hundred times a line's hash under Wine (measured: 20,000 in 1.9 s
    // against 85 ms): lines that come in quick succession share one.
    if (GetTickCount64() - sealedAt_ >= kSealEvery) Seal();
}

void RecordWriter::Seal()
{
    if (!seals_ || seal_ == sealed_) return;
    const std::wstring text = Wide(seal_);
    const LSTATUS result = RegSetValueExW(seals_.Get(), Wide(SealName(path_)).c_str(), 0, REG_SZ,
                                          reinterpret_cast<const BYTE*>(text.c_str()),
                                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    if (result != ERROR_SUCCESS) RaiseSealError(path_, result);
    sealed_ = seal_;
    sealedAt_ = GetTickCount64();
}

std::string RecordWriter::WorkingPath() const
{
    return path_ + kRecordWorkingSuffix;
}

void RecordWriter::Write(const RecordLine& line)
{
    WriteSealed(RecordText(line) + "\r\n");
}

std::vector<RecordLine> RecordWriter::SealedWorkingLines(const std::string& root)
{
    const std::string record = root + "\\" + kRecordName;
    const std::string seal = ReadSealOf(record);
    if (seal.empty()) return {};
    std::vector<RecordLine> lines;
    try {
        const std::string bytes = ReadWholeFile(record + kRecordWorkingSuffix);
        ForEachSeal(Sha256(), bytes, "", [&](const std::string& chained, std::size_t length) {
            if (chained != seal) return false;
            lines = ParseRecord(bytes.substr(0, length));
            return true;
        });
    } catch (const SetupError&) {
        return {};
    }
    return lines;
}

void RecordWriter::DiscardWorking(const std::string& root)
{
    const std::string record = root + "\\" + kRecordName;
    DeleteFileAt(record + kRecordWorkingSuffix);
    DropSeal(record);
}

void RecordWriter::Abandon()
{
    if (file_) {
        file_.reset();
        DeleteFileAt(WorkingPath());
        CloseSeals();
    }
    waiting_.clear();
    made_.clear();
    kept_.clear();
    gone_.clear();
    path_.clear();
}

std::string RecordWriter::Close()
{
    if (!file_) return "";
    file_->Close();
    file_.reset();
    WriteMerged();
    // A repair leaves the record it vouches for as it was, its stamp too.
    if (FileExists(path_) && ReadWholeFile(path_) == ReadWholeFile(WorkingPath())) {
        DeleteFileAt(WorkingPath());
        CloseSeals();
        kept_.clear();
        gone_.clear();
        return RecordHash(path_);
    }
    // The old record, which the entry's hash names, stands whole until the new one replaces it.
    if (!MoveFileExW(Wide(WorkingPath()).c_str(), Wide(path_).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw EInOutError(GetLastError());
    CloseSeals();
    kept_.clear();
    gone_.clear();
    return RecordHash(path_);
}

// The working record holds the earlier lines and this run's after them, a path that both name
// twice: written again with each path once, so that installing the same version again leaves
// the same record. Its seal stays as it was; a run killed now takes on the record its entry names.
void RecordWriter::WriteMerged()
{
    const std::string bytes = ReadWholeFile(WorkingPath());
    std::string merged(kUtf8Mark);
    for (const RecordLine& line : MergedRecord(ParseRecord(bytes), gone_)) merged += RecordText(line) + "\r\n";
    if (merged == bytes) return;
    DeleteFileAt(WorkingPath());
    File file = File::Append(WorkingPath());
    file.WriteAll(merged.data(), merged.size());
    file.Close();
}

}  // namespace zelph
