// The file services made of the others: the same on every system.
#include "engine/platform/file_services.h"

#include <vector>

#include "engine/core/errors.h"

namespace zelph {

void RemoveTreeAt(const std::string& folder)
{
    // A link in place of the folder is removed itself, where the system can; what it leads to
    // is never listed.
    if (!ReachedDirectly(folder)) {
        if (!RemoveEmptyFolder(folder)) DeleteFileAt(folder);
        return;
    }
    std::vector<FolderEntry> entries;
    try {
        entries = ListFolder(folder);
    } catch (const EInOutError&) {
    }
    for (const FolderEntry& entry : entries) {
        const std::string path = folder + "\\" + entry.name;
        if (entry.isFolder && !entry.isLink) RemoveTreeAt(path);
        else if (!DeleteAnyFileAt(path) && entry.isFolder) RemoveEmptyFolder(path);
    }
    RemoveEmptyFolder(folder);
}

std::string FirstLinkIn(const std::string& folder)
{
    for (const FolderEntry& entry : ListFolder(folder)) {
        const std::string path = folder + "\\" + entry.name;
        if (entry.isLink) return path;
        if (!entry.isFolder) continue;
        if (std::string link = FirstLinkIn(path); !link.empty()) return link;
    }
    return "";
}

bool PutFolderInPlace(const std::string& fresh, const std::string& target)
{
    const std::string old = target + ".zelph-old";
    const bool replaced = FolderExists(target);
    if (replaced) {
        RemoveTreeAt(old);
        MovePath(target, old, false);
    }
    MovePath(fresh, target, false);
    if (replaced) RemoveTreeAt(old);
    return replaced;
}

void WriteWholeFile(const std::string& path, const std::string& bytes, PackedStamp stamp)
{
    File file = File::Create(path);
    file.WriteAll(bytes.data(), bytes.size());
    file.SetStamp(stamp);
    file.Close();
}

std::string ReadWholeFile(const std::string& path)
{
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

std::string ParentFolderOf(const std::string& path)
{
    const std::size_t parent = path.find_last_of("\\/");
    return parent == std::string::npos ? "" : path.substr(0, parent);
}

void EnsureFolderTree(const std::string& path)
{
    // Said alike on every system, which name the failure each in its own way.
    if (FileExists(path)) throw SetupError(path + " is a file where a folder must be");
    const std::size_t parent = path.find_last_of("\\/");
    // A drive's root ("C:\\", "\\\\server\\share\\") is there or not; it is never made.
    if (FolderExists(path) || parent == std::string::npos || parent < 3) {
        EnsureFolder(path);
        return;
    }
    EnsureFolderTree(path.substr(0, parent));
    EnsureFolder(path);
}

}  // namespace zelph
