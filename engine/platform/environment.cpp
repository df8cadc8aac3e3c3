/*
 * Reads and edits the PATH value under a scope's environment key and broadcasts changes to running
 * programs. AddToPath and RemoveFromPath do not call AnnounceEnvironmentChange themselves; that is
 * left to the caller.
 */
#include "engine/platform/environment.h"

#include <windows.h>
#include <shlobj.h>

#include "engine/core/search_path.h"
#include "engine/platform/registry.h"

namespace zelph {

namespace {

constexpr char kPathName[] = "Path";

// The PATH value as it is stored, with the spelling of its name; a new one is expandable.
RegistryValue PathValue(const std::string& environmentKey)
{
    if (const std::optional<RegistryValue> value = ValueOf(environmentKey, kPathName)) return *value;
    // A missing value reads as an empty, expandable one, so callers need no separate case for it.
    return StringValue(kPathName, "", true);
}

}  // namespace

std::string EnvironmentKey(InstallScope scope)
{
    return scope == InstallScope::Machine ? "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment"
                                          : "HKCU\\Environment";
}

bool PathNames(const std::string& environmentKey, const std::string& folder)
{
    return PathListNames(TextOf(PathValue(environmentKey)), folder);
}

bool AddToPath(const std::string& environmentKey, const std::string& folder)
{
    const RegistryValue path = PathValue(environmentKey);
    const std::optional<std::string> with = PathListWith(TextOf(path), folder);
    if (!with) return false;
    // The stored spelling of the name is reused. An empty PATH becomes expandable whatever its
    // type was.
    WriteValue(environmentKey, StringValue(path.name, *with, IsExpandable(path) || TextOf(path).empty()));
    return true;
}

bool RemoveFromPath(const std::string& environmentKey, const std::string& folder)
{
    // Asked directly instead of through PathValue, so a missing PATH is not created by a removal.
    const std::optional<RegistryValue> path = ValueOf(environmentKey, kPathName);
    if (!path) return false;
    const std::optional<std::string> without = PathListWithout(TextOf(*path), folder);
    if (!without) return false;
    // The value is written back even when no entry is left.
    WriteValue(environmentKey, StringValue(path->name, *without, IsExpandable(*path)));
    return true;
}

void AnnounceEnvironmentChange()
{
    DWORD_PTR result = 0;
    // The timeout of 1000 ms applies to each window, and SMTO_ABORTIFHUNG gives up early on hung
    // ones.
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"Environment"),
                        SMTO_ABORTIFHUNG, 1000, &result);
}

void AnnounceAssociationChange()
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace zelph
