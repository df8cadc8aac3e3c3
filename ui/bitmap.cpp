#include "ui/bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/system/errors.h"
#include "engine/system/file_services.h"
#include "engine/system/text_case.h"
#include "ui/gdi.h"

namespace zelph::ui {

BITMAPINFO TopDown32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return info;
}

namespace {

std::uint32_t Le(const std::string& bytes, std::size_t at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

constexpr std::int64_t kLargestLogoSide = 4096;

[[noreturn]] void NotABitmap()
{
    throw EInvalidGraphic(Message(Text::BitmapNotValid));
}

// What a bitmap file says about itself, read before anything is allocated for its bits.
struct BitmapLayout {
    std::vector<unsigned char> info;  // BITMAPINFOHEADER, then masks or colour table
    std::size_t bitsAt = 0;
    std::size_t bitsSize = 0;
};

constexpr std::size_t kFileHeader = 14;

BitmapLayout ReadLayout(const std::string& bytes)
{
    if (bytes.size() < kFileHeader + 4) throw EReadError();
    if (bytes[0] != 'B' || bytes[1] != 'M') NotABitmap();
    const std::uint32_t headerSize = Le(bytes, kFileHeader, 4);
    const bool core = headerSize == 12;
    if (!core && headerSize < 40) NotABitmap();
    if (bytes.size() < kFileHeader + headerSize) throw EReadError();

    const std::size_t h = kFileHeader;
    const std::int64_t width = core ? Le(bytes, h + 4, 2) : static_cast<std::int32_t>(Le(bytes, h + 4, 4));
    const std::int64_t height = core ? static_cast<std::int16_t>(Le(bytes, h + 6, 2))
                                     : static_cast<std::int32_t>(Le(bytes, h + 8, 4));
    const std::uint32_t planes = core ? Le(bytes, h + 8, 2) : Le(bytes, h + 12, 2);
    const std::uint32_t bitCount = core ? Le(bytes, h + 10, 2) : Le(bytes, h + 14, 2);
    const std::uint32_t compression = core ? BI_RGB : Le(bytes, h + 16, 4);
    const std::uint32_t imageSize = core ? 0 : Le(bytes, h + 20, 4);
    const std::uint32_t coloursUsed = core ? 0 : Le(bytes, h + 32, 4);

    const bool knownDepth = bitCount == 1 || bitCount == 4 || bitCount == 8 || bitCount == 16 ||
                            bitCount == 24 || bitCount == 32;
    const bool run = compression == BI_RLE8 || compression == BI_RLE4;
    const bool fields = compression == BI_BITFIELDS;
    const bool fitsDepth = compression == BI_RGB || (fields && (bitCount == 16 || bitCount == 32)) ||
                           (compression == BI_RLE8 && bitCount == 8) ||
                           (compression == BI_RLE4 && bitCount == 4);
    if (width <= 0 || height == 0 || planes != 1 || !knownDepth || !fitsDepth ||
        (run && height < 0))
        NotABitmap();
    // The pixels are allocated from the header's words: a run-length file of a few bytes may
    // claim any size. A logo is a small picture.
    if (width > kLargestLogoSide || height > kLargestLogoSide || height < -kLargestLogoSide)
        throw EInvalidGraphic(Message(Text::BitmapTooLarge, {Message::Count(kLargestLogoSide)}));

    const std::size_t colours =
        bitCount <= 8 ? (coloursUsed ? std::min<std::uint32_t>(coloursUsed, 1u << bitCount)
                                     : 1u << bitCount)
                      : 0;
    // Bit-field masks follow a 40-byte header; the longer headers (V2 to V5) hold them inside,
    // right after its first 40 bytes. Either way the system takes them after a 40-byte header.
    constexpr std::size_t kMasks = 3;
    const bool masksInHeader = fields && headerSize >= 40 + kMasks * 4;
    const std::size_t masks = fields && !masksInHeader ? kMasks : 0;
    const std::size_t tableAt = kFileHeader + headerSize;
    const std::size_t entry = core ? 3 : 4;
    const std::size_t tableEnd = tableAt + masks * 4 + colours * entry;
    if (bytes.size() < tableEnd) throw EReadError();

    BitmapLayout layout;
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(width);
    header.biHeight = static_cast<LONG>(height);
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitCount);
    header.biCompression = compression;
    header.biSizeImage = imageSize;
    header.biClrUsed = static_cast<DWORD>(colours);
    const std::size_t masksAt = masksInHeader ? kFileHeader + 40 : tableAt;
    layout.info.resize(sizeof header + ((fields ? kMasks : 0) + colours) * 4);
    std::memcpy(layout.info.data(), &header, sizeof header);
    for (std::size_t i = 0; fields && i < kMasks; ++i)
        std::memcpy(&layout.info[sizeof header + i * 4], &bytes[masksAt + i * 4], 4);
    for (std::size_t i = 0; i < colours; ++i)
        std::memcpy(&layout.info[sizeof header + i * 4],  // no masks with a palette
                    &bytes[tableAt + masks * 4 + i * entry], entry);

    const std::uint32_t offset = Le(bytes, 10, 4);
    layout.bitsAt = offset ? offset : tableEnd;
    const std::uint64_t stride = (static_cast<std::uint64_t>(width) * bitCount + 31) / 32 * 4;
    const std::uint64_t rows = static_cast<std::uint64_t>(height < 0 ? -height : height);
    const std::uint64_t size = run ? imageSize : stride * rows;
    if (run && size == 0) NotABitmap();
    if (layout.bitsAt > bytes.size() || size > bytes.size() - layout.bitsAt) throw EReadError();
    layout.bitsSize = static_cast<std::size_t>(size);
    return layout;
}

struct PaletteEntry {
    char letter;
    COLORREF colour;
};

// The sixteen colours of the glyphs, by letter.
constexpr PaletteEntry kPalette[] = {
    {'0', RGB(0, 0, 0)},       {'r', RGB(128, 0, 0)},     {'g', RGB(0, 128, 0)},
    {'y', RGB(128, 128, 0)},   {'b', RGB(0, 0, 128)},     {'m', RGB(128, 0, 128)},
    {'c', RGB(0, 128, 128)},   {'s', RGB(192, 192, 192)}, {'d', RGB(128, 128, 128)},
    {'R', RGB(255, 0, 0)},     {'G', RGB(0, 255, 0)},     {'Y', RGB(255, 255, 0)},
    {'B', RGB(0, 0, 255)},     {'M', RGB(255, 0, 255)},   {'C', RGB(0, 255, 255)},
    {'w', RGB(255, 255, 255)},
};

COLORREF PaletteColour(char letter, COLORREF background)
{
    for (const PaletteEntry& entry : kPalette)
        if (entry.letter == letter) return entry.colour;
    return background;
}

// The disabled look: the shape in light and dark greys.
COLORREF Greyed(COLORREF colour)
{
    const int light = (GetRValue(colour) * 30 + GetGValue(colour) * 59 + GetBValue(colour) * 11) / 100;
    const int grey = light > 160 ? 255 : 128;
    return RGB(grey, grey, grey);
}

// A 32-bit top-down picture whose pixels `paint` fills.
template <class Paint>
Bitmap DrawPixels(int width, int height, Paint paint)
{
    BITMAPINFO info = TopDown32(width, height);
    void* bits = nullptr;
    Bitmap bitmap(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) return bitmap;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = paint(x, y);
            pixels[y * width + x] = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
        }
    return bitmap;
}

}  // namespace

