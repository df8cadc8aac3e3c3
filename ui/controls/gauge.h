// The progress gauge.
#pragma once

#include <cstdint>

#include "ui/controls/control.h"

namespace zelph::ui {

// A progress bar (msctls_progress32, answering PBM_GETPOS and PBM_GETRANGE) drawn as a black bar
// on white in a 1-pixel black frame, with the whole-number percentage centred on it (in high
// contrast: the highlight colour on the window colour, framed in the text colour). It counts
// 64-bit positions between 0 and its maximum; it shows a move, and reports it to PBM_GETPOS,
// only when the percentage changes, and then repaints at once, at most once a frame.
class Gauge : public Control {
public:
    void SetMaximum(std::int64_t maximum);
    void SetPosition(std::int64_t position);
    std::int64_t Position() const { return position_; }
    // Draws a step that was kept because it came within a frame of the last drawing.
    void DrawPending();
    int Percent() const;
    // A progress bar whose value is the percentage shown; each change is announced.
    AccessibleFacts Accessible() const override;

protected:
    const char* ClassName() const override;
    DWORD Style(const ControlDesign&) const override { return 0; }
    void AfterCreate(const ControlDesign& design) override;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Paint(HDC dc) const;
    void Publish();
    void Draw(unsigned long long now);

    std::int64_t maximum_ = 100;
    std::int64_t position_ = 0;
    int shift_ = 0;  // the bar control counts in 32 bits; larger ranges are scaled down
    // The positions that show the same whole percentage as now, [percentFrom_, percentTo_):
    // a move within them needs no division and no repaint.
    std::int64_t shownPosition_ = 0;
    std::int64_t percentFrom_ = 0;
    std::int64_t percentTo_ = 0;
    static constexpr unsigned long long kFrameMilliseconds = 16;
    unsigned long long lastDrawn_ = 0;  // GetTickCount64 at the last drawing
    bool pending_ = false;              // a step not drawn yet
};

}  // namespace zelph::ui
