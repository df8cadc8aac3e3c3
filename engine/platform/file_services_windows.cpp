#include "engine/platform/file_services.h"

#include <windows.h>

#include <limits>

#include <utility>
#include <vector>

#include "engine/core/errors.h"
#include "engine/platform/handle_owners.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

[[noreturn]] void RaiseLastError()
{
    throw EInOutError(GetLastError());
}

// The longest path the system takes. Longer ones are refused here, with the system's own code
// for a name it cannot take: handing them on costs stack in proportion to their length, and a
// row of a hundred thousand characters can exhaust it.
constexpr std::size_t kLongestPath = 32767;

// A path in the system's UTF-16, or "" (which names nothing) when it is longer than the system
// takes, counted as the system counts, in UTF-16 units.
std::wstring SystemPath(const std::string& path)
{
    if (path.size() > 3 * kLongestPath) return {};
    std::wstring wide = Wide(path);
    if (wide.size() > kLongestPath) return {};
    return wide;
}

// The same, raising the system's code for a name it cannot take.
std::wstring CheckedPath(const std::string& path)
{
    std::wstring wide = SystemPath(path);
    if (wide.empty() && !path.empty()) throw EInOutError(ERROR_FILENAME_EXCED_RANGE);
    return wide;
}

// One system call moves at most 1 GiB; callers loop on short counts anyway.
DWORD ChunkOf(std::size_t size)
{
    return static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
}

// INVALID_HANDLE_VALUE with the system's error on failure.
HANDLE TryOpen(const std::string& path, DWORD access, DWORD disposition)
{
    const std::wstring name = CheckedPath(path);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return CreateFileW(name.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

HANDLE Open(const std::string& path, DWORD access, DWORD disposition)
{
    HANDLE handle = TryOpen(path, access, disposition);
    if (handle == INVALID_HANDLE_VALUE) RaiseLastError();
    return handle;
}

// The path the system names an open file or folder by, every link on the way followed, in the
// form the program writes paths ("D:\\Product", "\\\\server\\share\\x"); "" when it cannot say.
std::string FinalPathOf(HANDLE handle)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
        if (length == 0) return "";
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length + 1);
    }
    if (path.starts_with(L"\\\\?\\UNC\\")) path = L"\\" + path.substr(7);
    else if (path.starts_with(L"\\\\?\\")) path.erase(0, 4);
    std::string final = Utf8(path);
    if (final.size() > 3 && final.back() == '\\') final.pop_back();
    return final;
}

// True when `final` names the same place as `path`, written with short names or not.
bool SamePlace(const std::string& final, const std::string& path)
{
    const std::string full = FullPath(path);
    if (SameText(final, full)) return true;
    const std::wstring wide = SystemPath(full);
    std::wstring longer(wide.size() + MAX_PATH, L'\0');
    const DWORD length = wide.empty() ? 0 : GetLongPathNameW(wide.c_str(), longer.data(), static_cast<DWORD>(longer.size()));
    return length > 0 && length < longer.size() && SameText(final, Utf8(std::wstring_view(longer.data(), length)));
}

