#include "engine/formats/version_info.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "engine/core/errors.h"
#include "engine/formats/pe_image.h"
#include "engine/text/text_case.h"
#include "engine/text/unicode.h"

namespace zelph {

namespace {

constexpr unsigned kVersionType = 16;  // RT_VERSION
constexpr unsigned kVersionId = 1;     // VS_VERSION_INFO

std::uint16_t U16(const std::string& bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      static_cast<unsigned char>(bytes[at + 1]) << 8);
}

// The zero-terminated UTF-16 text from `at`, up to `end`, in UTF-8; `at` moves past its zero.
std::string Utf16Text(const std::string& bytes, std::size_t& at, std::size_t end)
{
    const std::size_t start = at;
    while (at + 2 <= end && U16(bytes, at) != 0) at += 2;
    const std::string text = Utf8FromUtf16Le(std::string_view(bytes).substr(start, at - start));
    at = std::min(at + 2, end);
    return text;
}

std::size_t Aligned(std::size_t at)
{
    return (at + 3) & ~std::size_t{3};
}

// One block of the version resource's tree: its key, its value's bytes and its children's span,
// all as offsets into the resource.
struct Block {
    std::string key;
    std::size_t value = 0, valueEnd = 0;
    std::size_t children = 0, end = 0;
};

std::optional<Block> BlockAt(const std::string& bytes, std::size_t at, std::size_t limit)
{
    if (at + 6 > limit) return std::nullopt;
    const std::size_t length = U16(bytes, at), valueLength = U16(bytes, at + 2);
    const bool text = U16(bytes, at + 4) == 1;
    if (length < 6 || at + length > limit) return std::nullopt;
    Block block;
    block.end = at + length;
    std::size_t cursor = at + 6;
    block.key = Utf16Text(bytes, cursor, block.end);
    block.value = std::min(Aligned(cursor), block.end);
    // A text value's length counts UTF-16 units, a binary one's bytes.
    block.valueEnd = std::min(block.value + valueLength * (text ? 2 : 1), block.end);
    block.children = std::min(Aligned(block.valueEnd), block.end);
    return block;
}

// The child of `parent` whose key is `key`, compared as the system compares them: without
// regard to case.
std::optional<Block> Child(const std::string& bytes, const Block& parent, const std::string& key)
{
    for (std::size_t at = parent.children; at < parent.end;) {
        const std::optional<Block> child = BlockAt(bytes, at, parent.end);
        if (!child) return std::nullopt;
        if (SameText(child->key, key)) return child;
        at = Aligned(child->end);
    }
    return std::nullopt;
}

std::string StringValue(const std::string& bytes, const Block& root, const std::string& table, const char* name)
{
    const std::optional<Block> strings = Child(bytes, root, "StringFileInfo");
    const std::optional<Block> language = strings ? Child(bytes, *strings, table) : std::nullopt;
    const std::optional<Block> value = language ? Child(bytes, *language, name) : std::nullopt;
    if (!value) return "";
    std::size_t at = value->value;
    return Utf16Text(bytes, at, value->valueEnd);
}

}  // namespace

ProgramVersion VersionOf(const std::string& image)
{
    const std::optional<std::string> resource = ResourceOf(image, kVersionType, kVersionId);
    if (!resource) return {};
    const std::optional<Block> root = BlockAt(*resource, 0, resource->size());
    if (!root) return {};
    // The first language the resource has strings for; US English in Unicode when it names none.
    unsigned language = 0x0409, codePage = 1200;
    const std::optional<Block> variables = Child(*resource, *root, "VarFileInfo");
    const std::optional<Block> translation = variables ? Child(*resource, *variables, "Translation") : std::nullopt;
    if (translation && translation->valueEnd - translation->value >= 4) {
        language = U16(*resource, translation->value);
        codePage = U16(*resource, translation->value + 2);
    }
    char table[16];
    std::snprintf(table, sizeof table, "%04x%04x", language, codePage);
    ProgramVersion version;
    version.version = StringValue(*resource, *root, table, "ProductVersion");
    if (version.version.empty()) version.version = StringValue(*resource, *root, table, "FileVersion");
    version.company = StringValue(*resource, *root, table, "CompanyName");
    version.description = StringValue(*resource, *root, table, "FileDescription");
    return version;
}

ProgramVersion VersionOrNone(const std::string& image)
{
    try {
        return VersionOf(image);
    } catch (const SetupError&) {
        return {};  // not a program: it says no version
    }
}

namespace {

// The parts of a version between its dots, each the number it starts with (0 for none).
std::vector<std::uint64_t> VersionParts(const std::string& version)
{
    std::vector<std::uint64_t> parts;
    for (std::size_t at = 0; at <= version.size();) {
        const std::size_t dot = std::min(version.find('.', at), version.size());
        std::uint64_t number = 0;
        for (std::size_t i = at; i < dot && version[i] >= '0' && version[i] <= '9' && number < UINT64_MAX / 10; ++i)
            number = number * 10 + static_cast<std::uint64_t>(version[i] - '0');
        parts.push_back(number);
        at = dot + 1;
    }
    while (!parts.empty() && parts.back() == 0) parts.pop_back();
    return parts;
}

}  // namespace

int CompareVersions(const std::string& a, const std::string& b)
{
    const std::vector<std::uint64_t> left = VersionParts(a), right = VersionParts(b);
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        const std::uint64_t x = i < left.size() ? left[i] : 0, y = i < right.size() ? right[i] : 0;
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

}  // namespace zelph
