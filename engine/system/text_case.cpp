#include "engine/system/text_case.h"

#include <windows.h>

#include <algorithm>

#include "engine/system/text_encoding.h"

namespace zelph {

namespace {

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Most names are plain ASCII, which needs no trip through the system; the rest is mapped as the
// file system maps case, by the invariant locale.
std::string MapCase(std::string text, DWORD how, char (*ascii)(char))
{
    if (IsAscii(text)) {
        std::transform(text.begin(), text.end(), text.begin(), ascii);
        return text;
    }
    std::wstring wide = Wide(text);
    LCMapStringEx(LOCALE_NAME_INVARIANT, how, wide.data(), static_cast<int>(wide.size()), wide.data(),
                  static_cast<int>(wide.size()), nullptr, nullptr, 0);
    return Utf8(wide);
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
    return MapCase(std::move(text), LCMAP_UPPERCASE, AsciiUpper);
}

std::string ToLower(std::string text)
{
    return MapCase(std::move(text), LCMAP_LOWERCASE, AsciiLower);
}

bool SameText(const std::string& a, const std::string& b)
{
    return ToLower(a) == ToLower(b);
}

}  // namespace zelph
