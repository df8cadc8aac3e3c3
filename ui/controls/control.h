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

    // The wrapper goes and the window stays: its messages go back to its class's own procedure.
    void LetGo();

    std::string Text() const;
    void SetText(const std::string& text);

    // Messages to a control that took over its window procedure (see TakeOverMessages).
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
    {
        return CallOriginal(message, wParam, lParam);
    }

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
    // Where the window lies in its parent's client area.
    RECT BoxInParent() const;
    // Routes the window's messages to OnMessage first. The wrapper is found through the
    // window's user data, not a window property: a property lookup costs a trip to the
    // window server on every message.
    void TakeOverMessages();
    LRESULT CallOriginal(UINT message, WPARAM wParam, LPARAM lParam);

private:
    HWND handle_ = nullptr;
    int id_ = 0;
    Handler handler_ = nullptr;
    bool fillsParent_ = false;
    DpiScale scale_;
    WNDPROC original_ = nullptr;

    static LRESULT CALLBACK Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace zelph::ui
