// The switches of Setup.exe. With none, the program runs as its windows describe; every switch
// is opt-in. Names follow the field's most common installer, case-insensitive, "/" or "-".
#pragma once

#include <string>
#include <vector>

namespace zelph {

struct CommandLine {
    enum class Mode { Windowed, Silent, VerySilent, Check, Help };
    Mode mode = Mode::Windowed;
    bool suppressMessageBoxes = false;
    char drive = 'C';
    bool log = false;
    std::string logPath;  // empty: a file in the temporary folder
    std::string dir;      // /DIR=, checked against the medium once it is known
    std::string error;    // a switch that is not understood, said in words
};

// Splits a command line's arguments as Windows programs do: blanks separate, double quotes
// group (and are dropped).
std::vector<std::string> SplitArguments(const std::string& arguments);
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The drive that a /DIR= value names: a drive root such as "D:\", or the product's own folder
// on a drive ("D:\My Tool" for the product "My Tool"); 0 for anything else.
char DriveOfDir(const std::string& dir, const std::string& productName);

extern const char kUsage[];

}  // namespace zelph
