#include "engine/medium/payload_source.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include <zstd.h>

#include "engine/system/slim_sync.h"
#include "engine/system/text_case.h"

namespace zelph {

namespace {

// Frames decoded ahead of the one a reader asks for, and how many decoded frames are kept:
// with kFrameBytes each, this bounds the payload's memory, whatever its size.
constexpr std::size_t kAhead = 3;
constexpr std::size_t kKept = kAhead + 3;
constexpr int kDecoders = 2;

// Reads `size` bytes at `offset` of the file whole; raises EPayloadDamaged when it ends first.
std::string ReadExactly(const File& file, std::uint64_t offset, std::uint64_t size)
{
    std::string bytes(size, '\0');
    std::uint64_t done = 0;
    while (done < size) {
        const std::size_t got = file.ReadAt(static_cast<std::int64_t>(offset + done),
                                            bytes.data() + done, static_cast<std::size_t>(size - done));
        if (got == 0) throw EPayloadDamaged("the file ends inside the payload");
        done += got;
    }
    return bytes;
}

}  // namespace

// The decoded frames: a reader's thread decodes the frame it needs when nobody has, and two
// threads decode the next frames meanwhile; a few are kept, the least recently used go.
class PayloadSource::Frames {
public:
    Frames(const File& file, const PayloadTable& table, const PayloadIndex& index)
        : file_(file), table_(table), index_(index)
    {
        for (int i = 0; i < kDecoders; ++i) decoders_.emplace_back([this] { DecodeAhead(); });
    }
    ~Frames()
    {
        {
            std::lock_guard<SlimLock> lock(mutex_);
            quit_ = true;
        }
        changed_.WakeAll();
        for (std::thread& decoder : decoders_) decoder.join();
    }

    // The frame's bytes; raises EPayloadDamaged.
    std::shared_ptr<const std::string> Get(std::size_t frame)
    {
        std::unique_lock<SlimLock> lock(mutex_);
        Ask(frame + 1, lock);
        for (;;) {
            Slot& slot = slots_[frame];
            slot.lastUse = ++clock_;
            if (slot.failure) std::rethrow_exception(slot.failure);
            if (slot.data) return slot.data;
            if (!slot.decoding) break;
            changed_.Wait(lock, [&] { return !slots_[frame].decoding; });
        }
        Decode(frame, lock);
        Slot& slot = slots_[frame];
        if (slot.failure) std::rethrow_exception(slot.failure);
        return slot.data;
    }

private:
    struct Slot {
        std::shared_ptr<const std::string> data;
        std::exception_ptr failure;
        bool decoding = false;
        std::uint64_t lastUse = 0;
    };

    // Asks the decoders for the frames from `first` on that are not there yet.
    void Ask(std::size_t first, std::unique_lock<SlimLock>&)
    {
        const std::size_t last = std::min(first + kAhead, index_.frames.size());
        for (std::size_t frame = first; frame < last; ++frame) {
            const auto found = slots_.find(frame);
            if (found != slots_.end() && (found->second.data || found->second.decoding)) continue;
            if (std::find(wanted_.begin(), wanted_.end(), frame) == wanted_.end()) wanted_.push_back(frame);
        }
        changed_.WakeAll();
    }

    // Decodes a frame with the lock let go meanwhile, then keeps it.
    void Decode(std::size_t frame, std::unique_lock<SlimLock>& lock)
    {
        slots_[frame].decoding = true;
        lock.unlock();
        std::shared_ptr<const std::string> data;
        std::exception_ptr failure;
        try {
            const PayloadFrame& at = index_.frames[frame];
            data = std::make_shared<const std::string>(
                DecodeFrame(ReadExactly(file_, table_.offset + at.at, at.compressed), at.bytes));
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        Slot& slot = slots_[frame];
        slot.decoding = false;
        slot.data = std::move(data);
        slot.failure = failure;
        slot.lastUse = std::max(slot.lastUse, clock_);
        LetGoOfOld();
        changed_.WakeAll();
    }

    void LetGoOfOld()
    {
        std::size_t kept = 0;
        for (const auto& [frame, slot] : slots_) kept += slot.data != nullptr;
        while (kept > kKept) {
            auto oldest = slots_.end();
            for (auto it = slots_.begin(); it != slots_.end(); ++it)
                if (it->second.data && (oldest == slots_.end() || it->second.lastUse < oldest->second.lastUse))
                    oldest = it;
            slots_.erase(oldest);  // a reader that holds it keeps its bytes
            --kept;
        }
    }

    void DecodeAhead()
    {
        std::unique_lock<SlimLock> lock(mutex_);
        for (;;) {
            changed_.Wait(lock, [this] { return quit_ || !wanted_.empty(); });
            if (quit_) return;
            const std::size_t frame = wanted_.front();
            wanted_.pop_front();
            const auto found = slots_.find(frame);
            if (found != slots_.end() && (found->second.data || found->second.decoding)) continue;
            Decode(frame, lock);
        }
    }

    const File& file_;
    const PayloadTable& table_;
    const PayloadIndex& index_;
    SlimLock mutex_;
    SlimCondition changed_;
    std::map<std::size_t, Slot> slots_;
    std::deque<std::size_t> wanted_;
    std::uint64_t clock_ = 0;
    bool quit_ = false;
    std::vector<std::thread> decoders_;
};

namespace {

// One file of the payload: its bytes, taken from the frames that hold them.
class PackedFile : public SourceFile {
public:
    PackedFile(PayloadSource::Frames& frames, const PayloadIndex& index, const PayloadEntry& entry)
        : frames_(frames), index_(index), entry_(entry), at_(entry.at)
    {
    }

