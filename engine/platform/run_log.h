// The install log: one line per step, each with the time, in a plain text file.
#pragma once

#include <optional>
#include <string>

#include "engine/platform/file_services.h"

namespace zelph {

// Today's local date as the uninstall entry's InstallDate holds it: YYYYMMDD.
std::string TodaysDate();

// Until a file is opened, the lines go nowhere: a run without /LOG keeps no log.
class RunLog {
public:
    // Adds to the log file named, a plain file (no link, no second name), or makes it; raises
    // EInOutError (ELinkRefused) when it cannot.
    void Open(const std::string& path);
    // Makes a new log "<folder>\\<title> <date> <time> #NNN.txt", the first number whose name is
    // free: never a file that was there, whoever put it there. Gives its path; raises EInOutError.
    std::string OpenNew(const std::string& folder, const std::string& title);
    bool IsOpen() const { return file_.has_value(); }
    void Note(const std::string& text);
    // Ends the log; later lines go nowhere.
    void Close() { file_.reset(); }

private:
    std::optional<File> file_;
};

// Opens the log /LOG asks for: the file it names, or a new one in the temporary folder titled
// `title`. Gives the path; raises EInOutError.
std::string OpenAskedLog(RunLog& log, const std::string& named, const std::string& title);

// A packed stamp as "YYYY-MM-DD hh:mm:ss", or "(none)".
std::string StampText(PackedStamp stamp);

}  // namespace zelph
