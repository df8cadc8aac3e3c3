#include "engine/platform/system_folders.h"

#include <windows.h>

#include "engine/platform/registry.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

}  // namespace

bool ReadShellFolders(TRegistry& registry, std::string& desktop, std::string& programs)
{
    registry.SetRootKey(RootKey::CurrentUser);
    if (!registry.OpenKey(kShellFoldersKey)) return false;
    desktop = registry.ReadString("Desktop");
    programs = registry.ReadString("Programs");
    registry.CloseKey();
    return true;
}

std::string ProgramFilesFolder()
{
    wchar_t folder[MAX_PATH] = L"";
    const DWORD length = GetEnvironmentVariableW(L"ProgramFiles", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? Utf8(std::wstring_view(folder, length)) : "";
}

}  // namespace zelph
