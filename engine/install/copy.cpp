#include "engine/install/copy.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/formats/record.h"
#include "engine/install/copy_pipeline.h"
#include "engine/install/destination.h"
#include "engine/install/free_space.h"
#include "engine/install/installation.h"
#include "engine/platform/file_services.h"
#include "engine/platform/folder_ownership.h"
#include "engine/platform/folder_protection.h"
#include "engine/platform/run_log.h"
#include "engine/platform/system_folders.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

// How many bytes may pass between two looks at the window's message queue.
constexpr std::int64_t kResponsiveEvery = 4 << 20;

// Advances the gauge as a copy in 151-byte blocks does: 151 per block read, the last short
// block and the final empty read included; and keeps the window answering.
class GaugeCounter : public CopyProgress {
public:
    GaugeCounter(SetupView& form, const std::vector<CopyItem>& items) : form_(form), items_(items) {}

    // The blocks that start between byte `from` (included) and byte `to` (excluded).
    void BytesRead(std::int64_t from, std::int64_t to) override
    {
        Steps(BlocksBefore(to) - BlocksBefore(from));
        sinceLook_ += to - from;
        if (sinceLook_ >= kResponsiveEvery) Waiting();
    }
    void EmptyRead() override { Steps(1); }
    void Starting(std::size_t index) override { form_.ShowCopying(items_[index].destination); }
    void Waiting() override
    {
        form_.KeepResponsive();
        sinceLook_ = 0;
    }

private:
    static std::int64_t BlocksBefore(std::int64_t offset)
    {
        const auto block = static_cast<std::int64_t>(kCopyBlock);
        return (offset + block - 1) / block;
    }
    void Steps(std::int64_t count)
    {
        // One move for all the blocks of a read: a move per block would cost a call for every
        // 151 bytes, 2 million of them for 300 MiB.
        if (count > 0)
            form_.SetGaugePos(form_.GaugePos() + count * static_cast<std::int64_t>(kCopyBlock));
    }

    SetupView& form_;
    const std::vector<CopyItem>& items_;
    std::int64_t sinceLook_ = 0;
};

// The checked rows, in list order, as the copy takes them.
std::vector<CopyItem> CheckedItems(const Installation& run, SetupView& form)
{
    std::vector<CopyItem> items;
    const std::size_t rows = form.RowCount(ListId::FileNames);
    for (std::size_t i = 0; i < rows; ++i)
        if (form.Checked(i))
            items.push_back({form.Row(ListId::SourceFiles, i),
                             InstalledPath(run, form.Row(ListId::FileNames, i))});
    return items;
}

// What somebody put in a folder that was there before must not lead the copy elsewhere.
void RefuseLinksIn(const std::string& folder)
{
    if (const std::string link = FirstLinkIn(folder); !link.empty()) throw ELinkRefused(link);
}

// A folder of the product's that is there already when /DIR= or the drive names it.
bool CreateFolder(const std::string& folder)
{
    RefuseLink(folder.substr(0, folder.find_last_of('\\')));
    const bool created = CreateDirectoryAt(folder);
    RefuseLink(folder);
    return created;
}

// The product's folder holds programs that administrators run (the uninstaller among them, which
// the program list starts elevated). Whoever owns a folder above it, up to the drive's root, could
// move the product's folder away and put a link in its place: such a folder that is there
// already must belong to an administrator.
void TakeOverParent(Installation& run, const std::string& folder)
{
    const std::size_t cut = folder.find_last_of('\\');
    if (cut == std::string::npos || cut < 3) return;
    TakeOverParent(run, folder.substr(0, cut));
    RefuseLink(folder);
    if (run.Scope == InstallScope::User) return;  // the user's own folders, for the user's own programs
    const std::string owner = run.Security->OwnerOf(folder);
    if (IsTrustedOwner(owner, run.Security->RunningAccount())) return;
    TakeOver(folder, ProgramFolderAccessList(), false, *run.Security, run.Log);
}

// The folders above the product's folder that /DIR= named and that are not there yet, top first;
// the record names them, so that the removal takes them back when they are empty.
void CreateParents(Installation& run, const std::string& folder)
{
    const std::size_t cut = folder.find_last_of('\\');
    if (cut == std::string::npos || cut < 3) return;
    const std::string parent = folder.substr(0, cut);
    if (FolderExists(parent)) {
        TakeOverParent(run, parent);
        return;
    }
    CreateParents(run, parent);
    if (run.Scope == InstallScope::User) {
        CreateFolder(parent);
    } else {
        const std::string list = ProgramFolderAccessList();
        if (!CreateFolderWithAccessList(parent, list)) TakeOver(parent, list, false, *run.Security, run.Log);
        RefuseLink(parent);
    }
    run.Log.Note("Folder created: " + parent);
    run.Record.Add(RecordKind::Folder, parent);
}

// The product's folder is protected as Program Files protects its children: users may read and
// run, not change. Below Program Files it inherits that protection instead.
bool CreateProductFolder(Installation& run, const std::string& folder)
{
    // A user's own installation runs with the user's rights only: what it makes is the user's,
    // as the rest of their profile is, and nobody else's run ever starts it.
    if (run.Scope == InstallScope::User) {
        const bool existed = FolderExists(folder);
        const bool created = CreateFolder(folder);
        if (existed) RefuseLinksIn(folder);
        return created;
    }
    const std::string programFiles = ProgramFilesFolder();
    if (!programFiles.empty() && IsInside(folder, programFiles) && !SameText(folder, programFiles)) {
        const bool existed = FolderExists(folder);
        EnsureFolder(folder);
        if (existed) RefuseLinksIn(folder);
        run.Log.Note("Folder inherits the protection of " + programFiles + ": " + folder);
        return !existed;
    }
    const std::string list = ProgramFolderAccessList();
    const bool created = CreateFolderWithAccessList(folder, list);
    RefuseLink(folder);
    if (!created) {
        RefuseLinksIn(folder);
        TakeOver(folder, list, true, *run.Security, run.Log);
    }
    run.Log.Note("Folder protected: " + folder + " " + list);
    return created;
}

