// Pictures: Windows bitmap files with the messages the picture control gives, and the glyphs
// of our own drawing that the windows carry.
#pragma once

#include <functional>
#include <string>

#include "ui/gdi.h"

namespace zelph::ui {

// The picture of a file whose type follows its extension, compared without regard to case.
// A 0-byte file gives an empty picture. Raises EFOpenError when the file cannot be opened,
// EInvalidGraphic "Unknown picture file extension (.<ext>)" or "Bitmap image is not valid",
// and EReadError when the file is cut off.
Bitmap LoadPicture(const std::string& path);
// The same for a file's bytes already read; `name` gives the kind.
Bitmap PictureFromBytes(const std::string& name, const std::string& bytes);

// A picture from the bytes of a Windows bitmap file; empty bytes give an empty picture.
Bitmap DecodeBitmap(const std::string& bytes);

// A 16 x 16 glyph drawn from rows of palette letters (see bitmap.cpp); '.' is transparent and
// shows `background`. `greyed` draws the disabled twin.
Bitmap DrawGlyph(const char* const rows[16], COLORREF background, bool greyed = false);
// The glyph's silhouette: every letter but '.' in `ink`.
Bitmap DrawGlyphInk(const char* const rows[16], COLORREF background, COLORREF ink);

// A 24-bit picture `width` x `height` that `draw` paints through a device context, as the bytes
// of a Windows bitmap file.
std::string DrawnBitmapFile(int width, int height, const std::function<void(HDC)>& draw);

// The header of a 32-bit top-down picture of the given size, one value a pixel, no palette.
BITMAPINFO TopDown32(int width, int height);

// A picture `width` wide whose rows run linearly from `top` to `bottom`.
Bitmap VerticalGradient(int width, int height, COLORREF top, COLORREF bottom);

}  // namespace zelph::ui
