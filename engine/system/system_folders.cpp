/*
 * Looks up the current user's desktop and programs folders in the registry.
 */
#include "engine/system/system_folders.h"

#include "engine/system/registry.h"

namespace zelph {

namespace {

constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

}  // namespace

bool ReadShellFolders(TRegistry& registry, std::string& desktop, std::string& programs)
{
    // The root stays CurrentUser afterwards. Come with no key open under it, or the path below
    // would count from that key.
    registry.SetRootKey(RootKey::CurrentUser);
    if (!registry.OpenKey(kShellFoldersKey)) return false;
    desktop = registry.ReadString("Desktop");
    programs = registry.ReadString("Programs");
    registry.CloseKey();
    return true;
}

}  // namespace zelph
