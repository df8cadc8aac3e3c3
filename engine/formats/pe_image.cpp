/*
 * Finds and edits parts of a program held in a string, with no system call. The public functions
 * start from ReadHeaders, which checks the signatures and gives the positions the others reckon
 * from; PutSignatureBack alone skips it, when there is nothing to restore. Reads go through U16
 * and U32, whose bounds check raises SetupError on a truncated file. Resources are found by
 * walking their directory tree and translating memory addresses to file positions, while a
 * signature is cut from the end of the bytes and later appended again.
 */
#include "engine/formats/pe_image.h"

#include <cstdint>
#include <optional>

#include "engine/core/errors.h"

namespace zelph {

namespace {

// The published layout of a Windows program (PE/COFF), read byte by byte so that it reads the
// same on any machine: every field little-endian, every offset checked against the bytes.
constexpr std::uint16_t kDosSignature = 0x5A4D;       // "MZ"
constexpr std::uint32_t kNtSignature = 0x00004550;    // "PE\0\0"
constexpr std::uint16_t kOptional32 = 0x10B, kOptional64 = 0x20B;
constexpr std::size_t kFileHeader = 4, kOptionalHeader = 24;  // from the NT signature
constexpr std::size_t kSectionHeaderSize = 40;
constexpr unsigned kResourceDirectory = 2, kSecurityDirectory = 4;
constexpr unsigned kRawData = 10;  // RT_RCDATA

[[noreturn]] void NotAProgram(const char* why)
{
    throw SetupError(std::string("Not a Windows program: ") + why);
}

void Need(const std::string& image, std::size_t offset, std::size_t size)
{
    // Written as a subtraction after the first test, since offset + size could overflow and pass.
    if (offset > image.size() || image.size() - offset < size) NotAProgram("it is cut short");
}

std::uint16_t U16(const std::string& image, std::size_t offset)
{
    Need(image, offset, 2);
    // Read as unsigned, so that a byte of 0x80 or more is not sign-extended over its neighbour.
    const auto* byte = reinterpret_cast<const unsigned char*>(image.data() + offset);
    return static_cast<std::uint16_t>(byte[0] | byte[1] << 8);
}

std::uint32_t U32(const std::string& image, std::size_t offset)
{
    // Widened before the shift, as a high half with its top bit set would not fit a signed int.
    return U16(image, offset) | static_cast<std::uint32_t>(U16(image, offset + 2)) << 16;
}

// Where the headers of a program lie in its bytes.
struct Headers {
    std::size_t nt = 0;
    std::uint16_t machine = 0;
    bool is64 = false;
    std::size_t sections = 0;  // the first section header
    unsigned sectionCount = 0;

    std::size_t DataDirectory(unsigned index) const
    {
        // The 64-bit optional header has wider fields, so its directories start 16 bytes later.
        // Each takes 8 bytes, an address and then a size: entry 2 of a 64-bit program lies at nt +
        // 24 + 112 + 16.
        return nt + kOptionalHeader + (is64 ? 112 : 96) + index * 8;
    }
};

Headers ReadHeaders(const std::string& image)
{
    if (U16(image, 0) != kDosSignature) NotAProgram("no MZ header");
    Headers headers;
    // The DOS header keeps the position of the PE header at 0x3C. It may hold any value; the next
    // read checks it against the bytes.
    headers.nt = U32(image, 0x3C);
    if (U32(image, headers.nt) != kNtSignature) NotAProgram("no PE header");
    headers.machine = U16(image, headers.nt + kFileHeader);
    headers.sectionCount = U16(image, headers.nt + kFileHeader + 2);
    const std::uint16_t magic = U16(image, headers.nt + kOptionalHeader);
    if (magic != kOptional32 && magic != kOptional64) NotAProgram("no PE header");
    headers.is64 = magic == kOptional64;
    // The optional header's length is taken from the file header, not assumed from its kind,
    // because the section headers follow wherever it ends.
    headers.sections = headers.nt + kOptionalHeader + U16(image, headers.nt + kFileHeader + 16);
    return headers;
}

std::size_t FileOffset(const std::string& image, const Headers& headers, std::uint32_t rva)
{
    for (unsigned i = 0; i < headers.sectionCount; ++i) {
        const std::size_t section = headers.sections + i * kSectionHeaderSize;
        // The size is the section's size in the file, not in memory, so an address in a part that
        // has no bytes in the file is not matched.
        const std::uint32_t start = U32(image, section + 12), size = U32(image, section + 16);
        // With a section at address 0x3000 stored at 0x1200, the address 0x3010 gives 0x1210.
        if (rva >= start && rva - start < size) return U32(image, section + 20) + (rva - start);
    }
    NotAProgram("a resource lies outside its sections");
}

// The entry of a resource directory whose id is `id`, or the first entry when `id` is 0; 0 when
// there is none.
std::size_t EntryOf(const std::string& image, std::size_t directory, unsigned id)
{
    // Entries named by a string and entries with a number are counted apart but lie in one array.
    const std::size_t count = U16(image, directory + 12) + U16(image, directory + 14);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = directory + 16 + i * 8;
        const std::uint32_t name = U32(image, entry);
        // The high bit marks an entry named by a string, whose low bits are an offset and must not
        // be taken for an id.
        if (id == 0 || (!(name & 0x80000000u) && name == id)) return entry;
    }
    // No entry can lie at 0, since the array starts 16 bytes into its directory, so 0 is free to
    // mean none.
    return 0;
}

// The resource of `type` and `id`, in its first language; none when the program has no such one.
std::optional<ResourceBytes> FindResource(const std::string& image, const Headers& headers, unsigned type,
                                          unsigned id)
{
    const std::uint32_t rva = U32(image, headers.DataDirectory(kResourceDirectory));
    if (rva == 0) return std::nullopt;
    const std::size_t root = FileOffset(image, headers, rva);
    std::size_t directory = root;
    std::uint32_t target = 0;
    // The tree has three levels: type, id and language. As 0 takes the first entry, type and id
    // must not be 0 themselves.
    for (const unsigned step : {type, id, 0u}) {
        const std::size_t entry = EntryOf(image, directory, step);
        if (entry == 0) return std::nullopt;
        target = U32(image, entry + 4);
        // The type and the name lead to directories; the language, to the data.
        if (step != 0 && !(target & 0x80000000u)) NotAProgram("its resource tree is malformed");
        // Offsets in the tree count from its root, not from the directory that holds them.
        directory = root + (target & 0x7FFFFFFFu);
    }
    if (target & 0x80000000u) NotAProgram("its resource tree is malformed");
    const std::size_t data = root + target;
    // The data entry, unlike the tree, gives a memory address, so it goes through the sections
    // again.
    const ResourceBytes found{FileOffset(image, headers, U32(image, data)), U32(image, data + 4)};
    // FileOffset vouches only for the first byte; this covers the whole length, which callers then
    // use unchecked.
    Need(image, found.offset, found.size);
    return found;
}

}  // namespace

