// The removal's run, from the uninstall entry that names the folder to the closing word, as
// engine/install/install.h holds the installation's: the lock, the trusted record, the question,
// the plan and carrying it out. The program's entry (app/uninstaller.cpp) starts it, in the
// private copy of the uninstaller, and removes the uninstaller's own file afterwards.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/core/exit_codes.h"
#include "engine/platform/languages.h"
#include "engine/platform/product_lock.h"
#include "engine/platform/run_log.h"
#include "engine/removal/plan.h"
#include "engine/removal/removal_view.h"

namespace zelph {

// A removal's state, passed by hand.
struct Removal {
    RunLog& log;
    Languages& languages;
    std::string uninstaller;              // the installed Unset.exe this removal is for
    std::optional<std::string> language;  // /LANG=, when given
    RemovalScope scope{};                 // what it may touch, once the entry is known
    bool entryRemoved = false;
    std::vector<std::string> atRestart{};  // what the system removes when Windows restarts
    std::optional<ProductLock> lock{};    // held to the end, the uninstaller's own file included
};

// Removes the installation `removal.uninstaller` belongs to, talking through `view`.
Ending RemoveInstallation(Removal& removal, RemovalView& view);

}  // namespace zelph
