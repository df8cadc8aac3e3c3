/*
 * Cuts text into rows and a row into its tab-separated fields, each returned as a copy that
 * outlives the text.
 */
#include "engine/text/text_lines.h"

#include <algorithm>

#include "engine/text/text_encoding.h"

namespace zelph {

std::vector<std::string> SplitRows(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
        rows.emplace_back(text.substr(start, end - start));
        if (end == text.size()) break;
        start = end + 1;
        // In "a\r\nb" the first row ends at index 1; the LF at 2 is skipped here, or it would give
        // an extra empty row.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return rows;
}

std::vector<std::string> TabFields(std::string_view line)
{
    std::vector<std::string> fields;
    for (std::size_t at = 0;;) {
        const std::size_t tab = line.find('\t', at);
        fields.emplace_back(line.substr(at, tab == std::string_view::npos ? std::string_view::npos : tab - at));
        if (tab == std::string_view::npos) return fields;
        at = tab + 1;
    }
}

}  // namespace zelph
