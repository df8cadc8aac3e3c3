// The install log: one line per step, each with the time, in a plain text file.
#pragma once

#include <string>

#include "engine/file_services.h"

namespace zelph {

class RunLog {
public:
    // Creates (or empties) the log file; raises EInOutError when it cannot.
    explicit RunLog(const std::string& path);
    void Line(const std::string& text);

private:
    File file_;
};

// Writes a line to the run's log, if it has one.
void Note(const std::string& text);

// A packed stamp as "YYYY-MM-DD hh:mm:ss", or "(none)".
std::string StampText(PackedStamp stamp);

}  // namespace zelph
