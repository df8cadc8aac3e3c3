#include "engine/publish/payload_writer.h"

#include <algorithm>
#include <set>
#include <thread>

#include <zstd.h>

#include "engine/formats/pe_image.h"
#include "engine/medium/payload.h"
#include "engine/medium/payload_image.h"
#include "engine/medium/setup_script.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

// The medium's files one after the other as one stream, each file opened once, its size and
// stamp taken as it is read.
class StreamReader {
public:
    // `start`: where the first file lies in the payload's whole stream.
    StreamReader(const MediumSource& medium, const std::vector<std::string>& names,
                 std::uint64_t start = 0)
        : medium_(medium), names_(names), start_(start)
    {
    }

    // The next `size` bytes of the stream, fewer at its end, none after it.
    std::string Next(std::size_t size)
    {
        std::string bytes(size, '\0');
        std::size_t filled = 0;
        while (filled < size) {
            if (!current_ && !OpenNext()) break;
            const std::size_t got = current_->Read(bytes.data() + filled, size - filled);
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
        const std::uint64_t at = files_.empty() ? start_ : files_.back().at + files_.back().size;
        files_.push_back({names_[next_], at, 0, current_->Stamp()});
        ++next_;
        return true;
    }

    const MediumSource& medium_;
    const std::vector<std::string>& names_;
    std::uint64_t start_;
    std::size_t next_ = 0;
    std::unique_ptr<SourceFile> current_;
    std::vector<PayloadEntry> files_;
};

// Each worker holds its match tables (about 700 MiB at the payload's level and window): two keep
// the builder under 2 GiB on any machine, at the speed of two processors.
constexpr int kMostWorkers = 2;

// A compression context for the payload: the level, long distance matching, the sizes in the
// frame headers; raises SetupError with the library's words for a failure.
class Compressor {
public:
    explicit Compressor(int level) : context_(ZSTD_createCCtx())
    {
        Set(ZSTD_c_compressionLevel, level);
        Set(ZSTD_c_enableLongDistanceMatching, 1);
        Set(ZSTD_c_windowLog, kLargestWindowLog);
        Set(ZSTD_c_contentSizeFlag, 1);
        // Each frame ends with a checksum of what it holds: a changed byte is found when the
        // frame is decoded, not installed as a different file.
        Set(ZSTD_c_checksumFlag, 1);
    }
    // For the product's stream: on up to kMostWorkers processors in parts as large as the window,
    // each compressed with the whole window before it in view (the library makes no part smaller
    // than what it keeps in view). `bytes`: what the stream will hold, so that a small one gets
    // tables its size.
    void ForTheStream(int workers, std::uint64_t bytes)
    {
        Checked(ZSTD_CCtx_setPledgedSrcSize(context_, bytes));
        // Parts compressed by workers come out the same however many there are; without any,
        // the library cuts the stream otherwise. So there is always one: the same product
        // gives the same bytes on every machine.
        Set(ZSTD_c_nbWorkers, std::clamp(workers, 1, kMostWorkers));
        Set(ZSTD_c_jobSize, 1 << kLargestWindowLog);
        Set(ZSTD_c_overlapLog, 9);
    }
    ~Compressor() { ZSTD_freeCCtx(context_); }
    Compressor(const Compressor&) = delete;
    Compressor& operator=(const Compressor&) = delete;

    // One whole frame.
    std::string Frame(const std::string& bytes)
    {
        std::string out(ZSTD_compressBound(bytes.size()), '\0');
        out.resize(Checked(ZSTD_compress2(context_, out.data(), out.size(), bytes.data(), bytes.size())));
        return out;
    }
    // A frame fed a part at a time: what is ready of it; `last` ends the frame.
    std::string Part(const std::string& bytes, bool last)
    {
        std::string out;
        ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
        const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
        for (std::size_t left = 1; left != 0;) {
            std::string chunk(ZSTD_CStreamOutSize(), '\0');
            ZSTD_outBuffer buffer{chunk.data(), chunk.size(), 0};
            left = Checked(ZSTD_compressStream2(context_, &buffer, &in, mode));
            out.append(chunk.data(), buffer.pos);
            if (!last && in.pos == in.size) break;
        }
        return out;
    }

private:
    void Set(ZSTD_cParameter parameter, int value) { Checked(ZSTD_CCtx_setParameter(context_, parameter, value)); }
    static std::size_t Checked(std::size_t result)
    {
        if (ZSTD_isError(result)) throw SetupError(std::string("Compression failed: ") + ZSTD_getErrorName(result));
        return result;
    }

    ZSTD_CCtx* context_;
};

// Writes the payload's parts as they come, keeping count of where they lie and their hash.
class PayloadOut {
public:
    explicit PayloadOut(File& file) : file_(file) {}

    void Frame(PayloadIndex& index, std::uint64_t start, std::uint64_t bytes, const std::string& compressed)
    {
        index.frames.push_back({written_, compressed.size(), start, bytes});
        Write(compressed);
    }
    void Write(const std::string& bytes)
    {
        file_.WriteAll(bytes.data(), bytes.size());
        hash_.Add(bytes.data(), bytes.size());
        written_ += bytes.size();
    }
    std::uint64_t Written() const { return written_; }
    std::uint64_t Hash() const { return hash_.Value(); }

private:
    File& file_;
    PayloadHash hash_;
    std::uint64_t written_ = 0;
};

// The product's files as one frame, compressed by every processor while the next part is
// read, and written as it comes; `bytes` is what they hold.
void WriteStream(PayloadOut& out, PayloadIndex& index, StreamReader& reader, std::uint64_t start,
                 std::uint64_t bytes, int workers, int level)
{
    std::string part = reader.Next(1 << 20);
    if (part.empty()) return;  // no product bytes: no frame
    Compressor compressor(level);
    compressor.ForTheStream(workers > 0 ? workers : static_cast<int>(std::thread::hardware_concurrency()), bytes);
    const std::uint64_t at = out.Written();
    while (!part.empty()) {
        std::string next = reader.Next(1 << 20);
        out.Write(compressor.Part(part, next.empty()));
        part = std::move(next);
    }
    index.frames.push_back({at, out.Written() - at, start, bytes});
}

}  // namespace

