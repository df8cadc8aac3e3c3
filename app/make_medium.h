// MakeMedium: from a product folder to a checked medium, in one command. The run is the same on
// every system; each system's entry gives it the arguments, the two output streams, the
// environment's SOURCE_DATE_EPOCH and the Setup.exe to put on the medium.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zelph {

// Exit codes: 0 written and checked, 1 bad arguments, 2 the medium check failed, 3 a file could
// not be read or written, 4 the signing command failed.
enum BuildExit : int { kWritten = 0, kBadArguments = 1, kCheckFailed = 2, kFileFailed = 3, kSignFailed = 4 };

struct BuilderHost {
    std::string programName;  // as the usage names it: MakeMedium.exe, makemedium
    std::function<void(const std::string&)> out, err;
    std::optional<std::string> sourceDateEpoch;  // the environment's, when it is set
    // Where the Setup.exe to put on the medium is; called only when a medium is written.
    std::function<std::string()> setupProgram;
    // Runs a command line through the system's shell and waits for it: its exit code, and what
    // it wrote to its output and error streams in `output`.
    std::function<int(const std::string& command, std::string& output)> runCommand;
};

int MakeMedium(const std::vector<std::string>& arguments, const BuilderHost& host);

}  // namespace zelph
