#include "ui/controls/controls.h"

#include <commctrl.h>
#include <oleacc.h>

#include "engine/core/errors.h"
#include "engine/text/text_case.h"
#include "engine/text/unicode.h"
#include "ui/accessible_object.h"
#include "ui/application.h"
#include "ui/bitmap.h"
#include "ui/gdi.h"

namespace zelph::ui {

void Control::Create(HWND parent, const ControlDesign& unscaled, HFONT font, DpiScale scale,
                     bool highContrast, const Language& language)
{
    language_ = &language;
    scale_ = scale;
    highContrast_ = highContrast;
    design_ = &unscaled;
    ControlDesign design = unscaled;
    design.left = scale(design.left);
    design.top = scale(design.top);
    design.width = scale(design.width);
    design.height = scale(design.height);
    id_ = design.id;
    handler_ = design.handler;
    fillsParent_ = design.options & kFillParent;
    handle_ = CreateWindowExW(0, Wide(ClassName()).c_str(), Wide(Caption()).c_str(),
                              WS_CHILD | (design.options & (kStorage | kHiddenAtFirst) ? 0 : WS_VISIBLE) |
                                  WS_CLIPSIBLINGS | Style(design),
                              design.left,
                              design.top, design.width, design.height, parent,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(design.id)),
                              Application::Current().Instance(), nullptr);
    if (!handle_) WindowNotCreated(ClassName());
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    AfterCreate(design);
    // Last: a tooltip that watches the control puts its own procedure in front when it is
    // added, and the wrapper's must be in front of that one to be found and to be taken back.
    TakeOverMessages();
}

void Control::Layout(DpiScale scale, HFONT font)
{
    scale_ = scale;
    const ControlDesign& design = *design_;
    SetWindowPos(handle_, nullptr, scale(design.left), scale(design.top), scale(design.width),
                 scale(design.height), SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    AfterLayout();
    InvalidateRect(handle_, nullptr, TRUE);
}

void Control::ApplyLook(bool highContrast)
{
    highContrast_ = highContrast;
    OnLookChange();
}

// The procedure put in front is a UTF-16 one, like the controls' own: an 8-bit one would have
// every text message translated twice, and Wine's translation overruns a buffer on the stack
// when a list row is very long.
void Control::TakeOverMessages()
{
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    original_ = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Route)));
}

void Control::LetGo()
{
    if (!original_) return;
    SetWindowLongPtrW(handle_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original_));
    SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
    original_ = nullptr;
}

Control* Control::FromHandle(HWND window)
{
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) != Route) return nullptr;
    return reinterpret_cast<Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK Control::Route(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* control = reinterpret_cast<Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return AtWindowBoundary([&] { return control->HandleMessage(message, wParam, lParam); }, 0);
}

LRESULT Control::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_GETOBJECT && static_cast<LONG>(lParam) == OBJID_CLIENT)
        if (const LRESULT answer = AnswerScreenReader(handle_, wParam)) return answer;
    return OnMessage(message, wParam, lParam);
}

long Control::BaseState() const
{
    long state = 0;
    if (!IsWindowEnabled(handle_)) state |= STATE_SYSTEM_UNAVAILABLE;
    if (!IsWindowVisible(handle_)) state |= STATE_SYSTEM_INVISIBLE;
    if (GetWindowLongW(handle_, GWL_STYLE) & WS_TABSTOP) state |= STATE_SYSTEM_FOCUSABLE;
    if (GetFocus() == handle_) state |= STATE_SYSTEM_FOCUSED;
    return state;
}

std::string Control::SpokenText() const
{
    std::string spoken;
    const std::string text = Text();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        spoken += text[i];
    }
    return spoken;
}

AccessibleFacts Control::Accessible() const
{
    return {ROLE_SYSTEM_CLIENT, SpokenText(), BaseState()};
}

LRESULT Control::CallOriginal(UINT message, WPARAM wParam, LPARAM lParam)
{
    return CallWindowProcW(original_, handle_, message, wParam, lParam);
}

std::string Control::Text() const
{
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(handle_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(handle_, text.data(), static_cast<int>(text.size()))));
    return Utf8(text);
}

void Control::SetText(const std::string& text)
{
    SetWindowTextW(handle_, Wide(text).c_str());
}

RECT Control::BoxInParent() const
{
    RECT box;
    GetWindowRect(handle_, &box);
    MapWindowPoints(nullptr, GetParent(handle_), reinterpret_cast<POINT*>(&box), 2);
    return box;
}

AccessibleFacts Label::Accessible() const
{
    return {ROLE_SYSTEM_STATICTEXT, SpokenText(), BaseState() | STATE_SYSTEM_READONLY};
}

