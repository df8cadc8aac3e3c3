// Who owns a folder that an elevated run installs into. A folder that somebody else made (any
// signed-in user may make folders at a drive's root) stays theirs whatever list it is given: its
// owner may always change the list back, and may have put links and files in it before. Such a
// folder is taken over before anything is written into it, or refused.
#pragma once

#include <string>

#include "engine/platform/run_log.h"

namespace zelph {

// The system's security calls, behind an interface so that the decisions can be judged against
// a fake: Wine keeps no owner and enforces no list.
class OwnerCalls {
public:
    virtual ~OwnerCalls() = default;
    // The owner of a file or folder, as a SID in text form; raises SetupError with the reason.
    virtual std::string OwnerOf(const std::string& path) = 0;
    // The account the run runs as, likewise.
    virtual std::string RunningAccount() = 0;
    // Makes Administrators the owner of `path` and gives it the protected list `sddl`; with
    // `tree`, everything below it too, each child's own list replaced. The system's error code,
    // or 0.
    virtual unsigned long TakeOwnership(const std::string& path, const std::string& sddl, bool tree) = 0;
    // Gives `path` the protected list `sddl`, its children inheriting it. The error code, or 0.
    virtual unsigned long Protect(const std::string& path, const std::string& sddl) = 0;
};

// The system's own calls.
OwnerCalls& SystemOwnerCalls();

// True for an owner that only an administrator can be: Administrators, SYSTEM, TrustedInstaller,
// or the (elevated) account of the run itself.
bool IsTrustedOwner(const std::string& owner, const std::string& runningAccount);

// Makes an existing folder the run's own and gives it `sddl`: a folder of a trusted owner is
// given the list; any other is taken over (with `tree`, with everything in it). Says in `log`
// what was taken over. Raises SetupError naming the folder and the system's reason when it
// cannot.
void TakeOver(const std::string& folder, const std::string& sddl, bool tree, OwnerCalls& calls, RunLog& log);

}  // namespace zelph
