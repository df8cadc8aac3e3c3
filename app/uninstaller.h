// The uninstaller: this same program, started as the uninstaller's name in an installation
// folder. It first runs again from a copy in the temporary folder, so that its own file and
// folder can go too, and returns that copy's exit code.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace zelph {

// True when this program was started as the uninstaller.
bool StartedAsUninstaller(const std::string& ownPath, const std::vector<std::string>& arguments);
// Runs the uninstaller with the arguments after the program's name; its exit code.
int RunUninstaller(HINSTANCE instance, const std::string& arguments);

}  // namespace zelph
