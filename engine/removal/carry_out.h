// Carrying out a removal plan: files, folders deepest first, the entry, and last the uninstaller
// and the installation folder; each step said in the log, what could not go reported.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/message.h"

#include "engine/platform/registry.h"
#include "engine/platform/run_log.h"
#include "engine/removal/plan.h"

namespace zelph {

struct RemovalReport {
    std::vector<std::string> removed;    // files and folders that are gone
    std::vector<std::string> scheduled;  // in use: removed when Windows restarts
    std::vector<std::string> stayed;     // folders left with files the installation did not put
    std::vector<Message> failed;         // could be neither removed nor scheduled, with why
    bool entryRemoved = false;
    bool Failed() const { return !failed.empty(); }
};

// Removes what the plan allows, reporting each step; `step(done, total)` shows progress.
RemovalReport CarryOut(const RemovalPlan& plan, const InstalledEntry& installation,
                       TRegistry& registry, const std::function<void(std::size_t, std::size_t)>& step,
                       RunLog& log);

// The last step, once the uninstaller's own file is free: that file, the record, and the
// installation folder when it is empty. False when the folder stays.
bool RemoveUninstallerAndFolder(const RemovalScope& scope, RemovalReport& report, RunLog& log);

// What stayed of a folder that was not removed: the names below it, for the person to see.
std::vector<std::string> Leftovers(const std::string& folder, const std::string& except);

}  // namespace zelph
