// The base of the control wrappers: each holds its child window's handle and nothing the window
// itself already knows, and names the Win32 class contract it relies on.
#pragma once

#include <windows.h>

#include <string>

#include "ui/dpi.h"

namespace zelph::ui {

class Form;

enum class ControlKind { Label, Bevel, Picture, ListBox, CheckList, BitmapButton, Gauge, DriveChooser };
enum class FontStyle { Normal, Bold };

// Per-kind details of a design row.
enum ControlOption : unsigned {
    kNoOption = 0,
    kLowered = 1,       // bevel: a sunken box outline (else a raised frame)
    kStretch = 2,       // picture: stretched to the control (else unscaled at the top left)
    kSilver = 4,        // list: silver background
    kFillParent = 8,    // follows the size of the parent's client area
};

using Handler = void (Form::*)();

// One row of a form's design table.
struct ControlDesign {
    ControlKind kind;
    int id;
    int left, top, width, height;
    const char* caption = "";
    FontStyle font = FontStyle::Normal;
    const char* hint = nullptr;  // tooltip
    Handler handler = nullptr;   // click or change
    unsigned options = kNoOption;
};

class Control {
public:
    virtual ~Control() = default;
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Creates the child window from its design row, scaled to the screen.
    void Create(HWND parent, const ControlDesign& design, HFONT font, DpiScale scale);
    HWND Handle() const { return handle_; }
    int Id() const { return id_; }
    Handler OnEvent() const { return handler_; }
    bool FillsParent() const { return fillsParent_; }

    std::string Text() const;
    void SetText(const std::string& text);
    void Focus() { SetFocus(handle_); }

    // Parent notifications routed back to the control that caused them.
    virtual bool DrawItem(const DRAWITEMSTRUCT&) { return false; }
    virtual HBRUSH Background(HDC) { return nullptr; }
    // True when a WM_COMMAND notification is the control's event (click, pick).
    virtual bool IsEvent(int notification) const { return false; }

protected:
    // A length of the design, in the screen's pixels.
    int Scaled(int pixels) const { return scale_(pixels); }
    virtual const char* ClassName() const = 0;
    virtual DWORD Style(const ControlDesign& design) const = 0;
    virtual void AfterCreate(const ControlDesign& design) {}

private:
    HWND handle_ = nullptr;
    int id_ = 0;
    Handler handler_ = nullptr;
    bool fillsParent_ = false;
    DpiScale scale_;
};

}  // namespace zelph::ui