// What stands at a path, opened without following it where the system can (Windows opens a
// link itself so; Wine opens what it leads to, which its final path then shows).
struct Standing {
    HANDLE handle = INVALID_HANDLE_VALUE;
    bool isLink = false;      // the handle is the link itself
    bool elsewhere = false;   // the handle is something a link on the way leads to
    DWORD attributes = 0;
    ~Standing()
    {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// Opens what is at `path` for `access`; false, with the system's error, when nothing can be.
bool OpenStanding(const std::string& path, DWORD access, Standing& standing)
{
    const std::wstring name = SystemPath(path);
    if (name.empty()) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    standing.handle = CreateFileW(name.c_str(), access | FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (standing.handle == INVALID_HANDLE_VALUE) return false;
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (GetFileInformationByHandleEx(standing.handle, FileAttributeTagInfo, &tag, sizeof tag))
        standing.attributes = tag.FileAttributes;
    standing.isLink = (standing.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    standing.elsewhere = !standing.isLink && !SamePlace(FinalPathOf(standing.handle), path);
    return true;
}

// Deletes what `standing` holds when it is what the path names, or the link the path names
// itself: never what a link leads to. False with the system's error otherwise.
bool DeleteStanding(Standing& standing, bool evenReadOnly)
{
    if (standing.elsewhere) {
        SetLastError(kThroughLink);
        return false;
    }
    if (evenReadOnly && (standing.attributes & FILE_ATTRIBUTE_READONLY)) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = standing.attributes & ~FILE_ATTRIBUTE_READONLY;
        if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        SetFileInformationByHandle(standing.handle, FileBasicInfo, &basic, sizeof basic);
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(standing.handle, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Deletes a file, or a folder when `folder` (an empty one), as DeleteStanding does.
bool DeleteOwn(const std::string& path, bool folder, bool evenReadOnly)
{
    Standing standing;
    if (!OpenStanding(path, DELETE | (evenReadOnly ? FILE_WRITE_ATTRIBUTES : 0), standing)) return false;
    const bool isFolder = (standing.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (isFolder != folder && !standing.isLink) {
        SetLastError(folder ? ERROR_DIRECTORY : ERROR_ACCESS_DENIED);
        return false;
    }
    return DeleteStanding(standing, evenReadOnly);
}

constexpr DWORD kCreateAccess = GENERIC_READ | GENERIC_WRITE | DELETE;

// Gives an open file another path, replacing a file there when `replace`: the system's error, or
// ERROR_SUCCESS.
DWORD RenameHandle(HANDLE handle, const std::string& path, bool replace)
{
    const std::wstring name = CheckedPath(path);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + (name.size() + 1) * sizeof(WCHAR));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(WCHAR));
    name.copy(rename->FileName, name.size());
    rename->FileName[name.size()] = L'\0';
    if (SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())))
        return ERROR_SUCCESS;
    return GetLastError();
}

// Deletes a file so that its name is free at once: a file that somebody holds open is only
// marked for deletion and keeps its name until they close it, so it is renamed aside first, to a
// name nobody lists, in its own folder.
bool DeleteFreeingTheName(const std::string& path)
{
    Standing standing;
    if (!OpenStanding(path, DELETE, standing)) return false;
    if (standing.elsewhere) {
        SetLastError(kThroughLink);
        return false;
    }
    const bool movedAside = RenameHandle(standing.handle, path + ".zelph-gone-" + std::to_string(GetCurrentProcessId()) +
                                                              "-" + std::to_string(GetTickCount64()), false) == ERROR_SUCCESS;
    if (DeleteStanding(standing, false)) return true;
    // A file that cannot be deleted (a running program's) keeps its name.
    const DWORD error = GetLastError();
    if (movedAside) RenameHandle(standing.handle, path, false);
    SetLastError(error);
    return false;
}

}  // namespace

bool ReachedDirectly(const std::string& path)
{
    Standing standing;
    return OpenStanding(path, 0, standing) && !standing.isLink && !standing.elsewhere;
}

std::string ResolvedPath(const std::string& path)
{
    const std::wstring name = SystemPath(path);
    if (name.empty()) return "";
    ScopedHandle handle(CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle ? FinalPathOf(handle.Get()) : "";
}

void RefuseLink(const std::string& path)
{
    if (PathExists(path) && !ReachedDirectly(path)) throw ELinkRefused(path);
}

File File::OpenRead(const std::string& path)
{
    return File(Open(path, GENERIC_READ, OPEN_EXISTING));
}

File File::Create(const std::string& path)
{
    // What stood at the name is deleted first and the file made new, never opened: a name taken
    // by a link or a hard link would otherwise write into what it leads to.
    if (std::optional<File> made = MadeNew(path, kCreateAccess)) return std::move(*made);
    if (!DeleteFreeingTheName(path)) {
        if (GetLastError() == kThroughLink) throw ELinkRefused(path);
        RaiseLastError();
    }
    if (std::optional<File> made = MadeNew(path, kCreateAccess)) return std::move(*made);
    throw EInOutError(ERROR_FILE_EXISTS);
}

std::optional<File> File::MadeNew(const std::string& path, unsigned long access)
{
    HANDLE handle = TryOpen(path, access, CREATE_NEW);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() == ERROR_FILE_EXISTS || GetLastError() == ERROR_ALREADY_EXISTS) return std::nullopt;
        RaiseLastError();
    }
    File file(handle);
    // A folder on the way that is a link put the new file elsewhere: it goes again, unwritten.
    if (!SamePlace(FinalPathOf(handle), path)) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
        throw ELinkRefused(path);
    }
    return file;
}

