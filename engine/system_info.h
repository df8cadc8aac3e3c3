// The registry's part in a run: the system folders, the probe for an earlier installation of the
// product, and the uninstall entry that the system's program list shows.
#pragma once

#include <string>

namespace zelph {

inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// Sets SystemRoot, DesktopDir and ProgramsDir; RegistryError when a key cannot be opened.
void ReadSystemInfo();
// Sets InstallRoot to the DisplayName of an earlier entry of the product, or empty.
void ProbeInstallation();
// Writes the uninstall entry once the product's folders were created in this run.
void RegisterUninstall(const std::string& unstaller);
// A command line naming `path`: quoted when it holds a blank.
std::string CommandFor(const std::string& path);

}  // namespace zelph