std::string MachineOf(const std::string& image)
{
    const Headers headers = ReadHeaders(image);
    switch (headers.machine) {
    case 0x8664: return "x64";
    case 0x014C: return "x86";
    case 0xAA64: return "arm64";
    case 0x01C4: return "arm";
    }
    throw SetupError("The program is made for a processor package managers do not name (machine " +
                     std::to_string(headers.machine) + ")");
}

void DropCertificateEntry(std::string& image)
{
    // Only the entry is blanked: the length of the bytes and the header's checksum stay as they
    // are.
    const std::size_t entry = ReadHeaders(image).DataDirectory(kSecurityDirectory);
    Need(image, entry, 8);
    image.replace(entry, 8, 8, '\0');
}

namespace {

void Put32(std::string& image, std::size_t offset, std::uint32_t value)
{
    // Overwrites four bytes that must already exist, low byte first, and never lengthens the
    // image.
    Need(image, offset, 4);
    for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<char>(value >> (8 * i));
}

// The checksum lies at the same place in either optional header.
std::size_t ChecksumAt(const Headers& headers)
{
    return headers.nt + kOptionalHeader + 64;
}

}  // namespace

ProgramSignature TakeSignature(std::string& image)
{
    const Headers headers = ReadHeaders(image);
    const std::size_t entry = headers.DataDirectory(kSecurityDirectory);
    // This directory holds a position in the file, not a memory address as the others do, so it
    // needs no FileOffset.
    const std::uint32_t at = U32(image, entry), size = U32(image, entry + 4);
    // The table must end exactly where the file does: in 1000 bytes, one at 900 must have size
    // 100. Otherwise the image is left untouched. The test of at against the size comes before the
    // subtraction, which could wrap.
    if (size == 0 || at == 0 || at > image.size() || image.size() - at != size) return {};
    // Both parts are copied before the lines below cut the table off and zero the checksum.
    ProgramSignature signature{image.substr(at), U32(image, ChecksumAt(headers))};
    image.resize(at);
    Put32(image, entry, 0);
    Put32(image, entry + 4, 0);
    Put32(image, ChecksumAt(headers), 0);
    return signature;
}

void PutSignatureBack(std::string& image, const ProgramSignature& signature)
{
    if (signature.table.empty()) return;
    const Headers headers = ReadHeaders(image);
    const std::size_t entry = headers.DataDirectory(kSecurityDirectory);
    // Must run before the table is appended, while the size is still the position where it will
    // start. The image must have the length TakeSignature left, or the table lands elsewhere.
    Put32(image, entry, static_cast<std::uint32_t>(image.size()));
    Put32(image, entry + 4, static_cast<std::uint32_t>(signature.table.size()));
    Put32(image, ChecksumAt(headers), signature.checksum);
    image += signature.table;
}

ResourceBytes FindRawResource(const std::string& image, unsigned id)
{
    const Headers headers = ReadHeaders(image);
    if (!headers.is64) NotAProgram("no 64-bit PE header");
    // Asked here so that a program without resources gets its own message; FindResource returns
    // none for that and for a missing id alike.
    if (U32(image, headers.DataDirectory(kResourceDirectory)) == 0)
        throw SetupError("The program holds no resources");
    const std::optional<ResourceBytes> found = FindResource(image, headers, kRawData, id);
    if (!found) throw SetupError("The program holds no resource " + std::to_string(id));
    return *found;
}

std::optional<std::string> ResourceOf(const std::string& image, unsigned type, unsigned id)
{
    const Headers headers = ReadHeaders(image);
    const std::optional<ResourceBytes> found = FindResource(image, headers, type, id);
    if (!found) return std::nullopt;
    return image.substr(found->offset, found->size);
}

}  // namespace zelph
