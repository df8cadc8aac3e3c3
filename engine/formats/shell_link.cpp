#include "engine/formats/shell_link.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/errors.h"
#include "engine/text/unicode.h"

namespace zelph {

namespace {

// [MS-SHLLINK] 2.1.1: the flags this writer sets.
enum LinkFlag : std::uint32_t {
    kHasLinkInfo = 0x2,
    kHasName = 0x4,
    kHasRelativePath = 0x8,
    kHasWorkingDir = 0x10,
    kHasArguments = 0x20,
    kHasIconLocation = 0x40,
    kIsUnicode = 0x80,
    kHasExpString = 0x200,
};

constexpr std::uint32_t kHeaderSize = 0x4C;
constexpr char kLinkClsid[] = "\x01\x14\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46";  // 00021401-...-46
constexpr std::uint32_t kShowNormal = 1;
constexpr std::uint32_t kDriveFixed = 3;
constexpr std::uint32_t kEnvironmentBlockSize = 0x314;
constexpr std::uint32_t kEnvironmentSignature = 0xA0000001;
constexpr std::size_t kTargetChars = 260;  // MAX_PATH, the size of the block's two targets

void Put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8 & 0xFF);
}

void Put32(std::string& out, std::uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

std::string Utf16Bytes(const std::u16string& text)
{
    std::string bytes;
    for (const char16_t unit : text) Put16(bytes, unit);
    return bytes;
}

// A StringData entry: its length in UTF-16 units, then the units, no terminator.
void PutString(std::string& out, const std::string& text)
{
    const std::u16string wide = Utf16(text);
    if (wide.size() > 0xFFFF) throw SetupError("A shortcut's text is longer than 65535 characters: " + ShownPath(text));
    Put16(out, static_cast<std::uint32_t>(wide.size()));
    out += Utf16Bytes(wide);
}

bool IsAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// LinkInfo with a volume (a fixed drive, no label) and the local path in 8-bit.
std::string LocationBlock(const std::string& target)
{
    constexpr std::uint32_t kInfoHeader = 0x1C, kVolumeSize = 0x11;
    const std::uint32_t path = kInfoHeader + kVolumeSize;
    const std::uint32_t suffix = path + static_cast<std::uint32_t>(target.size()) + 1;
    std::string block;
    Put32(block, suffix + 1);  // the whole block
    Put32(block, kInfoHeader);
    Put32(block, 1);  // VolumeIDAndLocalBasePath
    Put32(block, kInfoHeader);
    Put32(block, path);
    Put32(block, 0);  // no network location
    Put32(block, suffix);
    Put32(block, kVolumeSize);
    Put32(block, kDriveFixed);
    Put32(block, 0);   // serial number
    Put32(block, 16);  // the label, empty, just after
    block += '\0';
    block += target + '\0';
    block += '\0';  // no common path suffix
    return block;
}

// EnvironmentVariableDataBlock: the target in 8-bit (ASCII, "?" for the rest) and in UTF-16.
std::string EnvironmentBlock(const std::string& target)
{
    const std::u16string wide = Utf16(target);
    if (wide.size() >= kTargetChars) throw SetupError("A shortcut's target is longer than 259 characters: " + target);
    std::string narrow;
    for (const char16_t unit : wide) narrow += unit < 0x80 ? static_cast<char>(unit) : '?';
    std::string block;
    Put32(block, kEnvironmentBlockSize);
    Put32(block, kEnvironmentSignature);
    block += narrow + std::string(kTargetChars - narrow.size(), '\0');
    block += Utf16Bytes(wide) + std::string(2 * (kTargetChars - wide.size()), '\0');
    return block;
}

std::string Header(std::uint32_t flags, int iconIndex)
{
    std::string header;
    Put32(header, kHeaderSize);
    header.append(kLinkClsid, 16);
    Put32(header, flags);
    Put32(header, 0);                      // the target's attributes: not known here
    header += std::string(3 * 8, '\0');    // creation, access and write times
    Put32(header, 0);                      // the target's size
    Put32(header, static_cast<std::uint32_t>(iconIndex));
    Put32(header, kShowNormal);
    Put16(header, 0);                      // no hot key
    header += std::string(10, '\0');       // reserved
    return header;
}

}  // namespace

std::string ShellLinkBytes(const ShellLink& shortcut)
{
    const std::string& target = shortcut.target;
    const bool ascii = IsAscii(target);
    const bool arguments = !shortcut.arguments.empty();
    std::string link = Header(kIsUnicode | kHasName | kHasRelativePath | kHasWorkingDir | kHasIconLocation |
                                  (arguments ? kHasArguments : 0u) | (ascii ? kHasLinkInfo : kHasExpString),
                              shortcut.iconIndex);
    if (ascii) link += LocationBlock(target);
    PutString(link, shortcut.description);
    PutString(link, target);  // the relative path, taken whole as it is absolute
    PutString(link, shortcut.folder);
    if (arguments) PutString(link, shortcut.arguments);
    PutString(link, shortcut.icon.empty() ? target : shortcut.icon);
    if (!ascii) link += EnvironmentBlock(target);
    Put32(link, 0);  // the terminal block
    return link;
}

std::string ShellLinkBytes(const std::string& target, const std::string& folder, const std::string& description)
{
    ShellLink link;
    link.target = target;
    link.folder = folder;
    link.description = description;
    return ShellLinkBytes(link);
}

}  // namespace zelph
