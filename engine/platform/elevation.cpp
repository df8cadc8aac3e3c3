/*
 * Chooses how a run gets the rights its scope needs, and carries out the restart when one is due.
 * ElevationFor only names the step; RunElevated acts on it and blocks until the new process ends.
 */
#include "engine/platform/elevation.h"

#include <windows.h>
#include <shellapi.h>

#include "engine/core/errors.h"
#include "engine/platform/file_services.h"
#include "engine/platform/handle_owners.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

class ProcessToken : public TokenQuery {
public:
    bool Elevated() override
    {
        ScopedHandle token;
        // A token that cannot be opened or queried counts as not elevated.
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.Out())) return false;
        TOKEN_ELEVATION elevation{};
        DWORD size = 0;
        return GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size) &&
               elevation.TokenIsElevated != 0;
    }
};

}  // namespace

TokenQuery& SystemToken()
{
    static ProcessToken token;
    return token;
}

ElevationStep ElevationFor(InstallScope scope, bool startedElevated, TokenQuery& token)
{
    // A per-user scope is settled before the token is asked. For a machine scope without rights,
    // the first run gets StartElevated and the run it started gets Refuse.
    if (scope == InstallScope::User || token.Elevated()) return ElevationStep::RunHere;
    return startedElevated ? ElevationStep::Refuse : ElevationStep::StartElevated;
}

std::string RunningAccountName()
{
    wchar_t name[257] = L"";
    DWORD size = 257;
    return GetUserNameW(name, &size) ? Utf8(name) : "(unknown: " + LastSystemMessage() + ")";
}

std::optional<unsigned long> RunElevated(const std::string& arguments, std::string& why)
{
    // These strings must outlive the call, because `start` holds only pointers into them.
    const std::wstring program = Wide(OwnProgramPath());
    const std::wstring parameters = Wide(arguments);
    const std::wstring folder = Wide(CurrentDirectory());
    SHELLEXECUTEINFOW start{};
    start.cbSize = sizeof start;
    // Without SEE_MASK_NOCLOSEPROCESS there would be no process handle to wait on.
    // SEE_MASK_FLAG_NO_UI keeps the system from showing its own error box, leaving the failure to
    // `why`.
    start.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    start.lpVerb = L"runas";
    start.lpFile = program.c_str();
    start.lpParameters = parameters.c_str();
    start.lpDirectory = folder.c_str();
    start.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&start) || !start.hProcess) {
        why = LastSystemMessage();
        return std::nullopt;
    }
    const ScopedHandle process(start.hProcess);
    WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 0;
    if (!GetExitCodeProcess(process.Get(), &code)) {
        why = LastSystemMessage();
        return std::nullopt;
    }
    return code;
}

}  // namespace zelph
