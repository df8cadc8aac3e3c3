/*
 * Starts other programs in three ways: waited for with this run's token, through the shell, or
 * with a token copied from the desktop shell's process. StartAsThePerson picks between the last
 * two by whether this run is elevated, and falls back from the copied token to the shell. The
 * helpers for those two report failure by returning false and filling `why`, while
 * NewPrivateFolder and RunAndWait throw SetupError. Programs are started in their own folder.
 */
#include "engine/platform/program_start.h"

#include <windows.h>
#include <shellapi.h>

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/platform/elevation.h"
#include "engine/platform/file_services.h"
#include "engine/platform/folder_protection.h"
#include "engine/platform/handle_owners.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// Only the program is quoted, so a path with spaces stays one argument; `arguments` goes in as it
// stands, and the caller quotes what needs it.
std::string CommandLineOf(const std::string& program, const std::string& arguments)
{
    return "\"" + program + "\"" + (arguments.empty() ? "" : " " + arguments);
}

bool StartThroughTheShell(const std::string& program, const std::string& arguments, std::string& why)
{
    // Named variables, because `start` keeps bare pointers into them until ShellExecuteExW
    // returns.
    const std::wstring file = Wide(program), parameters = Wide(arguments), folder = Wide(FolderOf(program));
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    // NOASYNC finishes the start before the call returns, so the calling thread may end right
    // after; NO_UI shows no error box, so `why` is the caller's only word of a failure.
    start.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"open";
    start.lpFile = file.c_str();
    start.lpParameters = parameters.c_str();
    start.lpDirectory = folder.c_str();
    start.nShow = SW_SHOWNORMAL;
    if (ShellExecuteExW(&start)) return true;
    why = LastSystemMessage();
    return false;
}

// The desktop shell's process runs with the person's own rights, also when this run was raised.
bool StartWithTheShellsRights(const std::string& program, const std::string& arguments, std::string& why)
{
    const HWND shell = GetShellWindow();
    DWORD shellProcess = 0;
    if (!shell || !GetWindowThreadProcessId(shell, &shellProcess)) {
        why = "no desktop shell runs that could start it with the person's own rights";
        return false;
    }
    const ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shellProcess));
    ScopedHandle token, primary;
    // The shell's token is duplicated because CreateProcessWithTokenW wants a primary token with
    // query, duplicate and assign rights. The chain stops at the first failing call, so its error
    // is the one reported.
    if (!process || !OpenProcessToken(process.Get(), TOKEN_DUPLICATE, token.Out()) ||
        !DuplicateTokenEx(token.Get(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                                           TOKEN_ADJUST_SESSIONID,
                          nullptr, SecurityImpersonation, TokenPrimary, primary.Out())) {
        why = "the desktop shell's rights cannot be taken: " + LastSystemMessage();
        return false;
    }
    std::wstring command = Wide(CommandLineOf(program, arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    if (!CreateProcessWithTokenW(primary.Get(), 0, nullptr, command.data(), 0, nullptr, Wide(FolderOf(program)).c_str(),
                                 &startup, &created)) {
        why = LastSystemMessage();
        return false;
    }
    const ScopedHandle started(created.hProcess), startedThread(created.hThread);  // not waited for
    return true;
}

}  // namespace

std::string NewPrivateFolder(const std::string& stem)
{
    const std::string list = PrivateFolderAccessList();
    const std::string base = TemporaryFolder() + "\\" + stem + "-" + std::to_string(GetCurrentProcessId());
    // For process 4120 and stem "zelph-unset" the names end in "zelph-unset-4120", then "-4120-1"
    // up to "-4120-99": a hundred tries before it throws.
    for (int attempt = 0;; ++attempt) {
        const std::string folder = base + (attempt ? "-" + std::to_string(attempt) : "");
        if (CreateFolderWithAccessList(folder, list)) return folder;
        if (attempt == 99) throw SetupError("cannot make a private folder: " + folder + " and 99 more are taken");
    }
}

unsigned long RunAndWait(const std::string& program, const std::string& arguments)
{
    // CreateProcessW may write into the command line, so it needs a buffer of its own that can be
    // changed.
    std::wstring command = Wide(CommandLineOf(program, arguments));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(Wide(program).c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        Wide(FolderOf(program)).c_str(), &startup, &started))
        throw SetupError(SystemMessage(GetLastError()));
    const ScopedHandle process(started.hProcess), thread(started.hThread);
    // There is no time limit: a program that never ends holds the caller here.
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.Get(), &code)) throw SetupError(LastSystemMessage());
    return code;
}

StartedAs StartAsThePerson(const std::string& program, const std::string& arguments, std::string& why)
{
    if (!SystemToken().Elevated()) return StartThroughTheShell(program, arguments, why) ? StartedAs::ThePerson : StartedAs::NotStarted;
    if (StartWithTheShellsRights(program, arguments, why)) return StartedAs::ThePerson;
    // Without a desktop shell (a fleet's run, a server without one) there is no person's rights
    // to take: it starts with this run's, as the peers' setups do then.
    const std::string noShell = why;
    // A failure here overwrites `why` with the shell's own error; on success the earlier reason is
    // put back, telling the caller why the person's rights were not used.
    if (StartThroughTheShell(program, arguments, why)) {
        why = noShell;
        return StartedAs::ThisRun;
    }
    return StartedAs::NotStarted;
}

}  // namespace zelph
