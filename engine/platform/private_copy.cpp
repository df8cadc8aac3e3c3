#include "engine/platform/private_copy.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>

#include "engine/core/errors.h"
#include "engine/core/exit_codes.h"
#include "engine/core/path_rules.h"
#include "engine/platform/file_services.h"
#include "engine/platform/folder_protection.h"
#include "engine/platform/program_start.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// Starts `command` in `folder` with this program's standard handles and the inheritable ones.
PROCESS_INFORMATION Start(const std::string& command, const std::string& folder)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION started{};
    std::wstring wideCommand = Wide(command);
    if (!CreateProcessW(nullptr, wideCommand.data(), nullptr, nullptr, TRUE, 0, nullptr, Wide(folder).c_str(),
                        &startup, &started))
        throw SetupError("cannot start " + command + ": " + SystemMessage(GetLastError()));
    return started;
}

}  // namespace

void HandedOver::SendCode(int code)
{
    if (!codeGoesTo) return;
    DWORD written = 0;
    WriteFile(codeGoesTo.Get(), &code, sizeof code, &written, nullptr);
    codeGoesTo.Reset();
}

void HandedOver::WaitForFirstRun(std::chrono::milliseconds timeout) const
{
    if (firstRun) WaitForSingleObject(firstRun.Get(), static_cast<DWORD>(timeout.count()));
}

ScopedHandle HandleFromText(const std::optional<std::string>& text)
{
    if (!text || text->empty() || text->find_first_not_of("0123456789abcdefABCDEF") != std::string::npos ||
        text->size() > 16)
        return {};
    return ScopedHandle(reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::stoull(*text, nullptr, 16))));
}

std::string HandleText(HANDLE handle)
{
    char text[32];
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
    return text;
}

int RunPrivateCopy(const std::string& ownPath, const std::string& arguments,
                   const std::function<std::string(const std::string& pipe, const std::string& firstRun)>& handOver)
{
    // Only this account may write there, so nobody can replace the copy or put a library beside it.
    const std::string folder = NewPrivateFolder("zelph-unset");
    SetCurrentDirectoryAt(folder);  // the installation folder must not be held
    const std::string copy = folder + "\\" + FileNameOf(ownPath);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ScopedHandle read, write, self;
    PROCESS_INFORMATION started{};
    try {
        CopyFileAt(ownPath, copy);
        // The copy inherits the pipe's writing end and a handle it waits on this process with;
        // without either it could not report or remove this file.
        if (!CreatePipe(read.Out(), write.Out(), &inherit, 0) ||
            !SetHandleInformation(read.Get(), HANDLE_FLAG_INHERIT, 0) ||
            !DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), self.Out(), SYNCHRONIZE, TRUE, 0))
            throw EInOutError(GetLastError());
        started = Start("\"" + copy + "\" " + arguments + " " + handOver(HandleText(write.Get()), HandleText(self.Get())),
                        folder);
    } catch (...) {
        DeleteFileAt(copy);
        RemoveEmptyFolder(folder);
        throw;
    }
    const ScopedHandle process(started.hProcess), thread(started.hThread);
    // Only the copy may hold the pipe's writing end: its end then ends the read below.
    write.Reset();
    self.Reset();
    // The copy's code, as its own run decided it; a copy that ended without a word says it by its
    // exit code, and one whose code cannot be read failed.
    int code = 0;
    DWORD got = 0;
    if (ReadFile(read.Get(), &code, sizeof code, &got, nullptr) && got == sizeof code) return code;
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.Get(), &exitCode)) return ExitCodeOf({Ending::Failed});
    return static_cast<int>(exitCode);
}

}  // namespace zelph
