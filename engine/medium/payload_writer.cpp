/*
 * Builds a one-file setup from a program's image and a medium. StreamReader joins the medium's
 * files into one run of bytes and notes where each lies; CompressFrames cuts that run into frames
 * and compresses them on several threads; WriteOneFile makes the index and the table from the
 * results and writes everything out. The list of files is complete only when the stream was read
 * to its end, so the index comes after compression. The compressed frames stay in memory until
 * then, because the table in the image needs their sizes and hash.
 */
#include "engine/medium/payload_writer.h"

#include <windows.h>

#include <algorithm>
#include <deque>
#include <set>
#include <thread>

#include <zstd.h>

#include "engine/medium/payload.h"
#include "engine/medium/payload_image.h"
#include "engine/system/pe_image.h"
#include "engine/system/text_case.h"

namespace zelph {

namespace {

// The medium's files one after the other as one stream, each file opened once, its size and
// stamp taken as it is read.
class StreamReader {
public:
    StreamReader(const MediumSource& medium, const std::vector<std::string>& names)
        : medium_(medium), names_(names)
    {
    }

    // The next `size` bytes of the stream, fewer at its end, none after it.
    std::string Next(std::size_t size)
    {
        std::string bytes(size, '\0');
        std::size_t filled = 0;
        while (filled < size) {
            // When the buffer fills just as a file ends, any empty files after it get their
            // entries in the next call, which may return nothing. Read until then, or the list of
            // files may be short.
            if (!current_ && !OpenNext()) break;
            const std::size_t got = current_->Read(bytes.data() + filled, size - filled);
            // The file's end: the loop goes on with the next one, so one call may span many small
            // files, and an empty file keeps its entry with size 0.
            if (got == 0) {
                current_.reset();
                continue;
            }
            files_.back().size += got;
            filled += got;
        }
        bytes.resize(filled);
        return bytes;
    }

    // The files read so far, with where each starts in the stream, its size and its stamp.
    std::vector<PayloadEntry> Files() const { return files_; }

private:
    bool OpenNext()
    {
        if (next_ == names_.size()) return false;
        current_ = medium_.Open(names_[next_]);
        // The file before was read to its end, so its size is final: after files of 10 and 5 bytes
        // the third starts at 15.
        const std::uint64_t at = files_.empty() ? 0 : files_.back().at + files_.back().size;
        files_.push_back({names_[next_], at, 0, current_->Stamp()});
        ++next_;
        return true;
    }

    const MediumSource& medium_;
    const std::vector<std::string>& names_;
    std::size_t next_ = 0;
    std::unique_ptr<SourceFile> current_;
    std::vector<PayloadEntry> files_;
};

std::string Compress(const std::string& bytes, int level)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1);
    // The bound covers the worst case, bytes that do not shrink at all, so the output cannot run
    // out of room.
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), bytes.data(), bytes.size());
    // Freed before the result is judged, so that the throw below leaves no context behind.
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size)) throw SetupError(std::string("Compression failed: ") + ZSTD_getErrorName(size));
    out.resize(size);
    return out;
}

