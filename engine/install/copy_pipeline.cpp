#include "engine/install/copy_pipeline.h"

#include <deque>
#include <map>
#include <set>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/core/errors.h"
#include "engine/platform/sha256.h"
#include "engine/platform/slim_sync.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

// What one read or write moves.
constexpr std::size_t kTransferSize = 1 << 20;
// Files up to this size are copied whole by the preparing threads, each through a buffer of its
// own, while the copying thread streams a larger one; so a few large files are copied side by
// side with the largest. The memory held by files in flight is those buffers.
constexpr std::int64_t kCopiedAhead = 8 << 20;
// Files up to this size are hashed as they pass. SHA-256 costs ten times the copy of the same
// bytes here (measured under Wine: 256 MiB hashed in 3.0 s, copied in 0.33 s; the benchmark's
// 320 MiB payload took 4.7 times the plain copy hashed whole, 1.4 times with its 4 MiB files
// hashed): a larger file is known by its size and stamp alone.
constexpr std::int64_t kHashedUpTo = 1 << 20;
// How far the preparing threads may run ahead of the copy, in files.
constexpr std::size_t kLookAhead = 32;
// Two: one waits on the system while the other works; a third only queues at the same server
// (measured: slower).
constexpr int kPreparingThreads = 2;
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

// The file a destination is written to before it is put in place in one step.
std::string PartialPath(const std::string& destination)
{
    return destination + kPartialSuffix;
}

// Reads a source ahead of the writes on a thread of its own, two buffers in flight, so that
// reading and writing a large file overlap, and hashes what it read there, off the writes' way.
// One thread and its buffers serve every large file of a copy: a thread and fresh buffers for
// each would cost more than a 4 MiB file's copy.
class ReadAhead {
public:
    explicit ReadAhead(const Sha256& hashing) : digest_(hashing.Start()), thread_([this] { Run(); }) {}
    ~ReadAhead()
    {
        {
            std::lock_guard<SlimLock> lock(mutex_);
            quit_ = true;
        }
        changed_.WakeAll();
        thread_.join();
    }

    // Reads `source` from where it stands until its end, a failure or End.
    void Begin(SourceFile& source, bool hashed)
    {
        {
            std::lock_guard<SlimLock> lock(mutex_);
            hashed_ = hashed;
            for (Buffer& buffer : buffers_) {
                buffer.size = 0;
                buffer.full = false;
                buffer.failure = nullptr;
            }
            source_ = &source;
            next_ = take_ = 0;
            digest_.Hex();  // what an earlier file left unfinished
        }
        changed_.WakeAll();
    }
    // Stops reading the file Begin gave; it may be closed once this returns.
    void End()
    {
        std::unique_lock<SlimLock> lock(mutex_);
        source_ = nullptr;
        changed_.Wait(lock, [this] { return !reading_; });
    }

    // The next chunk, empty at the end; raises the read's failure.
    std::string_view Take()
    {
        std::unique_lock<SlimLock> lock(mutex_);
        changed_.Wait(lock, [this] { return buffers_[take_].full; });
        Buffer& buffer = buffers_[take_];
        if (buffer.failure) std::rethrow_exception(buffer.failure);
        return {buffer.data.get(), buffer.size};
    }
    // The SHA-256 of the file, once Take gave its end; "" for one Begin was told not to hash.
    std::string Hash()
    {
        std::lock_guard<SlimLock> lock(mutex_);
        const std::string hex = digest_.Hex();
        return hashed_ ? hex : "";
    }
    // The chunk that Take gave is written: its buffer may be read into again.
    void Release()
    {
        {
            std::lock_guard<SlimLock> lock(mutex_);
            buffers_[take_].full = false;
            take_ ^= 1;
        }
        changed_.WakeAll();
    }

private:
    struct Buffer {
        std::unique_ptr<char[]> data{new char[kTransferSize]};
        std::size_t size = 0;
        bool full = false;
        std::exception_ptr failure;
    };

