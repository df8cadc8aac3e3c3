// The registry object every registry access of a run goes through, and its holder.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/install_scope.h"
#include "engine/platform/handle_owners.h"

namespace zelph {

enum class RootKey { CurrentUser, LocalMachine };

// The hive a scope's entries and values live in.
inline RootKey RootOf(InstallScope scope)
{
    return scope == InstallScope::Machine ? RootKey::LocalMachine : RootKey::CurrentUser;
}
// A key with its hive, as the record and the journal name it: "HKLM\<key>" or "HKCU\<key>".
std::string HivePath(RootKey root, const std::string& key);

// Keeps a root key and at most one open (current) key. Keys are opened with full access, so a
// key the user may only read counts as not opened.
class TRegistry {
public:
    TRegistry() = default;
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;
    ~TRegistry();

    RootKey Root() const { return root_; }
    // Closes the current key when the root changes.
    void SetRootKey(RootKey root);
    // A path starting with "\" starts at the root; any other at the current key if one is
    // open, else at the root. On success the new key becomes current; on failure nothing
    // changes and the result is false.
    bool OpenKey(const std::string& path);
    // Same starting rule as OpenKey; leaves the current key as it was. Raises
    // ERegistryException "Failed to create key <path>".
    void CreateKey(const std::string& path);
    // Deletes a key and everything below it; the result says whether it went.
    bool DeleteKey(const std::string& path);
    bool HasCurrentKey() const { return static_cast<bool>(current_); }
    // The names of the current key's subkeys (of the root when none is current).
    std::vector<std::string> SubKeyNames() const;
    const std::string& CurrentPath() const { return currentPath_; }
    // A missing or empty value, or no current key, reads as "". Raises "Invalid data type
    // for '<name>'" for a value of another type with data.
    std::string ReadString(const std::string& name);
    // Raise "Failed to set data for '<name>'", also when no key is current.
    void WriteString(const std::string& name, const std::string& text);
    void WriteInteger(const std::string& name, std::uint32_t value);
    void CloseKey();

private:
    void* StartFor(const std::string& path, std::string& relative) const;

    RootKey root_ = RootKey::CurrentUser;
    RegistryKey current_;
    std::string currentPath_;
};

// One value of a key as it is stored: its name, its type's number and its bytes.
struct RegistryValue {
    std::string name;
    unsigned long type = 0;
    std::string data;
    bool operator==(const RegistryValue&) const = default;
};

// Every value of a key named with its hive (HivePath; a key without one is HKLM's) as stored;
// none when the key is not there. Raises ERegistryException when it is there and cannot be read
// whole.
std::optional<std::vector<RegistryValue>> KeyValues(const std::string& hivePath);
// Makes the key hold exactly `values` (its subkeys aside), or takes it away for none. Raises
// ERegistryException.
void RestoreKey(const std::string& hivePath, const std::optional<std::vector<RegistryValue>>& values);

// A string value as the registry stores it (UTF-16, ending in a zero), of type REG_SZ or, with
// `expandable`, REG_EXPAND_SZ; and a string value's text ("" for a value of another type).
RegistryValue StringValue(const std::string& name, const std::string& text, bool expandable = false);
std::string TextOf(const RegistryValue& value);
bool IsExpandable(const RegistryValue& value);
// One value of a key named with its hive; none when the key or the value is not there.
std::optional<RegistryValue> ValueOf(const std::string& hivePath, const std::string& name);
// Writes one value, making the key and those above it where missing. Raises ERegistryException.
void WriteValue(const std::string& hivePath, const RegistryValue& value);
// Deletes one value where it is there. Raises ERegistryException when it is and cannot go.
void DeleteValue(const std::string& hivePath, const std::string& name);
// True when the key is there and holds no value and no key.
bool KeyIsEmpty(const std::string& hivePath);

// The component that owns the run's registry object.
class TRegEdit {
public:
    TRegistry Registry;
};

}  // namespace zelph
