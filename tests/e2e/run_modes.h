// How an administrator talks to the runs in the tests that go through every mode: at the windows
// as a person, with /SILENT /SUPPRESSMSGBOXES, with /VERYSILENT; from the one-file setup or a loose
// medium. One run as the mode says, and what it ended with.
#pragma once

#include <ostream>
#include <string>

namespace zelph::test {

// The setup's switches, and how the removal is started.
struct Mode {
    const char* name;
    bool person;                 // a person at the windows, who answers every box
    const char* switches;        // the setup's
    const char* removalSwitches;  // after the entry's UninstallString; null: its QuietUninstallString
};

inline constexpr Mode kModes[] = {
    {"Windows", true, "", ""},
    {"Silent", false, "/SILENT /SUPPRESSMSGBOXES", "/SILENT /SUPPRESSMSGBOXES"},
    {"VerySilent", false, "/VERYSILENT", nullptr},
};

// Which setup the administrator starts: the one-file setup, or Setup.exe in a loose medium.
struct Source {
    const char* name;
    bool oneFile;
};

inline constexpr Source kSources[] = {{"OneFile", true}, {"Folder", false}};

struct Outcome {
    int code = -1;
    std::string said;  // the boxes' texts and the output
    bool person = false;
    std::string title;  // the setup window's, as a person saw it
    std::string offered;  // the box that offers to start the program, as a person saw it
};

// A run of `command` in `folder` as the mode says. A person picks drive D (unless `pickDrive` is
// false, when /DIR or the run itself decides), presses Install once, answers every box with Yes
// or OK and closes the window once the installation finished or a box said why not; with
// `tickStart`, after ticking the box that offers to start the program, where it is shown.
Outcome Run(const std::string& command, const Mode& mode, const std::string& folder = "C:\\", bool pickDrive = true,
            bool tickStart = false);

// Test names say what each case is; gtest prints the parameters by these.
inline void PrintTo(const Mode& mode, std::ostream* out) { *out << mode.name; }
inline void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

}  // namespace zelph::test
