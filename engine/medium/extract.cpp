#include "engine/medium/extract.h"

#include <set>

#include "engine/text/text_case.h"

namespace zelph {

namespace {

// Writes the medium's files below `root`, each folder made once however many files it holds, one
// buffer for all: a medium of many small files costs a file's own calls for each, no more.
class Writer {
public:
    Writer(const PayloadSource& source, const std::string& root) : source_(source), root_(root), buffer_(1 << 20, '\0') {}

    void Write(const PayloadEntry& entry)
    {
        MakeFoldersFor(entry.name);
        const std::unique_ptr<SourceFile> in = source_.Open(entry.name);
        File out = File::Create(root_ + "\\" + entry.name);
        while (const std::size_t got = in->Read(buffer_.data(), buffer_.size())) out.WriteAll(buffer_.data(), got);
        out.SetStamp(entry.stamp);
        out.Close();
    }

private:
    // The folders of a file's path below the root, one level at a time.
    void MakeFoldersFor(const std::string& name)
    {
        for (std::size_t slash = name.find('\\'); slash != std::string::npos; slash = name.find('\\', slash + 1)) {
            const std::string folder = name.substr(0, slash);
            if (made_.insert(ToLower(folder)).second) EnsureFolder(root_ + "\\" + folder);
        }
    }

    const PayloadSource& source_;
    const std::string root_;
    std::string buffer_;
    std::set<std::string> made_;
};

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
        Writer writer(source, fresh);
        for (const PayloadEntry& entry : source.Index().files) writer.Write(entry);
        WriteWholeFile(fresh + "\\Setup.exe", programImage);
        PutFolderInPlace(fresh, folder);
    } catch (...) {
        RemoveTreeAt(fresh);
        throw;
    }
}

}  // namespace zelph
