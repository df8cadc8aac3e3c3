// The registry's part in a run: the system folders, the probe for an earlier installation of the
// product, the install record's start, and the uninstall entry that the system's program list
// shows.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace zelph {

struct Installation;

// Sets SystemRoot, DesktopDir and ProgramsDir; RegistryError when a key cannot be opened.
void ReadSystemInfo(Installation& run);
// Sets InstallRoot to the DisplayName of an earlier entry of the product, or empty.
void ProbeInstallation(Installation& run);
// Starts the install record in the installation folder, keeping an earlier one of the same
// installation that its uninstall entry vouches for.
void StartRecord(Installation& run);
// Writes the uninstall entry once the product's folders were created in this run, with the
// install record's SHA-256, and ends the record.
void RegisterUninstall(Installation& run, const std::string& unstaller);
// The program the system's program list shows for the product: the installed program the
// shortcut starts, else the first listed program; "" when there is none.
std::string ProductProgram(Installation& run);
// Its row in the medium's lists; none when there is none.
std::optional<std::size_t> ProductProgramRow(Installation& run);
// A command line naming `path`: quoted when it holds a blank.
std::string CommandFor(const std::string& path);

}  // namespace zelph