// The stream cut into frames, read in order on this thread while as many threads as there are
// processors compress the frames read before: no more than that many frames are in memory.
std::deque<std::string> CompressFrames(StreamReader& reader, std::vector<PayloadFrame>& frames)
{
    // Deques: a thread writes into its own element while later ones are added.
    std::deque<std::string> packed;
    // An exception leaving a thread's function would end the process, so each thread keeps its own
    // here for the calling thread to raise.
    std::deque<std::exception_ptr> failures;
    std::deque<std::thread> running;
    // Declared after the deques and so destroyed before them: when reading or starting a thread
    // throws, the running threads are joined while the elements they write to still exist.
    struct JoinAll {
        std::deque<std::thread>& threads;
        ~JoinAll()
        {
            for (std::thread& thread : threads) thread.join();
        }
    } joinAll{running};
    // hardware_concurrency may return 0 when the number is unknown; the limit below would then
    // take the front of an empty deque.
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    for (std::string bytes; !(bytes = reader.Next(kFrameBytes)).empty();) {
        const std::uint64_t start = frames.empty() ? 0 : frames.back().start + frames.back().bytes;
        frames.push_back({0, 0, start, bytes.size()});
        // At the limit the oldest thread is waited for, even when a later one is done sooner.
        if (running.size() == processors) {
            running.front().join();
            running.pop_front();
        }
        running.emplace_back([bytes = std::move(bytes), &out = packed.emplace_back(),
                              &failure = failures.emplace_back()] {
            try {
                out = Compress(bytes, kOneFileLevel);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    }
    for (std::thread& thread : running) thread.join();
    // joinAll still runs on return, and joining a thread twice throws.
    running.clear();
    // Read only after every thread has ended. When several failed, the error of the earliest frame
    // is raised.
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    for (std::size_t i = 0; i < packed.size(); ++i) frames[i].compressed = packed[i].size();
    return packed;
}

}  // namespace

std::vector<std::string> MediumFileNames(const Medium& medium)
{
    std::vector<std::string> names = {kLicenseFile, kLogoFile, kTargetFile, kSourceFile, kFoldersFile, kIconFile};
    // Starts with the six fixed names, so a source row that repeats one is left out. Names are
    // compared in lower case and the first spelling stays.
    std::set<std::string> seen;
    for (const std::string& name : names) seen.insert(ToLower(name));
    for (const std::string& source : medium.sources.Get())
        if (seen.insert(ToLower(source)).second) names.push_back(source);
    return names;
}

OneFileResult WriteOneFile(const std::string& program, const MediumSource& medium,
                           const std::vector<std::string>& names, const std::string& target)
{
    std::string image = ImageWithoutPayload(ReadWholeFile(program));
    const ResourceBytes slot = FindRawResource(image, kPayloadTableId);
    if (slot.size < kPayloadTableSize) throw SetupError("The program's payload table is too small");

    StreamReader reader(medium, names);
    PayloadIndex index;
    const std::deque<std::string> frames = CompressFrames(reader, index.frames);
    index.files = reader.Files();
    const std::uint64_t total = index.frames.empty() ? 0 : index.frames.back().start + index.frames.back().bytes;
    const std::string rawIndex = EncodeIndex(index);
    const std::string packedIndex = Compress(rawIndex, kOneFileLevel);

    PayloadTable table;
    // The encoded table takes the place of as many bytes as it has, so the image keeps this length
    // and the payload starts here.
    table.offset = image.size();
    table.indexSize = packedIndex.size();
    table.indexBytes = rawIndex.size();
    table.frameCount = frames.size();
    table.fileCount = index.files.size();
    table.totalBytes = total;
    PayloadHash hash;
    hash.Add(packedIndex.data(), packedIndex.size());
    table.size = packedIndex.size();
    for (const std::string& frame : frames) {
        hash.Add(frame.data(), frame.size());
        table.size += frame.size();
    }
    table.hash = hash.Value();
    image.replace(slot.offset, kPayloadTableSize, EncodeTable(table));

    // In the target's own folder, so the move is a rename on one volume; a target already there
    // stays as it was until then.
    const std::string fresh = target + ".zelph-new";
    try {
        File out = File::Create(fresh);
        out.WriteAll(image.data(), image.size());
        out.WriteAll(packedIndex.data(), packedIndex.size());
        for (const std::string& frame : frames) out.WriteAll(frame.data(), frame.size());
        out.Close();
    } catch (...) {
        DeleteFileAt(fresh);  // never half a setup where the whole one is expected
        throw;
    }
    if (!MoveFileExA(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        // Taken before the delete, whose own system calls could replace it.
        const DWORD error = GetLastError();
        DeleteFileAt(fresh);
        throw EInOutError(error);
    }
    return {index.files.size(), total, table.size, frames.size(), table.offset + table.size};
}

}  // namespace zelph
