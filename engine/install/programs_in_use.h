// The programs that hold the files an installation is about to replace, as the system's Restart
// Manager names them, and closing and restarting them. Where the Restart Manager cannot say (it
// is missing, fails, or names nobody), the copy replaces what is still held at the next restart.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/system/run_log.h"
#include "engine/system/system_library.h"

namespace zelph {

struct Installation;

class RestartManagerSession {
public:
    // Starts a session; one that cannot start names nobody, and says why in the log.
    explicit RestartManagerSession(RunLog& log);
    ~RestartManagerSession();
    RestartManagerSession(const RestartManagerSession&) = delete;
    RestartManagerSession& operator=(const RestartManagerSession&) = delete;

    // The display names of the programs that use any of `files`.
    std::vector<std::string> ProgramsUsing(const std::vector<std::string>& files);
    // Closes them (forced: without waiting for them to agree); false when some stay.
    bool Close(bool force);
    // Starts again what Close closed and registered itself for restarting.
    void Restart();

private:
    struct Functions;
    RunLog& log_;
    std::unique_ptr<SystemLibrary> library_;
    std::unique_ptr<Functions> functions_;
    unsigned long session_ = 0;
    bool started_ = false;
};

// What to do with programs that hold files to be replaced, as the switches and the way of
// starting say.
struct InUsePolicy {
    bool ask = true;      // a person decides, through the window
    bool close = true;    // nobody to ask: close them
    bool force = false;   // close without waiting for them to agree
    bool restart = true;  // start again what was closed
};

// Before the copy: the programs that hold files the installation replaces are closed as the
// person or the policy say. False when the person stopped the installation.
bool CloseProgramsInUse(Installation& run, const std::vector<std::string>& targets);
// After the copy: starts again what was closed, unless told not to.
void RestartClosedPrograms(Installation& run);

}  // namespace zelph
