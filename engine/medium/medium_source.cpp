/*
 * Serves a medium's files from a folder on disk. FolderSource builds each path with PathOf, while
 * ReadThrough needs nothing but Open and so works for other kinds of source too.
 */
#include "engine/medium/medium_source.h"

namespace zelph {

namespace {

class LooseFile : public SourceFile {
public:
    explicit LooseFile(const std::string& path) : file_(File::OpenRead(path)) {}

    std::size_t Read(void* buffer, std::size_t size) override { return file_.Read(buffer, size); }
    std::int64_t Size() override { return file_.Size(); }
    PackedStamp Stamp() const override { return file_.Stamp(); }

private:
    File file_;
};

}  // namespace

// Only a count of 0 ends the loop, since a short read may come before the end.
std::string MediumSource::ReadThrough(const std::string& name) const
{
    const std::unique_ptr<SourceFile> file = Open(name);
    std::string bytes;
    char buffer[64 * 1024];
    while (const std::size_t got = file->Read(buffer, sizeof buffer)) bytes.append(buffer, got);
    return bytes;
}

std::string FolderSource::PathOf(const std::string& name) const
{
    if (folder_.size() < 4) return folder_ + name;
    return folder_ + "\\" + name;
}

std::string FolderSource::ReadWhole(const std::string& name) const
{
    return ReadWholeFile(PathOf(name));
}

std::int64_t FolderSource::SizeOf(const std::string& name) const
{
    return FileSize(PathOf(name));
}

std::unique_ptr<SourceFile> FolderSource::Open(const std::string& name) const
{
    return std::make_unique<LooseFile>(PathOf(name));
}

}  // namespace zelph