MediumFiles MediumFileNames(const Medium& medium)
{
    MediumFiles files;
    files.description = {kLicenseFile, kLogoFile, kTargetFile, kSourceFile, kFoldersFile, kIconFile};
    for (const std::string& license : medium.translatedLicenses) files.description.push_back(license);
    if (medium.HasSetupScript()) files.description.push_back(kSetupScriptFile);
    std::set<std::string> seen;
    for (const std::string& name : files.description) seen.insert(ToLower(name));
    for (const std::string& source : medium.sources.Get())
        if (seen.insert(ToLower(source)).second) files.product.push_back(source);
    return files;
}

OneFileResult WriteOneFile(const std::string& program, const MediumSource& medium, const MediumFiles& files,
                           const std::string& target, PackedStamp stamp, int workers, int level)
{
    std::string image = ImageWithoutPayload(ReadWholeFile(program));
    // A signed program's signature is kept before the payload, where the signature of the one-file
    // setup does not cover it as its own, and put back on the uninstaller written from it.
    const ProgramSignature signature = TakeSignature(image);
    const ResourceBytes slot = FindRawResource(image, kPayloadTableId);
    if (slot.size < kPayloadTableSize) throw SetupError("The program's payload table is too small");
    const std::string fresh = target + ".zelph-new";
    OneFileResult result;
    try {
        File file = File::Create(fresh);
        file.WriteAll(image.data(), image.size());
        file.WriteAll(signature.table.data(), signature.table.size());
        PayloadOut out(file);
        PayloadIndex index;

        StreamReader described(medium, files.description);
        const std::string head = described.Next(kLargestIndex + 1);
        if (head.size() > kLargestIndex)
            throw SetupError("The medium's lists, licence, logo and shortcut template are larger than " +
                             std::to_string(kLargestIndex >> 20) + " MiB together");
        out.Frame(index, 0, head.size(), Compressor(level).Frame(head));
        StreamReader product(medium, files.product, head.size());
        std::uint64_t productBytes = 0;
        for (const std::string& name : files.product) productBytes += static_cast<std::uint64_t>(medium.SizeOf(name));
        WriteStream(out, index, product, head.size(), productBytes, workers, level);
        index.files = described.Files();
        for (const PayloadEntry& entry : product.Files()) index.files.push_back(entry);

        const std::string rawIndex = EncodeIndex(index);
        PayloadTable table;
        table.offset = image.size() + signature.table.size();
        table.signatureSize = signature.table.size();
        table.checksum = signature.checksum;
        table.frameCount = index.frames.size();
        table.fileCount = index.files.size();
        table.totalBytes = index.files.empty() ? 0 : index.files.back().at + index.files.back().size;
        table.indexBytes = rawIndex.size();
        const std::uint64_t framesEnd = out.Written();
        out.Write(Compressor(level).Frame(rawIndex));
        table.indexSize = out.Written() - framesEnd;
        table.size = out.Written();
        table.hash = out.Hash();
        file.WriteAllAt(static_cast<std::int64_t>(slot.offset), EncodeTable(table));
        file.SetStamp(stamp);
        file.Close();
        result = {table.fileCount, table.totalBytes, table.size, table.offset + table.size};
    } catch (...) {
        DeleteFileAt(fresh);  // never half a setup where the whole one is expected
        throw;
    }
    try {
        MovePath(fresh, target, true);
    } catch (const EInOutError&) {
        DeleteFileAt(fresh);
        throw;
    }
    return result;
}

void CheckOneFile(const std::string& path)
{
    // The table is in the image, the payload after it: read in pieces, however large the setup.
    File file = File::OpenRead(path);
    const std::int64_t length = file.Size();
    std::string head(static_cast<std::size_t>(std::min<std::int64_t>(length, 64 << 20)), '\0');
    head.resize(file.ReadAt(0, head.data(), head.size()));
    const ResourceBytes slot = FindRawResource(head, kPayloadTableId);
    const PayloadTable table = DecodeTable(head.substr(slot.offset, slot.size));
    if (!table.Present()) throw SetupError("it carries no payload table");
    if (table.offset > static_cast<std::uint64_t>(length) || table.size > static_cast<std::uint64_t>(length) - table.offset)
        throw SetupError("the file is " + std::to_string(length) + " bytes, the payload ends at " +
                         std::to_string(table.offset + table.size));
    PayloadHash hash;
    std::string chunk(1 << 20, '\0');
    for (std::uint64_t done = 0; done < table.size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), table.size - done));
        const std::size_t got = file.ReadAt(static_cast<std::int64_t>(table.offset + done), chunk.data(), want);
        if (got == 0) throw SetupError("the file ends inside the payload");
        hash.Add(chunk.data(), got);
        done += got;
    }
    if (hash.Value() != table.hash) throw SetupError("the payload's hash differs from the table's");
}

}  // namespace zelph
