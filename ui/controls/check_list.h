// A list with a check box in a column at the left of each row.
#pragma once

#include "ui/controls/controls.h"

namespace zelph::ui {

// An owner-drawn LISTBOX (LBS_OWNERDRAWFIXED with LBS_HASSTRINGS, so LB_GETTEXT still reads
// the rows); a row's check mark is its item data (LB_GETITEMDATA: 1 checked, 0 not). A click in
// the check column or Space on the selected row toggles the mark. New rows start unchecked. A
// screen reader hears of each change of a shown mark.
class CheckList : public ListBox {
public:
    void SetChecked(std::size_t index, bool checked);
    bool Checked(std::size_t index) const;
    bool DrawItem(const DRAWITEMSTRUCT& item) override;
    AccessibleFacts AccessibleItem(int item) const override;
    void DoDefaultAction(int item) override;

protected:
    DWORD Style(const ControlDesign& design) const override;

    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void Toggle(std::size_t index);
};

}  // namespace zelph::ui
