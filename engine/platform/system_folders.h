// The folders the shell publishes in the registry, and the system's folders for programs.
#pragma once

#include <string>

#include "engine/core/install_scope.h"

namespace zelph {

class TRegistry;

// Where a scope's shortcuts go: every user's desktop and Start-menu programs folders (HKLM's
// "Common Desktop" and "Common Programs"), or the running user's own. False when their key cannot
// be opened.
bool ReadShellFolders(TRegistry& registry, InstallScope scope, std::string& desktop, std::string& programs);
// The system's Program Files folder (C:\\Program Files), or "" where it names none.
std::string ProgramFilesFolder();
// The folder of the programs a user installs for themselves (%LOCALAPPDATA%\\Programs), or "".
std::string UserProgramsFolder();

}  // namespace zelph
