/*
 * Prepares, inspects and clears what surrounds a test: files, registry keys, the working directory
 * and the desktop process, all through direct Windows calls. Paths are std::string and pass
 * through Wide on the way into the system and through Utf8 on the way out. Helpers that read,
 * write or copy files raise std::runtime_error with a reason, while lookups answer with a plain
 * value such as "missing" or "" that a test can compare. The scope classes make their change in
 * the constructor and undo it in the destructor, so an object must outlive the code that relies on
 * it.
 */
#include "tests/support.h"

#include <regex>

#include <windows.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "engine/core/errors.h"
#include "engine/text/text_encoding.h"

namespace zelph::test {

ScratchFolder::ScratchFolder(std::string path) : path_(std::move(path))
{
    // An aborted run may have left the folder behind, and CreateDirectoryW fails on one that
    // exists. RemoveTree reports nothing, so a leftover that could not be removed shows up in the
    // exception below.
    RemoveTree(path_);
    if (!CreateDirectoryW(Wide(path_).c_str(), nullptr))
        throw std::runtime_error("cannot create " + path_ + ": " + SystemMessage(GetLastError()));
}

ScratchFolder::~ScratchFolder()
{
    RemoveTree(path_);
}

// Works depth first, because RemoveDirectoryW takes only an empty folder. A path that does not
// exist is simply done, which lets cleanup run before anything was installed.
void RemoveTree(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        // DeleteFileW refuses a read-only file, so the attribute goes first.
        SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(Wide(path).c_str());
        return;
    }
    // FolderNames has collected the whole list and closed its search before the first deletion, so
    // removing entries cannot disturb the enumeration.
    for (const std::string& name : FolderNames(path)) RemoveTree(path + "\\" + name);
    RemoveDirectoryW(Wide(path).c_str());
}

void MakeFolder(const std::string& path)
{
    if (!CreateDirectoryW(Wide(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw std::runtime_error("cannot create " + path + ": " + SystemMessage(GetLastError()));
}

// Rows that do not match the pattern, such as blank ones, are skipped, and a key that comes twice
// keeps its last text. One space after "=" belongs to the separator: "Name = X" gives "X", and a
// second space would stay in the text.
std::map<std::string, std::string> LanguageTable(std::string_view file)
{
    std::map<std::string, std::string> table;
    static const std::regex line(R"(^([A-Za-z][A-Za-z0-9]*) = ?(.*)$)");
    const std::string text(file);
    std::smatch match;
    for (std::size_t from = 0; from < text.size();) {
        std::size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        // The row needs a name of its own: the match holds iterators into it, which are read after
        // regex_match returns.
        const std::string row = text.substr(from, end - from);
        if (std::regex_match(row, match, line)) table[match[1]] = match[2];
        // Steps over the newline. For a last row without one, end is the size, so from lands past
        // it and the loop stops.
        from = end + 1;
    }
    return table;
}

// The parent of the target must exist. Files already there are overwritten, and the first file
// that cannot be copied raises, leaving the copies made so far.
void CopyTree(const std::string& from, const std::string& to)
{
    MakeFolder(to);
    for (const std::string& name : FolderNames(from)) {
        const std::string source = from + "\\" + name, target = to + "\\" + name;
        if (IsFolder(source)) CopyTree(source, target);
        else if (!CopyFileW(Wide(source).c_str(), Wide(target).c_str(), FALSE))
            throw std::runtime_error("cannot copy " + source + " to " + target + ": " + SystemMessage(GetLastError()));
    }
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path + ": " + SystemMessage(GetLastError()));
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    // Closed before the length is checked, so that the exception does not leak the handle.
    CloseHandle(file);
    if (written != bytes.size()) throw std::runtime_error("short write to " + path);
}

std::string ReadBytes(const std::string& path)
{
    // Sharing for writing lets a test read a file that another handle still has open for writing,
    // if that one shares reading.
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + path + ": " + SystemMessage(GetLastError()));
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    // Cuts the buffer, sized from the file's length beforehand, to what was really read.
    bytes.resize(read);
    return bytes;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so a missing path
    // must be ruled out first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A folder that is missing or cannot be searched gives an empty list, the same as an empty folder.
std::vector<std::string> FolderNames(const std::string& path)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = Utf8(found.cFileName);
        // RemoveTree, CopyTree and ListTree recurse into each folder named here; with "." in the
        // list they would never come to an end.
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    // The system promises no order. TreeOf needs a fixed one, since two trees are compared line by
    // line.
    std::sort(names.begin(), names.end());
    return names;
}

void SetLocalWriteTime(const std::string& path, int year, int month, int day, int hour,
                       int minute, int second)
{
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(year);
    local.wMonth = static_cast<WORD>(month);
    local.wDay = static_cast<WORD>(day);
    local.wHour = static_cast<WORD>(hour);
    local.wMinute = static_cast<WORD>(minute);
    local.wSecond = static_cast<WORD>(second);
    FILETIME localTime, utc;
    SystemTimeToFileTime(&local, &localTime);
    // This conversion and its reverse in LocalWriteTime both use the offset in force now, not the
    // one of the date itself, so a summer date set in winter still reads back unchanged.
    LocalFileTimeToFileTime(&localTime, &utc);
    HANDLE file = CreateFileW(Wide(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The null pointers leave the creation and access times as they are.
    SetFileTime(file, nullptr, nullptr, &utc);
    CloseHandle(file);
}

std::string LocalWriteTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data)) return "missing";
    FILETIME local;
    SYSTEMTIME time;
    FileTimeToLocalFileTime(&data.ftLastWriteTime, &local);
    FileTimeToSystemTime(&local, &time);
    char text[32];
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth,
             time.wDay, time.wHour, time.wMinute, time.wSecond);
    return text;
}

