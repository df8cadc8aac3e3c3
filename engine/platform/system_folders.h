// The user's folders that the shell publishes in the registry.
#pragma once

#include <string>

namespace zelph {

class TRegistry;

// The user's desktop and Start-menu programs folders; false when their key cannot be opened.
bool ReadShellFolders(TRegistry& registry, std::string& desktop, std::string& programs);
// The system's Program Files folder (C:\\Program Files), or "" where it names none.
std::string ProgramFilesFolder();

}  // namespace zelph
