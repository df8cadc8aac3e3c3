#include "engine/medium/extract.h"


namespace zelph {

namespace {

// Creates the folders of a file's path below `root`, one level at a time.
void MakeFoldersFor(const std::string& root, const std::string& name)
{
    for (std::size_t slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\', slash + 1))
        EnsureFolder(root + "\\" + name.substr(0, slash));
}

void WriteEntry(const PayloadSource& source, const PayloadEntry& entry, const std::string& root)
{
    MakeFoldersFor(root, entry.name);
    const std::unique_ptr<SourceFile> in = source.Open(entry.name);
    File out = File::Create(root + "\\" + entry.name);
    std::string buffer(1 << 20, '\0');
    while (const std::size_t got = in->Read(buffer.data(), buffer.size())) out.WriteAll(buffer.data(), got);
    out.SetStamp(entry.stamp);
    out.Close();
}

}  // namespace

void ExtractMedium(const PayloadSource& source, const std::string& programImage,
                   const std::string& folder)
{
    const std::string fresh = folder + ".zelph-new";
    RemoveTreeAt(fresh);  // what an extraction that was stopped left behind
    // Like any extractor, it makes the folders it is pointed at.
    const std::size_t parent = folder.find_last_of('\\');
    if (parent != std::string::npos && parent > 2) EnsureFolderTree(folder.substr(0, parent));
    try {
        EnsureFolder(fresh);
        for (const PayloadEntry& entry : source.Index().files) WriteEntry(source, entry, fresh);
        WriteWholeFile(fresh + "\\Setup.exe", programImage);
        PutFolderInPlace(fresh, folder);
    } catch (...) {
        RemoveTreeAt(fresh);
        throw;
    }
}

}  // namespace zelph
