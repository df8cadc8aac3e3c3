#include "engine/formats/record.h"

#include <set>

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

}  // namespace zelph