std::optional<File> File::CreateNew(const std::string& path)
{
    return MadeNew(path, kCreateAccess);
}

File File::Append(const std::string& path)
{
    // Only a plain file is added to: one reached through no link, with no other name (a hard
    // link) that would carry the writing into another file. A file that is not there is made new.
    // Opened for writing only, so that anybody may read it meanwhile.
    HANDLE handle = TryOpen(path, GENERIC_WRITE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        if (GetLastError() != ERROR_FILE_NOT_FOUND) RaiseLastError();
        std::optional<File> made = MadeNew(path, GENERIC_WRITE | DELETE);
        if (!made) return Append(path);
        // Checked where it lies, it is kept open without the right to delete it, which readers
        // that do not share deleting would meet.
        HANDLE writing = ReOpenFile(made->handle_, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
        if (writing == INVALID_HANDLE_VALUE) RaiseLastError();
        return File(writing);
    }
    File file(handle);
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(handle, &information)) RaiseLastError();
    if (information.nNumberOfLinks != 1 || !SamePlace(FinalPathOf(handle), path)) throw ELinkRefused(path);
    LARGE_INTEGER end{};
    if (!SetFilePointerEx(file.handle_, end, nullptr, FILE_END)) RaiseLastError();
    return file;
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

File::~File()
{
    if (handle_) CloseHandle(handle_);
}

std::size_t File::Read(void* buffer, std::size_t size)
{
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, ChunkOf(size), &done, nullptr)) RaiseLastError();
    return done;
}

std::size_t File::ReadAt(std::int64_t offset, void* buffer, std::size_t size) const
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, ChunkOf(size), &done, &at) && GetLastError() != ERROR_HANDLE_EOF)
        RaiseLastError();
    return done;
}

void File::WriteAllAt(std::int64_t offset, const std::string& bytes)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (!WriteFile(handle_, bytes.data(), ChunkOf(bytes.size()), &done, &at)) RaiseLastError();
    if (done != bytes.size()) throw EInOutError(kShortWrite);
}

std::size_t File::Write(const void* buffer, std::size_t size)
{
    DWORD done = 0;
    if (!WriteFile(handle_, buffer, ChunkOf(size), &done, nullptr)) RaiseLastError();
    return done;
}

void File::WriteAll(const void* buffer, std::size_t size)
{
    if (Write(buffer, size) != size) throw EInOutError(kShortWrite);
}

std::int64_t File::Size()
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(handle_, &size)) RaiseLastError();
    return size.QuadPart;
}

