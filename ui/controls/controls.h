// The simple controls of the two windows: label, bevel, picture, list box and bitmap button.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ui/controls/control.h"
#include "ui/gdi.h"

namespace zelph::ui {

// A STATIC control whose window text is the caption; it sizes itself to its text and grows to
// the right. "&" underlines the next character.
class Label : public Control {
public:
    void SetCaption(const std::string& text);
    // A label is as wide as its text (see FitTo); its room is decided by its design caption.
    int NeededWidth() const override;
    bool SizesItself() const override { return true; }
    AccessibleFacts Accessible() const override;

protected:
    const char* ClassName() const override { return "STATIC"; }
    DWORD Style(const ControlDesign&) const override { return SS_LEFT; }
    // The window has its caption from the creation, and its form is drawn whole when it appears.
    void AfterCreate(const ControlDesign&) override { FitTo(Caption()); }
    void AfterLayout() override { FitTo(Text()); }

private:
    // Sizes the window to the text, drawing nothing.
    void FitTo(const std::string& text);
};

// An owner-drawn STATIC that draws only a frame: a lowered box outline or a raised frame.
class Bevel : public Control {
public:
    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    AccessibleFacts Accessible() const override;

protected:
    const char* ClassName() const override { return "STATIC"; }
    DWORD Style(const ControlDesign&) const override { return SS_OWNERDRAW | WS_DISABLED; }
    void AfterCreate(const ControlDesign& design) override { lowered_ = design.options & kLowered; }

private:
    bool lowered_ = false;
};

// An owner-drawn STATIC showing a picture at its top left, clipped (unscaled at 96 pixels per
// inch, smoothly scaled with the window otherwise), or stretched over the whole control.
class Picture : public Control {
public:
    void SetPicture(Bitmap picture);
    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    AccessibleFacts Accessible() const override
    {
        return {ROLE_SYSTEM_GRAPHIC, SpokenText(), BaseState() | STATE_SYSTEM_READONLY};
    }

protected:
    const char* ClassName() const override { return "STATIC"; }
    DWORD Style(const ControlDesign&) const override { return SS_OWNERDRAW; }
    void AfterCreate(const ControlDesign& design) override
    {
        stretch_ = design.options & kStretch;
        decoration_ = design.options & kDecoration;
    }

private:
    Bitmap picture_;
    bool stretch_ = false;
    bool decoration_ = false;
};

// A LISTBOX that keeps its rows in the order given (no LBS_SORT); rows are read back with
// LB_GETTEXTLEN and LB_GETTEXT, whole, however long.
class ListBox : public Control {
public:
    void SetRows(const std::vector<std::string>& rows);
    std::size_t RowCount() const;
    // Raises EListError for an index outside the rows.
    std::string Row(std::size_t index) const;
    HBRUSH Background(HDC dc) override;
    // Draws a row of a list that keeps each row's direction (kRowDirection).
    bool DrawItem(const DRAWITEMSTRUCT& item) override;

    AccessibleFacts Accessible() const override;
    int AccessibleItemCount() const override;
    AccessibleFacts AccessibleItem(int item) const override;
    int FocusedItem() const override;
    bool ItemBox(int item, RECT& screen) const override;

protected:
    const char* ClassName() const override { return "LISTBOX"; }
    DWORD Style(const ControlDesign& design) const override;
    void AfterCreate(const ControlDesign& design) override;
    void AfterLayout() override;
    void CheckIndex(std::size_t index) const;

private:
    Brush silver_;
    bool rowDirection_ = false;
};

// An owner-drawn BUTTON (BM_CLICK, Space and Enter press it) with a 16 x 16 glyph left of its
// caption, and a greyed twin of the glyph for the disabled look. The window text is the caption;
// "&" underlines the letter that Alt presses it with.
class BitmapButton : public Control {
public:
    void SetGlyph(const char* const rows[16]);
    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    bool IsEvent(int notification) const override { return notification == BN_CLICKED; }
    void OnLookChange() override;
    std::string Mnemonic() const override;
    int NeededWidth() const override;
    AccessibleFacts Accessible() const override;
    void DoDefaultAction(int item) override;

protected:
    const char* ClassName() const override { return "BUTTON"; }
    DWORD Style(const ControlDesign&) const override { return BS_OWNERDRAW | WS_TABSTOP; }
    void AfterCreate(const ControlDesign& design) override;

private:
    const char* const* rows_ = nullptr;
    Bitmap glyph_;
    Bitmap greyed_;
    HWND tooltip_ = nullptr;
};

// The system's own check box (BS_AUTOCHECKBOX): Space and a click tick it, Alt and its letter
// too; a screen reader hears its name and whether it is ticked.
class CheckBox : public Control {
public:
    bool Checked() const;
    void SetChecked(bool checked);
    std::string Mnemonic() const override;
    int NeededWidth() const override;
    AccessibleFacts Accessible() const override;
    void DoDefaultAction(int item) override;

protected:
    const char* ClassName() const override { return "BUTTON"; }
    DWORD Style(const ControlDesign&) const override { return BS_AUTOCHECKBOX | WS_TABSTOP; }
};

}  // namespace zelph::ui