    void Run()
    {
        for (;;) {
            SourceFile* source;
            Buffer* buffer;
            {
                std::unique_lock<SlimLock> lock(mutex_);
                changed_.Wait(lock, [this] { return quit_ || (source_ && !buffers_[next_].full); });
                if (quit_) return;
                source = source_;
                buffer = &buffers_[next_];
                reading_ = true;
            }
            try {
                buffer->size = source->Read(buffer->data.get(), kTransferSize);
                if (hashed_) digest_.Add(buffer->data.get(), buffer->size);
            } catch (...) {
                buffer->failure = std::current_exception();
            }
            {
                std::lock_guard<SlimLock> lock(mutex_);
                reading_ = false;
                buffer->full = true;
                next_ ^= 1;
                if (buffer->size == 0 || buffer->failure) source_ = nullptr;  // this file is done
            }
            changed_.WakeAll();
        }
    }

    Buffer buffers_[2];
    SourceFile* source_ = nullptr;
    std::size_t next_ = 0;  // the buffer read into next
    std::size_t take_ = 0;  // the buffer taken next
    bool reading_ = false;
    bool quit_ = false;
    bool hashed_ = false;    // set by Begin, read by the reading thread while the file is read
    Sha256::Digest digest_;  // fed on the reading thread only, while a file is read
    SlimLock mutex_;
    SlimCondition changed_;
    std::thread thread_;
};

// Ends the reading of one file however its copy ends.
class Reading {
public:
    Reading(ReadAhead& reader, SourceFile& source, bool hashed) : reader_(reader) { reader_.Begin(source, hashed); }
    ~Reading() { reader_.End(); }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;

private:
    ReadAhead& reader_;
};

enum class Stage { Waiting, Preparing, Ready, Placed };

// One file on its way: what the preparing threads opened and, for a file of up to a few MiB,
// copied.
struct Slot {
    Stage stage = Stage::Waiting;
    std::string partial;
    std::unique_ptr<SourceFile> source;
    std::optional<File> output;
    PackedStamp stamp = kNoStamp;
    bool replaced = false;
    bool atRestart = false;  // in use: put beside the file to replace it at the restart
    bool copied = false;     // the whole file is in the partial file already
    bool closeAtOnce = false;  // a later row puts another file in its place: it must be closed first
    std::int64_t bytes = 0;  // what was copied
    std::string sha256;      // of what was copied
    std::int64_t reported = 0;  // the bytes the gauge was given, kept when the file is copied again
    std::exception_ptr failure;
};

// Drops what was done for a file, its partial file included, so that it can be done again.
void Undo(Slot& slot)
{
    slot.source.reset();
    if (slot.output) {
        slot.output.reset();
        DeleteFileAt(slot.partial);
    }
    slot.stage = Stage::Waiting;
    slot.stamp = kNoStamp;
    slot.replaced = slot.copied = slot.atRestart = false;
    slot.bytes = 0;
    slot.sha256.clear();
    slot.failure = nullptr;
}

bool IsDiskFull(const EInOutError& error)
{
    return error.Code() == ERROR_DISK_FULL || error.Code() == ERROR_HANDLE_DISK_FULL ||
           error.Code() == kShortWrite;
}

