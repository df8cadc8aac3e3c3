/*
 * Encodes and decodes the payload's table and index, hashes data, and checks and unpacks
 * compressed frames. The index lists frames first and then files without saying how many, so it
 * can be read only with the table's counts at hand. Decoded frames form one stream in which the
 * files lie back to back. The positions of frames and files are not stored but summed up while
 * decoding, and sums that do not match the table raise EPayloadDamaged.
 */
#include "engine/medium/payload.h"

#include <set>

// The frame header's fields (its checksum flag) are in the library's static part.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <xxhash.h>

#include "engine/core/path_rules.h"
#include "engine/text/language.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

constexpr char kMagic[8] = {'Z', 'E', 'L', 'P', 'H', 'P', 'L', '1'};

// Writes the lowest byte first: 0x0102 in 4 bytes becomes 02 01 00 00. Whatever does not fit in
// `bytes` is dropped.
void Put(std::string& out, std::uint64_t value, int bytes = 8)
{
    for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// Reads little-endian numbers and names from the index, never past its end.
class Reader {
public:
    // Keeps a reference, so the string must outlive the reader.
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}

    std::uint64_t Number(int size = 8)
    {
        Need(static_cast<std::size_t>(size));
        std::uint64_t value = 0;
        // Each byte is made unsigned before it is widened; where char is signed, 0xFF would
        // otherwise fill all the higher bits.
        for (int i = 0; i < size; ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes_[at_ + i])) << (8 * i);
        at_ += static_cast<std::size_t>(size);
        return value;
    }
    std::string Text()
    {
        const std::uint64_t length = Number(4);
        Need(length);
        std::string text = bytes_.substr(at_, length);
        at_ += length;
        return text;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    void Need(std::uint64_t size) const
    {
        // `at_` never passes the end, so the subtraction cannot wrap. Adding a huge length to
        // `at_` instead could wrap and let it through.
        if (size > bytes_.size() - at_) throw EPayloadDamaged("the index is cut short");
    }

    const std::string& bytes_;
    std::size_t at_ = 0;
};

void Check(bool holds, const std::string& what)
{
    if (!holds) throw EPayloadDamaged(what);
}

}  // namespace

// The message raised is a general one; `detail` is held beside it and says what exactly did not
// fit.
EPayloadDamaged::EPayloadDamaged(std::string detail)
    : SetupError(Message(Text::SetupDamaged)),
      detail_(std::move(detail))
{
}

std::string EncodeTable(const PayloadTable& table)
{
    std::string bytes(kMagic, sizeof kMagic);
    // This order is the format: DecodeTable must name the same fields in the same order.
    for (std::uint64_t value : {table.offset, table.size, table.hash, table.indexSize, table.indexBytes,
                                table.frameCount, table.fileCount, table.totalBytes, table.signatureSize, table.checksum})
        Put(bytes, value);
    // The mark and ten numbers take 8 + 10 * 8 = 88 bytes; zeros fill any room left, so every
    // table has the same size.
    bytes.resize(kPayloadTableSize, '\0');
    return bytes;
}

// Bytes that are too short or lack the mark give an empty table instead of an error, so a program
// without a payload is no failure.
PayloadTable DecodeTable(const std::string& bytes)
{
    if (bytes.size() < kPayloadTableSize || bytes.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0)
        return {};
    const std::string fields = bytes.substr(sizeof kMagic);
    Reader reader(fields);
    PayloadTable table;
    for (std::uint64_t* value : {&table.offset, &table.size, &table.hash, &table.indexSize,
                                 &table.indexBytes, &table.frameCount, &table.fileCount,
                                 &table.totalBytes, &table.signatureSize, &table.checksum})
        *value = reader.Number();
    return table;
}

// Must write just what DecodeIndex reads, field by field. Neither count is written, so the table
// has to carry both.
std::string EncodeIndex(const PayloadIndex& index)
{
    std::string bytes;
    for (const PayloadFrame& frame : index.frames) {
        Put(bytes, frame.compressed);
        Put(bytes, frame.bytes);
    }
    for (const PayloadEntry& file : index.files) {
        Put(bytes, file.name.size(), 4);
        bytes += file.name;
        Put(bytes, file.size);
        Put(bytes, static_cast<std::uint32_t>(file.stamp), 4);
    }
    return bytes;
}

