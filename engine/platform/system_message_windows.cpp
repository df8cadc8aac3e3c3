/*
 * Turns Windows error codes into UTF-8 text ending in the number; LastSystemMessage must run
 * before another call changes the thread's last error.
 */
#include <windows.h>

#include "engine/core/errors.h"
#include "engine/text/text_encoding.h"

namespace zelph {

std::string SystemMessage(unsigned long code)
{
    wchar_t text[512] = L"";
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, 512, nullptr);
    std::string words = Utf8(std::wstring_view(text, length));
    // System texts end in a line break: "Access is denied.\r\n" for code 5 becomes "Access is
    // denied. (error 5)". A code without a text has length 0 and gets "Unknown error".
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    if (words.empty()) words = "Unknown error";
    return words + " (error " + std::to_string(code) + ")";
}

std::string LastSystemMessage()
{
    return SystemMessage(GetLastError());
}

}  // namespace zelph
