#include "tests/support.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

namespace zelph::test {

ScratchFolder::ScratchFolder(std::string path) : path_(std::move(path))
{
    RemoveTree(path_);
    if (!CreateDirectoryA(path_.c_str(), nullptr))
        throw std::runtime_error("cannot create " + path_);
}

ScratchFolder::~ScratchFolder()
{
    RemoveTree(path_);
}

void RemoveTree(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(path.c_str());
        return;
    }
    for (const std::string& name : FolderNames(path)) RemoveTree(path + "\\" + name);
    RemoveDirectoryA(path.c_str());
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot write " + path);
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    if (written != bytes.size()) throw std::runtime_error("short write to " + path);
}

std::string ReadBytes(const std::string& path)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot read " + path);
    std::string bytes(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr);
    CloseHandle(file);
    bytes.resize(read);
    return bytes;
}

bool Exists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsFolder(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::vector<std::string> FolderNames(const std::string& path)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        const std::string name = found.cFileName;
        if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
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
    LocalFileTimeToFileTime(&localTime, &utc);
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    SetFileTime(file, nullptr, nullptr, &utc);
    CloseHandle(file);
}

std::string LocalWriteTime(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) return "missing";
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
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    previous_ = previous;
    SetCurrentDirectoryA(path.c_str());
}

WorkingDirectory::~WorkingDirectory()
{
    SetCurrentDirectoryA(previous_.c_str());
}

void WriteSampleMedium(const std::string& folder)
{
    WriteBytes(folder + "\\License.txt", "Licence line 1\r\nLicence line 2\r\n");
    WriteBytes(folder + "\\Logo.bmp", "");
    WriteBytes(folder + "\\Target.inf", "My Tool\\App.exe\r\nMy Tool\\Data\\Readme.txt\r\n");
    WriteBytes(folder + "\\Source.inf", "files\\App.exe\r\nfiles\\Readme.txt\r\n");
    WriteBytes(folder + "\\Folders.inf", "My Tool\r\nMy Tool\\Data\r\n");
    CreateDirectoryA((folder + "\\files").c_str(), nullptr);
    WriteBytes(folder + "\\files\\App.exe", std::string(1500, 'A'));
    WriteBytes(folder + "\\files\\Readme.txt", std::string(999, 'R'));
    WriteBytes(folder + "\\Icon.inf", "C:\\My Tool\\App.exe");
}

std::string RegistryText(HKEY root, const std::string& key, const char* name)
{
    char text[512] = "";
    DWORD size = sizeof text;
    if (RegGetValueA(root, key.c_str(), name, RRF_RT_REG_SZ, nullptr, text, &size))
        return "(missing)";
    return text;
}

std::string PendingAtRestart()
{
    // A table of removals adds many: room for all of them.
    std::string all(1 << 20, '\0');
    DWORD size = static_cast<DWORD>(all.size());
    if (RegGetValueA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                     "PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr, all.data(), &size) != ERROR_SUCCESS)
        return "";
    all.resize(size);
    for (char& c : all)
        if (c == '\0') c = '\n';
    return all;
}

std::string UninstallValue(const char* name)
{
    return RegistryText(HKEY_LOCAL_MACHINE, kMyToolKey, name);
}

std::string ShellFolder(const char* name)
{
    const std::string folder = RegistryText(HKEY_CURRENT_USER, kShellFoldersKey, name);
    return folder == "(missing)" ? "" : folder;
}

void RemoveMyTool()
{
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kMyToolKey);
    for (const char* drive : {"E:", "S:"}) RemoveTree(std::string(drive) + "\\My Tool");
    RemoveTree(ShellFolder("Programs") + "\\My Tool");
    DeleteFileA((ShellFolder("Desktop") + "\\My Tool.lnk").c_str());
}

KeyAway::KeyAway(bool localMachine, std::string path)
    : root_(localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER), path_(std::move(path))
{
    const std::string backup = "Software\\ZelphTestBackup";
    HKEY key;
    RegCreateKeyExA(HKEY_CURRENT_USER, backup.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                    &key, nullptr);
    backup_ = key;
    RegCopyTreeA(static_cast<HKEY>(root_), path_.c_str(), key);
    RegDeleteTreeA(static_cast<HKEY>(root_), path_.c_str());
}

KeyAway::~KeyAway()
{
    HKEY restored;
    RegCreateKeyExA(static_cast<HKEY>(root_), path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                    nullptr, &restored, nullptr);
    RegCopyTreeA(static_cast<HKEY>(backup_), nullptr, restored);
    RegCloseKey(restored);
    RegCloseKey(static_cast<HKEY>(backup_));
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\ZelphTestBackup");
}

DesktopKept::DesktopKept()
    : window_(CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                              nullptr))
{
    // The desktop answers for the desktop window; once it has, it has read and written what it
    // writes at its start.
    DWORD desktop = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktop);
    if (HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION, FALSE, desktop)) {
        WaitForInputIdle(process, 30000);
        CloseHandle(process);
    }
}

DesktopKept::~DesktopKept()
{
    DestroyWindow(window_);
}

}  // namespace zelph::test
