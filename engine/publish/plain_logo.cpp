#include "engine/publish/plain_logo.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <zstd.h>

#include "engine/core/errors.h"
#include "engine/text/unicode.h"

namespace zelph {

extern const unsigned char kUnifontGlyphs[], kUnifontCombining[];
extern const std::size_t kUnifontGlyphsSize, kUnifontGlyphsText, kUnifontCombiningSize, kUnifontCombiningText;

namespace {

constexpr int kWidth = 265, kHeight = 115;  // the setup window's picture
constexpr int kFrame = 4, kMargin = 10;
constexpr int kGlyphHeight = 16;
constexpr std::uint32_t kWhite = 0xFFFFFF, kFrameBlue = 0x1D28FF, kInk = 0x0B0B2F;  // 0xRRGGBB

struct Glyph {
    int width = 0;              // 8 or 16 columns
    int shift = 0;              // columns a combining mark moves back over the letter before it
    std::string_view rows;      // hexadecimal, a row after another
};

int HexValue(char digit)
{
    return digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
}

// The font's lines "XXXX:bitmap" (and the marks' "XXXX:-8"), by character.
std::unordered_map<char32_t, std::string_view> Lines(std::string_view text)
{
    std::unordered_map<char32_t, std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = text.substr(0, end);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            char32_t code = 0;
            for (char digit : line.substr(0, colon)) code = code * 16 + static_cast<char32_t>(HexValue(digit));
            lines.emplace(code, line.substr(colon + 1));
        }
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// The text of a list the build packed with zstd.
std::string Unpacked(const unsigned char* packed, std::size_t size, std::size_t length)
{
    std::string text(length, '\0');
    const std::size_t got = ZSTD_decompress(text.data(), text.size(), packed, size);
    if (ZSTD_isError(got) || got != length)
        throw SetupError(std::string("The logo's glyphs cannot be unpacked: ") + ZSTD_getErrorName(got));
    return text;
}

class Font {
public:
    Font()
        : glyphText_(Unpacked(kUnifontGlyphs, kUnifontGlyphsSize, kUnifontGlyphsText)),
          markText_(Unpacked(kUnifontCombining, kUnifontCombiningSize, kUnifontCombiningText)),
          glyphs_(Lines(glyphText_)),
          marks_(Lines(markText_))
    {
    }

    Glyph Of(char32_t c) const
    {
        auto found = glyphs_.find(c);
        if (found == glyphs_.end()) found = glyphs_.find(kReplacement);
        // Four columns a hexadecimal digit.
        Glyph glyph{static_cast<int>(found->second.size()) * 4 / kGlyphHeight, 0, found->second};
        if (const auto mark = marks_.find(c); mark != marks_.end() && mark->second.starts_with('-'))
            glyph.shift = std::stoi(std::string(mark->second.substr(1)));
        return glyph;
    }

