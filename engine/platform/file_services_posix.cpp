// The file services the builder calls, on a POSIX system. The engine joins paths with "\", as
// Windows does; they become "/" here, where they meet the system. Stamps are packed as Windows
// packs them: local time at the clock's present offset from UTC.
#include "engine/platform/file_services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <utility>
#include <vector>

#include "engine/core/errors.h"

namespace zelph {

namespace {

// The system's error as the engine knows file errors: by Windows' codes where one means the
// same, else by the system's own words.
[[noreturn]] void Raise(int error)
{
    switch (error) {
    case ENOENT: throw EInOutError(2);  // file not found
    case ENOTDIR:
    case ENAMETOOLONG: throw EInOutError(3);  // path not found
    case EMFILE:
    case ENFILE: throw EInOutError(4);  // too many open files
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: throw EInOutError(5);  // access denied
    case ENOSPC:
    case EDQUOT: throw EInOutError(kShortWrite);  // disk full
    default: throw EInOutError(static_cast<unsigned long>(error), SystemMessage(static_cast<unsigned long>(error)));
    }
}

[[noreturn]] void RaiseLastError()
{
    Raise(errno);
}

std::string Native(const std::string& path)
{
    std::string native = path;
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

// The last error of a call on `path`, where Windows tells a missing folder on the way (path not
// found) from a missing last name (file not found).
[[noreturn]] void RaiseFor(const std::string& path)
{
    const int error = errno;
    const std::string native = Native(path);
    const std::size_t slash = native.find_last_of('/');
    struct stat status {};
    if (error == ENOENT && slash != std::string::npos && slash > 0 &&
        !(stat(native.substr(0, slash).c_str(), &status) == 0 && S_ISDIR(status.st_mode)))
        throw EInOutError(3);
    Raise(error);
}

int Descriptor(void* handle)
{
    return static_cast<int>(reinterpret_cast<std::intptr_t>(handle)) - 1;
}

void* Handle(int descriptor)
{
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(descriptor) + 1);
}

int OpenDescriptor(const std::string& path, int flags)
{
    const int descriptor = open(Native(path).c_str(), flags | O_CLOEXEC, 0644);
    if (descriptor < 0) RaiseFor(path);
    return descriptor;
}

// How far local time is ahead of UTC now; Windows turns every stamp by the present offset.
std::int64_t LocalOffset()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_gmtoff;
}

PackedStamp PackedStampOf(std::int64_t unixSeconds)
{
    const std::time_t local = static_cast<std::time_t>(unixSeconds + LocalOffset());
    std::tm t{};
    if (!gmtime_r(&local, &t) || t.tm_year < 80 || t.tm_year > 207) return kNoStamp;
    const std::uint32_t date = static_cast<std::uint32_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    const std::uint32_t time = static_cast<std::uint32_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
    return static_cast<PackedStamp>(date << 16 | time);
}

std::int64_t UnixTimeOf(PackedStamp stamp)
{
    const auto packed = static_cast<std::uint32_t>(stamp);
    std::tm t{};
    t.tm_year = static_cast<int>(packed >> 25) + 80;
    t.tm_mon = static_cast<int>(packed >> 21 & 0xF) - 1;
    t.tm_mday = static_cast<int>(packed >> 16 & 0x1F);
    t.tm_hour = static_cast<int>(packed >> 11 & 0x1F);
    t.tm_min = static_cast<int>(packed >> 5 & 0x3F);
    t.tm_sec = static_cast<int>(packed & 0x1F) * 2;
    return static_cast<std::int64_t>(timegm(&t)) - LocalOffset();
}

struct stat StatusOf(int descriptor)
{
    struct stat status {};
    if (fstat(descriptor, &status) != 0) RaiseLastError();
    return status;
}

}  // namespace

File File::OpenRead(const std::string& path)
{
    File file(Handle(OpenDescriptor(path, O_RDONLY)));
    if (S_ISDIR(StatusOf(Descriptor(file.handle_)).st_mode)) throw EInOutError(5);  // as Windows says
    return file;
}

