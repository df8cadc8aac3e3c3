/*
 * Turns the bytes of Windows bitmap files into GDI bitmaps, draws small pictures pixel by pixel,
 * and writes a painted picture back out as file bytes. File names and file contents both end in
 * DecodeBitmap, once the name has passed its check. Glyphs and gradients share DrawPixels, which
 * asks a callback for the colour at each position and stores it in a 32-bit top-down picture.
 * DrawnBitmapFile goes the other way: a callback paints into a 24-bit picture, whose memory is
 * then copied behind the two file headers.
 */
#include "ui/bitmap.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/errors.h"
#include "engine/medium/bitmap_file.h"
#include "engine/platform/file_services.h"
#include "engine/text/text_case.h"
#include "ui/gdi.h"

namespace zelph::ui {

BITMAPINFO TopDown32(int width, int height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height puts row 0 at the top, so pixel (x, y) lies at y * width + x without
    // flipping.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return info;
}

namespace {

// Letters are case-sensitive: 'r' is the dark red (128, 0, 0) and 'R' the bright one (255, 0, 0).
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
    // '.' is not in the table and so lands here, as does a letter the table lacks.
    return background;
}

// The disabled look: the shape in light and dark greys.
COLORREF Greyed(COLORREF colour)
{
    // The weights add up to 100, so the brightness stays within 0 to 255. Silver (192, 192, 192)
    // gives 192 and turns white; pure red gives 255 * 30 / 100 = 76 and turns to grey 128.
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
    // Without a picture there is no pixel memory, so the empty bitmap goes back before `paint` is
    // called.
    if (!bitmap) return bitmap;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = paint(x, y);
            // COLORREF keeps red in its lowest byte while the picture wants blue there, so the
            // channels are swapped: RGB(128, 0, 0) is 0x000080 and is stored as 0x800000.
            pixels[y * width + x] = GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c);
        }
    return bitmap;
}

}  // namespace

Bitmap DecodeBitmap(const std::string& bytes)
{
    if (bytes.empty()) return Bitmap();
    const BitmapLayout layout = ReadBitmapLayout(bytes);
    BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = layout.width;
    header.biHeight = layout.height;
    header.biPlanes = 1;
    header.biBitCount = layout.bitCount;
    header.biCompression = layout.compression;
    header.biSizeImage = layout.imageSize;
    header.biClrUsed = layout.colours;
    // GDI expects the colour table directly behind the header, so both are joined in one block.
    std::vector<unsigned char> info(sizeof header + layout.table.size());
    std::memcpy(info.data(), &header, sizeof header);
    std::copy(layout.table.begin(), layout.table.end(), info.begin() + sizeof header);
    WindowDc screen;
    // CBM_INIT converts the pixels into a screen-compatible bitmap during the call, so the result
    // does not need `bytes` afterwards.
    Bitmap bitmap(CreateDIBitmap(screen.Get(), &header, CBM_INIT, bytes.data() + layout.bitsAt,
                                 reinterpret_cast<const BITMAPINFO*>(info.data()), DIB_RGB_COLORS));
    if (!bitmap) throw EInvalidGraphic(Message(Text::BitmapNotValid));
    return bitmap;
}

Bitmap PictureFromBytes(const std::string& name, const std::string& bytes)
{
    CheckBitmapName(name);
    return DecodeBitmap(bytes);
}

Bitmap LoadPicture(const std::string& path)
{
    // The name is checked before the file is read, so a rejected name costs no disk access.
    CheckBitmapName(path);
    return DecodeBitmap(ReadWholeFile(path));
}

Bitmap DrawGlyph(const char* const rows[16], COLORREF background, bool greyed)
{
    return DrawPixels(16, 16, [&](int x, int y) {
        const char letter = rows[y][x];
        const COLORREF colour = PaletteColour(letter, background);
        // The background is left out of the greying; otherwise a light button face would turn
        // white around the disabled shape. It is painted into the picture, so a glyph must be
        // drawn again when the face colour changes.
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
    // A positive height stores the bottom row first, as bitmap files usually do, so the pixel
    // memory can be copied out unchanged.
    header.biHeight = height;
    header.biPlanes = 1;
    header.biBitCount = 24;
    void* bits = nullptr;
    WindowDc screen;
    // A 24-bit picture has no colour table, so the bare header can stand in for a BITMAPINFO.
    Bitmap picture(CreateDIBSection(screen.Get(), reinterpret_cast<BITMAPINFO*>(&header),
                                    DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!picture) throw SetupError("Cannot draw a picture of " + std::to_string(width) + " x " +
                                   std::to_string(height) + " pixels");
    MemoryDc memory(screen.Get());
    {
        Selection drawing(memory.Get(), picture.Get());
        draw(memory.Get());
        // GDI may hold drawing calls back in a batch; they must be finished before the pixel
        // memory is read directly.
        GdiFlush();
    }
    // Each row is padded to a multiple of four bytes: 5 pixels take 15 bytes, stored as 16, so 5 x
    // 2 pixels need 32.
    const DWORD size = static_cast<DWORD>((width * 3 + 3) / 4 * 4 * height);
    const DWORD offset = sizeof(BITMAPFILEHEADER) + sizeof header;
    const BITMAPFILEHEADER file{0x4D42, offset + size, 0, 0, offset};
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&header), sizeof header);
    bytes.append(static_cast<const char*>(bits), size);
    return bytes;
}

Bitmap VerticalGradient(int width, int height, COLORREF top, COLORREF bottom)
{
    // Row 0 gets exactly `from` and the last row exactly `to`. Multiplying before dividing keeps
    // the steps, and signed numbers let a channel fall: from 200 to 100 over 5 rows, row 1 is 200
    // - 100 / 4 = 175.
    auto blend = [&](int from, int to, int y) { return from + (to - from) * y / (height - 1); };
    return DrawPixels(width, height, [&](int, int y) {
        return RGB(blend(GetRValue(top), GetRValue(bottom), y),
                   blend(GetGValue(top), GetGValue(bottom), y),
                   blend(GetBValue(top), GetBValue(bottom), y));
    });
}

}  // namespace zelph::ui
