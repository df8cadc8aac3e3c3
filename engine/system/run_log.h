// The install log: one line per step, each with the time, in a plain text file.
#pragma once

#include <optional>
#include <string>

#include "engine/system/file_services.h"

namespace zelph {

// Until a file is opened, the lines go nowhere: a run without /LOG keeps no log.
class RunLog {
public:
    // Creates (or empties) the log file; raises EInOutError when it cannot.
    void Open(const std::string& path);
    bool IsOpen() const { return file_.has_value(); }
    void Note(const std::string& text);
    // Ends the log; later lines go nowhere.
    void Close() { file_.reset(); }

private:
    std::optional<File> file_;
};

// A packed stamp as "YYYY-MM-DD hh:mm:ss", or "(none)".
std::string StampText(PackedStamp stamp);

}  // namespace zelph