WorkingDirectory::WorkingDirectory(const std::string& path)
{
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    // Saved before the change, for the destructor to return to. The working directory belongs to
    // the whole process, so other threads see the change too.
    previous_ = Utf8(previous);
    SetCurrentDirectoryW(Wide(path).c_str());
}

WorkingDirectory::~WorkingDirectory()
{
    SetCurrentDirectoryW(Wide(previous_).c_str());
}

// The folder must exist already. Target.inf and Source.inf name the same files line by line, so a
// file added to one needs its line in the other.
void WriteSampleMedium(const std::string& folder)
{
    WriteBytes(folder + "\\License.txt", "Licence line 1\r\nLicence line 2\r\n");
    WriteBytes(folder + "\\Logo.bmp", "");
    WriteBytes(folder + "\\Target.inf", "My Tool\\App.exe\r\nMy Tool\\Data\\Readme.txt\r\n");
    WriteBytes(folder + "\\Source.inf", "files\\App.exe\r\nfiles\\Readme.txt\r\n");
    WriteBytes(folder + "\\Folders.inf", "My Tool\r\nMy Tool\\Data\r\n");
    // WriteBytes creates no folders, so this one has to come before the two files in it.
    CreateDirectoryW(Wide(folder + "\\files").c_str(), nullptr);
    WriteBytes(folder + "\\files\\App.exe", std::string(1500, 'A'));
    WriteBytes(folder + "\\files\\Readme.txt", std::string(999, 'R'));
    WriteBytes(folder + "\\Icon.inf", "C:\\My Tool\\App.exe");
}

// Any failure gives "(missing)": no such key or value, a number instead of a string, or a text too
// long for the buffer.
std::string RegistryText(HKEY root, const std::string& key, const char* name)
{
    wchar_t text[1024] = L"";
    DWORD size = sizeof text;
    if (RegGetValueW(root, Wide(key).c_str(), Wide(name).c_str(), RRF_RT_REG_SZ, nullptr, text, &size))
        return "(missing)";
    return Utf8(text);
}

std::string PendingAtRestart()
{
    // A table of removals adds many: room for all of them.
    std::wstring all(1 << 20, L'\0');
    // RegGetValueW counts in bytes, not characters, both here and in the size it hands back, hence
    // the division below.
    DWORD size = static_cast<DWORD>(all.size() * sizeof(wchar_t));
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager",
                     L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, all.data(), &size) != ERROR_SUCCESS)
        return "";
    all.resize(size / sizeof(wchar_t));
    // A multi-string value separates its entries with nulls. A removal is a path followed by an
    // empty entry, so it turns into the path's line and an empty line.
    for (wchar_t& c : all)
        if (c == L'\0') c = L'\n';
    return Utf8(all);
}

std::string UninstallValue(const char* name)
{
    return RegistryText(HKEY_LOCAL_MACHINE, kMyToolKey, name);
}

