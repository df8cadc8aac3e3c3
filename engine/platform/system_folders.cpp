/*
 * Finds the folders for shortcuts in the registry and those for programs in environment variables.
 * A variable that is missing or too long gives an empty string.
 */
#include "engine/platform/system_folders.h"

#include <windows.h>

#include "engine/platform/registry.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

constexpr char kShellFoldersKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

std::string Environment(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = L"";
    const DWORD length = GetEnvironmentVariableW(name, folder, MAX_PATH);
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed, more than MAX_PATH, so the second test refuses a cut-off path.
    return length > 0 && length < MAX_PATH ? Utf8(std::wstring_view(folder, length)) : "";
}

}  // namespace

bool ReadShellFolders(TRegistry& registry, InstallScope scope, std::string& desktop, std::string& programs)
{
    const bool machine = scope == InstallScope::Machine;
    registry.SetRootKey(RootOf(scope));
    // On failure both strings stay as the caller passed them.
    if (!registry.OpenKey(kShellFoldersKey)) return false;
    desktop = registry.ReadString(machine ? "Common Desktop" : "Desktop");
    programs = registry.ReadString(machine ? "Common Programs" : "Programs");
    registry.CloseKey();
    return true;
}

std::string ProgramFilesFolder()
{
    return Environment(L"ProgramFiles");
}

std::string UserProgramsFolder()
{
    const std::string local = Environment(L"LOCALAPPDATA");
    // Without the check, a missing variable would give "\Programs", a folder at the root of the
    // current drive.
    return local.empty() ? "" : local + "\\Programs";
}

}  // namespace zelph