class Pipeline {
public:
    Pipeline(const MediumSource& source, const std::vector<CopyItem>& items, CopyProgress& progress,
             const std::function<void(const PlacedFile&)>& placed, const MoveAside& moveAside)
        : medium_(source), items_(items), progress_(progress), placed_(placed), moveAside_(moveAside),
          slots_(items.size())
    {
        // Two rows for one destination write different partial files, and the earlier file is
        // closed before the later one takes its place. A partial file's name is never a name a
        // row installs ("X.zelph-partial" listed beside "X"), nor another's partial file.
        std::map<std::string, std::size_t> last;
        std::set<std::string> taken;
        for (const CopyItem& item : items) taken.insert(ToLower(item.destination));
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto [earlier, first] = last.try_emplace(ToLower(items[i].destination), i);
            std::string partial = first ? PartialPath(items[i].destination)
                                        : items[i].destination + "." + std::to_string(i) + kPartialSuffix;
            for (int again = 1; !taken.insert(ToLower(partial)).second; ++again)
                partial = items[i].destination + "." + std::to_string(i) + "-" + std::to_string(again) + kPartialSuffix;
            slots_[i].partial = partial;
            if (!first) {
                slots_[earlier->second].closeAtOnce = true;
                earlier->second = i;
            }
        }
    }

    void Run()
    {
        std::vector<std::thread> preparing;
        for (int i = 0; i < kPreparingThreads; ++i) preparing.emplace_back([this] { PrepareAll(); });
        std::thread finishing([this] { FinishAll(); });
        std::thread closing([this] { CloseAll(); });
        CopyAll();
        {
            std::lock_guard<SlimLock> lock(mutex_);
            copyDone_ = true;
        }
        changed_.WakeAll();
        finishing.join();
        {
            std::lock_guard<SlimLock> lock(mutex_);
            placingDone_ = true;
        }
        changed_.WakeAll();
        closing.join();
        for (std::thread& thread : preparing) thread.join();
        CleanUp();
        if (failure_) RaiseNamingTheFile();
    }