void Label::FitTo(const std::string& text)
{
    const SIZE box = TextExtentIn(Handle(), text.empty() ? " " : text);
    // An empty label takes no room, so it never covers a longer neighbour's text.
    SetWindowPos(Handle(), nullptr, 0, 0, text.empty() ? 0 : box.cx, box.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

// The room the design's caption takes in the window's language; texts the program sets later
// (a product's name, a size) move nothing.
int Label::NeededWidth() const
{
    const std::string caption = Caption();
    if (caption.empty()) return 0;
    return TextExtentIn(Handle(), caption).cx;
}

void Label::SetCaption(const std::string& text)
{
    const RECT before = BoxInParent();
    SetText(text);
    FitTo(text);
    // One redraw covers the old and the new text's room, with what lies below them (the label
    // is transparent), and leaves the rest of the form alone.
    const RECT after = BoxInParent();
    RECT changed;
    UnionRect(&changed, &before, &after);
    RedrawWindow(GetParent(Handle()), &changed, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

AccessibleFacts Bevel::Accessible() const
{
    return {ROLE_SYSTEM_GROUPING, "", BaseState() & ~STATE_SYSTEM_UNAVAILABLE};
}

bool Bevel::DrawItem(const DRAWITEMSTRUCT& item)
{
    // Bevels lie below every other control and clip to them, so filling paints only the face
    // between the controls.
    RECT box = item.rcItem;
    FillRect(item.hDC, &box, GetSysColorBrush(COLOR_BTNFACE));
    DrawEdge(item.hDC, &box, lowered_ ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
    return true;
}

void Picture::SetPicture(Bitmap picture)
{
    picture_ = std::move(picture);
    InvalidateRect(Handle(), nullptr, TRUE);
}

bool Picture::DrawItem(const DRAWITEMSTRUCT& item)
{
    const RECT& box = item.rcItem;
    if (decoration_ && HighContrast()) {
        FillRect(item.hDC, &box, GetSysColorBrush(COLOR_WINDOW));
        return true;
    }
    FillRect(item.hDC, &box, GetSysColorBrush(COLOR_BTNFACE));
    if (!picture_) return true;
    BITMAP size;
    GetObjectW(picture_.Get(), sizeof size, &size);
    // A window mirrored for a language read from right to left keeps the picture as drawn.
    if (GetLayout(item.hDC) & LAYOUT_RTL) SetLayout(item.hDC, LAYOUT_RTL | LAYOUT_BITMAPORIENTATIONPRESERVED);
    MemoryDc source(item.hDC);
    Selection picture(source.Get(), picture_.Get());
    if (stretch_) {
        // A plain stretch: a smoothing one (HALFTONE) took 17 ms for a screen-sized picture
        // under Wine, and the backdrop's gradient, one colour a row, looks the same either way.
        SetStretchBltMode(item.hDC, COLORONCOLOR);
        StretchBlt(item.hDC, 0, 0, box.right, box.bottom, source.Get(), 0, 0, size.bmWidth,
                   size.bmHeight, SRCCOPY);
    } else if (AtDesignScale()) {
        BitBlt(item.hDC, 0, 0, std::min<LONG>(size.bmWidth, box.right),
               std::min<LONG>(size.bmHeight, box.bottom), source.Get(), 0, 0, SRCCOPY);
    } else {
        // At the window's scale, smoothed: the picture is a logo, not a pattern of pixels. The
        // device context of the drawing is clipped to the control.
        SetStretchBltMode(item.hDC, HALFTONE);
        SetBrushOrgEx(item.hDC, 0, 0, nullptr);
        StretchBlt(item.hDC, 0, 0, Scaled(size.bmWidth), Scaled(size.bmHeight), source.Get(), 0, 0,
                   size.bmWidth, size.bmHeight, SRCCOPY);
    }
    return true;
}

DWORD ListBox::Style(const ControlDesign& design) const
{
    return WS_VSCROLL | WS_BORDER | (design.options & kStorage ? 0 : WS_TABSTOP) | LBS_NOTIFY |
           LBS_NOINTEGRALHEIGHT | (design.options & kRowDirection ? LBS_OWNERDRAWFIXED | LBS_HASSTRINGS : 0);
}

void ListBox::AfterCreate(const ControlDesign& design)
{
    AfterLayout();
    if (design.options & kSilver) silver_ = Brush(CreateSolidBrush(RGB(192, 192, 192)));
    rowDirection_ = design.options & kRowDirection;
}

// A row reads in its own direction: in a window mirrored for a language read from right to left,
// a left-to-right row (an English licence) starts at the left edge and is cut at its end, as it
// is in every other window; a right-to-left row starts at the right in either.
bool ListBox::DrawItem(const DRAWITEMSTRUCT& item)
{
    if (!rowDirection_) return false;
    if (item.itemID == static_cast<UINT>(-1)) return true;
    RECT row = item.rcItem;
    const bool selected = item.itemState & ODS_SELECTED;
    if (selected) FillRect(item.hDC, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    else if (const HBRUSH brush = Background(item.hDC)) FillRect(item.hDC, &row, brush);
    else FillRect(item.hDC, &row, GetSysColorBrush(COLOR_WINDOW));
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : (silver_ && !HighContrast() ? RGB(0, 0, 0) : GetSysColor(COLOR_WINDOWTEXT)));
    const bool mirrored = GetLayout(item.hDC) & LAYOUT_RTL;
    const std::string text = Row(item.itemID);
    const bool rightToLeft = ReadsRightToLeft(text, mirrored);
    // The mirrored device context's left is the window's right.
    const UINT side = rightToLeft == mirrored ? DT_LEFT : DT_RIGHT;
    row.left += 2;
    row.right -= 2;
    DrawUtf8(item.hDC, text, &row, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | side | (rightToLeft ? DT_RTLREADING : 0));
    if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
    return true;
}

void ListBox::AfterLayout()
{
    SendMessageW(Handle(), LB_SETITEMHEIGHT, 0, Scaled(13));
}

AccessibleFacts ListBox::Accessible() const
{
    // The list's name is the label above it, kept in the design row: a list box's window text
    // is not shown.
    return {ROLE_SYSTEM_LIST, Caption(), BaseState()};
}

int ListBox::AccessibleItemCount() const
{
    return static_cast<int>(RowCount());
}

AccessibleFacts ListBox::AccessibleItem(int item) const
{
    const std::size_t index = static_cast<std::size_t>(item - 1);
    long state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_FOCUSABLE | STATE_SYSTEM_READONLY;
    if (item == FocusedItem()) {
        state |= STATE_SYSTEM_SELECTED;
        if (GetFocus() == Handle()) state |= STATE_SYSTEM_FOCUSED;
    }
    return {ROLE_SYSTEM_LISTITEM, Row(index), state};
}

int ListBox::FocusedItem() const
{
    const LRESULT selected = SendMessageW(Handle(), LB_GETCURSEL, 0, 0);
    return selected < 0 ? 0 : static_cast<int>(selected) + 1;
}

bool ListBox::ItemBox(int item, RECT& screen) const
{
    if (SendMessageW(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(item - 1),
                     reinterpret_cast<LPARAM>(&screen)) == LB_ERR)
        return false;
    MapWindowPoints(Handle(), nullptr, reinterpret_cast<POINT*>(&screen), 2);
    return true;
}

HBRUSH ListBox::Background(HDC dc)
{
    if (!silver_ || HighContrast()) return nullptr;
    SetBkColor(dc, RGB(192, 192, 192));
    SetTextColor(dc, RGB(0, 0, 0));
    return silver_.Get();
}

void ListBox::SetRows(const std::vector<std::string>& rows)
{
    HWND list = Handle();
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    std::size_t bytes = 0;
    for (const std::string& row : rows) bytes += row.size() + 1;
    SendMessageW(list, LB_INITSTORAGE, rows.size(), static_cast<LPARAM>(bytes));
    for (const std::string& row : rows)
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(row).c_str()));
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
}

std::size_t ListBox::RowCount() const
{
    const LRESULT count = SendMessageW(Handle(), LB_GETCOUNT, 0, 0);
    return count < 0 ? 0 : static_cast<std::size_t>(count);
}

void ListBox::CheckIndex(std::size_t index) const
{
    if (index >= RowCount()) throw EListError(static_cast<long long>(index));
}

std::string ListBox::Row(std::size_t index) const
{
    CheckIndex(index);
    const LRESULT length = SendMessageW(Handle(), LB_GETTEXTLEN, index, 0);
    std::wstring wide(static_cast<std::size_t>(length < 0 ? 0 : length) + 1, L'\0');
    const LRESULT copied =
        SendMessageW(Handle(), LB_GETTEXT, index, reinterpret_cast<LPARAM>(wide.data()));
    wide.resize(copied < 0 ? 0 : static_cast<std::size_t>(copied));
    return Utf8(wide);
}

void BitmapButton::AfterCreate(const ControlDesign& design)
{
    if (design.hint.None()) return;
    tooltip_ = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, 0, 0, 0, 0,
                               GetParent(Handle()), nullptr, Application::Current().Instance(),
                               nullptr);
    if (!tooltip_) WindowNotCreated("tooltips_class32");
    std::wstring hint = Wide(Hint());  // the tooltip keeps a copy
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(Handle());
    tool.uId = reinterpret_cast<UINT_PTR>(Handle());
    tool.lpszText = hint.data();
    SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

void BitmapButton::SetGlyph(const char* const rows[16])
{
    rows_ = rows;
    OnLookChange();
}

void BitmapButton::OnLookChange()
{
    if (!rows_) return;
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // In high contrast the glyph is a silhouette in the text's colour, as the caption is.
    if (HighContrast()) {
        glyph_ = DrawGlyphInk(rows_, face, GetSysColor(COLOR_BTNTEXT));
        greyed_ = DrawGlyphInk(rows_, face, GetSysColor(COLOR_GRAYTEXT));
        return;
    }
    glyph_ = DrawGlyph(rows_, face);
    greyed_ = DrawGlyph(rows_, face, true);
}

namespace {

// The upper-case letter after the caption's "&", as Alt presses a button with it.
std::string MnemonicOf(const std::string& text)
{
    const std::wstring caption = Wide(text);
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != L'&') continue;
        if (caption[i + 1] != L'&') return ToUpper(Utf8(caption.substr(i + 1, 1)));
        ++i;  // "&&" shows one "&"
    }
    return "";
}

}  // namespace

std::string BitmapButton::Mnemonic() const
{
    return MnemonicOf(Text());
}

// The glyph, the gap and the caption as DrawItem lays them out, with room for the frame and the
// focus rectangle on either side.
int BitmapButton::NeededWidth() const
{
    return Scaled(16) + Scaled(4) + TextExtentIn(Handle(), Text()).cx + 2 * Scaled(8);
}

AccessibleFacts BitmapButton::Accessible() const
{
    const std::string letter = Mnemonic();
    return {ROLE_SYSTEM_PUSHBUTTON, SpokenText(), BaseState(), "", letter.empty() ? "" : "Alt+" + letter, "Press"};
}

void BitmapButton::DoDefaultAction(int)
{
    // Posted: the press may run a whole installation, and the reader's question must not wait
    // for it.
    if (IsWindowEnabled(Handle())) PostMessageW(Handle(), BM_CLICK, 0, 0);
}

bool BitmapButton::DrawItem(const DRAWITEMSTRUCT& item)
{
    RECT box = item.rcItem;
    const bool pressed = item.itemState & ODS_SELECTED;
    const bool disabled = item.itemState & ODS_DISABLED;
    DrawFrameControl(item.hDC, &box, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0) | (disabled ? DFCS_INACTIVE : 0));
    const std::string caption = Text();
    // The underline of the Alt letter follows the system's keyboard cues.
    const UINT prefix = item.itemState & ODS_NOACCEL ? DT_HIDEPREFIX : 0;
    RECT text{0, 0, 0, 0};
    DrawUtf8(item.hDC, caption, &text, DT_CALCRECT | DT_SINGLELINE | prefix);
    const int glyph = Scaled(16), gap = Scaled(4), shift = pressed ? 1 : 0;
    const int width = glyph + gap + text.right;
    const int left = (box.right - width) / 2 + shift;
    const int middle = box.bottom / 2 + shift;
    MemoryDc source(item.hDC);
    Selection picture(source.Get(), (disabled ? greyed_ : glyph_).Get());
    // Doubled pixel for pixel: the glyph is pixel art.
    SetStretchBltMode(item.hDC, COLORONCOLOR);
    StretchBlt(item.hDC, left, middle - glyph / 2, glyph, glyph, source.Get(), 0, 0, 16, 16, SRCCOPY);
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    OffsetRect(&text, left + glyph + gap, middle - text.bottom / 2);
    DrawUtf8(item.hDC, caption, &text, DT_SINGLELINE | DT_NOCLIP | prefix);
    if ((item.itemState & ODS_FOCUS) && !(item.itemState & ODS_NOFOCUSRECT)) {
        RECT focus = box;
        InflateRect(&focus, -4, -4);
        DrawFocusRect(item.hDC, &focus);
    }
    return true;
}

bool CheckBox::Checked() const
{
    return SendMessageW(Handle(), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void CheckBox::SetChecked(bool checked)
{
    SendMessageW(Handle(), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::string CheckBox::Mnemonic() const
{
    return MnemonicOf(Text());
}

// The system's box, the gap it leaves and the caption.
int CheckBox::NeededWidth() const
{
    return GetSystemMetrics(SM_CXMENUCHECK) + Scaled(6) + TextExtentIn(Handle(), Text()).cx + Scaled(4);
}

AccessibleFacts CheckBox::Accessible() const
{
    const std::string letter = Mnemonic();
    return {ROLE_SYSTEM_CHECKBUTTON, SpokenText(), BaseState() | (Checked() ? STATE_SYSTEM_CHECKED : 0), "",
            letter.empty() ? "" : "Alt+" + letter, Checked() ? "Uncheck" : "Check"};
}

void CheckBox::DoDefaultAction(int)
{
    if (IsWindowEnabled(Handle())) PostMessageW(Handle(), BM_CLICK, 0, 0);
}

}  // namespace zelph::ui