// The names in each folder of the destinations, each folder listed once.
class FolderContents {
public:
    bool Holds(const std::string& path)
    {
        const std::string folder = FolderOf(path);
        auto [known, added] = names_.try_emplace(ToLower(folder));
        if (added) {
            try {
                for (const FolderEntry& entry : ListFolder(folder))
                    if (!entry.isFolder) known->second.insert(ToLower(entry.name));
            } catch (const EInOutError&) {
                // a folder that is not there holds nothing
            }
        }
        return known->second.contains(ToLower(FileNameOf(path)));
    }

private:
    std::map<std::string, std::set<std::string>> names_;
};

// The journal names every file the copy will make where there is none now, before the copy: a
// run killed on the way leaves none of them. In a product folder this run made, nothing was there.
void NameWhatTheCopyMakes(Installation& run, const std::vector<CopyItem>& items)
{
    if (!run.Back.Begun()) return;
    FolderContents contents;
    std::vector<std::string> made;
    for (const CopyItem& item : items)
        if ((!run.RootWasThere && IsInside(item.destination, run.InstallRoot)) || !contents.Holds(item.destination))
            made.push_back(item.destination);
    run.Back.WillCreate(made);
}

// The product's folders below its own that are not there yet, in list order.
std::vector<std::string> MissingFolders(const Installation& run, SetupView& form)
{
    std::vector<std::string> missing;
    for (std::size_t i = 1; i < form.RowCount(ListId::Folders); ++i) {
        if (form.Row(ListId::Folders, i).empty()) continue;
        const std::string folder = InstalledPath(run, form.Row(ListId::Folders, i));
        if (!PathExists(folder)) missing.push_back(folder);
    }
    return missing;
}

}  // namespace

void CreateFolders(Installation& run)
{
    SetupView& form = *run.SetForm;
    run.InstallDrive = std::string(1, form.DriveLetter()) + ":\\";
    if (!run.ChosenFolder.empty()) CreateParents(run, run.ChosenFolder);
    const std::size_t rows = form.RowCount(ListId::Folders);
    for (std::size_t i = 0; i < rows; ++i) {
        if (SkipsFolderRow(kFoldersFile, i, form.Row(ListId::Folders, i))) continue;
        const std::string folder = InstalledPath(run, form.Row(ListId::Folders, i));
        const bool created = i == 0 ? CreateProductFolder(run, folder) : CreateFolder(folder);
        run.Log.Note((created ? "Folder created: " : "Folder not created (it may exist): ") + folder);
        if (created) run.Record.Add(RecordKind::Folder, folder);
        if (i == 0) {
            run.InstallRoot = folder;
            run.RootWasThere = !created;
            // The way back starts in the product's folder, before anything else is made there.
            run.Back.Begin(folder);
            if (created) run.Back.WillCreateFolders({folder});
            run.Back.WillCreateFolders(MissingFolders(run, form));
        }
    }
}

void CopyFiles(Installation& run)
{
    SetupView& form = *run.SetForm;
    form.SetGaugeMax(run.TotalSize);
    run.CopiedSize = 0;
    const std::vector<CopyItem> items = CheckedItems(run, form);
    NameWhatTheCopyMakes(run, items);
    GaugeCounter gauge(form, items);
    // What is at a destination already is moved aside as its new file takes its place, so that a
    // failure can put it back: the earlier version's file, a file somebody else put there. One a
    // program holds stays, and is replaced at the restart.
    const MoveAside moveAside = [&](const std::string& destination) { return run.Back.MoveAside(destination); };
    // Runs on one thread at a time, in list order: the record follows the files that exist.
    CopyInOrder(run.Source, items, gauge, [&](const PlacedFile& file) {
        const CopyItem& item = items[file.index];
        run.Record.Add(file.replaced ? RecordKind::Replaced : RecordKind::File, item.destination,
                       FileFacts{file.bytes, file.stamp, file.sha256});
        run.CopiedSize += file.bytes;
        run.Log.Note("Copied " + run.Source.PathOf(item.source) + " to " + item.destination +
                     ", " + std::to_string(file.bytes) + " bytes, stamp " + StampText(file.stamp));
        if (file.atRestart) {
            run.FilesAtRestart.push_back(item.destination);
            run.Log.Note("In use, replaced when Windows restarts: " + item.destination + " (the new file waits as " +
                         item.destination + kPendingSuffix + ")");
        }
    });
    run.Log.Note(run.ProductName + " Installation Finished.");
    form.SetCaption(LabelId::Label2, Message(Text::SetupFinished, {run.ProductName}));
    form.SetCaption(LabelId::InstallSize, "");
    ShowSpaceLeft(run);
    form.SetGaugePos(0);
    form.Focus(FocusTarget::Cancle);
    if (!run.FilesAtRestart.empty()) form.ShowMessage(MessageKind::Warning, RestartFinishesText(run.FilesAtRestart));
}

Message RestartFinishesText(const std::vector<std::string>& files)
{
    std::string listed;
    for (const std::string& file : files) listed += "\n  " + file;
    return Message(Text::RestartFinishes, {listed});
}

}  // namespace zelph
