// MakeMedium.exe: the builder's run as a Windows console program.
#include <windows.h>

#include "app/command_line.h"
#include "app/console.h"
#include "app/make_medium.h"
#include "engine/core/errors.h"
#include "engine/platform/file_services.h"
#include "engine/platform/handle_owners.h"
#include "engine/platform/system_library.h"
#include "engine/text/text_encoding.h"

namespace zelph {
namespace {

// The variable's value; one longer than any time keeps a few characters, enough to be refused.
std::optional<std::string> EnvironmentValue(const wchar_t* name)
{
    wchar_t value[64] = L"";
    const DWORD length = GetEnvironmentVariableW(name, value, 64);
    if (length == 0) return std::nullopt;
    if (length >= 64) return std::string(length - 1, '?');
    return Utf8(std::wstring_view(value, length));
}

std::string SetupBesideThisProgram()
{
    const std::string own = OwnProgramPath();
    return own.substr(0, own.find_last_of('\\')) + "\\Setup.exe";
}

// Through the system's command interpreter (cmd.exe from the system folder), as a build script's
// commands run; the error stream with the output.
int RunCommand(const std::string& command, std::string& output)
{
    wchar_t system[MAX_PATH] = L"";
    GetSystemDirectoryW(system, MAX_PATH);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ScopedHandle read, write;
    if (!CreatePipe(read.Out(), write.Out(), &inherit, 0) || !SetHandleInformation(read.Get(), HANDLE_FLAG_INHERIT, 0))
        throw EInOutError(GetLastError());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = write.Get();
    startup.hStdError = write.Get();
    const std::wstring interpreter = std::wstring(system) + L"\\cmd.exe";
    std::wstring line = L"\"" + interpreter + L"\" /d /s /c \"" + Wide(command) + L"\"";
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(interpreter.c_str(), line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &started))
        throw SetupError("Cannot run " + command + ": " + SystemMessage(GetLastError()));
    const ScopedHandle process(started.hProcess), thread(started.hThread);
    write.Reset();  // the pipe ends when the command and what it started let go of it
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read.Get(), buffer, sizeof buffer, &got, nullptr) && got > 0) output.append(buffer, got);
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.Get(), &code)) throw SetupError("Cannot tell how " + command + " ended: " + LastSystemMessage());
    return static_cast<int>(code);
}

}  // namespace
}  // namespace zelph

int main()
{
    using namespace zelph;
    const Console console;
    try {
        TrustOnlyTheSystemFolder();
    } catch (const std::exception& error) {
        console.Err(std::string("Error: ") + error.what() + "\n");
        return kFileFailed;
    }
    BuilderHost host;
    host.programName = "MakeMedium.exe";
    host.out = [&](const std::string& text) { console.Out(text); };
    host.err = [&](const std::string& text) { console.Err(text); };
    host.sourceDateEpoch = EnvironmentValue(L"SOURCE_DATE_EPOCH");
    host.setupProgram = SetupBesideThisProgram;
    host.runCommand = RunCommand;
    return MakeMedium(ProgramArguments(), host);
}
