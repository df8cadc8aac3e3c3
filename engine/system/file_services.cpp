/*
 * Puts the Win32 file calls behind an owning File class and a set of path functions, turning
 * failures into exceptions or into a plain false, -1 or fallback value. A File comes from one of
 * its factories, which get their handle through TryOpen, and holds it until Close, a move or the
 * destructor gives it up; a null handle_ means it holds none. Reads and writes without an offset
 * share the handle's file position, so their order matters. Renames work on the open handle and so
 * must come before Close.
 */
#include "engine/system/file_services.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "engine/system/errors.h"

namespace zelph {

namespace {

// Must directly follow the failed call: another system call in between may overwrite the thread's
// last error.
[[noreturn]] void RaiseLastError()
{
    throw EInOutError(GetLastError());
}

// The longest path the system takes. Longer ones are refused here, with the system's own code
// for a name it cannot take: handing them on costs stack in proportion to their length, and a
// row of a hundred thousand characters can exhaust it.
constexpr std::size_t kLongestPath = 32767;

bool TooLong(const std::string& path)
{
    // A path of 32767 bytes still passes, one of 32768 does not.
    return path.size() > kLongestPath;
}

// For callers that report by exception; functions such as FileExists that answer with a bool ask
// TooLong themselves and return false.
void RefuseTooLong(const std::string& path)
{
    if (TooLong(path)) throw EInOutError(ERROR_FILENAME_EXCED_RANGE);
}

// One system call moves at most 1 GiB; callers loop on short counts anyway.
DWORD ChunkOf(std::size_t size)
{
    // The cap comes before the cast: a bare cast of 4 GiB to DWORD would give 0.
    return static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
}

// INVALID_HANDLE_VALUE with the system's error on failure.
HANDLE TryOpen(const std::string& path, DWORD access, DWORD disposition)
{
    RefuseTooLong(path);
    // Full sharing lets others read, write, rename or delete the file while this handle is open; a
    // narrower mode would make such opens fail with a sharing violation.
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    return CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

HANDLE Open(const std::string& path, DWORD access, DWORD disposition)
{
    HANDLE handle = TryOpen(path, access, disposition);
    if (handle == INVALID_HANDLE_VALUE) RaiseLastError();
    return handle;
}

}  // namespace

File File::OpenRead(const std::string& path)
{
    return File(Open(path, GENERIC_READ, OPEN_EXISTING));
}

File File::Create(const std::string& path)
{
    // A file that does not exist yet is created new rather than created-and-emptied: emptying
    // a file, even an empty one, makes some file systems (ext4 under Wine) write its data out
    // when it is closed, a disk write per file for a copy of many small files.
    constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
    // DELETE access is what later lets Rename act on this handle.
    HANDLE handle = TryOpen(path, kAccess, CREATE_NEW);
    // Only an existing file leads to the second try; another failure, such as a missing folder,
    // keeps its own code for RaiseLastError.
    if (handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS)
        handle = TryOpen(path, kAccess, CREATE_ALWAYS);
    if (handle == INVALID_HANDLE_VALUE) RaiseLastError();
    return File(handle);
}

File File::Append(const std::string& path)
{
    // OPEN_ALWAYS keeps existing contents and creates the file when there is none. The handle
    // already belongs to file, so a failed seek closes it on the way out.
    File file(Open(path, GENERIC_WRITE, OPEN_ALWAYS));
    LARGE_INTEGER end{};
    // Moves to zero bytes from the end. The position is set once, here, and later Write calls
    // carry on from it.
    if (!SetFilePointerEx(file.handle_, end, nullptr, FILE_END)) RaiseLastError();
    return file;
}

// Leaves the source with a null handle, so its destructor closes nothing.
File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept
{
    // Without this test a self-move would close the very handle it is meant to keep.
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

File::~File()
{
    // A failed close goes unreported here, since a destructor must not throw; Close is the way to
    // learn of it.
    if (handle_) CloseHandle(handle_);
}

// Makes one system call, so it may return fewer bytes than asked; 0 for a non-empty request means
// the end of the file.
std::size_t File::Read(void* buffer, std::size_t size)
{
    DWORD done = 0;
    if (!ReadFile(handle_, buffer, ChunkOf(size), &done, nullptr)) RaiseLastError();
    return done;
}

// The offset travels in two 32-bit halves: 5 GiB, 0x140000000, becomes Offset 0x40000000 and
// OffsetHigh 1. On these synchronous handles the system still moves the file position, so a
// following Read goes on after these bytes.
std::size_t File::ReadAt(std::int64_t offset, void* buffer, std::size_t size) const
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    // With an explicit offset, reading at or past the end fails with ERROR_HANDLE_EOF; done is
    // then still 0, the same answer Read gives there.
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

// Reads from the current position, which is the start only on a freshly opened file. The size is
// asked once, so bytes added meanwhile are left out.
std::string File::ReadAll()
{
    std::string bytes(static_cast<std::size_t>(Size()), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const std::size_t got = Read(bytes.data() + filled, bytes.size() - filled);
        // The file ended before the size promised; without this the loop would never finish.
        if (got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

// The system's error, or ERROR_SUCCESS.
unsigned long File::Rename(const std::string& path, bool replace)
{
    RefuseTooLong(path);
    // A source length of -1 makes the count include the ending null: for C:\a length is 5, and
    // FileNameLength below becomes 8, four characters in bytes without the null.
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + static_cast<std::size_t>(length) * sizeof(WCHAR));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>((length - 1) * sizeof(WCHAR));
    MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, rename->FileName, length);
    // The handle must have DELETE access, which Create asks for and OpenRead and Append do not.
    if (SetFileInformationByHandle(handle_, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())))
        return ERROR_SUCCESS;
    return GetLastError();
}

void File::RenameTo(const std::string& path)
{
    // ERROR_SUCCESS is 0, so this throws only on failure.
    if (const DWORD error = Rename(path, true)) throw EInOutError(error);
}

bool File::RenameToNew(const std::string& path)
{
    const DWORD error = Rename(path, false);
    // A taken name can be reported with either code. Other errors throw, so false means only that
    // the name is in use.
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) return false;
    if (error) throw EInOutError(error);
    return true;
}

void File::Close()
{
    // Emptied before the close, so the destructor does not close the handle again when this
    // throws, and a second Close does nothing.
    HANDLE handle = std::exchange(handle_, nullptr);
    if (handle && !CloseHandle(handle)) RaiseLastError();
}

// Packs the local write time in DOS form, date in the high word and time in the low one. 10:20:30
// becomes 10 << 11 | 20 << 5 | 15, or 0x528F: seconds are halved, so odd ones are lost.
PackedStamp File::Stamp() const
{
    FILETIME written, local;
    WORD date, time;
    if (!GetFileTime(handle_, nullptr, nullptr, &written) ||
        !FileTimeToLocalFileTime(&written, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return kNoStamp;
    return static_cast<PackedStamp>((static_cast<DWORD>(date) << 16) | time);
}

// Best effort: a stamp that cannot be converted or set leaves the file's time as it is, without an
// error.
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
    // The first call returns the size with the ending null, the second the length without it, so
    // the resize drops the null.
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    std::string path(needed, '\0');
    path.resize(GetCurrentDirectoryA(needed, path.data()));
    if (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

bool FileExists(const std::string& path)
{
    if (TooLong(path)) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DeleteFileAt(const std::string& path)
{
    if (TooLong(path)) return false;
    return DeleteFileA(path.c_str()) != 0;
}

// Also false when the folder already exists; EnsureFolder is the one that accepts that.
bool CreateDirectoryAt(const std::string& path)
{
    if (TooLong(path)) return false;
    return CreateDirectoryA(path.c_str(), nullptr) != 0;
}

// Works depth first, since a folder must be empty before it can be removed. Reports nothing: an
// entry that cannot be deleted stays, and so do the folders above it.
void RemoveTreeAt(const std::string& folder)
{
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "\\" + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTreeAt(path);
            } else {
                // DeleteFileA refuses a read-only file, so the attributes are reset first.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(search, &entry));
        // The search keeps the folder open, so it must end before the folder is removed below.
        FindClose(search);
    }
    RemoveDirectoryA(folder.c_str());
}

bool PutFolderInPlace(const std::string& fresh, const std::string& target)
{
    const auto rename = [](const std::string& from, const std::string& to) {
        // Without flags the move fails when the destination exists, rather than replacing it.
        if (!MoveFileExA(from.c_str(), to.c_str(), 0)) throw EInOutError(GetLastError());
    };
    const std::string old = target + ".zelph-old";
    const DWORD attributes = GetFileAttributesA(target.c_str());
    const bool replaced = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
    if (replaced) {
        // A folder left under this name would make the move aside fail.
        RemoveTreeAt(old);
        rename(target, old);
    }
    rename(fresh, target);
    // The old folder is deleted only once the fresh one stands in its place.
    if (replaced) RemoveTreeAt(old);
    return replaced;
}

void EnsureFolder(const std::string& path)
{
    RefuseTooLong(path);
    if (CreateDirectoryA(path.c_str(), nullptr)) return;
    // Saved before the attribute query, which may overwrite it. A folder that already exists
    // counts as success; anything else throws this first error.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
    throw EInOutError(error);
}

void WriteWholeFile(const std::string& path, const std::string& bytes, PackedStamp stamp)
{
    File file = File::Create(path);
    file.WriteAll(bytes.data(), bytes.size());
    // Stamped after the last write, since writing sets the time anew. The explicit Close then lets
    // a failed close throw.
    file.SetStamp(stamp);
    file.Close();
}

bool ScheduleForRestart(const std::string& path, const std::string& into)
{
    // A null target tells the system to delete the file at the next restart instead of moving it.
    return MoveFileExA(path.c_str(), into.empty() ? nullptr : into.c_str(),
                       MOVEFILE_DELAY_UNTIL_REBOOT | (into.empty() ? 0 : MOVEFILE_REPLACE_EXISTING)) != 0;
}

bool IsInUse(unsigned long errorCode)
{
    // A running program's file refuses to be replaced with "access denied", an open one with a
    // sharing or lock violation, a mapped one with its own code.
    return errorCode == ERROR_ACCESS_DENIED || errorCode == ERROR_SHARING_VIOLATION ||
           errorCode == ERROR_LOCK_VIOLATION || errorCode == ERROR_USER_MAPPED_FILE;
}

// False when the attributes cannot be read, as for a missing file. True rests on the attributes
// alone: permissions and locks are not tried.
bool CheckWritable(const std::string& path)
{
    RefuseTooLong(path);
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    if (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY))
        throw EInOutError(ERROR_ACCESS_DENIED);
    return true;
}

std::int64_t FileSize(const std::string& path)
{
    RefuseTooLong(path);
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) RaiseLastError();
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) throw EInOutError(ERROR_ACCESS_DENIED);
    // The cast comes before the shift because a 32-bit value cannot be shifted by 32. High 1 and
    // low 5 give 4294967301.
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

std::int64_t FreeSpace(int driveNumber)
{
    if (driveNumber < 1 || driveNumber > 26) return -1;
    // Drive 1 is A, so 3 asks about C:\.
    const char root[] = {static_cast<char>('A' + driveNumber - 1), ':', '\\', '\0'};
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExA(root, &available, nullptr, nullptr)) return -1;
    return static_cast<std::int64_t>(available.QuadPart);
}

void CopyFileAt(const std::string& from, const std::string& to)
{
    RefuseTooLong(from);
    RefuseTooLong(to);
    // FALSE lets the copy overwrite an existing file.
    if (!CopyFileA(from.c_str(), to.c_str(), FALSE)) RaiseLastError();
}

std::string OwnProgramPath()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        // A path cut short returns the full buffer size: 260 out of 260 doubles the buffer to 520.
        // A failure returns 0 and so gives an empty string.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string ReadWholeFile(const std::string& path)
{
    // Only the open is inside the try: its failures, a path too long included, become EFOpenError,
    // while read errors go on as EInOutError.
    File file = [&] {
        try {
            return File::OpenRead(path);
        } catch (const EInOutError&) {
            throw EFOpenError(path);
        }
    }();
    std::string bytes = file.ReadAll();
    file.Close();
    return bytes;
}

std::string FullPath(const std::string& path)
{
    char full[MAX_PATH * 4] = "";
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    // When the buffer is too small the call returns the size it needs, and on failure 0; either
    // way path is used as given.
    std::string result = length && length < sizeof full ? std::string(full, length) : path;
    while (result.size() > 3 && result.back() == '\\') result.pop_back();
    return result;
}

}  // namespace zelph
