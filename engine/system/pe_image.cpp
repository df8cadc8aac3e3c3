/*
 * Reads the headers and resource tree of a Windows program whose file bytes are held in a string,
 * and can blank its certificate entry. Headers and tree entries are reached through At, which
 * checks bounds before giving a reference, so a damaged file ends in a SetupError. Resource
 * addresses are those of the loaded program and must be turned into file offsets through the
 * section table.
 */
#include "engine/system/pe_image.h"

#include <windows.h>

#include <cstring>

#include "engine/system/errors.h"

namespace zelph {

namespace {

[[noreturn]] void NotAProgram(const char* why)
{
    throw SetupError(std::string("Not a Windows program: ") + why);
}

// The offset is compared first so that the subtraction cannot wrap. A negative e_lfanew becomes a
// huge offset when cast and is refused here too. The reference points into image and lasts only
// while the string is unchanged.
template <class T>
const T& At(const std::string& image, std::size_t offset)
{
    if (offset > image.size() || image.size() - offset < sizeof(T)) NotAProgram("it is cut short");
    return *reinterpret_cast<const T*>(image.data() + offset);
}

// The entry of a resource directory whose id is `id`, or the first entry when `id` is 0.
const IMAGE_RESOURCE_DIRECTORY_ENTRY* EntryOf(const std::string& image, std::size_t directory,
                                              unsigned id)
{
    const auto& header = At<IMAGE_RESOURCE_DIRECTORY>(image, directory);
    const std::size_t count = header.NumberOfNamedEntries + header.NumberOfIdEntries;
    for (std::size_t i = 0; i < count; ++i) {
        const auto& entry = At<IMAGE_RESOURCE_DIRECTORY_ENTRY>(
            image, directory + sizeof header + i * sizeof(IMAGE_RESOURCE_DIRECTORY_ENTRY));
        // An entry named by text has no id to compare, so only a search with id 0 can return it.
        if (id == 0 || (!entry.NameIsString && entry.Id == id)) return &entry;
    }
    return nullptr;
}

}  // namespace

std::string MachineOf(const std::string& image)
{
    const auto& dos = At<IMAGE_DOS_HEADER>(image, 0);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE) NotAProgram("no MZ header");
    // The signature and file header lie at the same place in 32-bit and 64-bit programs, so the
    // 32-bit layout serves for both.
    const auto& nt = At<IMAGE_NT_HEADERS32>(image, static_cast<std::size_t>(dos.e_lfanew));
    if (nt.Signature != IMAGE_NT_SIGNATURE) NotAProgram("no PE header");
    switch (nt.FileHeader.Machine) {
    case IMAGE_FILE_MACHINE_AMD64: return "x64";
    case IMAGE_FILE_MACHINE_I386: return "x86";
    case IMAGE_FILE_MACHINE_ARM64: return "arm64";
    case IMAGE_FILE_MACHINE_ARMNT: return "arm";
    }
    throw SetupError("The program is made for a processor package managers do not name (machine " +
                     std::to_string(nt.FileHeader.Machine) + ")");
}

void DropCertificateEntry(std::string& image)
{
    const auto& dos = At<IMAGE_DOS_HEADER>(image, 0);
    const std::size_t nt = static_cast<std::size_t>(dos.e_lfanew);
    // Called only for its bounds check, which ensures that the entry replaced below lies within
    // the image.
    At<IMAGE_NT_HEADERS64>(image, nt);
    // With the headers at 0x100 the entry is at 0x100 + 24 + 112 + 4 * 8 = 0x1A8. Its eight bytes
    // are zeroed in place; the image keeps its length and the certificate data itself.
    const std::size_t entry = nt + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                              offsetof(IMAGE_OPTIONAL_HEADER64, DataDirectory) +
                              IMAGE_DIRECTORY_ENTRY_SECURITY * sizeof(IMAGE_DATA_DIRECTORY);
    image.replace(entry, sizeof(IMAGE_DATA_DIRECTORY), sizeof(IMAGE_DATA_DIRECTORY), '\0');
}

ResourceBytes FindRawResource(const std::string& image, unsigned id)
{
    const auto& dos = At<IMAGE_DOS_HEADER>(image, 0);
    if (dos.e_magic != IMAGE_DOS_SIGNATURE) NotAProgram("no MZ header");
    const auto& nt = At<IMAGE_NT_HEADERS64>(image, static_cast<std::size_t>(dos.e_lfanew));
    if (nt.Signature != IMAGE_NT_SIGNATURE || nt.OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC)
        NotAProgram("no 64-bit PE header");
    const IMAGE_DATA_DIRECTORY& resources =
        nt.OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_RESOURCE];
    // The section table follows the optional header, whose length the file states itself.
    const std::size_t sections = static_cast<std::size_t>(dos.e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) +
                                 nt.FileHeader.SizeOfOptionalHeader;
    // Turns a loaded address into a file offset: in a section loaded at 0x5000 and stored at
    // 0x3200, 0x5010 becomes 0x3210.
    auto fileOffset = [&](DWORD rva) -> std::size_t {
        for (std::size_t i = 0; i < nt.FileHeader.NumberOfSections; ++i) {
            const auto& section = At<IMAGE_SECTION_HEADER>(image, sections + i * sizeof(IMAGE_SECTION_HEADER));
            if (rva >= section.VirtualAddress && rva < section.VirtualAddress + section.SizeOfRawData)
                return section.PointerToRawData + (rva - section.VirtualAddress);
        }
        NotAProgram("a resource lies outside its sections");
    };
    if (resources.VirtualAddress == 0) throw SetupError("The program holds no resources");
    const std::size_t root = fileOffset(resources.VirtualAddress);
    std::size_t directory = root;
    // The tree has three levels, type, id and language; the closing 0 takes the first language
    // listed.
    const unsigned path[] = {reinterpret_cast<std::uintptr_t>(RT_RCDATA), id, 0};
    const IMAGE_RESOURCE_DIRECTORY_ENTRY* entry = nullptr;
    for (unsigned step : path) {
        entry = EntryOf(image, directory, step);
        if (!entry) throw SetupError("The program holds no resource " + std::to_string(id));
        // Directory offsets count from the root of the tree, not from the directory that holds the
        // entry.
        directory = root + entry->OffsetToDirectory;
        if (step != 0 && !entry->DataIsDirectory) NotAProgram("its resource tree is malformed");
    }
    // After the language level the entry must lead to data, not to a further directory.
    if (entry->DataIsDirectory) NotAProgram("its resource tree is malformed");
    const auto& data = At<IMAGE_RESOURCE_DATA_ENTRY>(image, root + entry->OffsetToData);
    // Unlike the offsets within the tree, OffsetToData is a loaded address and needs converting.
    const ResourceBytes found{fileOffset(data.OffsetToData), data.Size};
    if (found.offset + found.size > image.size()) NotAProgram("a resource is cut short");
    return found;
}

}  // namespace zelph