    bool IsMark(char32_t c) const { return marks_.count(c) != 0; }

private:
    std::string glyphText_, markText_;
    std::unordered_map<char32_t, std::string_view> glyphs_, marks_;
};

bool RightToLeft(char32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF);
}

// The characters in the order they are drawn from the left: a run of right-to-left letters (with
// the spaces between them) reversed, each letter keeping its marks after it; a name that starts
// right to left is read from the right as a whole. Letters are not joined.
std::vector<char32_t> DrawingOrder(const Font& font, const std::vector<char32_t>& characters)
{
    std::vector<std::vector<char32_t>> clusters;
    for (char32_t c : characters) {
        if (font.IsMark(c) && !clusters.empty()) clusters.back().push_back(c);
        else clusters.push_back({c});
    }
    const auto rtl = [](const std::vector<char32_t>& cluster) { return RightToLeft(cluster[0]); };
    const auto space = [](const std::vector<char32_t>& cluster) { return cluster[0] == U' '; };
    std::vector<std::vector<std::vector<char32_t>>> runs;  // of one direction each
    for (std::size_t i = 0; i < clusters.size();) {
        // Spaces between two runs are a run of their own, which stays between them.
        const bool right = rtl(clusters[i]), blank = space(clusters[i]);
        std::size_t end = i + 1;
        const auto belongs = [&](const std::vector<char32_t>& cluster) {
            return blank ? space(cluster) : right ? rtl(cluster) || space(cluster) : !rtl(cluster);
        };
        while (end < clusters.size() && belongs(clusters[end])) ++end;
        while (!blank && space(clusters[end - 1])) --end;
        std::vector<std::vector<char32_t>> run(clusters.begin() + static_cast<std::ptrdiff_t>(i),
                                               clusters.begin() + static_cast<std::ptrdiff_t>(end));
        if (right) std::reverse(run.begin(), run.end());
        runs.push_back(std::move(run));
        i = end;
    }
    if (!clusters.empty() && rtl(clusters[0])) std::reverse(runs.begin(), runs.end());
    std::vector<char32_t> ordered;
    for (const auto& run : runs)
        for (const auto& cluster : run) ordered.insert(ordered.end(), cluster.begin(), cluster.end());
    return ordered;
}

// Whether pixel (x, y) of a glyph is ink.
bool Inked(const Glyph& glyph, int x, int y)
{
    const int digitsPerRow = glyph.width / 4;
    const int nibble = HexValue(glyph.rows[static_cast<std::size_t>(y * digitsPerRow + x / 4)]);
    return (nibble >> (3 - x % 4) & 1) != 0;
}

struct Placed {
    Glyph glyph;
    int x;
};

// The glyphs of `characters` side by side, and the width they take.
int Lay(const Font& font, const std::vector<char32_t>& characters, std::vector<Placed>& placed)
{
    int x = 0;
    for (char32_t c : characters) {
        const Glyph glyph = font.Of(c);
        const int at = std::max(0, x - glyph.shift);
        placed.push_back({glyph, at});
        x = std::max(x, at + glyph.width);
    }
    return x;
}

// The name's glyphs at the largest scale that fits `room` columns; cut with an ellipsis where
// even the smallest does not.
int Fit(const Font& font, std::vector<char32_t> characters, int room, std::vector<Placed>& placed)
{
    for (int scale : {2, 1}) {
        placed.clear();
        if (Lay(font, characters, placed) * scale <= room) return scale;
    }
    while (!characters.empty()) {
        characters.pop_back();
        std::vector<char32_t> cut = characters;
        cut.push_back(U'\u2026');
        placed.clear();
        if (Lay(font, cut, placed) <= room) return 1;
    }
    placed.clear();
    return 1;
}

std::string LittleEndian(std::uint32_t value, int size)
{
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
    return bytes;
}

// A 24-bit bitmap file of top-down `pixels` (0xRRGGBB); the file keeps its rows bottom up.
std::string BitmapFile(const std::vector<std::uint32_t>& pixels)
{
    constexpr std::uint32_t kHeaders = 14 + 40;
    constexpr std::uint32_t kStride = (kWidth * 3 + 3) / 4 * 4;
    constexpr std::uint32_t kBits = kStride * kHeight;
    std::string file = "BM" + LittleEndian(kHeaders + kBits, 4) + LittleEndian(0, 4) + LittleEndian(kHeaders, 4);
    file += LittleEndian(40, 4) + LittleEndian(kWidth, 4) + LittleEndian(kHeight, 4) + LittleEndian(1, 2) +
            LittleEndian(24, 2) + std::string(24, '\0');
    for (int y = kHeight - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t colour = pixels[static_cast<std::size_t>(y * kWidth + x)];
            row += {static_cast<char>(colour & 0xFF), static_cast<char>(colour >> 8 & 0xFF),
                    static_cast<char>(colour >> 16 & 0xFF)};
        }
        row.resize(kStride, '\0');
        file += row;
    }
    return file;
}

}  // namespace

std::string PlainLogoFile(const std::string& name)
{
    static const Font font;
    std::vector<std::uint32_t> pixels(kWidth * kHeight, kWhite);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (x < kFrame || y < kFrame || x >= kWidth - kFrame || y >= kHeight - kFrame)
                pixels[static_cast<std::size_t>(y * kWidth + x)] = kFrameBlue;

    std::vector<Placed> placed;
    const int scale = Fit(font, DrawingOrder(font, Characters(name)), kWidth - 2 * kMargin, placed);
    int width = 0;
    for (const Placed& glyph : placed) width = std::max(width, glyph.x + glyph.glyph.width);
    const int left = (kWidth - width * scale) / 2, top = (kHeight - kGlyphHeight * scale) / 2;
    for (const Placed& glyph : placed)
        for (int y = 0; y < kGlyphHeight * scale; ++y)
            for (int x = 0; x < glyph.glyph.width * scale; ++x)
                if (Inked(glyph.glyph, x / scale, y / scale))
                    pixels[static_cast<std::size_t>((top + y) * kWidth + left + glyph.x * scale + x)] = kInk;
    return BitmapFile(pixels);
}

}  // namespace zelph
