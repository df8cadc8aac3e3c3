/*
 * Turns error codes into the words that exceptions and messages carry. InOutMessage has fixed
 * texts for file errors, while SystemMessage asks Windows; EInOutError uses the former and keeps
 * the number for Code().
 */
#include "engine/system/errors.h"

#include <windows.h>

#include "engine/system/text_encoding.h"

namespace zelph {

std::string ShownPath(const std::string& path)
{
    constexpr std::size_t kLongestPath = 32767;
    if (path.size() <= kLongestPath) return path;
    // A path of 40000 characters shows its first 64, then "... (40000 characters)".
    return path.substr(0, 64) + "... (" + std::to_string(path.size()) + " characters)";
}

std::string InOutMessage(unsigned long code)
{
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

std::string SystemMessage(unsigned long code)
{
    wchar_t text[512] = L"";
    // No arguments are passed, so placeholders such as %1 must be left unexpanded. On failure the
    // length is 0, which ends as "Unknown error".
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, text, 512, nullptr);
    std::string words = Utf8(std::wstring_view(text, length));
    // System texts usually end in a line break, which would push the code onto its own line.
    while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
        words.pop_back();
    if (words.empty()) words = "Unknown error";
    return words + " (error " + std::to_string(code) + ")";
}

std::string LastSystemMessage()
{
    // Call this straight after the failure, since another system call may replace the thread's
    // last error.
    return SystemMessage(GetLastError());
}

EInOutError::EInOutError(unsigned long code) : SetupError(InOutMessage(code)), code_(code) {}

// Code 101 with "while copying a.txt" reads "Disk full while copying a.txt".
EInOutError::EInOutError(unsigned long code, const std::string& doing)
    : SetupError(InOutMessage(code) + " " + doing), code_(code)
{
}

EFOpenError::EFOpenError(const std::string& path) : SetupError("Cannot open file " + path) {}

EListError::EListError(long long index)
    : SetupError("List index out of bounds (" + std::to_string(index) + ")")
{
}

}  // namespace zelph
