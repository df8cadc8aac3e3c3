#include "engine/copy.h"

#include <memory>
#include <string>

#include "engine/errors.h"
#include "engine/file_services.h"
#include "engine/free_space.h"
#include "engine/install.h"
#include "engine/run_log.h"

namespace zelph {

namespace {

// What one physical read or write moves, so a copy costs what a plain large-block copy costs;
// the gauge still counts the 151-byte blocks.
constexpr std::size_t kTransferSize = 1 << 20;
// How many bytes may pass between two looks at the window's message queue.
constexpr std::int64_t kResponsiveEvery = 4 << 20;

const char kPartialSuffix[] = ".zelph-partial";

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

// Advances the gauge as a copy in 151-byte blocks does: one step of 151 per block read, the
// last short block and the final empty read included.
class GaugeCounter {
public:
    explicit GaugeCounter(SetupView& form) : form_(form) {}

    // The blocks that start between byte `from` (included) and byte `to` (excluded).
    void BytesRead(std::int64_t from, std::int64_t to)
    {
        Steps(BlocksBefore(to) - BlocksBefore(from));
        sinceLook_ += to - from;
        if (sinceLook_ >= kResponsiveEvery) {
            form_.KeepResponsive();
            sinceLook_ = 0;
        }
    }
    void EmptyRead() { Steps(1); }

private:
    static std::int64_t BlocksBefore(std::int64_t offset)
    {
        const auto block = static_cast<std::int64_t>(kCopyBlock);
        return (offset + block - 1) / block;
    }
    void Steps(std::int64_t count)
    {
        for (std::int64_t i = 0; i < count; ++i)
            form_.SetGaugePos(form_.GaugePos() + static_cast<std::int64_t>(kCopyBlock));
    }

    SetupView& form_;
    std::int64_t sinceLook_ = 0;
};

// Moves the bytes in large reads and writes; returns the number copied. A write that moves
// fewer bytes than asked means the disk is full.
std::int64_t CopyContent(File& source, File& destination, char* buffer, GaugeCounter& gauge)
{
    std::int64_t copied = 0;
    for (;;) {
        const std::size_t got = source.Read(buffer, kTransferSize);
        if (got == 0) break;
        if (destination.Write(buffer, got) != got) throw EInOutError(101);
        gauge.BytesRead(copied, copied + static_cast<std::int64_t>(got));
        copied += static_cast<std::int64_t>(got);
        if (got < kTransferSize) break;  // a short read of a disk file is its end
    }
    gauge.EmptyRead();
    return copied;
}

void CopyOneFile(const std::string& sourcePath, const std::string& destinationPath,
                 char* buffer, GaugeCounter& gauge)
{
    File source = File::OpenRead(sourcePath);
    const PackedStamp sourceAge = source.Stamp();
    CheckWritable(destinationPath);
    const bool replacing = FileExists(destinationPath);
    PartialFile destination(destinationPath);
    const std::int64_t copied = CopyContent(source, destination.Output(), buffer, gauge);
    destination.Output().SetStamp(sourceAge);
    source.Close();
    destination.PutInPlace();
    Run.Record.Add(replacing ? RecordKind::Replaced : RecordKind::File, destinationPath);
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
        const bool created = CreateDirectoryAt(folder);
        Note((created ? "Folder created: " : "Folder not created (it may exist): ") + folder);
        if (created) Run.Record.Add(RecordKind::Folder, folder);
        if (i == 0) Run.InstallRoot = folder;
    }
}

void CopyFiles()
{
    SetupView& form = *Run.SetForm;
    form.SetGaugeMax(Run.TotalSize);
    Run.CopiedSize = 0;
    const auto buffer = std::make_unique<char[]>(kTransferSize);
    GaugeCounter gauge(form);
    const std::size_t rows = form.RowCount(ListId::FileNames);
    for (std::size_t i = 0; i < rows; ++i) {
        if (!form.Checked(i)) continue;
        CopyOneFile(JoinSource(form.Row(ListId::SourceFiles, i)),
                    Run.InstallDrive + form.Row(ListId::FileNames, i), buffer.get(), gauge);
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
