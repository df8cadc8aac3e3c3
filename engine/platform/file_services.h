// The file, folder and drive operations the engine works through. Opening, creating, reading,
// writing, sizing and closing are checked after every call and raise EInOutError with the
// system's code; the other operations report through their results and never raise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelph {

// A last-write time packed as date (high 16 bits) and time of day (low 16 bits), local time,
// seconds halved. kNoStamp stands for a stamp that could not be read.
using PackedStamp = std::int32_t;
inline constexpr PackedStamp kNoStamp = -1;
// The stamp of a moment given in seconds since 1970 (UTC), as this machine's clock shows it;
// kNoStamp for one the packing cannot hold (before 1980, after 2107).
PackedStamp StampOfUnixTime(std::int64_t seconds);

// An open file of bytes; closes itself if the owner did not.
class File {
public:
    // Others may still read, write, rename and delete the file while it is open.
    static File OpenRead(const std::string& path);
    // Made new, after whatever stood at the name was deleted (a link or another name of a file
    // itself, never what it leads to); it can be renamed while open. Raises ELinkRefused where a
    // link on the way would put it elsewhere.
    static File Create(const std::string& path);
    // Made new where nothing at all is at the name yet; nothing where something is.
    static std::optional<File> CreateNew(const std::string& path);
    // Opened for writing at its end when it is a plain file (no link, no second name), made new
    // if nothing is there. Raises ELinkRefused otherwise.
    static File Append(const std::string& path);

    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File();

    // Up to `size` bytes; 0 at the end. A short count is no error.
    std::size_t Read(void* buffer, std::size_t size);
    // Up to `size` bytes from `offset`, leaving the file's position alone; several threads may
    // read one file so at once. 0 at the end.
    std::size_t ReadAt(std::int64_t offset, void* buffer, std::size_t size) const;
    // All of `bytes` at `offset`, leaving the file's position alone.
    void WriteAllAt(std::int64_t offset, const std::string& bytes);
    // The count written; a short count is no error.
    std::size_t Write(const void* buffer, std::size_t size);
    // All of it, or "Disk full": a write that moves fewer bytes than asked means the disk is.
    void WriteAll(const void* buffer, std::size_t size);
    std::int64_t Size();
    // Everything from here to the end.
    std::string ReadAll();
    // What was written is on the disk when this returns, as a journal needs before its step.
    void Flush();
    void Close();
    // Gives the open file another path in one step, replacing a file that is there; raises
    // EInOutError. Renaming through the open file spares opening it again by name.
    void RenameTo(const std::string& path);
    // The same where nothing is at `path` yet; false, changing nothing, where something is.
    bool RenameToNew(const std::string& path);

    PackedStamp Stamp() const;
    // kNoStamp changes nothing.
    void SetStamp(PackedStamp stamp);

private:
    explicit File(void* handle) : handle_(handle) {}
    static std::optional<File> MadeNew(const std::string& path, unsigned long access);
    unsigned long Rename(const std::string& path, bool replace);
    void* handle_;
};

// A path made full against the working directory, without a trailing "\" (except at a drive
// root).
std::string FullPath(const std::string& path);
// The working directory, with no trailing "\" except at a drive root such as C:\.
std::string CurrentDirectory();
// True for an existing file; false for a missing path or a folder.
bool FileExists(const std::string& path);
bool FolderExists(const std::string& path);
// True when anything, file or folder, is at `path`.
bool PathExists(const std::string& path);
// Deleting never follows a link: a link at the path is deleted itself where the system can do
// that (Windows), and a path that leads through one elsewhere is left, with kThroughLink as the
// error. Each is false with the system's code in GetLastError when nothing was deleted.
bool DeleteFileAt(const std::string& path);
// The same for a read-only file too, whose mark is taken off first.
bool DeleteAnyFileAt(const std::string& path);
// Removes a folder that is empty.
bool RemoveEmptyFolder(const std::string& path);
// Where `path` leads with every link on the way followed, as a full path; "" when nothing is
// there.
std::string ResolvedPath(const std::string& path);
// True when something is at `path` and neither it nor a folder above it is a link (a junction or
// symbolic link) that sends the path elsewhere.
bool ReachedDirectly(const std::string& path);
// Raises ELinkRefused when something is at `path` that is not reached directly.
void RefuseLink(const std::string& path);
// Gives a file or folder another path, replacing a file there when `replace`; raises
// EInOutError, ELinkRefused for a path that is or lies behind a link.
void MovePath(const std::string& from, const std::string& to, bool replace);

