// What a failed installation wrote, taken back: a run either installs the product whole or
// leaves the machine as it found it, as far as that can be known.
#pragma once

#include "engine/install/installation.h"

namespace zelph {

// Removes, last first, what this run made and its record names: the files it created where
// there were none (its uninstaller too), its shortcuts, and the folders and Start-menu group it
// created, once they are empty; then what it replaced or removed is put back from the backup,
// bytes and stamps, its shortcuts and entry values too. The run's record is abandoned, so the
// earlier one stays in place and nothing new is registered.
void TakeBackRun(Installation& run);

}  // namespace zelph
