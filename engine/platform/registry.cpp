/*
 * Reads and changes the Windows registry in two ways. A TRegistry keeps a root and at most one
 * open key: StartFor decides where a path begins, OpenKey swaps in a new current key, and the
 * value calls work on that key. The free functions keep no state: those given a hive path split it
 * with HiveAndKey and open the key afresh with just the rights they need. KeyValues takes a
 * snapshot of a key's raw values, which RestoreKey can later put back and ValueOf searches. Names
 * and text are converted between UTF-8 and the UTF-16 of the system calls.
 */
#include "engine/platform/registry.h"

#include <windows.h>

#include <algorithm>

#include "engine/core/errors.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

HKEY RootHandle(RootKey root)
{
    return root == RootKey::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

[[noreturn]] void FailToSet(const std::string& name)
{
    throw ERegistryException(Message(Text::RegistryWriteFailed, {name}));
}

}  // namespace

TRegistry::~TRegistry()
{
    CloseKey();
}

void TRegistry::SetRootKey(RootKey root)
{
    // Setting the same root again keeps the current key open; only a real change drops it, since
    // its path belongs to the old root.
    if (root == root_) return;
    CloseKey();
    root_ = root;
}

// Splits a path into the handle to start from and the part below it. With "A" current, "B" gives
// the handle of A and "B", while "\B" gives the root and "B". The handle stays owned by current_
// or the system, so callers must not close it.
void* TRegistry::StartFor(const std::string& path, std::string& relative) const
{
    const bool fromRoot = !path.empty() && path.front() == '\\';
    relative = fromRoot ? path.substr(1) : path;
    return fromRoot || !current_ ? RootHandle(root_) : current_.Get();
}

bool TRegistry::OpenKey(const std::string& path)
{
    std::string relative;
    HKEY start = static_cast<HKEY>(StartFor(path, relative));
    // The new key goes into its own owner first, so a failed open leaves current_ and currentPath_
    // as they were.
    RegistryKey opened;
    if (RegOpenKeyExW(start, Wide(relative).c_str(), 0, KEY_ALL_ACCESS, opened.Out()) != ERROR_SUCCESS)
        return false;
    // Taken before CloseKey, which clears currentPath_ and closes the handle that start may be.
    // With "A" current, opening "B" gives "A\B"; a start at the root gives an empty base.
    const std::string base = start == current_.Get() ? currentPath_ + "\\" : "";
    CloseKey();
    current_ = std::move(opened);
    currentPath_ = base + relative;
    return true;
}

void TRegistry::CreateKey(const std::string& path)
{
    std::string relative;
    HKEY start = static_cast<HKEY>(StartFor(path, relative));
    RegistryKey created;
    // An empty relative path, from "" or "\", names no key to create and raises like a failed
    // call. The new handle is local, so the current key does not change.
    if (relative.empty() || RegCreateKeyExW(start, Wide(relative).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, created.Out(), nullptr) != ERROR_SUCCESS)
        throw ERegistryException(Message(Text::RegistryKeyFailed, {path}));
}

std::vector<std::string> TRegistry::SubKeyNames() const
{
    HKEY key = current_ ? current_.Get() : RootHandle(root_);
    std::vector<std::string> names;
    // Key names have at most 255 characters, which leaves room here for the ending zero.
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // Set again in each round: the call takes the buffer's size in it and overwrites it with
        // the length of the name found.
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return names;
        names.push_back(Utf8(std::wstring_view(name, length)));
    }
}

bool TRegistry::DeleteKey(const std::string& path)
{
    std::string relative;
    HKEY start = static_cast<HKEY>(StartFor(path, relative));
    // An empty relative path would mean the start key itself, the root or the current key, so it
    // is refused before the tree is deleted.
    return !relative.empty() && RegDeleteTreeW(start, Wide(relative).c_str()) == ERROR_SUCCESS;
}

std::string TRegistry::ReadString(const std::string& name)
{
    if (!current_) return "";
    HKEY key = current_.Get();
    const std::wstring value = Wide(name);
    // Asks twice: first without a buffer for the type and the size in bytes, then for the data.
    // Size is tested before type, so a value without data reads as "" whatever its type.
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        size == 0)
        return "";
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw ERegistryException(Message(Text::RegistryWrongType, {name}));
    // Size counts bytes. "abc" with its ending zero is 8 bytes, so 8 / 2 + 1 gives 5 characters;
    // the extra one also covers an odd size, as 7 bytes get 4 characters.
    std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
    if (RegQueryValueExW(key, value.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(text.data()), &size) != ERROR_SUCCESS)
        return "";
    // Size now holds the bytes really copied. The registry does not ensure exactly one ending
    // zero, so the text is cut at the first one, or kept whole if there is none.
    text.resize(std::min<std::size_t>(size / sizeof(wchar_t), text.size()));
    return Utf8(text.substr(0, text.find(L'\0')));
}

