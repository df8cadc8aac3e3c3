// The uninstaller runs from a private copy, as the peers' do, so that it can remove its own file
// and folder: the first run makes a new folder in the temporary folder that only this account and
// the administrators may change, copies itself there and starts the copy, handing it the writing
// end of a pipe and a handle to itself. The copy sends its exit code as soon as the removal is
// done, so whoever started the uninstaller is not kept waiting, and waits for the first run to
// end before it removes the uninstaller's file.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "engine/platform/handle_owners.h"

namespace zelph {

// What the first run hands its copy, as it names it on the copy's command line.
struct HandedOver {
    ScopedHandle codeGoesTo;  // the pipe's writing end: where the exit code goes
    ScopedHandle firstRun;    // the first run, whose end frees the uninstaller's file

    // Sends the exit code to the first run, once; a run that was not handed over does nothing.
    void SendCode(int code);
    // Waits until the first run has ended, at most `timeout`.
    void WaitForFirstRun(std::chrono::milliseconds timeout) const;
};

// A handle value a first run wrote as text (HandleText); an empty handle for anything else.
ScopedHandle HandleFromText(const std::optional<std::string>& text);
std::string HandleText(HANDLE handle);

// The first run: copies `ownPath` into a new private folder, starts the copy there with
// `arguments` followed by `handOver(pipe, firstRun)` (the switches that name the two handles, from
// their texts) and gives the code the copy sends, or its exit code when it sent none. Raises
// SetupError or EInOutError, with the system's reason, when no copy could be started; nothing of
// it is left then.
int RunPrivateCopy(const std::string& ownPath, const std::string& arguments,
                   const std::function<std::string(const std::string& pipe, const std::string& firstRun)>& handOver);

}  // namespace zelph
