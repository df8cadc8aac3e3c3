// Whether a run has the administrator rights its scope needs, and the system's way of getting
// them: the program starts itself again through the consent prompt and passes on how that run
// ended. A per-user installation never asks.
#pragma once

#include <optional>
#include <string>

#include "engine/core/install_scope.h"

namespace zelph {

// The run's token, behind an interface so the decision can be judged against a fake: Wine runs
// everything as an administrator.
class TokenQuery {
public:
    virtual ~TokenQuery() = default;
    // True when the run holds an administrator's full rights (elevated, or as SYSTEM).
    virtual bool Elevated() = 0;
};

// The system's answer for this process.
TokenQuery& SystemToken();

enum class ElevationStep {
    RunHere,          // the run has what its scope needs
    StartElevated,    // start again through the consent prompt and wait for that run
    Refuse,           // a run started elevated for this that still is not: say so, end
};

// What a run of `scope` does first. `startedElevated`: this run is the one a run without the
// rights started, so asking again would only ask for ever.
ElevationStep ElevationFor(InstallScope scope, bool startedElevated, TokenQuery& token);

// The name of the account the run runs as ("SYSTEM" for a fleet tool's), for the log.
std::string RunningAccountName();

// Starts this program again with the administrator's rights (the consent prompt), with
// `arguments` and the same working folder, and waits for it: its exit code, or none when the
// person said no or it could not start (`why` then says why).
std::optional<unsigned long> RunElevated(const std::string& arguments, std::string& why);

}  // namespace zelph