struct FolderEntry {
    std::string name;
    bool isFolder = false;
    std::int64_t size = 0;
    PackedStamp stamp = kNoStamp;
    bool isLink = false;  // a junction or symbolic link (on Windows; Wine shows folder links only)
};
// What a folder holds, without "." and ".."; raises EInOutError when it cannot be listed.
std::vector<FolderEntry> ListFolder(const std::string& folder);
// One level only: fails when the folder exists or its parent is missing.
bool CreateDirectoryAt(const std::string& path);
// Raises "File access denied" when `path` is a folder or a read-only file, which creating a
// file for writing there would meet; otherwise tells whether a file is there to be replaced.
bool CheckWritable(const std::string& path);
// The size of a file by its path, without opening it; raises EInOutError (a folder gives
// "File access denied", as opening it would).
std::int64_t FileSize(const std::string& path);
// What kind of drive a root ("D:\\") is: a place to install, or not.
enum class DriveKind { Local, Network, Optical, Missing };
DriveKind DriveTypeOf(const std::string& root);
// Bytes the caller may use on drive number 1 = A .. 26 = Z; -1 when it cannot be queried.
std::int64_t FreeSpace(int driveNumber);
// Copies a file whole, replacing one at `to`; raises EInOutError.
void CopyFileAt(const std::string& from, const std::string& to);
// Has the system move `path` over `into` when Windows next restarts, or delete it there when
// `into` is empty: for a file a running program holds. False with the system's error code in
// GetLastError.
bool ScheduleForRestart(const std::string& path, const std::string& into = "");
// True for the errors a file gives while a program holds it open or runs from it.
bool IsInUse(unsigned long errorCode);
// True when a program runs from the file or holds it open without letting others write.
bool HeldByAProgram(const std::string& path);
// The system's code of the last call that failed on this thread.
unsigned long LastSystemError();
// The full path of this program's own file.
std::string OwnProgramPath();
// The bytes of this program's own raw-data resource `id`; "" when it has none.
std::string OwnRawResource(int id);
// The folder for temporary files, without a trailing "\\" (except at a drive root).
std::string TemporaryFolder();
// The Windows folder (C:\\windows).
std::string WindowsFolder();
// Makes `path` the working directory; false when it cannot.
bool SetCurrentDirectoryAt(const std::string& path);
// A whole file's bytes; raises EFOpenError with the path when it cannot be opened.
std::string ReadWholeFile(const std::string& path);
// Creates (or empties) a file with `bytes` in it, with `stamp` unless that is kNoStamp; raises
// EInOutError.
void WriteWholeFile(const std::string& path, const std::string& bytes, PackedStamp stamp = kNoStamp);
// Removes a folder and everything in it, as far as it can, descending into no link: a link in it
// is removed itself where the system can, and left otherwise.
void RemoveTreeAt(const std::string& folder);
// The first link (junction, symbolic link) to a folder found anywhere in a folder's tree, "" when
// it holds none; raises EInOutError when a folder cannot be listed.
std::string FirstLinkIn(const std::string& folder);
// Puts a folder written whole beside `target` in its place, replacing what stood there; true
// when something was replaced. Raises EInOutError.
bool PutFolderInPlace(const std::string& fresh, const std::string& target);
// A folder that is there when this returns: created one level, or found; raises EInOutError with
// the creation's reason otherwise, and ELinkRefused for one that is, or lies behind, a link.
void EnsureFolder(const std::string& path);
// The folder a path lies in, by either separator (the native builder's paths have both); "".
std::string ParentFolderOf(const std::string& path);
// The same with every folder above it that is missing.
void EnsureFolderTree(const std::string& path);

}  // namespace zelph
