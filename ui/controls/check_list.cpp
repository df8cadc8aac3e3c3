/*
 * Adds a check mark to each row of a list box, keeping it in the row's item data so that the
 * window holds the only copy. Clicks, Space and a screen reader's default action all go through
 * Toggle to SetChecked, which stores the mark, requests a repaint and announces the change.
 * DrawItem then paints the row from the stored mark.
 */
#include "ui/controls/check_list.h"

#include "ui/gdi.h"
#include <commctrl.h>
#include <windowsx.h>

namespace zelph::ui {

namespace {

// In design pixels; the hit test and the painting both scale it, so the clickable column matches
// the drawn one.
constexpr int kCheckColumn = 15;

}  // namespace

DWORD CheckList::Style(const ControlDesign& design) const
{
    return ListBox::Style(design) | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
}

void CheckList::SetChecked(std::size_t index, bool checked)
{
    // An index past the last row raises EListError here, before anything is stored.
    CheckIndex(index);
    SendMessageW(Handle(), LB_SETITEMDATA, index, checked ? 1 : 0);
    // A hidden list is drawn whole when it appears; redrawing row by row would only cost time.
    RECT row;
    if (!IsWindowVisible(Handle())) return;
    if (SendMessageW(Handle(), LB_GETITEMRECT, index, reinterpret_cast<LPARAM>(&row)) != LB_ERR)
        InvalidateRect(Handle(), &row, FALSE);
    // Screen readers count rows from 1, so row 0 is announced as child 1.
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, Handle(), OBJID_CLIENT, static_cast<LONG>(index) + 1);
}

AccessibleFacts CheckList::AccessibleItem(int item) const
{
    AccessibleFacts facts = ListBox::AccessibleItem(item);
    const bool checked = Checked(static_cast<std::size_t>(item - 1));
    if (checked) facts.state |= STATE_SYSTEM_CHECKED;
    facts.defaultAction = checked ? "Uncheck" : "Check";
    return facts;
}

void CheckList::DoDefaultAction(int item)
{
    // Item 0 is the list itself, which has no mark to toggle.
    if (item > 0) Toggle(static_cast<std::size_t>(item - 1));
}

bool CheckList::Checked(std::size_t index) const
{
    CheckIndex(index);
    return SendMessageW(Handle(), LB_GETITEMDATA, index, 0) == 1;
}

void CheckList::Toggle(std::size_t index)
{
    // An index out of range is ignored here, where Checked would raise.
    if (index < RowCount()) SetChecked(index, !Checked(index));
}

LRESULT CheckList::OnMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    // The click still goes on to the list box below, which selects the row and takes the focus.
    if (message == WM_LBUTTONDOWN && GET_X_LPARAM(lParam) < Scaled(kCheckColumn)) {
        const LRESULT hit = SendMessageW(Handle(), LB_ITEMFROMPOINT, 0, lParam);
        if (HIWORD(hit) == 0) Toggle(LOWORD(hit));
    } else if (message == WM_KEYDOWN && wParam == VK_SPACE) {
        const LRESULT selected = SendMessageW(Handle(), LB_GETCURSEL, 0, 0);
        // With no row selected the answer is negative, and Space does nothing.
        if (selected >= 0) Toggle(static_cast<std::size_t>(selected));
        return 0;
    } else if (message == WM_CHAR && wParam == ' ') {
        // The character that follows the key press is swallowed too, or the list box would take it
        // as a search for a row.
        return 0;
    }
    return CallOriginal(message, wParam, lParam);
}

bool CheckList::DrawItem(const DRAWITEMSTRUCT& item)
{
    // An empty list asks for item -1 to show its focus; there is no row to read.
    if (item.itemID == static_cast<UINT>(-1)) return true;
    const RECT& row = item.rcItem;
    const bool selected = item.itemState & ODS_SELECTED;
    // The whole row is filled because SetChecked invalidates it without erasing.
    FillRect(item.hDC, &row, GetSysColorBrush(COLOR_WINDOW));

    RECT box{row.left + 1, row.top, row.left + 1 + Scaled(13), row.top + Scaled(13)};
    DrawFrameControl(item.hDC, &box, DFC_BUTTON,
                     DFCS_BUTTONCHECK | DFCS_FLAT | (item.itemData == 1 ? DFCS_CHECKED : 0));

    // With row.left 0 at 96 pixels per inch, the box spans 1 to 14 and this area starts at 16, so
    // the highlight leaves the check column alone.
    RECT text{row.left + Scaled(kCheckColumn) + 1, row.top, row.right, row.bottom};
    FillRect(item.hDC, &text, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Only the start of a row can be seen in the list; measuring a very long row on every paint
    // would only cost time.
    const std::string caption = Row(item.itemID).substr(0, 256);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    text.left += 2;
    DrawUtf8(item.hDC, caption, &text,
              DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    if (item.itemState & ODS_FOCUS) {
        // Built afresh because text.left has moved in by 2; the focus frame follows the
        // highlight's edge.
        RECT focus{row.left + Scaled(kCheckColumn) + 1, row.top, row.right, row.bottom};
        DrawFocusRect(item.hDC, &focus);
    }
    return true;
}

}  // namespace zelph::ui
