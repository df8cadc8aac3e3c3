// For whom a product is installed: every user of the machine (its folder protected, its entry
// under HKEY_LOCAL_MACHINE, its shortcuts in the all-users desktop and Start menu; the run is
// elevated), or the one user who runs the setup (a folder of theirs, their own entry, desktop and
// Start menu; no elevation).
#pragma once

namespace zelph {

enum class InstallScope { Machine, User };

inline const char* ScopeName(InstallScope scope)
{
    return scope == InstallScope::Machine ? "every user of this machine" : "this user only";
}

}  // namespace zelph
