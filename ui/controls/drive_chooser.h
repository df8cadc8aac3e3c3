// The drive chooser.
#pragma once

#include "ui/controls/control.h"
#include "ui/gdi.h"

namespace zelph::ui {

// A drop-down-list COMBOBOX (owner-drawn, CBS_HASSTRINGS, so CB_GETLBTEXT reads each item) of
// the drives the system reports, A to Z, each with a glyph for its type. Every item's text
// starts with its upper-case letter and a colon: "A:" for a removable drive (its medium is not
// touched), "D: [LABEL]" for a fixed, CD or RAM drive, "X: \\SERVER\SHARE" for a network
// drive. A pick by the user is reported once, by CBN_SELCHANGE.
class DriveChooser : public Control {
public:
    void Fill();
    // The current drive: an upper-case letter ('C' while none is chosen).
    char Drive() const;
    void SetDrive(char letter);
    // Shows `folder` (a full path, "C:\\Program Files\\My Tool") as the chosen place: an item of
    // its own (added once), with its drive's glyph, which Drive() reads as that drive.
    void ShowFolder(const std::string& folder);
    // The chosen item's text: a drive's, or a folder ShowFolder added.
    std::string ShownText() const;
    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    bool IsEvent(int notification) const override { return notification == CBN_SELCHANGE; }
    void OnLookChange() override;

    // A combo box named by its design row, whose value is the chosen drive's text; its items
    // are the drives.
    AccessibleFacts Accessible() const override;
    int AccessibleItemCount() const override;
    AccessibleFacts AccessibleItem(int item) const override;
    int FocusedItem() const override;

protected:
    const char* ClassName() const override { return "COMBOBOX"; }
    DWORD Style(const ControlDesign&) const override;
    void AfterCreate(const ControlDesign& design) override;
    void AfterLayout() override;

private:
    std::string ItemText(int index) const;

    Bitmap glyphs_[5];
};

// The chooser's text of a drive root such as "D:\", or "" for a drive it does not list.
std::string DriveText(char letter);

}  // namespace zelph::ui
