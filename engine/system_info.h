// The registry's part in a run: the system folders, the probe for an earlier installation of the
// product, and the uninstall entry that the system's program list shows.
#pragma once

#include <string>

namespace zelph {

inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

class TRegistry;

// The user's desktop and Start-menu programs folders; false when their key cannot be opened.
bool ReadShellFolders(TRegistry& registry, std::string& desktop, std::string& programs);
// Sets SystemRoot, DesktopDir and ProgramsDir; RegistryError when a key cannot be opened.
void ReadSystemInfo();
// Sets InstallRoot to the DisplayName of an earlier entry of the product, or empty.
void ProbeInstallation();
// Starts the install record in the installation folder, keeping an earlier one of the same
// installation that its uninstall entry vouches for.
void StartRecord();
// Writes the uninstall entry once the product's folders were created in this run, with the
// install record's SHA-256, and ends the record.
void RegisterUninstall(const std::string& unstaller);
// The program the system's program list shows for the product: the installed program the
// shortcut starts, else the first listed program; "" when there is none.
std::string ProductProgram();
// The names of the entry's values that say where the record is and what it holds.
inline constexpr char kRecordValue[] = "InstallRecord";
inline constexpr char kRecordHashValue[] = "InstallRecordSHA256";
// A command line naming `path`: quoted when it holds a blank.
std::string CommandFor(const std::string& path);

}  // namespace zelph