File File::Create(const std::string& path)
{
    // Whatever stood at the name goes first (a link itself, never what it leads to), and the file
    // is made new without following a link that appears there meanwhile.
    if (unlink(Native(path).c_str()) != 0 && errno != ENOENT) RaiseFor(path);
    return File(Handle(OpenDescriptor(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW)));
}

File::File(File&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

File& File::operator=(File&& other) noexcept
{
    if (this != &other) {
        if (handle_) close(Descriptor(handle_));
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

File::~File()
{
    if (handle_) close(Descriptor(handle_));
}

std::size_t File::Read(void* buffer, std::size_t size)
{
    const ssize_t read = ::read(Descriptor(handle_), buffer, size < (1u << 30) ? size : (1u << 30));
    if (read < 0) RaiseLastError();
    return static_cast<std::size_t>(read);
}

std::size_t File::ReadAt(std::int64_t offset, void* buffer, std::size_t size) const
{
    const ssize_t read = pread(Descriptor(handle_), buffer, size < (1u << 30) ? size : (1u << 30), offset);
    if (read < 0) RaiseLastError();
    return static_cast<std::size_t>(read);
}

void File::WriteAllAt(std::int64_t offset, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = pwrite(Descriptor(handle_), bytes.data() + done, bytes.size() - done,
                                       offset + static_cast<std::int64_t>(done));
        if (written < 0) RaiseLastError();
        if (written == 0) throw EInOutError(kShortWrite);
        done += static_cast<std::size_t>(written);
    }
}

std::size_t File::Write(const void* buffer, std::size_t size)
{
    const ssize_t written = ::write(Descriptor(handle_), buffer, size < (1u << 30) ? size : (1u << 30));
    if (written < 0) RaiseLastError();
    return static_cast<std::size_t>(written);
}

void File::WriteAll(const void* buffer, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(buffer);
    while (size > 0) {
        const std::size_t written = Write(bytes, size);
        if (written == 0) throw EInOutError(kShortWrite);
        bytes += written;
        size -= written;
    }
}

std::int64_t File::Size()
{
    return StatusOf(Descriptor(handle_)).st_size;
}

std::string File::ReadAll()
{
    std::string bytes;
    char buffer[1 << 16];
    for (std::size_t read; (read = Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, read);
    return bytes;
}

void File::Flush()
{
    if (fsync(Descriptor(handle_)) != 0) RaiseLastError();
}

void File::Close()
{
    if (!handle_) return;
    const int result = close(Descriptor(std::exchange(handle_, nullptr)));
    if (result != 0) RaiseLastError();
}

PackedStamp File::Stamp() const
{
    struct stat status {};
    if (fstat(Descriptor(handle_), &status) != 0) return kNoStamp;
    return PackedStampOf(status.st_mtim.tv_sec);
}

PackedStamp StampOfUnixTime(std::int64_t seconds)
{
    return PackedStampOf(seconds);
}

void File::SetStamp(PackedStamp stamp)
{
    if (stamp == kNoStamp) return;
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<std::time_t>(UnixTimeOf(stamp)), 0}};
    futimens(Descriptor(handle_), times);
}

std::string CurrentDirectory()
{
    std::vector<char> folder(PATH_MAX);
    while (!getcwd(folder.data(), folder.size())) {
        if (errno != ERANGE) RaiseLastError();
        folder.resize(folder.size() * 2);
    }
    return folder.data();
}

bool FileExists(const std::string& path)
{
    struct stat status {};
    return stat(Native(path).c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

bool FolderExists(const std::string& path)
{
    struct stat status {};
    return stat(Native(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// unlink removes a link itself, never what it leads to.
bool DeleteFileAt(const std::string& path)
{
    return unlink(Native(path).c_str()) == 0;
}

std::string ResolvedPath(const std::string& path)
{
    char* resolved = realpath(Native(path).c_str(), nullptr);
    if (!resolved) return "";
    std::string result = resolved;
    free(resolved);
    return result;
}

// The builder runs as the vendor, not elevated, in folders of the vendor's: a link at the name
// itself is what it must not follow (its working folder), one above it is the vendor's choice.
bool ReachedDirectly(const std::string& path)
{
    struct stat status {};
    return lstat(Native(path).c_str(), &status) == 0 && !S_ISLNK(status.st_mode);
}

void RefuseLink(const std::string& path)
{
    struct stat status {};
    if (lstat(Native(path).c_str(), &status) == 0 && !ReachedDirectly(path)) throw ELinkRefused(path);
}

// A file's mode does not keep it from being deleted here: its folder's does.
bool DeleteAnyFileAt(const std::string& path)
{
    return DeleteFileAt(path);
}

bool RemoveEmptyFolder(const std::string& path)
{
    return rmdir(Native(path).c_str()) == 0;
}

void MovePath(const std::string& from, const std::string& to, bool replace)
{
    const std::string target = Native(to);
    struct stat status {};
    if (!replace && lstat(target.c_str(), &status) == 0) throw EInOutError(183);  // already exists
    if (rename(Native(from).c_str(), target.c_str()) != 0) RaiseFor(to);
}

std::vector<FolderEntry> ListFolder(const std::string& folder)
{
    const std::string native = Native(folder);
    DIR* listing = opendir(native.c_str());
    if (!listing) RaiseFor(folder);
    std::vector<FolderEntry> entries;
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        if (stat((native + "/" + name).c_str(), &status) != 0) {
            const int error = errno;
            closedir(listing);
            Raise(error);
        }
        struct stat own {};
        const bool isLink = lstat((native + "/" + name).c_str(), &own) == 0 && S_ISLNK(own.st_mode);
        entries.push_back({name, S_ISDIR(status.st_mode), S_ISDIR(status.st_mode) ? 0 : status.st_size,
                           PackedStampOf(status.st_mtim.tv_sec), isLink});
        errno = 0;
    }
    const int error = errno;
    closedir(listing);
    if (error != 0) Raise(error);
    return entries;
}

void EnsureFolder(const std::string& path)
{
    if (mkdir(Native(path).c_str(), 0755) != 0 && !FolderExists(path)) RaiseFor(path);
    struct stat status {};
    if (lstat(Native(path).c_str(), &status) == 0 && S_ISLNK(status.st_mode)) throw ELinkRefused(path);
}

std::int64_t FileSize(const std::string& path)
{
    struct stat status {};
    if (stat(Native(path).c_str(), &status) != 0) RaiseFor(path);
    if (S_ISDIR(status.st_mode)) throw EInOutError(5);
    return status.st_size;
}

// The bytes and the stamp, as Windows copies a file.
void CopyFileAt(const std::string& from, const std::string& to)
{
    File source = File::OpenRead(from);
    File copy = File::Create(to);
    char buffer[1 << 16];
    for (std::size_t read; (read = source.Read(buffer, sizeof buffer)) > 0;) copy.WriteAll(buffer, read);
    copy.Close();
    source.Close();
    struct stat status {};
    if (stat(Native(from).c_str(), &status) != 0) RaiseLastError();
    // Windows keeps a stamp to 100 nanoseconds.
    const timespec written{status.st_mtim.tv_sec, status.st_mtim.tv_nsec / 100 * 100};
    const timespec times[2] = {{0, UTIME_OMIT}, written};
    if (utimensat(AT_FDCWD, Native(to).c_str(), times, 0) != 0) RaiseLastError();
}

std::string FullPath(const std::string& path)
{
    const std::string native = Native(path);
    std::vector<std::string> parts;
    std::string whole = native.starts_with('/') ? native : CurrentDirectory() + "/" + native;
    std::size_t at = 0;
    while (at <= whole.size()) {
        const std::size_t end = std::min(whole.find('/', at), whole.size());
        const std::string part = whole.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string full;
    for (const std::string& part : parts) full += "/" + part;
    return full.empty() ? "/" : full;
}

}  // namespace zelph
