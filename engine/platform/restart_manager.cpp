/*
 * Finds, closes and restarts the programs that hold given files, through functions looked up in
 * rstrtmgr.dll at run time. The constructor loads the library and starts a session, which the
 * destructor ends. ProgramsUsing registers the files with that session, and Close and Restart then
 * act on it, so they come after it in that order. Failures are written to the log rather than
 * thrown.
 */
#include "engine/platform/restart_manager.h"

#include <windows.h>
#include <restartmanager.h>

#include "engine/core/errors.h"
#include "engine/platform/file_services.h"
#include "engine/text/text_encoding.h"

namespace zelph {

// rstrtmgr.dll is no Known DLL: it is loaded from the system folder, and only when a file to be
// replaced exists.
struct RestartManagerSession::Functions {
    explicit Functions(const SystemLibrary& library)
        : start(library.Find<decltype(RmStartSession)>("RmStartSession")),
          end(library.Find<decltype(RmEndSession)>("RmEndSession")),
          registerFiles(library.Find<decltype(RmRegisterResources)>("RmRegisterResources")),
          list(library.Find<decltype(RmGetList)>("RmGetList")),
          shutdown(library.Find<decltype(RmShutdown)>("RmShutdown")),
          restart(library.Find<decltype(RmRestart)>("RmRestart"))
    {
    }
    decltype(RmStartSession)* start;
    decltype(RmEndSession)* end;
    decltype(RmRegisterResources)* registerFiles;
    decltype(RmGetList)* list;
    decltype(RmShutdown)* shutdown;
    decltype(RmRestart)* restart;
};

RestartManagerSession::RestartManagerSession(RunLog& log) : log_(log)
{
    // A SetupError from loading the library or looking up its functions ends up in the log, and
    // started_ stays false, so ProgramsUsing then names no program.
    try {
        library_ = std::make_unique<SystemLibrary>(L"rstrtmgr.dll");
        functions_ = std::make_unique<Functions>(*library_);
    } catch (const SetupError& error) {
        log_.Note(std::string("No Restart Manager: ") + error.what());
        return;
    }
    // The call writes the session's key text here and needs room for the ending zero; the key is
    // not used again.
    WCHAR key[CCH_RM_SESSION_KEY + 1] = L"";
    const DWORD result = functions_->start(&session_, 0, key);
    started_ = result == ERROR_SUCCESS;
    if (!started_) log_.Note("The Restart Manager did not start a session: " + SystemMessage(result));
}

RestartManagerSession::~RestartManagerSession()
{
    // Runs before the members are destroyed, so the library is still loaded for this call.
    if (started_) functions_->end(session_);
}

std::vector<std::string> RestartManagerSession::ProgramsUsing(const std::vector<std::string>& files)
{
    if (!started_) return {};
    std::vector<std::wstring> wide;
    for (const std::string& file : files) wide.push_back(Wide(file));
    // Pointers are taken only once wide is complete: growing it could move the strings and leave
    // earlier pointers dangling.
    std::vector<LPCWSTR> names;
    for (const std::wstring& name : wide) names.push_back(name.c_str());
    DWORD result = functions_->registerFiles(session_, static_cast<UINT>(names.size()), names.data(), 0,
                                             nullptr, 0, nullptr);
    std::vector<RM_PROCESS_INFO> found;
    UINT needed = 0, count = 0;
    DWORD reasons = 0;
    // Repeats until the list fits. With three programs the first call has room for 0 and sets
    // needed to 3, and the second fills 3; if more have started by then, it grows again. A failed
    // registration skips the loop and is reported below.
    while (result == ERROR_SUCCESS || result == ERROR_MORE_DATA) {
        // Goes in as the room available and comes back as the number of entries filled.
        count = static_cast<UINT>(found.size());
        result = functions_->list(session_, &needed, &count, found.data(), &reasons);
        if (result != ERROR_MORE_DATA) break;
        found.resize(needed);
    }
    if (result != ERROR_SUCCESS) {
        log_.Note("The Restart Manager cannot say which programs use the files: " + SystemMessage(result));
        return {};
    }
    std::vector<std::string> programs;
    for (UINT i = 0; i < count && i < found.size(); ++i)
        programs.push_back(Utf8(found[i].strAppName) + " (process " +
                           std::to_string(found[i].Process.dwProcessId) + ")");
    return programs;
}

bool RestartManagerSession::Close(bool force)
{
    // Without force the flags are 0, and a program that does not shut down makes the result false.
    const DWORD result = functions_->shutdown(session_, force ? RmForceShutdown : 0, nullptr);
    if (result != ERROR_SUCCESS) log_.Note("Not every program could be closed: " + SystemMessage(result));
    return result == ERROR_SUCCESS;
}

void RestartManagerSession::Restart()
{
    const DWORD result = functions_->restart(session_, 0, nullptr);
    log_.Note(result == ERROR_SUCCESS ? "Closed programs started again"
                                      : "Closed programs not started again: " + SystemMessage(result));
}

}  // namespace zelph
