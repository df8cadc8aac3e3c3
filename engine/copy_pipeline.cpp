#include "engine/copy_pipeline.h"

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/errors.h"
#include "engine/slim_sync.h"
#include "engine/text_case.h"

namespace zelph {

namespace {

// What one read or write moves.
constexpr std::size_t kTransferSize = 1 << 20;
// Files up to this size are copied whole by the preparing threads; larger ones stream on the
// copying thread. With the look-ahead this bounds the memory held by files in flight (2 MiB).
constexpr std::size_t kWholeInMemory = 64 << 10;
// How far the preparing threads may run ahead of the copy, in files.
constexpr std::size_t kLookAhead = 32;
// Two: one waits on the system while the other works; a third only queues at the same server
// (measured: slower).
constexpr int kPreparingThreads = 2;
constexpr auto kWaitSlice = std::chrono::milliseconds(50);

const char kPartialSuffix[] = ".zelph-partial";

// The file a destination is written to before it is put in place in one step.
std::string PartialPath(const std::string& destination)
{
    return destination + kPartialSuffix;
}

// Reads a source ahead of the writes on a thread of its own, two buffers in flight, so that
// reading and writing a large file overlap.
class ReadAhead {
public:
    explicit ReadAhead(File& source) : source_(source), thread_([this] { Read(); }) {}
    ~ReadAhead()
    {
        {
            std::lock_guard<SlimLock> lock(mutex_);
            stop_ = true;
        }
        changed_.WakeAll();
        thread_.join();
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

    void Read()
    {
        for (std::size_t next = 0;; next ^= 1) {
            {
                std::unique_lock<SlimLock> lock(mutex_);
                changed_.Wait(lock, [&] { return stop_ || !buffers_[next].full; });
                if (stop_) return;
            }
            Buffer& buffer = buffers_[next];
            try {
                buffer.size = source_.Read(buffer.data.get(), kTransferSize);
            } catch (...) {
                buffer.failure = std::current_exception();
            }
            {
                std::lock_guard<SlimLock> lock(mutex_);
                buffer.full = true;
            }
            changed_.WakeAll();
            if (buffer.size == 0 || buffer.failure) return;
        }
    }

    File& source_;
    Buffer buffers_[2];
    std::size_t take_ = 0;
    bool stop_ = false;
    SlimLock mutex_;
    SlimCondition changed_;
    std::thread thread_;
};

enum class Stage { Waiting, Preparing, Ready, Placed };

// One file on its way: what the preparing threads opened and, for a small file, copied.
struct Slot {
    Stage stage = Stage::Waiting;
    std::string partial;
    std::optional<File> source;
    std::optional<File> output;
    PackedStamp stamp = kNoStamp;
    bool replaced = false;
    bool copied = false;     // the whole file is in the partial file already
    bool closeAtOnce = false;  // a later row puts another file in its place: it must be closed first
    std::string head;        // a large file's first bytes, read while deciding its size
    std::int64_t bytes = 0;  // what was copied
    std::exception_ptr failure;
};

class Pipeline {
public:
    Pipeline(const std::vector<CopyItem>& items, CopyProgress& progress,
             const std::function<void(const PlacedFile&)>& placed)
        : items_(items), progress_(progress), placed_(placed), slots_(items.size())
    {
        // Two rows for one destination write different partial files, and the earlier file is
        // closed before the later one takes its place.
        std::map<std::string, std::size_t> last;
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto [earlier, first] = last.try_emplace(ToLower(items[i].destination), i);
            slots_[i].partial = first ? PartialPath(items[i].destination)
                                      : items[i].destination + "." + std::to_string(i) + kPartialSuffix;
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
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    // The copying thread: takes the files in list order, moves a large file's data, and hands
    // each on to be put in place.
    void CopyAll()
    {
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            if (!WaitUntilReady(i)) return;
            Slot& slot = slots_[i];
            try {
                if (slot.failure) std::rethrow_exception(slot.failure);
                if (slot.copied) {
                    progress_.BytesRead(0, slot.bytes);
                    progress_.EmptyRead();
                } else {
                    Stream(slot);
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
        File& output = *slot.output;
        output.WriteAll(slot.head.data(), slot.head.size());
        progress_.BytesRead(0, static_cast<std::int64_t>(slot.head.size()));
        std::int64_t copied = static_cast<std::int64_t>(slot.head.size());
        std::string().swap(slot.head);
        ReadAhead reader(*slot.source);
        for (;;) {
            const std::string_view chunk = reader.Take();
            if (chunk.empty()) break;
            output.WriteAll(chunk.data(), chunk.size());
            progress_.BytesRead(copied, copied + static_cast<std::int64_t>(chunk.size()));
            copied += static_cast<std::int64_t>(chunk.size());
            reader.Release();
        }
        progress_.EmptyRead();
        slot.bytes = copied;
        output.SetStamp(slot.stamp);
    }

    // A preparing thread: opens, checks and creates ahead of the copy, and copies small files
    // whole.
    void PrepareAll()
    {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<SlimLock> lock(mutex_);
                changed_.Wait(lock, [this] {
                    return failure_ || next_ >= slots_.size() || next_ < copying_ + kLookAhead;
                });
                if (failure_ || next_ >= slots_.size()) return;
                i = next_++;
                slots_[i].stage = Stage::Preparing;
            }
            try {
                Prepare(items_[i], slots_[i]);
            } catch (...) {
                slots_[i].failure = std::current_exception();
            }
            {
                std::lock_guard<SlimLock> lock(mutex_);
                slots_[i].stage = Stage::Ready;
            }
            changed_.WakeAll();
        }
    }

    static void Prepare(const CopyItem& item, Slot& slot)
    {
        slot.source.emplace(File::OpenRead(item.source));
        slot.stamp = slot.source->Stamp();
        slot.replaced = CheckWritable(item.destination);
        slot.output.emplace(File::Create(slot.partial));
        std::string& head = slot.head;
        head.resize(kWholeInMemory);
        // A short read of a disk file is its end: a small file costs one read.
        const std::size_t filled = slot.source->Read(head.data(), head.size());
        head.resize(filled);
        if (filled == kWholeInMemory) return;  // a large file: the copying thread streams it
        slot.output->WriteAll(head.data(), head.size());
        slot.output->SetStamp(slot.stamp);
        slot.bytes = static_cast<std::int64_t>(filled);
        slot.copied = true;
        std::string().swap(head);
        slot.source.reset();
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
                slot.output->RenameTo(items_[i].destination);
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
                placed_({i, slot.bytes, slot.stamp, slot.replaced});
            } catch (...) {
                Fail(i, std::current_exception());
                std::lock_guard<SlimLock> lock(mutex_);
                toPlace_.clear();  // nothing after a file that failed appears
                return;
            }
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

    const std::vector<CopyItem>& items_;
    CopyProgress& progress_;
    const std::function<void(const PlacedFile&)>& placed_;
    std::vector<Slot> slots_;

    SlimLock mutex_;
    SlimCondition changed_;
    std::size_t next_ = 0;     // the next file to prepare
    std::size_t copying_ = 0;  // the file the copying thread is at
    std::deque<std::size_t> toPlace_;
    bool copyDone_ = false;
    std::deque<std::pair<std::size_t, File>> toClose_;
    bool placingDone_ = false;
    std::exception_ptr failure_;
    std::size_t failedAt_ = 0;
};

}  // namespace

void CopyInOrder(const std::vector<CopyItem>& items, CopyProgress& progress,
                 const std::function<void(const PlacedFile&)>& placed)
{
    Pipeline(items, progress, placed).Run();
}

}  // namespace zelph
