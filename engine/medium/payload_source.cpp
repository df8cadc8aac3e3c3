#include "engine/medium/payload_source.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include <zstd.h>

#include "engine/platform/slim_sync.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

constexpr std::size_t kInputChunk = 1 << 20;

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

// The program's own file stays open for the run: the stream is read from it as it is decoded.
File OpenProgram(const std::string& program)
{
    try {
        return File::OpenRead(program);
    } catch (const SetupError& error) {
        throw EPayloadDamaged("the program's own file cannot be read: " + std::string(error.what()));
    }
}

}  // namespace

// The frames after frame 0, decoded one after the other as they are read. A read goes on from
// where the last one ended, passing over the bytes of files nobody reads; a read behind it
// starts the decoding again from the beginning (a source named by two rows, a file copied
// again after a full disk).
class PayloadSource::Stream {
public:
    Stream(const File& file, const PayloadTable& table, const PayloadIndex& index)
        : file_(file), context_(ZSTD_createDCtx()),
          start_(index.frames.size() > 1 ? index.frames[1].start : table.totalBytes),
          end_(table.totalBytes),
          compressedStart_(table.offset + (index.frames.size() > 1 ? index.frames[1].at : 0)),
          compressedEnd_(table.offset + table.size - table.indexSize)
    {
        ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, kLargestWindowLog);
        Restart();
    }
    ~Stream() { ZSTD_freeDCtx(context_); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Up to `size` bytes of the whole stream from `at`, which lies past frame 0; at least one
    // unless `at` is its end. Raises EPayloadDamaged.
    std::size_t Read(std::uint64_t at, void* buffer, std::size_t size)
    {
        std::lock_guard<SlimLock> lock(mutex_);
        if (at < position_) Restart();
        while (position_ < at) {
            const std::size_t skip = static_cast<std::size_t>(std::min<std::uint64_t>(at - position_, kInputChunk));
            if (scratch_.size() < skip) scratch_.resize(kInputChunk);
            Decode(scratch_.data(), skip);
        }
        return Decode(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(size, end_ - at)));
    }

    // Decodes the whole stream once, into nothing: every frame's checksum and the stream's
    // length are checked before a byte of it is used. Raises EPayloadDamaged.
    void Verify()
    {
        if (start_ == end_) return;  // every product file is empty: no stream
        std::lock_guard<SlimLock> lock(mutex_);
        Restart();
        std::string scratch(kInputChunk, '\0');
        while (position_ < end_)
            Decode(scratch.data(), static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), end_ - position_)));
        // The last frame's checksum follows its last byte: read when the decoder says the
        // frame is done.
        while (lastResult_ != 0) {
            if (in_.pos == in_.size) Refill();
            ZSTD_outBuffer out{scratch.data(), scratch.size(), 0};
            lastResult_ = ZSTD_decompressStream(context_, &out, &in_);
            if (ZSTD_isError(lastResult_))
                throw EPayloadDamaged(std::string("the stream does not decode: ") + ZSTD_getErrorName(lastResult_));
            if (out.pos != 0) throw EPayloadDamaged("the stream holds more than its files");
        }
        if (in_.pos != in_.size || next_ != compressedEnd_) throw EPayloadDamaged("bytes follow the stream's last frame");
        Restart();
    }

