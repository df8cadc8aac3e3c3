#include "engine/copy.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/errors.h"
#include "engine/file_services.h"
#include "engine/free_space.h"
#include "engine/install.h"
#include "engine/run_log.h"

namespace zelph {

namespace {

// What one physical read or write moves. The 151-byte blocks are served from and gathered into
// buffers of this size, so a copy costs what a plain large-block copy costs.
constexpr std::size_t kTransferSize = 1 << 20;
// How many bytes may pass between two looks at the window's message queue.
constexpr std::int64_t kResponsiveEvery = 4 << 20;

const char kPartialSuffix[] = ".zelph-partial";

class BlockReader {
public:
    BlockReader(File& file, char* buffer) : file_(file), buffer_(buffer) {}

    std::size_t Read(char* block, std::size_t size)
    {
        // A short physical read of a disk file means its end: the last, empty block is then
        // served without asking the system again.
        if (next_ == end_ && !atEnd_) {
            next_ = 0;
            end_ = file_.Read(buffer_, kTransferSize);
            atEnd_ = end_ < kTransferSize;
        }
        const std::size_t count = std::min(size, end_ - next_);
        std::copy_n(buffer_ + next_, count, block);
        next_ += count;
        return count;
    }

private:
    File& file_;
    char* buffer_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    bool atEnd_ = false;
};

class BlockWriter {
public:
    BlockWriter(File& file, char* buffer) : file_(file), buffer_(buffer) {}

    void Write(const char* block, std::size_t size)
    {
        if (used_ + size > kTransferSize) Flush();
        std::copy_n(block, size, buffer_ + used_);
        used_ += size;
    }

    // A write that moves fewer bytes than asked means the disk is full.
    void Flush()
    {
        if (used_ != 0 && file_.Write(buffer_, used_) != used_) throw EInOutError(101);
        used_ = 0;
    }

private:
    File& file_;
    char* buffer_;
    std::size_t used_ = 0;
};

// A file written beside its destination, removed again unless it was put in place.
class PartialFile {
public:
    explicit PartialFile(std::string destination)
        : destination_(std::move(destination)), path_(destination_ + kPartialSuffix),
          file_(File::Create(path_))
    {
    }
    ~PartialFile()
    {
        if (placed_) return;
        { File closing(std::move(file_)); }
        DeleteFileAt(path_);
    }
    File& Output() { return file_; }
    void PutInPlace()
    {
        file_.RenameTo(destination_);
        placed_ = true;
        file_.Close();
    }

private:
    std::string destination_;
    std::string path_;
    File file_;
    bool placed_ = false;
};

struct CopyBuffers {
    std::unique_ptr<char[]> in{new char[kTransferSize]};
    std::unique_ptr<char[]> out{new char[kTransferSize]};
};

class GaugeCounter {
public:
    explicit GaugeCounter(SetupView& form) : form_(form) {}
    void Advance()
    {
        form_.SetGaugePos(form_.GaugePos() + static_cast<std::int64_t>(kCopyBlock));
        sinceLook_ += kCopyBlock;
        if (sinceLook_ >= kResponsiveEvery) {
            form_.KeepResponsive();
            sinceLook_ = 0;
        }
    }

private:
    SetupView& form_;
    std::int64_t sinceLook_ = 0;
};

// Returns the number of bytes copied.
std::int64_t CopyContent(File& source, File& destination, CopyBuffers& buffers,
                         GaugeCounter& gauge)
{
    std::int64_t copied = 0;
    BlockReader reader(source, buffers.in.get());
    BlockWriter writer(destination, buffers.out.get());
    char block[kCopyBlock];
    std::size_t count;
    do {
        count = reader.Read(block, kCopyBlock);
        writer.Write(block, count);
        copied += static_cast<std::int64_t>(count);
        gauge.Advance();
    } while (count != 0);
    writer.Flush();
    return copied;
}

void CopyOneFile(const std::string& sourcePath, const std::string& destinationPath,
              CopyBuffers& buffers, GaugeCounter& gauge)
{
    File source = File::OpenRead(sourcePath);
    const PackedStamp sourceAge = source.Stamp();
    CheckWritable(destinationPath);
    PartialFile destination(destinationPath);
    const std::int64_t copied = CopyContent(source, destination.Output(), buffers, gauge);
    destination.Output().SetStamp(sourceAge);
    source.Close();
    destination.PutInPlace();
    Run.CopiedSize += copied;
    Note("Copied " + sourcePath + " to " + destinationPath + ", " + std::to_string(copied) +
         " bytes, stamp " + StampText(sourceAge));
}

}  // namespace

void CreateFolders()
{
    SetupView& form = *Run.SetForm;
    Run.InstallDrive = std::string(1, form.DriveLetter()) + ":\\";
    const std::size_t rows = form.RowCount(ListId::Folders);
    for (std::size_t i = 0; i < rows; ++i) {
        const std::string folder = Run.InstallDrive + form.Row(ListId::Folders, i);
        Note((CreateDirectoryAt(folder) ? "Folder created: " : "Folder not created (it may exist): ") +
             folder);
        if (i == 0) Run.InstallRoot = folder;
    }
}

void CopyFiles()
{
    SetupView& form = *Run.SetForm;
    form.SetGaugeMax(Run.TotalSize);
    Run.CopiedSize = 0;
    CopyBuffers buffers;
    GaugeCounter gauge(form);
    const std::size_t rows = form.RowCount(ListId::FileNames);
    for (std::size_t i = 0; i < rows; ++i) {
        if (!form.Checked(i)) continue;
        CopyOneFile(JoinSource(form.Row(ListId::SourceFiles, i)),
                 Run.InstallDrive + form.Row(ListId::FileNames, i), buffers, gauge);
        form.KeepResponsive();
    }
    Note(Run.ProductName + " Installation Finished.");
    form.SetCaption(LabelId::Label2, Run.ProductName + " Installation Finished.");
    form.SetCaption(LabelId::InstallSize, "");
    ShowFreeSpace();
    form.SetGaugePos(0);
    form.Focus(FocusTarget::Cancle);
}

}  // namespace zelph
