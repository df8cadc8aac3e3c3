#include "engine/text/text_case.h"

#include <algorithm>

#include "engine/text/case_table.h"
#include "engine/text/unicode.h"

namespace zelph {

namespace {

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char32_t Mapped(const CaseMapping* table, std::size_t size, char32_t c)
{
    const CaseMapping* end = table + size;
    const CaseMapping* found =
        std::lower_bound(table, end, c, [](const CaseMapping& mapping, char32_t key) { return mapping.from < key; });
    return found != end && found->from == c ? found->to : c;
}

// Most names are plain ASCII, mapped on the spot; the rest character by character by Unicode's
// simple case mappings, which is how the file system maps case: one character to one, the same
// in every language (no Turkish dotless i, no German ß to SS).
std::string MapCase(std::string text, const CaseMapping* table, std::size_t size, char (*ascii)(char))
{
    if (IsAscii(text)) {
        std::transform(text.begin(), text.end(), text.begin(), ascii);
        return text;
    }
    std::string mapped;
    mapped.reserve(text.size());
    for (const char32_t c : Characters(text)) AppendUtf8(mapped, Mapped(table, size, c));
    return mapped;
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ToUpper(std::string text)
{
    return MapCase(std::move(text), kUpperCase, kUpperCaseSize, AsciiUpper);
}

std::string ToLower(std::string text)
{
    return MapCase(std::move(text), kLowerCase, kLowerCaseSize, AsciiLower);
}

bool SameText(const std::string& a, const std::string& b)
{
    return ToLower(a) == ToLower(b);
}

}  // namespace zelph
