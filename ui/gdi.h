// Drawing the program's text for the window layer; the handles it draws with are owned as every
// system handle is (engine/platform/handle_owners.h).
#pragma once

#include <windows.h>

#include <string>

#include "engine/platform/handle_owners.h"
#include "engine/text/text_encoding.h"

namespace zelph::ui {

using zelph::Bitmap;
using zelph::Brush;
using zelph::Font;
using zelph::Pen;

// Draws (or with DT_CALCRECT measures) the program's UTF-8 text as DrawText does.
inline int DrawUtf8(HDC dc, const std::string& text, RECT* box, UINT format)
{
    const std::wstring wide = Wide(text);
    return DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), box, format);
}

// The box one line of `text` takes in the font `control` shows its text in.
inline SIZE TextExtentIn(HWND control, const std::string& text)
{
    WindowDc dc(control);
    Selection font(dc.Get(), reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    RECT box{0, 0, 0, 0};
    DrawUtf8(dc.Get(), text, &box, DT_CALCRECT | DT_SINGLELINE);
    return {box.right, box.bottom};
}

}  // namespace zelph::ui