std::string ShellFolderValue(const char* name, InstallScope scope)
{
    return scope == InstallScope::Machine ? std::string("Common ") + name : name;
}

std::string HiveName(InstallScope scope)
{
    return scope == InstallScope::Machine ? "HKLM" : "HKCU";
}

HKEY Hive(InstallScope scope)
{
    return scope == InstallScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string LocalAppData()
{
    wchar_t folder[MAX_PATH] = L"";
    GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    return Utf8(folder);
}

// Both hives use the same key, and only the value's name differs: "Common Desktop" for the
// machine, "Desktop" for the user.
std::string ShellFolder(const char* name, InstallScope scope)
{
    const std::string folder = RegistryText(scope == InstallScope::Machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                                            kShellFoldersKey, ShellFolderValue(name, scope).c_str());
    return folder == "(missing)" ? "" : folder;
}

void RemoveMyTool()
{
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, Wide(kMyToolKey).c_str());
    for (const char* drive : {"E:", "S:"}) RemoveTree(std::string(drive) + "\\My Tool");
    RemoveTree(ShellFolder("Programs") + "\\My Tool");
    DeleteFileW(Wide(ShellFolder("Desktop") + "\\My Tool.lnk").c_str());
}

namespace {

// The prefix is the path below the starting folder, ending in a backslash, or "" at the top. Names
// in except are compared with it in front, as in "My Tool\Data", and an excluded folder takes its
// whole subtree with it.
void ListTree(const std::string& folder, const std::string& prefix, const std::vector<std::string>& except,
              std::vector<std::string>& lines)
{
    for (const std::string& name : FolderNames(folder)) {
        const std::string path = folder + "\\" + name;
        if (std::find(except.begin(), except.end(), prefix + name) != except.end()) continue;
        if (IsFolder(path)) {
            lines.push_back(prefix + name + "\\");
            ListTree(path, prefix + name + "\\", except, lines);
        } else {
            // std::hash promises equal results only within one run of the program, so these lines
            // may be compared with each other but not stored as expected values.
            lines.push_back(prefix + name + " " + std::to_string(std::hash<std::string>{}(ReadBytes(path))) + " " +
                            LocalWriteTime(path));
        }
    }
}

}  // namespace

std::vector<std::string> TreeOf(const std::string& folder, const std::vector<std::string>& except)
{
    std::vector<std::string> lines;
    ListTree(folder, "", except, lines);
    return lines;
}

void DeleteKey(HKEY root, const std::string& key)
{
    RegDeleteTreeW(root, Wide(key).c_str());
}

// The backup has one fixed place under HKEY_CURRENT_USER, so only one such object may exist at a
// time, and the path must not contain that place.
KeyAway::KeyAway(bool localMachine, std::string path)
    : root_(localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER), path_(std::move(path))
{
    const std::string backup = "Software\\ZelphTestBackup";
    HKEY key;
    RegCreateKeyExW(HKEY_CURRENT_USER, Wide(backup).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    backup_ = key;
    // The copy has to be complete before the original is deleted, as it is the only source for
    // restoring it.
    RegCopyTreeW(static_cast<HKEY>(root_), Wide(path_).c_str(), key);
    RegDeleteTreeW(static_cast<HKEY>(root_), Wide(path_).c_str());
}

KeyAway::~KeyAway()
{
    HKEY restored;
    // Creates the key again, or opens it if the test has made one in the meantime.
    RegCreateKeyExW(static_cast<HKEY>(root_), Wide(path_).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &restored, nullptr);
    RegCopyTreeW(static_cast<HKEY>(backup_), nullptr, restored);
    RegCloseKey(restored);
    RegCloseKey(static_cast<HKEY>(backup_));
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\ZelphTestBackup");
}

// The window has no WS_VISIBLE style, so nothing appears on the screen.
DesktopKept::DesktopKept()
    : window_(CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr))
{
    // The desktop answers for the desktop window; once it has, it has read and written what it
    // writes at its start.
    DWORD desktop = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktop);
    if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, desktop)) {
        // Waits at most 30 seconds, and the test goes on whatever the outcome.
        WaitForInputIdle(process, 30000);
        CloseHandle(process);
    }
}

DesktopKept::~DesktopKept()
{
    // A window can be destroyed only by the thread that created it, so the object must end on the
    // thread where it began.
    DestroyWindow(window_);
}

}  // namespace zelph::test
