// The 16 x 16 pictures of our own drawing, as rows of palette letters (ui/bitmap.cpp): '.' is
// transparent, '0' black, 'd' dark grey, 's' silver, 'w' white, 'R' red, 'r' maroon, 'b' navy,
// 'B' blue, 'c' teal, 'C' aqua, 'g' green, 'G' lime, 'y' olive, 'Y' yellow.
#pragma once

namespace zelph::ui::glyphs {

extern const char* const kComputer[16];     // the Install button
extern const char* const kProhibition[16];  // the Close button
extern const char* const kFloppy[16];
extern const char* const kHardDisk[16];
extern const char* const kCdRom[16];
extern const char* const kNetwork[16];
extern const char* const kRamDisk[16];

}  // namespace zelph::ui::glyphs