std::string File::ReadAll()
{
    std::string bytes(static_cast<std::size_t>(Size()), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::size_t got = Read(bytes.data() + filled, bytes.size() - filled);
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

// The system's error, or ERROR_SUCCESS.
unsigned long File::Rename(const std::string& path, bool replace)
{
    return RenameHandle(handle_, path, replace);
}

void File::RenameTo(const std::string& path)
{
    if (const DWORD error = Rename(path, true)) throw EInOutError(error);
}

bool File::RenameToNew(const std::string& path)
{
    const DWORD error = Rename(path, false);
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    if (error) throw EInOutError(error);
    return true;
}

void File::Flush()
{
    if (!FlushFileBuffers(handle_)) RaiseLastError();
}

void File::Close()
{
    HANDLE handle = std::exchange(handle_, nullptr);
    if (handle && !CloseHandle(handle)) RaiseLastError();
}

namespace {

PackedStamp PackedStampOf(const FILETIME& written)
{
    FILETIME local;
    WORD date, time;
    if (!FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return kNoStamp;
    return static_cast<PackedStamp>((static_cast<DWORD>(date) << 16) | time);
}

}  // namespace

PackedStamp File::Stamp() const
{
    FILETIME written;
    if (!GetFileTime(handle_, nullptr, nullptr, &written)) return kNoStamp;
    return PackedStampOf(written);
}

PackedStamp StampOfUnixTime(std::int64_t seconds)
{
    // FILETIME counts 100-nanosecond steps from 1601; Unix time seconds from 1970.
    constexpr std::int64_t kFrom1601To1970 = 11644473600;
    if (seconds < 0 || seconds > std::numeric_limits<std::int64_t>::max() / 10000000 - kFrom1601To1970) return kNoStamp;
    const auto steps = static_cast<std::uint64_t>(seconds + kFrom1601To1970) * 10000000;
    FILETIME written{static_cast<DWORD>(steps), static_cast<DWORD>(steps >> 32)};
    return PackedStampOf(written);
}

void File::SetStamp(PackedStamp stamp)
{
    if (stamp == kNoStamp) return;
    const DWORD packed = static_cast<DWORD>(stamp);
    FILETIME local, written;
    if (DosDateTimeToFileTime(HIWORD(packed), LOWORD(packed), &local) &&
        LocalFileTimeToFileTime(&local, &written))
        SetFileTime(handle_, nullptr, nullptr, &written);
}

std::string CurrentDirectory()
{
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    std::wstring wide(needed, L'\0');
    wide.resize(GetCurrentDirectoryW(needed, wide.data()));
    std::string path = Utf8(wide);
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

bool FileExists(const std::string& path)
{
    const std::wstring name = SystemPath(path);
    if (name.empty()) return false;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::string& path)
{
    const std::wstring name = SystemPath(path);
    if (name.empty()) return false;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool PathExists(const std::string& path)
{
    const std::wstring name = SystemPath(path);
    return !name.empty() && GetFileAttributesW(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool DeleteAnyFileAt(const std::string& path)
{
    return DeleteOwn(path, false, true);
}

bool RemoveEmptyFolder(const std::string& path)
{
    return DeleteOwn(path, true, false);
}

void MovePath(const std::string& from, const std::string& to, bool replace)
{
    // Moving a link would move what it leads to (Wine renames the target).
    if (!ReachedDirectly(from)) {
        if (PathExists(from)) throw ELinkRefused(from);
        RaiseLastError();
    }
    if (!MoveFileExW(CheckedPath(from).c_str(), CheckedPath(to).c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0))
        RaiseLastError();
}

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    WIN32_FIND_DATAW entry;
    FolderSearch search(FindFirstFileW((CheckedPath(folder) + L"\\*").c_str(), &entry));
    if (!search) RaiseLastError();
    std::vector<FolderEntry> entries;
    do {
        const std::wstring_view name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        entries.push_back({Utf8(name), (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                           static_cast<std::int64_t>(entry.nFileSizeHigh) << 32 | entry.nFileSizeLow,
                           PackedStampOf(entry.ftLastWriteTime),
                           (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0});
    } while (FindNextFileW(search.Get(), &entry));
    const DWORD error = GetLastError();
    search.Reset();
    if (error != ERROR_NO_MORE_FILES) throw EInOutError(error);
    return entries;
}

bool DeleteFileAt(const std::string& path)
{
    return DeleteOwn(path, false, false);
}

bool CreateDirectoryAt(const std::string& path)
{
    const std::wstring name = SystemPath(path);
    return !name.empty() && CreateDirectoryW(name.c_str(), nullptr) != 0;
}

void EnsureFolder(const std::string& path)
{
    const std::wstring name = CheckedPath(path);
    if (!CreateDirectoryW(name.c_str(), nullptr)) {
        const DWORD error = GetLastError();
        const DWORD attributes = GetFileAttributesW(name.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) throw EInOutError(error);
    }
    if (!ReachedDirectly(path)) throw ELinkRefused(path);
}

bool ScheduleForRestart(const std::string& path, const std::string& into)
{
    const std::wstring from = SystemPath(path);
    const std::wstring to = SystemPath(into);
    if (from.empty() || (to.empty() && !into.empty())) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return MoveFileExW(from.c_str(), into.empty() ? nullptr : to.c_str(),
                       MOVEFILE_DELAY_UNTIL_REBOOT | (into.empty() ? 0 : MOVEFILE_REPLACE_EXISTING)) != 0;
}

unsigned long LastSystemError()
{
    return GetLastError();
}

bool IsInUse(unsigned long errorCode)
{
    // A running program's file refuses to be replaced with "access denied", an open one with a
    // sharing or lock violation, a mapped one with its own code.
    return errorCode == ERROR_ACCESS_DENIED || errorCode == ERROR_SHARING_VIOLATION ||
           errorCode == ERROR_LOCK_VIOLATION || errorCode == ERROR_USER_MAPPED_FILE;
}

bool HeldByAProgram(const std::string& path)
{
    // A running program's file may be read and even renamed, but not written: asking to write
    // finds it, and a file somebody holds without sharing, and changes nothing.
    const ScopedHandle opened(CreateFileW(CheckedPath(path).c_str(), GENERIC_WRITE | DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    return !opened && IsInUse(GetLastError());
}

bool CheckWritable(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(CheckedPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
        throw EInOutError(ERROR_ACCESS_DENIED);
    return true;
}

std::int64_t FileSize(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(CheckedPath(path).c_str(), GetFileExInfoStandard, &data)) RaiseLastError();
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw EInOutError(ERROR_ACCESS_DENIED);
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

DriveKind DriveTypeOf(const std::string& root)
{
    switch (GetDriveTypeW(Wide(root).c_str())) {
    case DRIVE_REMOTE: return DriveKind::Network;
    case DRIVE_CDROM: return DriveKind::Optical;
    case DRIVE_UNKNOWN:
    case DRIVE_NO_ROOT_DIR: return DriveKind::Missing;
    default: return DriveKind::Local;
    }
}

std::int64_t FreeSpace(int driveNumber)
{
    if (driveNumber < 1 || driveNumber > 26) return -1;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + driveNumber - 1), L':', L'\\', L'\0'};
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(root, &available, nullptr, nullptr)) return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}

void CopyFileAt(const std::string& from, const std::string& to)
{
    if (!CopyFileW(CheckedPath(from).c_str(), CheckedPath(to).c_str(), FALSE)) RaiseLastError();
}

std::string OwnRawResource(int id)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), RT_RCDATA);
    HGLOBAL loaded = found ? LoadResource(nullptr, found) : nullptr;
    const void* data = loaded ? LockResource(loaded) : nullptr;
    return data ? std::string(static_cast<const char*>(data), SizeofResource(nullptr, found)) : "";
}

std::string OwnProgramPath()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return Utf8(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string TemporaryFolder()
{
    wchar_t folder[MAX_PATH + 1] = L"";
    std::string path = Utf8(std::wstring_view(folder, GetTempPathW(MAX_PATH + 1, folder)));
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

std::string WindowsFolder()
{
    wchar_t folder[MAX_PATH] = L"";
    return Utf8(std::wstring_view(folder, GetWindowsDirectoryW(folder, MAX_PATH)));
}

bool SetCurrentDirectoryAt(const std::string& path)
{
    const std::wstring name = SystemPath(path);
    return !name.empty() && SetCurrentDirectoryW(name.c_str()) != 0;
}

std::string FullPath(const std::string& path)
{
    const std::wstring name = SystemPath(path);
    wchar_t full[MAX_PATH * 4] = L"";
    const DWORD length = name.empty() ? 0 : GetFullPathNameW(name.c_str(), MAX_PATH * 4, full, nullptr);
    std::string result = length && length < MAX_PATH * 4 ? Utf8(std::wstring_view(full, length)) : path;
    while (result.size() > 3 && result.back() == '\\') result.pop_back();
    return result;
}

}  // namespace zelph