private:
    void Restart()
    {
        ZSTD_DCtx_reset(context_, ZSTD_reset_session_only);
        position_ = start_;
        next_ = compressedStart_;
        lastResult_ = 1;
        frameStarts_ = true;
        input_.clear();
        in_ = {input_.data(), 0, 0};
    }

    // Decodes into `buffer` until something came out, or `size` is 0. Each frame's header is
    // judged as the frame begins.
    std::size_t Decode(void* buffer, std::size_t size)
    {
        ZSTD_outBuffer out{buffer, size, 0};
        while (out.pos == 0 && size > 0) {
            if (in_.pos == in_.size) Refill();
            if (frameStarts_) JudgeFrameAt(next_ - (in_.size - in_.pos));
            lastResult_ = ZSTD_decompressStream(context_, &out, &in_);
            if (ZSTD_isError(lastResult_))
                throw EPayloadDamaged(std::string("the stream does not decode: ") + ZSTD_getErrorName(lastResult_));
            frameStarts_ = lastResult_ == 0;
        }
        position_ += out.pos;
        return out.pos;
    }

    void JudgeFrameAt(std::uint64_t at)
    {
        const std::uint64_t size = std::min<std::uint64_t>(kLongestFrameHeader, compressedEnd_ - at);
        const std::string header = ReadExactly(file_, at, size);
        RequireChecksum(header.data(), header.size());
    }

    void Refill()
    {
        if (next_ == compressedEnd_) throw EPayloadDamaged("the stream ends before its files do");
        const std::uint64_t size = std::min<std::uint64_t>(kInputChunk, compressedEnd_ - next_);
        input_ = ReadExactly(file_, next_, size);
        next_ += size;
        in_ = {input_.data(), input_.size(), 0};
    }

    const File& file_;
    ZSTD_DCtx* context_;
    const std::uint64_t start_, end_;                     // in the uncompressed stream
    const std::uint64_t compressedStart_, compressedEnd_;  // in the file
    SlimLock mutex_;
    std::uint64_t position_ = 0;  // what the next decoded byte is
    std::uint64_t next_ = 0;      // where the next input is read from
    std::size_t lastResult_ = 1;  // the decoder's last word: 0 when a frame was done, checksum and all
    bool frameStarts_ = true;     // the next input begins a frame, whose header is judged first
    std::string input_, scratch_;
    ZSTD_inBuffer in_{};
};

namespace {

// One file of the payload: frame 0's bytes held in memory, the stream's decoded as they are read.
class PackedFile : public SourceFile {
public:
    PackedFile(const std::string& head, PayloadSource::Stream& stream, const PayloadEntry& entry)
        : head_(head), stream_(stream), entry_(entry), at_(entry.at)
    {
    }

    std::size_t Read(void* buffer, std::size_t size) override
    {
        const std::uint64_t end = entry_.at + entry_.size;
        char* into = static_cast<char*>(buffer);
        std::size_t done = 0;
        while (done < size && at_ < end) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, end - at_));
            std::size_t got;
            if (at_ < head_.size()) {
                got = static_cast<std::size_t>(std::min<std::uint64_t>(want, head_.size() - at_));
                std::memcpy(into + done, head_.data() + at_, got);
            } else {
                got = stream_.Read(at_, into + done, want);
            }
            done += got;
            at_ += got;
        }
        return done;
    }
    std::int64_t Size() override { return static_cast<std::int64_t>(entry_.size); }
    PackedStamp Stamp() const override { return entry_.stamp; }

private:
    const std::string& head_;
    PayloadSource::Stream& stream_;
    const PayloadEntry& entry_;
    std::uint64_t at_;
};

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
    if (table_.signatureSize > table_.offset) throw EPayloadDamaged("the table's signature cannot be");
    PayloadHash hash;
    std::string chunk(kInputChunk, '\0');
    for (std::uint64_t done = 0; done < table_.size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), table_.size - done));
        const std::size_t got = file_.ReadAt(static_cast<std::int64_t>(table_.offset + done), chunk.data(), want);
        if (got == 0) throw EPayloadDamaged("the file ends inside the payload");
        hash.Add(chunk.data(), got);
        done += got;
    }
    if (hash.Value() != table_.hash) throw EPayloadDamaged("the payload's hash differs from the table's");
    const std::uint64_t indexAt = table_.offset + table_.size - table_.indexSize;
    index_ = DecodeIndex(DecodeFrame(ReadExactly(file_, indexAt, table_.indexSize), table_.indexBytes), table_);
    if (!index_.frames.empty()) {
        const PayloadFrame& first = index_.frames.front();
        head_ = DecodeFrame(ReadExactly(file_, table_.offset + first.at, first.compressed), first.bytes);
    }
    for (std::size_t i = 0; i < index_.files.size(); ++i) byName_.emplace(ToLower(index_.files[i].name), i);
    stream_ = std::make_unique<Stream>(file_, table_, index_);
    stream_->Verify();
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
    if (!entry) throw EInOutError(kFileNotFound);
    return static_cast<std::int64_t>(entry->size);
}

std::unique_ptr<SourceFile> PayloadSource::Open(const std::string& name) const
{
    const PayloadEntry* entry = Find(name);
    if (!entry) throw EInOutError(kFileNotFound);
    return std::make_unique<PackedFile>(head_, *stream_, *entry);
}

}  // namespace zelph
