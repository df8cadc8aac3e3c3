// Scaling the window designs, drawn for 96 pixels per inch, to the screen's pixels per inch.
#pragma once

#include <windows.h>

namespace zelph::ui {

struct DpiScale {
    int dpi = 96;

    int operator()(int pixels) const { return MulDiv(pixels, dpi, 96); }

    // The screen's: the program declares itself DPI-aware, so this is the real figure.
    static DpiScale OfScreen()
    {
        HDC screen = GetDC(nullptr);
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        return DpiScale{dpi > 0 ? dpi : 96};
    }
};

}  // namespace zelph::ui