Bitmap DecodeBitmap(const std::string& bytes)
{
    if (bytes.empty()) return Bitmap();
    const BitmapLayout layout = ReadLayout(bytes);
    ScreenDc screen;
    const auto* info = reinterpret_cast<const BITMAPINFO*>(layout.info.data());
    Bitmap bitmap(CreateDIBitmap(screen.Get(), &info->bmiHeader, CBM_INIT,
                                 bytes.data() + layout.bitsAt, info, DIB_RGB_COLORS));
    if (!bitmap) NotABitmap();
    return bitmap;
}

namespace {

// A picture's kind follows its name's extension; only bitmaps are known.
void CheckPictureKind(const std::string& name)
{
    const std::size_t dot = name.find_last_of(".\\");
    const std::string extension =
        dot != std::string::npos && name[dot] == '.' ? name.substr(dot + 1) : "";
    if (ToLower(extension) != "bmp") throw EInvalidGraphic(Message(Text::PictureExtensionUnknown, {extension}));
}

}  // namespace

Bitmap PictureFromBytes(const std::string& name, const std::string& bytes)
{
    CheckPictureKind(name);
    return DecodeBitmap(bytes);
}

Bitmap LoadPicture(const std::string& path)
{
    CheckPictureKind(path);
    return DecodeBitmap(ReadWholeFile(path));
}

