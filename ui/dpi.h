// Scaling the window designs, drawn for 96 pixels per inch, to the pixels per inch of the
// monitor a window is on, and keeping a scaled window on that monitor.
#pragma once

#include <windows.h>

namespace zelph::ui {

struct DpiScale {
    int dpi = 96;

    int operator()(int pixels) const { return MulDiv(pixels, dpi, 96); }

    // The system's: the program declares itself aware of scaling, so this is the real figure.
    static DpiScale OfSystem();
};

// The pixels per inch of the monitor a window is on, where the system tells them per monitor
// (Windows 10 from 1607); the system's elsewhere.
int DpiOfWindow(HWND window);

// The monitor a window is on (the one it mostly covers); the primary one for no window.
MONITORINFO MonitorFor(HWND window);

// The outer size of a window of `style` whose client area is `client` at `dpi`.
SIZE FrameSize(SIZE client, DWORD style, int dpi);

// The largest pixels per inch, up to `dpi`, at which a window of `style` with a client area
// `design` (at 96) lies wholly in the work area: the design shrinks only on a screen too small
// for it at the monitor's scaling.
int FittingDpi(int dpi, SIZE design, DWORD style, const RECT& workArea);

// Where the top left of a window of `size` goes: `wanted` when the window lies wholly in the
// work area there; else centred in the work area, its top left kept inside when larger.
POINT PlaceInWorkArea(POINT wanted, SIZE size, const RECT& workArea);

}  // namespace zelph::ui
