/*
 * Turns record lines into tab-separated text and back, and merges the lines of successive runs.
 * ParseRecord decodes and splits the text, then Parse matches each row against kWords, the table
 * RecordText also writes from, so both directions share one spelling. A row that fits no known
 * form is carried whole as Unknown and written back unchanged.
 */
#include "engine/formats/record.h"

#include <climits>
#include <map>
#include <set>

#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"
#include "engine/text/text_lines.h"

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
    {RecordKind::Values, "values"},     {RecordKind::FileType, "file-type"},
    {RecordKind::OpenWith, "open-with"}, {RecordKind::PathEntry, "path"},
};

std::optional<std::int64_t> Number(const std::string& text)
{
    // At most 18 characters keep the value within 64 bits, so stoll cannot overflow; a minus sign
    // is accepted only in front.
    if (text.empty() || text.size() > 18 || text.find_first_not_of("-0123456789") != std::string::npos ||
        text.find('-', 1) != std::string::npos || text == "-")
        return std::nullopt;
    return std::stoll(text);
}

bool IsSha256(const std::string& text)
{
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// A file's facts from the fields after its path; none when they are not all there and sound.
std::optional<FileFacts> FactsOf(const std::vector<std::string>& fields)
{
    if (fields.size() != 5) return std::nullopt;
    const std::optional<std::int64_t> size = Number(fields[2]);
    const std::optional<std::int64_t> stamp = Number(fields[3]);
    const bool hashed = fields[4] != "-";
    // The stamp must fit 32 bits, or the cast below would change it. A hash field of "-" becomes
    // an empty sha256, which RecordText writes as "-" again.
    if (!size || *size < 0 || !stamp || *stamp < INT32_MIN || *stamp > INT32_MAX || (hashed && !IsSha256(fields[4])))
        return std::nullopt;
    return FileFacts{*size, static_cast<std::int32_t>(*stamp), hashed ? fields[4] : ""};
}

RecordLine Parse(const std::string& text)
{
    const std::vector<std::string> fields = TabFields(text);
    if (fields.size() < 2) return {RecordKind::Unknown, text};
    for (const KindWord& entry : kWords) {
        if (fields[0] != entry.word) continue;
        const bool file = entry.kind == RecordKind::File || entry.kind == RecordKind::Replaced;
        // Two fields are enough for every kind; a file then carries no facts. More are accepted
        // only for File and Replaced rows with valid facts, so a "folder" row with three becomes
        // Unknown.
        if (fields.size() == 2) return {entry.kind, fields[1]};
        if (file)
            if (std::optional<FileFacts> facts = FactsOf(fields)) return {entry.kind, fields[1], std::move(facts)};
        break;
    }
    return {RecordKind::Unknown, text};
}

}  // namespace

bool IsSettingLine(RecordKind kind)
{
    return kind == RecordKind::Key || kind == RecordKind::Values || kind == RecordKind::FileType ||
           kind == RecordKind::OpenWith || kind == RecordKind::PathEntry;
}

std::string RecordText(const RecordLine& line)
{
    for (const KindWord& entry : kWords)
        if (entry.kind == line.kind) {
            std::string text = std::string(entry.word) + "\t" + line.path;
            if (line.facts)
                text += "\t" + std::to_string(line.facts->size) + "\t" + std::to_string(line.facts->stamp) + "\t" +
                        (line.facts->sha256.empty() ? "-" : line.facts->sha256);
            return text;
        }
    return line.path;
}

std::vector<RecordLine> ParseRecord(const std::string& text)
{
    std::vector<RecordLine> lines;
    std::set<std::string> seen;
    for (const std::string& row : SplitRows(DecodeText(text))) {
        // Only identical rows are dropped here; paths differing in case stay until MergedRecord.
        if (row.empty() || !seen.insert(row).second) continue;
        lines.push_back(Parse(row));
    }
    return lines;
}

std::vector<RecordLine> MergedRecord(const std::vector<RecordLine>& lines, const std::vector<std::string>& gone)
{
    std::set<std::string> left;
    for (const std::string& path : gone) left.insert(ToLower(path));
    std::map<std::string, std::size_t> at;  // lower-case path -> its line in `merged`
    std::vector<RecordLine> merged;
    for (const RecordLine& line : lines) {
        // An Unknown line holds arbitrary text, so its case is kept in the comparison.
        const std::string key = line.kind == RecordKind::Unknown ? line.path : ToLower(line.path);
        if (left.contains(key)) continue;
        // A repeated path keeps its first kind and spelling and takes only newer facts: "file
        // C:\A" followed by "replaced c:\a" with size 10 stays File C:\A, now with size 10. A
        // repeat without facts leaves the earlier ones.
        const auto [known, added] = at.try_emplace(key, merged.size());
        if (added) merged.push_back(line);
        else if (line.facts) merged[known->second].facts = line.facts;
    }
    return merged;
}

}  // namespace zelph
