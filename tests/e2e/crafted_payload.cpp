/*
 * Builds altered one-file setups in memory from a finished one. ReadProgram finds and decodes the
 * payload table in the program's bytes, and Crafted uses that result to keep everything before the
 * payload and put a new one there. Compressed packs both the files' stream and the index that
 * describes it.
 */
#include "tests/e2e/crafted_payload.h"

#include <zstd.h>

#include "tests/support.h"

namespace zelph::test {

Program ReadProgram(const std::string& path)
{
    Program program{ReadBytes(path), {}, {}};
    program.slot = FindRawResource(program.bytes, kPayloadTableId);
    program.table = DecodeTable(program.bytes.substr(program.slot.offset, program.slot.size));
    return program;
}

std::string Compressed(const std::string& bytes, bool checksum)
{
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, 3);
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, checksum ? 1 : 0);
    std::string out(ZSTD_compressBound(bytes.size()), '\0');
    out.resize(ZSTD_compress2(context, out.data(), out.size(), bytes.data(), bytes.size()));
    ZSTD_freeCCtx(context);
    return out;
}

Parts CraftedMedium(const std::string& source)
{
    // `source` comes last, so the `grow` of Crafted falls on its entry.
    return {{"License.txt", "L"}, {"Logo.bmp", ""}, {"Target.inf", "Evil\\a.txt\r\n"},
            {"Source.inf", source + "\r\n"}, {"Folders.inf", "Evil\r\n"}, {"Icon.inf", ""},
            {source, "DATA"}};
}

std::string Crafted(const Program& program, const Parts& parts, std::uint64_t grow, bool checksum)
{
    PayloadIndex index;
    std::string stream;
    for (const auto& [name, bytes] : parts) {
        // The offset is the stream's length before the append: License.txt gets 0, Logo.bmp 1 and,
        // being empty, leaves Target.inf at 1 too.
        index.files.push_back({name, stream.size(), bytes.size(), kNoStamp});
        stream += bytes;
    }
    // Needs at least one part. Only the index changes: with `grow` 5, the 4 bytes of DATA are
    // listed as 9, past the stream's end.
    index.files.back().size += grow;
    const std::string frame = Compressed(stream, checksum);
    index.frames.push_back({0, frame.size(), 0, stream.size()});
    const std::string rawIndex = EncodeIndex(index);
    const std::string packedIndex = Compressed(rawIndex);
    PayloadTable table;
    table.offset = program.table.offset;
    table.indexSize = packedIndex.size();
    table.indexBytes = rawIndex.size();
    table.frameCount = 1;
    table.fileCount = index.files.size();
    table.totalBytes = stream.size();
    table.size = packedIndex.size() + frame.size();
    PayloadHash hash;
    // Hashed in the order the bytes are laid out below, frame before index.
    hash.Add(frame.data(), frame.size());
    hash.Add(packedIndex.data(), packedIndex.size());
    table.hash = hash.Value();
    std::string bytes = program.bytes.substr(0, program.table.offset) + frame + packedIndex;
    bytes.replace(program.slot.offset, kPayloadTableSize, EncodeTable(table));
    return bytes;
}

}  // namespace zelph::test