PayloadIndex DecodeIndex(const std::string& bytes, const PayloadTable& table)
{
    Reader reader(bytes);
    PayloadIndex index;
    // The payload's size includes its index: with 1000 bytes and an index of 100, the frames must
    // fill exactly 900.
    const std::uint64_t framesEnd = table.size - table.indexSize;
    std::uint64_t at = 0, start = 0;
    for (std::uint64_t i = 0; i < table.frameCount; ++i) {
        PayloadFrame frame;
        frame.compressed = reader.Number();
        frame.bytes = reader.Number();
        // Compared with what is left, not by adding, so a huge number cannot wrap round. With 900
        // bytes for frames and `at` at 600, a frame of 300 passes and one of 301 does not.
        Check(frame.compressed > 0 && frame.compressed <= framesEnd - at,
              "frame " + std::to_string(i) + " lies past the payload");
        Check(frame.bytes <= table.totalBytes - start, "the frames hold more than the table says");
        Check(i > 0 || frame.bytes <= kLargestIndex, "frame 0 is larger than a decoder may hold");
        frame.at = at;
        frame.start = start;
        at += frame.compressed;
        start += frame.bytes;
        index.frames.push_back(frame);
    }
    // The checks in the loop only keep the sums from growing too large; this one refuses frames
    // that leave a gap.
    Check(at == framesEnd && start == table.totalBytes, "the frames do not fill the payload");
    std::set<std::string> names;
    std::uint64_t stream = 0;
    for (std::uint64_t i = 0; i < table.fileCount; ++i) {
        PayloadEntry file;
        file.name = reader.Text();
        file.size = reader.Number();
        file.stamp = static_cast<PackedStamp>(reader.Number(4));
        // ExtractMedium joins these names to a folder, so they must pass the same two path checks
        // as the rows of Target.inf.
        PathProblem problem = RelativePathProblem(file.name);
        if (!problem) problem = InstalledLengthProblem(file.name);  // as long as a row may be, no more
        Check(!file.name.empty() && !problem, "the file " + file.name + " " + (problem ? English().Say(*problem) : ""));
        // Names that differ only in case would be written to the same file on Windows, so they
        // count as one.
        Check(names.insert(ToLower(file.name)).second, "the file " + file.name + " is named twice");
        Check(file.size <= table.totalBytes - stream, "the files hold more than the table says");
        // The offset in the decoded stream. Sizes of 10, 0 and 5 give 0, 10 and 10: an empty file
        // shares its offset with the next.
        file.at = stream;
        stream += file.size;
        index.files.push_back(std::move(file));
    }
    Check(stream == table.totalBytes && reader.AtEnd(), "the files do not fill the stream");
    return index;
}

// The seed 0 is part of the result; another seed gives other values for the same bytes.
PayloadHash::PayloadHash() : state_(ZSTD_XXH64_createState())
{
    ZSTD_XXH64_reset(static_cast<XXH64_state_t*>(state_), 0);
}

PayloadHash::~PayloadHash()
{
    ZSTD_XXH64_freeState(static_cast<XXH64_state_t*>(state_));
}

// May be called for one piece after another; the value is the same however the data is cut.
void PayloadHash::Add(const void* data, std::size_t size)
{
    ZSTD_XXH64_update(static_cast<XXH64_state_t*>(state_), data, size);
}

std::uint64_t PayloadHash::Value() const
{
    return ZSTD_XXH64_digest(static_cast<const XXH64_state_t*>(state_));
}

void RequireChecksum(const void* start, std::size_t size)
{
    ZSTD_frameHeader header{};
    // The result is 0 only when the whole header was there. A positive count asks for more bytes
    // and an error is a large value, so one comparison refuses both. Skippable frames fail the
    // type test.
    const std::size_t result = ZSTD_getFrameHeader(&header, start, size);
    Check(result == 0 && header.frameType == ZSTD_frame, "a frame of the stream is no Zstandard frame");
    Check(header.checksumFlag != 0, "a frame carries no checksum of what it holds");
}

std::string DecodeFrame(const std::string& compressed, std::uint64_t bytes)
{
    RequireChecksum(compressed.data(), compressed.size());
    // The library reports an unknown size or an error as one of two huge numbers, which then fail
    // the comparison like any wrong size.
    const unsigned long long declared = ZSTD_getFrameContentSize(compressed.data(), compressed.size());
    Check(declared == bytes, "a frame says it holds other bytes than the index");
    std::string out(bytes, '\0');
    // The buffer has room for exactly `bytes`: a frame holding more makes the library return an
    // error, and one holding less is caught by comparing `got`. The checksum required above is
    // verified in this call.
    const std::size_t got = ZSTD_decompress(out.data(), out.size(), compressed.data(), compressed.size());
    Check(!ZSTD_isError(got) && got == bytes,
          std::string("a frame does not decode: ") + (ZSTD_isError(got) ? ZSTD_getErrorName(got) : "short"));
    return out;
}

}  // namespace zelph
