#include "ui/controls/gauge.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "ui/gdi.h"

namespace zelph::ui {

namespace {

struct Colours {
    COLORREF frame, bar, rest, barText, restText;
};

Colours ColoursFor(bool highContrast)
{
    if (!highContrast)
        return {RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 255, 255), RGB(0, 0, 0)};
    return {GetSysColor(COLOR_WINDOWTEXT), GetSysColor(COLOR_HIGHLIGHT), GetSysColor(COLOR_WINDOW),
            GetSysColor(COLOR_HIGHLIGHTTEXT), GetSysColor(COLOR_WINDOWTEXT)};
}

void FillSolid(HDC dc, const RECT& box, COLORREF colour)
{
    SetBkColor(dc, colour);
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &box, nullptr, 0, nullptr);
}

}  // namespace

const char* Gauge::ClassName() const
{
    return PROGRESS_CLASSA;
}

void Gauge::AfterCreate(const ControlDesign&)
{
    Publish();
}

AccessibleFacts Gauge::Accessible() const
{
    return {ROLE_SYSTEM_PROGRESSBAR, SpokenText(), BaseState() | STATE_SYSTEM_READONLY,
            std::to_string(Percent()) + "%"};
}

int Gauge::Percent() const
{
    return maximum_ <= 0 ? 0 : static_cast<int>(position_ * 100 / maximum_);
}

void Gauge::SetMaximum(std::int64_t maximum)
{
    maximum_ = std::max<std::int64_t>(maximum, 0);
    position_ = std::min(position_, maximum_);
    shift_ = 0;
    while ((maximum_ >> shift_) > 0x7fffffff) ++shift_;
    SendMessageW(Handle(), PBM_SETRANGE32, 0, static_cast<LPARAM>(maximum_ >> shift_));
    Publish();
}

void Gauge::SetPosition(std::int64_t position)
{
    position_ = std::clamp<std::int64_t>(position, 0, maximum_);
    if (position_ < percentFrom_ || position_ >= percentTo_) Publish();
}

void Gauge::Publish()
{
    // Position p shows percentage n when n * maximum <= p * 100 < (n + 1) * maximum.
    const std::int64_t shown = Percent();
    const auto firstAt = [this](std::int64_t percent) { return (percent * maximum_ + 99) / 100; };
    percentFrom_ = maximum_ <= 0 ? 0 : firstAt(shown);
    percentTo_ = maximum_ <= 0 ? 1 : firstAt(shown + 1);
    shownPosition_ = position_;
    // Drawn at once, straight into the window: a paint request would wait for the message
    // queue, which a copy in progress looks at only now and then. But at most once a frame:
    // a fast copy crosses a percentage every millisecond or two, and each drawing is a trip to
    // the system. A step within a frame of the last drawing is kept for the next one, or for
    // the copy's next look at the window (DrawPending), not asked for as a paint: under Wine
    // those requests made a copy of 4,000 small files 8% slower. The empty and the full gauge
    // are always drawn at once.
    if (!IsWindowVisible(Handle())) return;
    NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, Handle(), OBJID_CLIENT, CHILDID_SELF);
    const unsigned long long now = GetTickCount64();
    if (now - lastDrawn_ < kFrameMilliseconds && shown != 0 && shown != 100) {
        pending_ = true;
        return;
    }
    Draw(now);
}

void Gauge::DrawPending()
{
    if (pending_ && IsWindowVisible(Handle())) Draw(GetTickCount64());
}

void Gauge::Draw(unsigned long long now)
{
    lastDrawn_ = now;
    pending_ = false;
    const WindowDc dc(Handle());
    Paint(dc.Get());
    ValidateRect(Handle(), nullptr);
}

LRESULT Gauge::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_ERASEBKGND) return 1;
    // The position is kept here: the bar control's own PBM_SETPOS redraws through the message
    // queue and costs the better part of a millisecond, a hundred times per copy.
    if (message == PBM_GETPOS) return static_cast<LRESULT>(shownPosition_ >> shift_);
    if (message == WM_PAINT) {
        const PaintDc dc(Handle());
        Paint(dc.Get());
        pending_ = false;
        return 0;
    }
    return CallOriginal(message, wParam, lParam);
}

void Gauge::Paint(HDC dc) const
{
    const Colours colours = ColoursFor(HighContrast());
    RECT box;
    GetClientRect(Handle(), &box);
    FillSolid(dc, box, colours.frame);
    RECT inside = box;
    InflateRect(&inside, -1, -1);
    RECT bar = inside;
    bar.right = inside.left + static_cast<LONG>((inside.right - inside.left) * Percent() / 100);
    FillSolid(dc, bar, colours.bar);
    RECT rest = inside;
    rest.left = bar.right;
    FillSolid(dc, rest, colours.rest);

    const std::string text = std::to_string(Percent()) + "%";
    Selection font(dc, reinterpret_cast<HFONT>(SendMessageW(Handle(), WM_GETFONT, 0, 0)));
    SetBkMode(dc, TRANSPARENT);
    // Black over the white part, white over the bar, so the figure reads on both.
    for (const auto& [part, colour] : {std::pair{rest, colours.restText}, std::pair{bar, colours.barText}}) {
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, part.left, part.top, part.right, part.bottom);
        SetTextColor(dc, colour);
        RECT area = inside;
        DrawUtf8(dc, text, &area, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        RestoreDC(dc, saved);
    }
}

}  // namespace zelph::ui
