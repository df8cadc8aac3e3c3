/*
 * Keeps at most one registry key open, with its path and a root, and reads and writes values in
 * that key. Paths pass through StartFor, so one without a leading backslash counts from the open
 * key, or from the root when none is open. Creating or deleting a key does not change which one is
 * open. Failed opens and deletes return false and missing values read as "", while failed creates
 * and writes throw ERegistryException.
 */
#include "engine/system/registry.h"

#include <windows.h>

#include <algorithm>

#include "engine/system/errors.h"

namespace zelph {

namespace {

HKEY RootHandle(RootKey root)
{
    return root == RootKey::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

[[noreturn]] void FailToSet(const std::string& name)
{
    throw ERegistryException("Failed to set data for '" + name + "'");
}

}  // namespace

TRegistry::~TRegistry()
{
    CloseKey();
}

void TRegistry::SetRootKey(RootKey root)
{
    // The open key belongs to the old root, so changing the root closes it; naming the same root
    // keeps it open.
    if (root == root_) return;
    CloseKey();
    root_ = root;
}

// With Software open, "App" starts at that key, while "\App" starts at the root, its backslash cut
// off.
void* TRegistry::StartFor(const std::string& path, std::string& relative) const
{
    const bool fromRoot = !path.empty() && path.front() == '\\';
    relative = fromRoot ? path.substr(1) : path;
    return fromRoot || !current_ ? RootHandle(root_) : static_cast<HKEY>(current_);
}

bool TRegistry::OpenKey(const std::string& path)
{
    std::string relative;
    HKEY start = static_cast<HKEY>(StartFor(path, relative));
    HKEY opened = nullptr;
    // The old key is closed only after this succeeds: the path may start from it, and a failed
    // open leaves it in use.
    if (RegOpenKeyExA(start, relative.c_str(), 0, KEY_ALL_ACCESS, &opened) != ERROR_SUCCESS)
        return false;
    const std::string base = start == static_cast<HKEY>(current_) ? currentPath_ + "\\" : "";
    CloseKey();
    current_ = opened;
    currentPath_ = base + relative;
    return true;
}

void TRegistry::CreateKey(const std::string& path)
{
    std::string relative;
    HKEY start = static_cast<HKEY>(StartFor(path, relative));
    HKEY created = nullptr;
    if (relative.empty() || RegCreateKeyExA(start, relative.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, &created, nullptr) != ERROR_SUCCESS)
        throw ERegistryException("Failed to create key " + path);
    RegCloseKey(created);
}

std::vector<std::string> TRegistry::SubKeyNames() const
{
    HKEY key = current_ ? static_cast<HKEY>(current_) : RootHandle(root_);
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        // The call overwrites length with the name's length, so it is set anew for each name; 256
        // holds the 255-character limit of a key name and its terminator.
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return names;
        names.emplace_back(name, length);
    }
}

bool TRegistry::DeleteKey(const std::string& path)
{
    std::string relative;
    HKEY start = static_cast<HKEY>(StartFor(path, relative));
    // Given an empty name, RegDeleteTreeA would empty the start key itself, so that is refused.
    return !relative.empty() && RegDeleteTreeA(start, relative.c_str()) == ERROR_SUCCESS;
}

std::string TRegistry::ReadString(const std::string& name)
{
    if (!current_) return "";
    HKEY key = static_cast<HKEY>(current_);
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        size == 0)
        return "";
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException("Invalid data type for '" + name + "'");
    std::string text(size, '\0');
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return "";
    // Stored text may lack its terminator: "abc" kept as 4 bytes is cut to 3 characters below,
    // while 3 bytes pass whole.
    text.resize(std::min<std::size_t>(size, text.size()));
    return text.substr(0, text.find('\0'));
}

void TRegistry::WriteString(const std::string& name, const std::string& text)
{
    // The size includes the terminator, which REG_SZ data is expected to carry.
    if (!current_ ||
        RegSetValueExA(static_cast<HKEY>(current_), name.c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1)) != ERROR_SUCCESS)
        FailToSet(name);
}

void TRegistry::WriteInteger(const std::string& name, std::uint32_t value)
{
    const DWORD data = value;
    if (!current_ || RegSetValueExA(static_cast<HKEY>(current_), name.c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&data), sizeof data) !=
                         ERROR_SUCCESS)
        FailToSet(name);
}

void TRegistry::CloseKey()
{
    if (current_) RegCloseKey(static_cast<HKEY>(current_));
    current_ = nullptr;
    currentPath_.clear();
}

}  // namespace zelph
