/*
 * Reads a bitmap file's headers into a BitmapLayout and refuses what the window could not show.
 * ReadBitmapLayout goes strictly forward: each length check covers the reads after it, and the
 * side limit comes before any size is worked out. Malformed content raises EInvalidGraphic, a file
 * that ends too early EReadError. CheckLogoFile joins this with the check of the name.
 */
#include "engine/medium/bitmap_file.h"

#include <algorithm>
#include <cstring>

#include "engine/core/errors.h"
#include "engine/text/text_case.h"

namespace zelph {

namespace {

// Little-endian, up to four bytes: 28 00 00 00 in hex gives 40. It checks no bounds, so callers
// must have compared the length first.
std::uint32_t Le(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

constexpr std::int64_t kLargestLogoSide = 4096;
constexpr std::size_t kFileHeader = 14;
enum Compression : std::uint32_t { kNone = 0, kRunLength8 = 1, kRunLength4 = 2, kBitFields = 3 };

[[noreturn]] void NotABitmap()
{
    throw EInvalidGraphic(Message(Text::BitmapNotValid));
}

}  // namespace

BitmapLayout ReadBitmapLayout(const std::string& bytes)
{
    // The 14-byte file header and the size word behind it, 18 bytes, are needed before anything
    // can be judged.
    if (bytes.size() < kFileHeader + 4) throw EReadError();
    if (bytes[0] != 'B' || bytes[1] != 'M') NotABitmap();
    const std::uint32_t headerSize = Le(bytes, kFileHeader, 4);
    // A 12-byte header is the old core form with 16-bit fields; the others need at least 40 bytes.
    const bool core = headerSize == 12;
    if (!core && headerSize < 40) NotABitmap();
    // From here the fixed fields can be read: the furthest ends 36 bytes into a header of 40 or
    // more.
    if (bytes.size() < kFileHeader + headerSize) throw EReadError();

    const std::size_t h = kFileHeader;
    // Held in 64 bits so that negating even the lowest 32-bit height cannot overflow.
    const std::int64_t width = core ? Le(bytes, h + 4, 2) : static_cast<std::int32_t>(Le(bytes, h + 4, 4));
    const std::int64_t height = core ? static_cast<std::int16_t>(Le(bytes, h + 6, 2))
                                     : static_cast<std::int32_t>(Le(bytes, h + 8, 4));
    const std::uint32_t planes = core ? Le(bytes, h + 8, 2) : Le(bytes, h + 12, 2);
    const std::uint32_t bitCount = core ? Le(bytes, h + 10, 2) : Le(bytes, h + 14, 2);
    const std::uint32_t compression = core ? kNone : Le(bytes, h + 16, 4);
    const std::uint32_t imageSize = core ? 0 : Le(bytes, h + 20, 4);
    const std::uint32_t coloursUsed = core ? 0 : Le(bytes, h + 32, 4);

    const bool knownDepth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                            bitCount == 24 || bitCount == 32;
    const bool run = compression == kRunLength8 || compression == kRunLength4;
    const bool fields = compression == kBitFields;
    // Depth and compression must agree: bit fields with 24 bits a pixel, for instance, are
    // refused.
    const bool fitsDepth = compression == kNone || (fields && (bitCount == 16 || bitCount == 32)) ||
                           (compression == kRunLength8 && bitCount == 8) ||
                           (compression == kRunLength4 && bitCount == 4);
    if (width <= 0 || height == 0 || planes != 1 || !knownDepth || !fitsDepth || (run && height < 0))
        NotABitmap();
    // The pixels are allocated from the header's words: a run-length file of a few bytes may
    // claim any size. A logo is a small picture.
    if (width > kLargestLogoSide || height > kLargestLogoSide || height < -kLargestLogoSide)
        throw EInvalidGraphic(Message(Text::BitmapTooLarge, {Message::Count(kLargestLogoSide)}));

    // Zero colours means the full palette, and a larger claim is capped: at 8 bits a pixel both 0
    // and 300 give 256. Above 8 bits there is no palette.
    const std::size_t colours =
        bitCount <= 8 ? (coloursUsed ? std::min<std::uint32_t>(coloursUsed, 1u << bitCount) : 1u << bitCount) : 0;
    // Bit-field masks follow a 40-byte header; the longer headers (V2 to V5) hold them inside,
    // right after its first 40 bytes. Either way the system takes them after a 40-byte header.
    constexpr std::size_t kMasks = 3;
    // True from 52 bytes on, 40 plus three masks of 4.
    const bool masksInHeader = fields && headerSize >= 40 + kMasks * 4;
    const std::size_t masks = fields && !masksInHeader ? kMasks : 0;
    const std::size_t tableAt = kFileHeader + headerSize;
    const std::size_t entry = core ? 3 : 4;
    // A 40-byte header with 256 colours ends its table at 14 + 40 + 1024 = 1078.
    const std::size_t tableEnd = tableAt + masks * 4 + colours * entry;
    if (bytes.size() < tableEnd) throw EReadError();

    BitmapLayout layout;
    layout.width = static_cast<std::int32_t>(width);
    layout.height = static_cast<std::int32_t>(height);
    layout.bitCount = static_cast<std::uint16_t>(bitCount);
    layout.compression = compression;
    layout.imageSize = imageSize;
    layout.colours = static_cast<std::uint32_t>(colours);
    const std::size_t masksAt = masksInHeader ? kFileHeader + 40 : tableAt;
    // New bytes are zero, so three-byte core entries get their fourth byte without further work.
    layout.table.resize(((fields ? kMasks : 0) + colours) * 4);
    for (std::size_t i = 0; fields && i < kMasks; ++i) std::memcpy(&layout.table[i * 4], &bytes[masksAt + i * 4], 4);
    for (std::size_t i = 0; i < colours; ++i)  // no masks with a palette
        std::memcpy(&layout.table[i * 4], &bytes[tableAt + masks * 4 + i * entry], entry);

    const std::uint32_t offset = Le(bytes, 10, 4);
    // An offset of 0 places the pixels straight after the table.
    layout.bitsAt = offset ? offset : tableEnd;
    // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, which take 12 bytes.
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    // Run-length data has no size that follows from its dimensions, so the header must state it;
    // otherwise the header's figure is ignored.
    const std::uint64_t size = run ? imageSize : stride * rows;
    if (run && size == 0) NotABitmap();
    // The offset is tested first, so the subtraction cannot wrap below zero.
    if (layout.bitsAt > bytes.size() || size > bytes.size() - layout.bitsAt) throw EReadError();
    layout.bitsSize = static_cast<std::size_t>(size);
    return layout;
}

void CheckBitmapName(const std::string& name)
{
    // Finding a backslash last means the dot, if any, belongs to a folder: "a.b\logo" has no
    // extension.
    const std::size_t dot = name.find_last_of(".\\");
    const std::string extension = dot != std::string::npos && name[dot] == '.' ? name.substr(dot + 1) : "";
    if (ToLower(extension) != "bmp") throw EInvalidGraphic(Message(Text::PictureExtensionUnknown, {extension}));
}

void CheckLogoFile(const std::string& name, const std::string& bytes)
{
    CheckBitmapName(name);
    // Empty bytes pass once the name does; the layout is dropped, as only its exceptions matter
    // here.
    if (!bytes.empty()) ReadBitmapLayout(bytes);
}

}  // namespace zelph
