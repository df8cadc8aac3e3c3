/*
 * Converts text between the system code page, UTF-16 and UTF-8, asking the system for the needed
 * length first and converting into a buffer of that size. The two UTF-16 functions give an empty
 * string on failure, while Utf8FromSystem throws SetupError.
 */
#include "engine/system/text_encoding.h"

#include <windows.h>

#include "engine/system/errors.h"

namespace zelph {

std::wstring WideFromSystem(const std::string& text)
{
    // Passing -1 makes the length count the terminator: "abc" gives 4, and the last character is
    // dropped below. A failure gives 0, so a buffer of 1 shrinks to empty.
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string SystemFromWide(const std::wstring& text)
{
    const int length = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length > 0 ? length : 1), '\0');
    WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

std::string Utf8FromSystem(const std::string& text)
{
    // The system rejects a length of zero, so empty text must return before the calls.
    if (text.empty()) return text;
    const int size = static_cast<int>(text.size());
    const int wideLength = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), wideLength);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wideLength, utf8.data(), length, nullptr, nullptr);
    // A failed first conversion leaves nothing for the second, so both lengths are checked here
    // together.
    if (wideLength == 0 || length == 0)
        throw SetupError("Cannot write " + text + " as UTF-8: " + SystemMessage(GetLastError()));
    return utf8;
}

}  // namespace zelph
