// The base of the control wrappers: each holds its child window's handle and nothing the window
// itself already knows, and names the Win32 class contract it relies on.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <string>
#include <utility>

#include "engine/text/language.h"
#include "ui/dpi.h"

namespace zelph::ui {

class Form;

enum class ControlKind { Label, Bevel, Picture, ListBox, CheckList, BitmapButton, CheckBox, Gauge, DriveChooser };

// What a screen reader is told of a control or of one of its items (Active Accessibility).
struct AccessibleFacts {
    AccessibleFacts() = default;
    AccessibleFacts(long role, std::string name, long state, std::string value = "",
                    std::string shortcut = "", std::string defaultAction = "")
        : role(role), name(std::move(name)), state(state), value(std::move(value)),
          shortcut(std::move(shortcut)), defaultAction(std::move(defaultAction))
    {
    }

    long role = 0;  // ROLE_SYSTEM_...
    std::string name;
    long state = 0;  // STATE_SYSTEM_... flags
    std::string value;
    std::string shortcut;       // "Alt+I"
    std::string defaultAction;  // "Press", "Check", ""
};
enum class FontStyle { Normal, Bold };

// Per-kind details of a design row.
enum ControlOption : unsigned {
    kNoOption = 0,
    kLowered = 1,       // bevel: a sunken box outline (else a raised frame)
    kStretch = 2,       // picture: stretched to the control (else unscaled at the top left)
    kSilver = 4,        // list: silver background
    kFillParent = 8,    // follows the size of the parent's client area
    kStorage = 16,      // list: holds rows for the program only; never shown, never focused
    kDecoration = 32,   // picture: the design's ornament, left out in high contrast
    kFollowsGrowth = 64,  // widens as the window grows for a text longer than its room
    kRowDirection = 128,  // list: each row in its own direction, whatever the window's
    kHiddenAtFirst = 256,  // laid out with the others, shown only when the program shows it
};

using Handler = void (Form::*)();

// A text of a design row: a text of the language tables, said in the window's language, or
// words of the design's own; or none.
class Said {
public:
    constexpr Said() = default;
    constexpr Said(const char* words) : words_(words) {}
    constexpr Said(zelph::Text text) : text_(text), keyed_(true) {}

    bool None() const { return !keyed_ && !words_; }
    std::string In(const Language& language) const
    {
        return keyed_ ? language.Say(text_) : std::string(words_ ? words_ : "");
    }

private:
    const char* words_ = nullptr;
    zelph::Text text_{};
    bool keyed_ = false;
};

// One row of a form's design table.
struct ControlDesign {
    ControlKind kind;
    int id;
    int left, top, width, height;
    Said caption = "";
    FontStyle font = FontStyle::Normal;
    Said hint = {};  // tooltip
    Handler handler = nullptr;   // click or change
    unsigned options = kNoOption;
};

class Control {
public:
    virtual ~Control() = default;
    Control() = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Creates the child window from its design row, scaled to the window's pixels per inch,
    // drawn in the system's colours only when `highContrast`.
    void Create(HWND parent, const ControlDesign& design, HFONT font, DpiScale scale,
                bool highContrast, const Language& language);
    // Lays the window out again at another scale, with the font of that scale.
    void Layout(DpiScale scale, HFONT font);
    // The system's colours or its high-contrast setting changed: what is drawn ahead in colours
    // is drawn again; the form repaints.
    void ApplyLook(bool highContrast);
    // The wrapper of a window, while it has one.
    static Control* FromHandle(HWND window);
    HWND Handle() const { return handle_; }
    int Id() const { return id_; }
    const ControlDesign& Design() const { return *design_; }
    Handler OnEvent() const { return handler_; }
    bool FillsParent() const { return fillsParent_; }

    // The wrapper goes and the window stays: its messages go back to its class's own procedure.
    void LetGo();

    std::string Text() const;
    // The design row's caption and hint in the window's language.
    std::string Caption() const { return design_->caption.In(*language_); }
    std::string Hint() const { return design_->hint.In(*language_); }
    void SetText(const std::string& text);
    // The upper-case letter that Alt presses the control with ("&" before it in the caption),
    // in UTF-8, or "".
    virtual std::string Mnemonic() const { return ""; }
    // The width, in the window's pixels, the control's text needs; 0 for a control whose
    // room no text decides.
    virtual int NeededWidth() const { return 0; }
    // Whether the control keeps itself as wide as its text (a label).
    virtual bool SizesItself() const { return false; }

    // What a screen reader is told: the control, its items (list rows) numbered from 1, and
    // what the item's default action does.
    virtual AccessibleFacts Accessible() const;
    virtual int AccessibleItemCount() const { return 0; }
    virtual AccessibleFacts AccessibleItem(int item) const { return {}; }
    // The focused or the selected item, 0 for none.
    virtual int FocusedItem() const { return 0; }
    virtual bool ItemBox(int item, RECT& screen) const { return false; }
    virtual void DoDefaultAction(int item) {}

    // Messages to the control's window, which the wrapper takes over (see TakeOverMessages).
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
    // A length of the design, in the window's pixels.
    int Scaled(int pixels) const { return scale_(pixels); }
    bool AtDesignScale() const { return scale_.dpi == 96; }
    bool HighContrast() const { return highContrast_; }
    // The look changed (ApplyLook): pictures drawn ahead are drawn again.
    virtual void OnLookChange() {}
    virtual const char* ClassName() const = 0;
    virtual DWORD Style(const ControlDesign& design) const = 0;
    virtual void AfterCreate(const ControlDesign& design) {}
    // After a new layout: what depends on the scale beyond the box and the font.
    virtual void AfterLayout() {}
    // The facts every control shares: enabled, visible, focusable, focused.
    long BaseState() const;
    // The caption as read aloud: "&" marks removed.
    std::string SpokenText() const;
    // Where the window lies in its parent's client area.
    RECT BoxInParent() const;
    // Routes the window's messages to OnMessage first. The wrapper is found through the
    // window's user data, not a window property: a property lookup costs a trip to the
    // window server on every message. Every control does, so that it answers a screen reader.
    void TakeOverMessages();
    LRESULT CallOriginal(UINT message, WPARAM wParam, LPARAM lParam);

private:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    HWND handle_ = nullptr;
    const ControlDesign* design_ = nullptr;  // unscaled, from the form's design table
    const Language* language_ = &English();
    int id_ = 0;
    Handler handler_ = nullptr;
    bool fillsParent_ = false;
    DpiScale scale_;
    bool highContrast_ = false;
    WNDPROC original_ = nullptr;

    static LRESULT CALLBACK Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
};

}  // namespace zelph::ui
