// The programs that hold the files an installation is about to replace, as the system's Restart
// Manager names them, and closing and restarting them. Where the Restart Manager cannot say (it
// is missing, fails, or names nobody), the copy replaces what is still held at the next restart.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/restart_manager.h"

namespace zelph {

struct Installation;

// What to do with programs that hold files to be replaced, as the switches and the way of
// starting say.
struct InUsePolicy {
    bool ask = true;      // a person decides, through the window
    bool close = true;    // nobody to ask: close them
    bool force = false;   // close without waiting for them to agree
    bool restart = true;  // start again what was closed
    // Where the programs are asked for: the system's Restart Manager unless a test says.
    std::function<std::unique_ptr<ProgramsInUse>(RunLog&)> findPrograms = [](RunLog& log) {
        return std::unique_ptr<ProgramsInUse>(std::make_unique<RestartManagerSession>(log));
    };
};

// Before the copy: the programs that hold files the installation replaces are closed as the
// person or the policy say. False when the person stopped the installation.
bool CloseProgramsInUse(Installation& run, const std::vector<std::string>& targets);
// After the copy: starts again what was closed, unless told not to.
void RestartClosedPrograms(Installation& run);

}  // namespace zelph