private:
    // The copying thread: takes the files in list order, moves a large file's data, and hands
    // each on to be put in place.
    void CopyAll()
    {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            progress_.Starting(i);
            if (!WaitUntilReady(i)) return;
            try {
                try {
                    Take(slots_[i]);
                } catch (const EInOutError& error) {
                    if (!IsDiskFull(error)) throw;
                    AgainWithNothingAhead(i);
                }
            } catch (...) {
                Fail(i, std::current_exception());
                return;
            }
            {
                std::lock_guard<SlimLock> lock(mutex_);
                toPlace_.push_back(i);
            }
            changed_.WakeAll();
            progress_.Waiting();
        }
    }

    void Take(Slot& slot)
    {
        if (slot.failure) std::rethrow_exception(slot.failure);
        if (slot.copied) {
            Report(slot, slot.bytes);
            progress_.EmptyRead();
        } else {
            Stream(slot);
        }
    }

    // Files copied ahead may have taken the space this one needed, where a copy of one file
    // after the other would have had room for it: it is copied again with nothing ahead of it,
    // and only a disk full then is a failure.
    void AgainWithNothingAhead(std::size_t i)
    {
        std::size_t ahead;
        {
            std::unique_lock<SlimLock> lock(mutex_);
            paused_ = true;
            changed_.Wait(lock, [this] { return preparing_ == 0; });
            ahead = next_;
            next_ = i + 1;
        }
        for (std::size_t j = i; j < ahead; ++j) Undo(slots_[j]);
        slots_[i].stage = Stage::Ready;  // what it opens is this copy's to clean up
        struct ResumeAtEnd {
            Pipeline& pipeline;
            ~ResumeAtEnd() { pipeline.Resume(); }
        } resume{*this};
        Open(items_[i], slots_[i]);
        Stream(slots_[i]);
    }

    void Resume()
    {
        {
            std::lock_guard<SlimLock> lock(mutex_);
            paused_ = false;
        }
        changed_.WakeAll();
    }

    // Gives the gauge the bytes of the current file up to `to` that it has not had yet.
    void Report(Slot& slot, std::int64_t to)
    {
        if (to <= slot.reported) return;
        progress_.BytesRead(slot.reported, to);
        slot.reported = to;
    }

    // False when an earlier file failed to be put in place: the copy ends there.
    bool WaitUntilReady(std::size_t i)
    {
        std::unique_lock<SlimLock> lock(mutex_);
        copying_ = i;
        changed_.WakeAll();
        while (slots_[i].stage != Stage::Ready && !failure_) {
            if (!changed_.WaitFor(lock, kWaitSlice)) {
                lock.unlock();
                progress_.Waiting();
                lock.lock();
            }
        }
        return !failure_;
    }

    void Stream(Slot& slot)
    {
        if (!reader_) reader_.emplace(hashing_);
        File& output = *slot.output;
        std::int64_t copied = 0;
        Reading reading(*reader_, *slot.source, slot.source->Size() <= kHashedUpTo);
        for (;;) {
            const std::string_view chunk = reader_->Take();
            if (chunk.empty()) break;
            output.WriteAll(chunk.data(), chunk.size());
            copied += static_cast<std::int64_t>(chunk.size());
            Report(slot, copied);
            reader_->Release();
        }
        progress_.EmptyRead();
        slot.bytes = copied;
        slot.sha256 = reader_->Hash();
        output.SetStamp(slot.stamp);
    }

    // A preparing thread: opens, checks and creates ahead of the copy, and copies small files
    // whole.
    void PrepareAll()
    {
        const std::unique_ptr<char[]> buffer(new char[kTransferSize]);
        Sha256::Digest digest = hashing_.Start();
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<SlimLock> lock(mutex_);
                // Waits for work to the copy's end: a disk full can send the copy back.
                changed_.Wait(lock, [this] {
                    return failure_ || copyDone_ ||
                           (!paused_ && next_ < slots_.size() && next_ < copying_ + kLookAhead);
                });
                if (failure_ || copyDone_) return;
                i = next_++;
                slots_[i].stage = Stage::Preparing;
                ++preparing_;
            }
            try {
                Prepare(items_[i], slots_[i], buffer.get(), digest);
            } catch (...) {
                slots_[i].failure = std::current_exception();
            }
            {
                std::lock_guard<SlimLock> lock(mutex_);
                slots_[i].stage = Stage::Ready;
                --preparing_;
            }
            changed_.WakeAll();
        }
    }

    void Prepare(const CopyItem& item, Slot& slot, char* buffer, Sha256::Digest& digest)
    {
        Open(item, slot);
        // The copying thread streams a large file, and every file of a medium read in order.
        if (medium_.ReadsInOrder() || slot.source->Size() > kCopiedAhead) return;
        slot.bytes = CopyThrough(*slot.source, *slot.output, buffer, digest);
        slot.sha256 = digest.Hex();
        slot.output->SetStamp(slot.stamp);
        slot.copied = true;
        slot.source.reset();
    }

    void Open(const CopyItem& item, Slot& slot)
    {
        slot.source = medium_.Open(item.source);
        slot.stamp = slot.source->Stamp();
        slot.output.emplace(File::Create(slot.partial));
    }

    // Copies what is left of `source`. A short read of a disk file is its end: a small file
    // costs one read.
    static std::int64_t CopyThrough(SourceFile& source, File& output, char* buffer, Sha256::Digest& digest)
    {
        std::int64_t copied = 0;
        digest.Hex();  // what a failed file left unfinished
        for (;;) {
            const std::size_t got = source.Read(buffer, kTransferSize);
            digest.Add(buffer, got);
            if (got > 0) output.WriteAll(buffer, got);
            copied += static_cast<std::int64_t>(got);
            if (got < kTransferSize) return copied;
        }
    }

    // The finishing thread: puts each file in place in list order, closing it off the copying
    // thread.
    void FinishAll()
    {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<SlimLock> lock(mutex_);
                // What was handed on before a failure of the copy is still put in place.
                changed_.Wait(lock, [this] { return !toPlace_.empty() || copyDone_; });
                if (toPlace_.empty()) return;
                i = toPlace_.front();
                toPlace_.pop_front();
            }
            Slot& slot = slots_[i];
            try {
                slot.source.reset();
                PutInPlace(slot, items_[i].destination, moveAside_);
                slot.stage = Stage::Placed;
                if (slot.closeAtOnce) {
                    slot.output->Close();
                } else {
                    {
                        std::lock_guard<SlimLock> lock(mutex_);
                        toClose_.emplace_back(i, std::move(*slot.output));
                    }
                    changed_.WakeAll();
                }
                slot.output.reset();
                placed_({i, slot.bytes, slot.stamp, slot.sha256, slot.replaced, slot.atRestart});
            } catch (...) {
                Fail(i, std::current_exception());
                std::lock_guard<SlimLock> lock(mutex_);
                toPlace_.clear();  // nothing after a file that failed appears
                return;
            }
        }
    }

    // Most destinations are new: whether one replaces a file, and whether it may, is asked only
    // when something is there, which spares a look at the folder for every new file.
    static void PutInPlace(Slot& slot, const std::string& destination, const MoveAside& moveAside)
    {
        if (slot.output->RenameToNew(destination)) return;
        slot.replaced = CheckWritable(destination);
        if (moveAside && moveAside(destination) && slot.output->RenameToNew(destination)) return;
        try {
            slot.output->RenameTo(destination);
        } catch (const EInOutError& error) {
            if (!IsInUse(error.Code())) throw;
            // A program holds the file: the new one, whole and stamped, waits beside it.
            const std::string pending = destination + kPendingSuffix;
            slot.output->RenameTo(pending);
            if (!ScheduleForRestart(pending, destination)) {
                const DWORD code = GetLastError();
                throw EInOutError(code, Message(Text::WhileScheduling, {InOutSaid(code), ShownPath(pending),
                                                                        ShownPath(destination)}));
            }
            slot.atRestart = true;
        }
    }

    // The closing thread: a file in place is closed off the threads that put files in place.
    void CloseAll()
    {
        for (;;) {
            std::size_t index;
            std::optional<File> file;
            {
                std::unique_lock<SlimLock> lock(mutex_);
                changed_.Wait(lock, [this] { return !toClose_.empty() || placingDone_; });
                if (toClose_.empty()) return;
                index = toClose_.front().first;
                file.emplace(std::move(toClose_.front().second));
                toClose_.pop_front();
            }
            try {
                file->Close();
            } catch (...) {
                Fail(index, std::current_exception());
            }
        }
    }

    // A file error says which file it met: "File access denied while copying a to b".
    [[noreturn]] void RaiseNamingTheFile() const
    {
        try {
            std::rethrow_exception(failure_);
        } catch (const EInOutError& error) {
            if (std::string(error.what()) != InOutMessage(error.Code())) throw;
            const CopyItem& item = items_[failedAt_];
            throw EInOutError(error.Code(), Message(Text::WhileCopying, {InOutSaid(error.Code()),
                                                                          ShownPath(medium_.PathOf(item.source)),
                                                                          ShownPath(item.destination)}));
        }
    }

    // The first failure in list order is the one that ends the copy.
    void Fail(std::size_t i, std::exception_ptr failure)
    {
        {
            std::lock_guard<SlimLock> lock(mutex_);
            if (!failure_ || i < failedAt_) {
                failure_ = failure;
                failedAt_ = i;
            }
        }
        changed_.WakeAll();
    }

    // Nothing that was not put in place stays: its partial file goes.
    void CleanUp()
    {
        for (Slot& slot : slots_) {
            if (slot.stage == Stage::Placed || slot.stage == Stage::Waiting) continue;
            slot.source.reset();
            if (!slot.output) continue;
            slot.output.reset();
            DeleteFileAt(slot.partial);
        }
    }

    const MediumSource& medium_;
    const std::vector<CopyItem>& items_;
    CopyProgress& progress_;
    const std::function<void(const PlacedFile&)>& placed_;
    const MoveAside& moveAside_;
    std::vector<Slot> slots_;
    Sha256 hashing_;                   // the system's provider, opened once for the copy
    std::optional<ReadAhead> reader_;  // for large files, started with the first

    SlimLock mutex_;
    SlimCondition changed_;
    std::size_t next_ = 0;     // the next file to prepare
    std::size_t preparing_ = 0;  // files being prepared now
    bool paused_ = false;      // the preparing threads take no more files
    std::size_t copying_ = 0;  // the file the copying thread is at
    std::deque<std::size_t> toPlace_;
    bool copyDone_ = false;
    std::deque<std::pair<std::size_t, File>> toClose_;
    bool placingDone_ = false;
    std::exception_ptr failure_;
    std::size_t failedAt_ = 0;
};

}  // namespace

void CopyInOrder(const MediumSource& source, const std::vector<CopyItem>& items, CopyProgress& progress,
                 const std::function<void(const PlacedFile&)>& placed, const MoveAside& moveAside)
{
    Pipeline(source, items, progress, placed, moveAside).Run();
}

}  // namespace zelph
