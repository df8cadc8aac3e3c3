// Where the medium's files come from. Everything the run reads of the medium (the lists, the
// licence, the logo, the shortcut template and the product's files) passes through this one
// interface, so nothing else builds a path into the medium.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/platform/file_services.h"

namespace zelph {

// One file of the medium, open for reading.
class SourceFile {
public:
    virtual ~SourceFile() = default;
    // Up to `size` bytes; 0 at the end. A short count is no error.
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    virtual std::int64_t Size() = 0;
    virtual PackedStamp Stamp() const = 0;
};

class MediumSource {
public:
    virtual ~MediumSource() = default;
    // Where the medium is, as the log and the check's report name it.
    virtual std::string Where() const = 0;
    // A file of the medium as messages name it.
    virtual std::string PathOf(const std::string& name) const = 0;
    // A whole file; raises EFOpenError with its path when it cannot be opened.
    virtual std::string ReadWhole(const std::string& name) const = 0;
    // A file's size without reading it; raises EInOutError.
    virtual std::int64_t SizeOf(const std::string& name) const = 0;
    // Raises EInOutError. May be called from several threads at once.
    virtual std::unique_ptr<SourceFile> Open(const std::string& name) const = 0;
    // True when files are best read one after the other, each whole, in the order of the medium's
    // rows (a compressed stream); false when they may be read side by side (a folder).
    virtual bool ReadsInOrder() const { return false; }

    // A whole file read as the copy reads one: raises the file errors (EInOutError), as a file
    // the installation copies does, where ReadWhole says it cannot open the file.
    std::string ReadThrough(const std::string& name) const;
};

// The medium as loose files in a folder.
class FolderSource : public MediumSource {
public:
    explicit FolderSource(std::string folder) : folder_(std::move(folder)) {}

    std::string Where() const override { return folder_; }
    // The folder and `name`, with a "\" between them unless the folder is a drive root such as
    // A:\, which ends in one already.
    std::string PathOf(const std::string& name) const override;
    std::string ReadWhole(const std::string& name) const override;
    std::int64_t SizeOf(const std::string& name) const override;
    std::unique_ptr<SourceFile> Open(const std::string& name) const override;

private:
    std::string folder_;
};

}  // namespace zelph
