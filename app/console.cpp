#include "app/console.h"

#include <windows.h>

#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

HANDLE Usable(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN ? nullptr
                                                                                        : handle;
}

// A console shows every character when given UTF-16; a file or a pipe gets the program's UTF-8,
// which the tools that read the output of a package's setup expect.
void Write(void* handle, const std::string& text)
{
    if (!handle) return;
    DWORD written, mode;
    if (GetConsoleMode(handle, &mode)) {
        const std::wstring wide = Wide(text);
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    } else {
        WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

}  // namespace

Console::Console()
{
    out_ = Usable(GetStdHandle(STD_OUTPUT_HANDLE));
    err_ = Usable(GetStdHandle(STD_ERROR_HANDLE));
    if (out_ || err_ || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    out_ = err_ = Usable(console);
}

void Console::Out(const std::string& text) const
{
    Write(out_, text);
}

void Console::Err(const std::string& text) const
{
    Write(err_, text);
}

}  // namespace zelph