void TRegistry::WriteString(const std::string& name, const std::string& text)
{
    const std::wstring data = Wide(text);
    // The stored size is in bytes and includes the ending zero: "abc" takes (3 + 1) * 2 = 8.
    if (!current_ ||
        RegSetValueExW(current_.Get(), Wide(name).c_str(), 0, REG_SZ,
                       reinterpret_cast<const BYTE*>(data.c_str()),
                       static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))) != ERROR_SUCCESS)
        FailToSet(name);
}

void TRegistry::WriteInteger(const std::string& name, std::uint32_t value)
{
    const DWORD data = value;
    if (!current_ || RegSetValueExW(current_.Get(), Wide(name).c_str(), 0, REG_DWORD,
                                    reinterpret_cast<const BYTE*>(&data), sizeof data) !=
                         ERROR_SUCCESS)
        FailToSet(name);
}

// Handle and path are dropped together, so CurrentPath is "" whenever no key is current.
void TRegistry::CloseKey()
{
    current_.Reset();
    currentPath_.clear();
}

std::string HivePath(RootKey root, const std::string& key)
{
    return (root == RootKey::LocalMachine ? "HKLM\\" : "HKCU\\") + key;
}

namespace {

// The hive and the key below it of a path HivePath wrote.
std::pair<HKEY, std::wstring> HiveAndKey(const std::string& hivePath)
{
    // Both prefixes are five characters long, so "HKCU\A\B" leaves "A\B". A path with neither
    // prefix is taken whole as a key of HKEY_LOCAL_MACHINE.
    if (hivePath.starts_with("HKCU\\")) return {HKEY_CURRENT_USER, Wide(hivePath.substr(5))};
    if (hivePath.starts_with("HKLM\\")) return {HKEY_LOCAL_MACHINE, Wide(hivePath.substr(5))};
    return {HKEY_LOCAL_MACHINE, Wide(hivePath)};
}

}  // namespace

