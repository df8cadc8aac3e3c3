#include "engine/medium/payload_writer.h"

#include <windows.h>

#include <algorithm>
#include <set>
#include <atomic>
#include <thread>

#include <zstd.h>

#include "engine/medium/payload.h"
#include "engine/medium/payload_image.h"
#include "engine/system/pe_image.h"
#include "engine/system/text_case.h"

namespace zelph {

namespace {

struct Input {
    std::string name;
    std::uint64_t size;
    PackedStamp stamp;
};

// The bytes of the stream from `start`, `bytes` long, read from the files that hold them.
std::string StreamBytes(const MediumSource& medium, const std::vector<Input>& inputs,
                        const std::vector<std::uint64_t>& starts, std::uint64_t start, std::uint64_t bytes)
{
    std::string out;
    out.reserve(bytes);
    std::size_t file = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), start) - starts.begin()) - 1;
    while (out.size() < bytes) {
        while (inputs[file].size == 0 || starts[file] + inputs[file].size <= start + out.size()) ++file;
        const std::unique_ptr<SourceFile> source = medium.Open(inputs[file].name);
        std::uint64_t skip = start + out.size() - starts[file];
        std::string buffer(1 << 20, '\0');
        std::uint64_t left = std::min<std::uint64_t>(inputs[file].size - skip, bytes - out.size());
        while (left > 0) {
            const std::size_t got = source->Read(buffer.data(), buffer.size());
            if (got == 0) throw EInOutError(ERROR_HANDLE_EOF);  // the file shrank while it was read
            std::size_t from = static_cast<std::size_t>(std::min<std::uint64_t>(skip, got));
            skip -= from;
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(got - from, left));
            out.append(buffer, from, take);
            left -= take;
        }
    }
    return out;
}

std::string Compress(const std::string& bytes, int level)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, level);
    ZSTD_CCtx_setParameter(context, ZSTD_c_enableLongDistanceMatching, 1);
    ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, 1);
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    const std::size_t size = ZSTD_compress2(context, out.data(), out.size(), bytes.data(), bytes.size());
    ZSTD_freeCCtx(context);
    if (ZSTD_isError(size)) throw SetupError(std::string("Compression failed: ") + ZSTD_getErrorName(size));
    out.resize(size);
    return out;
}

// Compresses every frame of the stream, as many at once as there are processors.
std::vector<std::string> CompressFrames(const MediumSource& medium, const std::vector<Input>& inputs,
                                        const std::vector<std::uint64_t>& starts, std::uint64_t total)
{
    const std::size_t count = static_cast<std::size_t>((total + kFrameBytes - 1) / kFrameBytes);
    std::vector<std::string> frames(count);
    std::vector<std::exception_ptr> failures(count);
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i; (i = next++) < count;) {
            try {
                const std::uint64_t start = i * kFrameBytes;
                frames[i] = Compress(StreamBytes(medium, inputs, starts, start,
                                                 std::min(kFrameBytes, total - start)),
                                     kOneFileLevel);
            } catch (...) {
                failures[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < processors; ++i) threads.emplace_back(work);
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    return frames;
}

void WriteAllTo(File& file, const std::string& bytes)
{
    file.WriteAll(bytes.data(), bytes.size());
}

}  // namespace

std::vector<std::string> MediumFileNames(const Medium& medium)
{
    std::vector<std::string> names = {kLicenseFile, kLogoFile, kTargetFile, kSourceFile, kFoldersFile, kIconFile};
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

    std::vector<Input> inputs;
    std::vector<std::uint64_t> starts;
    PayloadIndex index;
    std::uint64_t total = 0;
    for (const std::string& name : names) {
        const std::unique_ptr<SourceFile> file = medium.Open(name);
        inputs.push_back({name, static_cast<std::uint64_t>(file->Size()), file->Stamp()});
        starts.push_back(total);
        index.files.push_back({name, total, inputs.back().size, inputs.back().stamp});
        total += inputs.back().size;
    }
    const std::vector<std::string> frames = CompressFrames(medium, inputs, starts, total);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::uint64_t start = i * kFrameBytes;
        index.frames.push_back({0, frames[i].size(), start, std::min(kFrameBytes, total - start)});
    }
    const std::string rawIndex = EncodeIndex(index);
    const std::string packedIndex = Compress(rawIndex, kOneFileLevel);

    PayloadTable table;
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

    const std::string fresh = target + ".zelph-new";
    try {
        File out = File::Create(fresh);
        WriteAllTo(out, image);
        WriteAllTo(out, packedIndex);
        for (const std::string& frame : frames) WriteAllTo(out, frame);
        out.Close();
    } catch (...) {
        DeleteFileAt(fresh);  // never half a setup where the whole one is expected
        throw;
    }
    if (!MoveFileExA(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        const DWORD error = GetLastError();
        DeleteFileAt(fresh);
        throw EInOutError(error);
    }
    return {index.files.size(), total, table.size, frames.size(), table.offset + table.size};
}

}  // namespace zelph