Bitmap DrawGlyph(const char* const rows[16], COLORREF background, bool greyed)
{
    return DrawPixels(16, 16, [&](int x, int y) {
        const char letter = rows[y][x];
        const COLORREF colour = PaletteColour(letter, background);
        return greyed && letter != '.' ? Greyed(colour) : colour;
    });
}

Bitmap DrawGlyphInk(const char* const rows[16], COLORREF background, COLORREF ink)
{
    return DrawPixels(16, 16, [&](int x, int y) { return rows[y][x] == '.' ? background : ink; });
}

std::string DrawnBitmapFile(int width, int height, const std::function<void(HDC)>& draw)
{
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    void* bits = nullptr;
    ScreenDc screen;
    Bitmap picture(CreateDIBSection(screen.Get(), reinterpret_cast<BITMAPINFO*>(&header),
                                    DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!picture) throw SetupError("Cannot draw a picture of " + std::to_string(width) + " x " +
                                   std::to_string(height) + " pixels");
    MemoryDc memory(screen.Get());
    {
        Selection drawing(memory.Get(), picture.Get());
        draw(memory.Get());
        GdiFlush();
    }
    const DWORD size = static_cast<DWORD>((width * 3 + 3) / 4 * 4 * height);
    const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof header;
    const BITMAPFILEHEADER file{0x4D42, offset + size, 0, 0, offset};
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(static_cast<const char*>(bits), size);
    return bytes;
}

std::string PlainLogoFile(const std::string& text)
{
    constexpr int kWidth = 265, kHeight = 115;
    return DrawnBitmapFile(kWidth, kHeight, [&](HDC dc) {
        RECT area{0, 0, kWidth, kHeight};
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        Brush frame(CreateSolidBrush(RGB(29, 40, 255)));
        for (int inset = 0; inset < 4; ++inset) {
            RECT edge{inset, inset, kWidth - inset, kHeight - inset};
            FrameRect(dc, &edge, frame.Get());
        }
        Font font(CreateFontW(-26, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                              OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                              DEFAULT_PITCH | FF_SWISS, L"Arial"));
        Selection letters(dc, font.Get());
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(11, 11, 47));
        RECT inside{10, 10, kWidth - 10, kHeight - 10};
        DrawUtf8(dc, text, &inside,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
    });
}

Bitmap VerticalGradient(int width, int height, COLORREF top, COLORREF bottom)
{
    auto blend = [&](int from, int to, int y) { return from + (to - from) * y / (height - 1); };
    return DrawPixels(width, height, [&](int, int y) {
        return RGB(blend(GetRValue(top), GetRValue(bottom), y),
                   blend(GetGValue(top), GetGValue(bottom), y),
                   blend(GetBValue(top), GetBValue(bottom), y));
    });
}

}  // namespace zelph::ui