std::optional<std::vector<RegistryValue>> KeyValues(const std::string& hivePath)
{
    const auto [hive, key] = HiveAndKey(hivePath);
    RegistryKey opened;
    // Asks only for the right to query values, so a key the user may read but not change can still
    // be listed.
    const LSTATUS result = RegOpenKeyExW(hive, key.c_str(), 0, KEY_QUERY_VALUE, opened.Out());
    // A missing key gives no list at all, which RestoreKey tells apart from the empty list of a
    // key without values.
    if (result == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (result != ERROR_SUCCESS) throw ERegistryException("Cannot read " + hivePath + ": " + SystemMessage(result));
    std::vector<RegistryValue> values;
    for (DWORD index = 0;; ++index) {
        // Value names have at most 16383 characters, so every name fits with its ending zero and
        // only the data needs sizing first.
        std::wstring name(16384, L'\0');
        DWORD nameLength = static_cast<DWORD>(name.size());
        DWORD type = 0, size = 0;
        LSTATUS found = RegEnumValueW(opened.Get(), index, name.data(), &nameLength, nullptr, &type, nullptr, &size);
        if (found == ERROR_NO_MORE_ITEMS) return values;
        std::string data(size, '\0');
        // The sizing call replaced the buffer's length with the name's length, so it is set back
        // before the second call.
        nameLength = static_cast<DWORD>(name.size());
        if (found == ERROR_SUCCESS)
            found = RegEnumValueW(opened.Get(), index, name.data(), &nameLength, nullptr, &type,
                                  reinterpret_cast<BYTE*>(data.data()), &size);
        if (found != ERROR_SUCCESS) throw ERegistryException("Cannot read " + hivePath + ": " + SystemMessage(found));
        name.resize(nameLength);
        data.resize(size);
        values.push_back({Utf8(name), type, data});
    }
}

void RestoreKey(const std::string& hivePath, const std::optional<std::vector<RegistryValue>>& values)
{
    const auto [hive, path] = HiveAndKey(hivePath);
    // No list means the key was absent when the snapshot was taken, so the whole tree goes,
    // subkeys included. A key already gone counts as success.
    if (!values) {
        const LSTATUS result = RegDeleteTreeW(hive, path.c_str());
        if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
            throw ERegistryException("Cannot remove " + hivePath + ": " + SystemMessage(result));
        return;
    }
    RegistryKey opened;
    // Opens the key, or makes it again if it has been deleted since the snapshot.
    LSTATUS result = RegCreateKeyExW(hive, path.c_str(), 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                                     nullptr, opened.Out(), nullptr);
    if (result != ERROR_SUCCESS) throw ERegistryException("Cannot write " + hivePath + ": " + SystemMessage(result));
    // What the run wrote goes, then every value as it was.
    const std::optional<std::vector<RegistryValue>> now = KeyValues(hivePath);
    // The names were collected beforehand, because deleting during an enumeration would shift the
    // indexes. With A=1 saved and A=2, B=3 present, both go and A=1 is written back.
    for (const RegistryValue& value : now.value_or(std::vector<RegistryValue>{}))
        RegDeleteValueW(opened.Get(), Wide(value.name).c_str());
    for (const RegistryValue& value : *values) {
        result = RegSetValueExW(opened.Get(), Wide(value.name).c_str(), 0, value.type,
                                reinterpret_cast<const BYTE*>(value.data.data()), static_cast<DWORD>(value.data.size()));
        if (result != ERROR_SUCCESS)
            throw ERegistryException("Cannot write " + value.name + " of " + hivePath + ": " + SystemMessage(result));
    }
}

RegistryValue StringValue(const std::string& name, const std::string& text, bool expandable)
{
    const std::wstring wide = Wide(text);
    // Keeps the raw UTF-16 bytes with the ending zero, as WriteValue stores them unchanged: "ab"
    // becomes (2 + 1) * 2 = 6 bytes.
    std::string data(reinterpret_cast<const char*>(wide.c_str()), (wide.size() + 1) * sizeof(wchar_t));
    return {name, static_cast<unsigned long>(expandable ? REG_EXPAND_SZ : REG_SZ), data};
}

bool IsExpandable(const RegistryValue& value)
{
    return value.type == REG_EXPAND_SZ;
}

std::string TextOf(const RegistryValue& value)
{
    if (value.type != REG_SZ && value.type != REG_EXPAND_SZ) return "";
    // Rounds down to whole characters, so 7 bytes give 3 and only 6 are copied. Afterwards just
    // the zeros at the end are dropped; one inside the text stays, whereas ReadString cuts there.
    std::wstring wide(value.data.size() / sizeof(wchar_t), L'\0');
    std::copy(value.data.begin(), value.data.begin() + static_cast<std::ptrdiff_t>(wide.size() * sizeof(wchar_t)),
              reinterpret_cast<char*>(wide.data()));
    while (!wide.empty() && wide.back() == L'\0') wide.pop_back();
    return Utf8(wide);
}

std::optional<RegistryValue> ValueOf(const std::string& hivePath, const std::string& name)
{
    const std::optional<std::vector<RegistryValue>> values = KeyValues(hivePath);
    if (!values) return std::nullopt;
    // Value names in the registry ignore case, so the comparison does too. An empty name finds the
    // key's default value.
    for (const RegistryValue& value : *values)
        if (_wcsicmp(Wide(value.name).c_str(), Wide(name).c_str()) == 0) return value;
    return std::nullopt;
}

void WriteValue(const std::string& hivePath, const RegistryValue& value)
{
    const auto [hive, path] = HiveAndKey(hivePath);
    RegistryKey opened;
    LSTATUS result = RegCreateKeyExW(hive, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, opened.Out(), nullptr);
    // Runs only if the key was opened or made, so one check below reports a failure of either
    // step.
    if (result == ERROR_SUCCESS)
        result = RegSetValueExW(opened.Get(), Wide(value.name).c_str(), 0, value.type,
                                reinterpret_cast<const BYTE*>(value.data.data()), static_cast<DWORD>(value.data.size()));
    if (result != ERROR_SUCCESS)
        throw ERegistryException("Cannot write " + (value.name.empty() ? "the default value" : value.name) + " of " +
                                 hivePath + ": " + SystemMessage(result));
}

void DeleteValue(const std::string& hivePath, const std::string& name)
{
    const auto [hive, path] = HiveAndKey(hivePath);
    RegistryKey opened;
    LSTATUS result = RegOpenKeyExW(hive, path.c_str(), 0, KEY_SET_VALUE, opened.Out());
    // No key means no value to delete, which is as good as done; a missing value is accepted the
    // same way below.
    if (result == ERROR_FILE_NOT_FOUND) return;
    if (result == ERROR_SUCCESS) result = RegDeleteValueW(opened.Get(), Wide(name).c_str());
    if (result != ERROR_SUCCESS && result != ERROR_FILE_NOT_FOUND)
        throw ERegistryException("Cannot remove " + name + " of " + hivePath + ": " + SystemMessage(result));
}

// False also covers a key that is missing or cannot be queried, so only true says something
// definite about its contents.
bool KeyIsEmpty(const std::string& hivePath)
{
    const auto [hive, path] = HiveAndKey(hivePath);
    RegistryKey opened;
    if (RegOpenKeyExW(hive, path.c_str(), 0, KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS, opened.Out()) != ERROR_SUCCESS)
        return false;
    DWORD keys = 0, values = 0;
    if (RegQueryInfoKeyW(opened.Get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    return keys == 0 && values == 0;
}

}  // namespace zelph