    std::size_t Read(void* buffer, std::size_t size) override
    {
        const std::uint64_t end = entry_.at + entry_.size;
        std::size_t done = 0;
        while (done < size && at_ < end) {
            const PayloadFrame& frame = FrameAt(at_);
            const std::uint64_t inFrame = at_ - frame.start;
            const std::size_t take = static_cast<std::size_t>(
                std::min<std::uint64_t>({size - done, end - at_, frame.bytes - inFrame}));
            std::memcpy(static_cast<char*>(buffer) + done, current_->data() + inFrame, take);
            done += take;
            at_ += take;
        }
        return done;
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(entry_.size); }
    PackedStamp Stamp() const override { return entry_.stamp; }

private:
    const PayloadFrame& FrameAt(std::uint64_t at)
    {
        const auto next = std::upper_bound(index_.frames.begin(), index_.frames.end(), at,
                                           [](std::uint64_t offset, const PayloadFrame& frame) {
                                               return offset < frame.start;
                                           });
        const std::size_t number = static_cast<std::size_t>(next - index_.frames.begin()) - 1;
        if (number != currentFrame_ || !current_) {
            current_ = frames_.Get(number);
            currentFrame_ = number;
        }
        return index_.frames[number];
    }

    PayloadSource::Frames& frames_;
    const PayloadIndex& index_;
    const PayloadEntry& entry_;
    std::uint64_t at_;
    std::shared_ptr<const std::string> current_;
    std::size_t currentFrame_ = 0;
};

// The program's own file stays open for the run: the frames are read from it as they are needed.
File OpenProgram(const std::string& program)
{
    try {
        return File::OpenRead(program);
    } catch (const SetupError& error) {
        throw EPayloadDamaged("the program's own file cannot be read: " + std::string(error.what()));
    }
}

}  // namespace

PayloadSource::PayloadSource(std::string program, const PayloadTable& table)
    : program_(std::move(program)), table_(table), file_(OpenProgram(program_))
{
    const std::uint64_t length = static_cast<std::uint64_t>(file_.Size());
    if (table_.offset > length || table_.size > length - table_.offset)
        throw EPayloadDamaged("the file is " + std::to_string(length) + " bytes, the payload ends at " +
                              std::to_string(table_.offset + table_.size));
    if (table_.indexSize == 0 || table_.indexSize > table_.size || table_.indexBytes > kLargestIndex)
        throw EPayloadDamaged("the table's index cannot be");
    PayloadHash hash;
    std::string chunk(1 << 20, '\0');
    for (std::uint64_t done = 0; done < table_.size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), table_.size - done));
        const std::size_t got = file_.ReadAt(static_cast<std::int64_t>(table_.offset + done), chunk.data(), want);
        if (got == 0) throw EPayloadDamaged("the file ends inside the payload");
        hash.Add(chunk.data(), got);
        done += got;
    }
    if (hash.Value() != table_.hash) throw EPayloadDamaged("the payload's hash differs from the table's");
    index_ = DecodeIndex(DecodeFrame(ReadExactly(file_, table_.offset, table_.indexSize), table_.indexBytes),
                         table_);
    for (std::size_t i = 0; i < index_.files.size(); ++i) byName_.emplace(ToLower(index_.files[i].name), i);
    frames_ = std::make_unique<Frames>(file_, table_, index_);
}

PayloadSource::~PayloadSource() = default;

const PayloadEntry* PayloadSource::Find(const std::string& name) const
{
    const auto found = byName_.find(ToLower(name));
    return found == byName_.end() ? nullptr : &index_.files[found->second];
}

std::string PayloadSource::ReadWhole(const std::string& name) const
{
    if (!Find(name)) throw EFOpenError(PathOf(name));
    return ReadThrough(name);
}

std::int64_t PayloadSource::SizeOf(const std::string& name) const
{
    const PayloadEntry* entry = Find(name);
    if (!entry) throw EInOutError(ERROR_FILE_NOT_FOUND);
    return static_cast<std::int64_t>(entry->size);
}

std::unique_ptr<SourceFile> PayloadSource::Open(const std::string& name) const
{
    const PayloadEntry* entry = Find(name);
    if (!entry) throw EInOutError(ERROR_FILE_NOT_FOUND);
    return std::make_unique<PackedFile>(*frames_, index_, *entry);
}

}  // namespace zelph
