// Shell links made by the system's own shell-link interface.
#pragma once

#include <string>

namespace zelph {

// Writes a shortcut file at `linkPath` that starts `target` in `folder`, with the target's first
// icon and `description`. The target need not exist on this machine: it names where the program
// will be. Raises SetupError with the system's reason when the shell cannot make it.
void WriteShellLink(const std::string& linkPath, const std::string& target,
                    const std::string& folder, const std::string& description);

}  // namespace zelph
