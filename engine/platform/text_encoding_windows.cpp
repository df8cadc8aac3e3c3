/*
 * Converts between UTF-16 and 8-bit text; text in a code page reaches UTF-8 by way of UTF-16. Each
 * conversion calls the system twice, first for the length and then to fill a string of that size.
 * Empty text returns early, because the system calls treat a length of 0 as an error.
 */
#include "engine/text/text_encoding.h"

#include <windows.h>

#include <climits>

#include "engine/core/errors.h"

namespace zelph {

namespace {

int CheckedLength(std::size_t size)
{
    // The system calls take an int, which a larger size would not fit.
    if (size > static_cast<std::size_t>(INT_MAX)) throw SetupError("A text is longer than 2 GB");
    return static_cast<int>(size);
}

std::wstring WideOf(std::string_view text, unsigned codePage)
{
    if (text.empty()) return {};
    const int size = CheckedLength(text.size());
    const int length = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), length);
    // With flags 0, malformed bytes do not make the call fail, so a length of 0 means the
    // conversion itself was refused, for instance for a code page that is not installed.
    if (length == 0) throw SetupError("Cannot read a text in code page " + std::to_string(codePage) + ": " +
                                      SystemMessage(GetLastError()));
    return wide;
}

}  // namespace

std::wstring Wide(std::string_view text)
{
    return WideOf(text, CP_UTF8);
}

std::string Utf8(std::wstring_view text)
{
    if (text.empty()) return {};
    const int size = CheckedLength(text.size());
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string Utf8FromCodePage(std::string_view text, unsigned codePage)
{
    return Utf8(WideOf(text, codePage));
}

std::string Utf8FromSystemCodePage(std::string_view text)
{
    return Utf8FromCodePage(text, CP_ACP);
}

}  // namespace zelph
