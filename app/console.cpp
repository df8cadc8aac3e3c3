#include "app/console.h"

#include <windows.h>

namespace zelph {

namespace {

HANDLE Usable(HANDLE handle)
{
    return handle == INVALID_HANDLE_VALUE || GetFileType(handle) == FILE_TYPE_UNKNOWN ? nullptr
                                                                                        : handle;
}

void Write(void* handle, const std::string& text)
{
    if (!handle) return;
    DWORD written;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

Console::Console()
{
    out_ = Usable(GetStdHandle(STD_OUTPUT_HANDLE));
    err_ = Usable(GetStdHandle(STD_ERROR_HANDLE));
    if (out_ || err_ || !AttachConsole(ATTACH_PARENT_PROCESS)) return;
    HANDLE console = CreateFileA("CONOUT$", GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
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
