/*
 * Turns a monitor's pixel density and work area into a scale, an outer frame size and a place for
 * a window. FittingDpi measures candidate densities through FrameSize, so borders and caption
 * count towards the fit. Nothing is kept between calls: the per-monitor functions are looked up by
 * name each time, with an older call as fallback.
 */
#include "ui/dpi.h"

#include <algorithm>

#include "engine/platform/handle_owners.h"
#include "engine/platform/system_library.h"

namespace zelph::ui {

namespace {

// The per-monitor functions come with Windows 10 1607; the program still starts where they
// are missing, and then scales by the system's figure.
template <class Function>
Function* FromUser32(const char* name)
{
    return SystemFunction<Function>(GetModuleHandleW(L"user32.dll"), name);
}

}  // namespace

DpiScale DpiScale::OfSystem()
{
    const WindowDc screen;
    const int dpi = GetDeviceCaps(screen.Get(), LOGPIXELSY);
    return DpiScale{dpi > 0 ? dpi : 96};
}

int DpiOfWindow(HWND window)
{
    auto* const ofWindow = FromUser32<UINT WINAPI(HWND)>("GetDpiForWindow");
    // Zero covers a null window, an absent function and a failed call alike; each ends in the
    // system's figure.
    const UINT dpi = window && ofWindow ? ofWindow(window) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : DpiScale::OfSystem().dpi;
}

MONITORINFO MonitorFor(HWND window)
{
    HMONITOR monitor = window ? MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST)
                             : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) {
        const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        info.rcMonitor = screen;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &info.rcWork, 0);
    }
    return info;
}

SIZE FrameSize(SIZE client, DWORD style, int dpi)
{
    auto* const forDpi =
        FromUser32<BOOL WINAPI(RECT*, DWORD, BOOL, DWORD, UINT)>("AdjustWindowRectExForDpi");
    RECT frame{0, 0, client.cx, client.cy};
    if (!forDpi || !forDpi(&frame, style, FALSE, 0, static_cast<UINT>(dpi)))
        AdjustWindowRectEx(&frame, style, FALSE, 0);
    // Adjusting pushes the left and top edges below zero, so the size is the difference, not right
    // and bottom alone.
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

int FittingDpi(int dpi, SIZE design, DWORD style, const RECT& workArea)
{
    const LONG width = workArea.right - workArea.left, height = workArea.bottom - workArea.top;
    // A 400-pixel-high design at 144 needs 600 pixels; in a work area 500 high the search passes
    // 120, where the client alone takes all 500, and stops lower if the frame adds height.
    const auto fits = [&](int candidate) {
        const DpiScale scale{candidate};
        const SIZE frame = FrameSize(SIZE{scale(design.cx), scale(design.cy)}, style, candidate);
        return frame.cx <= width && frame.cy <= height;
    };
    // Never below the design's own size: a screen smaller than that gets it as it was drawn.
    while (dpi > 96 && !fits(dpi)) --dpi;
    return dpi;
}

POINT PlaceInWorkArea(POINT wanted, SIZE size, const RECT& workArea)
{
    const bool fits = wanted.x >= workArea.left && wanted.y >= workArea.top &&
                      wanted.x + size.cx <= workArea.right && wanted.y + size.cy <= workArea.bottom;
    if (fits) return wanted;
    // In a span from 0 to 1000, a length of 600 starts at 200; 1200 would start at -100 and is
    // held at 0. Both axes are centred even if just one did not fit.
    const auto centred = [](LONG low, LONG high, LONG length) {
        return std::max(low, low + (high - low - length) / 2);
    };
    return POINT{centred(workArea.left, workArea.right, size.cx),
                 centred(workArea.top, workArea.bottom, size.cy)};
}

}  // namespace zelph::ui
