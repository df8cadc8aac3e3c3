// Windows bitmap files as the setup window shows them: what a file says about itself, read and
// checked before anything is allocated for its pixels. The builder checks a logo with it; the
// window decodes the pixels through the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelph {

struct BitmapLayout {
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative for a picture stored top row first
    std::uint16_t bitCount = 0;
    std::uint32_t compression = 0;  // 0 none, 1 and 2 run-length, 3 bit fields
    std::uint32_t imageSize = 0;
    std::uint32_t colours = 0;  // palette entries
    // The three masks of bit fields, then the palette, four bytes an entry (blue, green, red, 0).
    std::vector<unsigned char> table;
    std::size_t bitsAt = 0;
    std::size_t bitsSize = 0;
};

// Raises EInvalidGraphic "Bitmap image is not valid" or "... larger than ..." and EReadError when
// the file is cut off.
BitmapLayout ReadBitmapLayout(const std::string& bytes);

// Raises EInvalidGraphic "Unknown picture file extension (.<ext>)" unless the name's extension
// says bitmap, compared without regard to case.
void CheckBitmapName(const std::string& name);

// The check a logo passes: a bitmap's name, and bytes that are empty or a bitmap file the window
// can show. Raises as the two above.
void CheckLogoFile(const std::string& name, const std::string& bytes);

}  // namespace zelph
