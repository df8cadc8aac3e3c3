/*
 * Fills a drop-down list with the system's drives and draws each item beside a picture of its
 * drive type. The combo box itself holds the state: an item's string is its text, its item data is
 * a Glyph number, and the selection is asked for by message each time. Filling classifies a drive
 * once, and that answer gives both text and picture. Reading goes the other way: the current drive
 * is the first character of the chosen text, so whatever is added must begin with its drive
 * letter.
 */
#include "ui/controls/drive_chooser.h"

#include <winnetwk.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/platform/system_library.h"
#include "engine/text/text_case.h"
#include "ui/bitmap.h"
#include "ui/gdi.h"
#include "ui/glyphs.h"

namespace zelph::ui {

namespace {

// The values are stored as item data and index glyphs_, so their order must match the pictures
// array in OnLookChange.
enum Glyph { kFloppyGlyph, kHardDiskGlyph, kCdRomGlyph, kNetworkGlyph, kRamDiskGlyph };

Glyph GlyphFor(UINT type)
{
    switch (type) {
    case DRIVE_REMOVABLE: return kFloppyGlyph;
    case DRIVE_CDROM: return kCdRomGlyph;
    case DRIVE_REMOTE: return kNetworkGlyph;
    case DRIVE_RAMDISK: return kRamDiskGlyph;
    default: return kHardDiskGlyph;
    }
}

// The trailing backslash matters: GetVolumeInformationW wants a root such as "D:\", while
// WNetGetConnectionW takes the bare "D:".
std::string RootOf(char letter)
{
    return {letter, ':', '\\'};
}

// Each question about a drive goes to the system's mount manager: the type is asked once.
std::string TextFor(char letter, UINT type)
{
    const std::string name{letter, ':'};
    const std::string root = RootOf(letter);
    switch (type) {
    case DRIVE_UNKNOWN:
    // An empty text means "do not list", and Fill skips the drive.
    case DRIVE_NO_ROOT_DIR: return "";
    case DRIVE_REMOVABLE: return name;
    case DRIVE_REMOTE: {
        wchar_t remote[MAX_PATH] = L"";
        DWORD size = MAX_PATH;
        // mpr.dll is no Known DLL: linked, the loader would look for it beside the program.
        const SystemLibrary mpr(L"mpr.dll");
        mpr.Find<decltype(WNetGetConnectionW)>("WNetGetConnectionW")(Wide(name).c_str(), remote, &size);
        return ToUpper(name + " " + Utf8(remote));
    }
    default: {
        wchar_t label[MAX_PATH + 1] = L"";
        // No error box for a drive without a medium: its label is then empty.
        const UINT previous = SetErrorMode(SEM_FAILCRITICALERRORS);
        GetVolumeInformationW(Wide(root).c_str(), label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
        // The error mode belongs to the whole process, so the earlier one is put back at once.
        SetErrorMode(previous);
        // A drive D labelled "Data" gives "D: [DATA]"; without a label it gives "D: []".
        return ToUpper(name + " [" + Utf8(label) + "]");
    }
    }
}

}  // namespace

std::string DriveText(char letter)
{
    return TextFor(letter, GetDriveTypeW(Wide(RootOf(letter)).c_str()));
}

DWORD DriveChooser::Style(const ControlDesign&) const
{
    // Without CBS_SORT the items stay in the order added: drives from A to Z, then any folders.
    return CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP;
}

void DriveChooser::AfterCreate(const ControlDesign&)
{
    OnLookChange();
    AfterLayout();
    Fill();
}

void DriveChooser::AfterLayout()
{
    // The design height is the closed box; the list drops below it.
    const int width = Scaled(Design().width), height = Scaled(Design().height);
    // A drop-down combo box counts its list in the window height, hence the extra room.
    SetWindowPos(Handle(), nullptr, 0, 0, width, height + Scaled(200),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Item -1 is the closed box's own field; its frame adds to this height, so a little is taken
    // off.
    SendMessageW(Handle(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height - Scaled(6));
}

void DriveChooser::OnLookChange()
{
    // The background colour is painted into the bitmaps, so they must be rebuilt when the system
    // colours change.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    const bool contrast = HighContrast();
    const char* const* pictures[] = {glyphs::kFloppy, glyphs::kHardDisk, glyphs::kCdRom,
                                     glyphs::kNetwork, glyphs::kRamDisk};
    for (int i = 0; i < 5; ++i)
        glyphs_[i] = contrast ? DrawGlyphInk(pictures[i], window, GetSysColor(COLOR_WINDOWTEXT))
                              : DrawGlyph(pictures[i], window);
}

std::string DriveChooser::ItemText(int index) const
{
    const LRESULT length = SendMessageW(Handle(), CB_GETLBTEXTLEN, index, 0);
    if (length < 0) return "";
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    // The buffer has room for the terminating null, which this cuts off: "D: [DATA]" needs 10
    // characters and keeps 9. A failed read (-1) becomes an empty text.
    text.resize(static_cast<std::size_t>(
        std::max<LRESULT>(0, SendMessageW(Handle(), CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data())))));
    return Utf8(text);
}

AccessibleFacts DriveChooser::Accessible() const
{
    const LRESULT chosen = SendMessageW(Handle(), CB_GETCURSEL, 0, 0);
    return {ROLE_SYSTEM_COMBOBOX, Caption(), BaseState() | STATE_SYSTEM_HASPOPUP,
            chosen < 0 ? "" : ItemText(static_cast<int>(chosen))};
}

int DriveChooser::AccessibleItemCount() const
{
    const LRESULT count = SendMessageW(Handle(), CB_GETCOUNT, 0, 0);
    return count < 0 ? 0 : static_cast<int>(count);
}

AccessibleFacts DriveChooser::AccessibleItem(int item) const
{
    long state = STATE_SYSTEM_SELECTABLE | STATE_SYSTEM_READONLY;
    if (item == FocusedItem()) state |= STATE_SYSTEM_SELECTED;
    // Accessible items count from 1 and combo box items from 0; FocusedItem returns 0 when nothing
    // is chosen.
    return {ROLE_SYSTEM_LISTITEM, ItemText(item - 1), state};
}

int DriveChooser::FocusedItem() const
{
    const LRESULT chosen = SendMessageW(Handle(), CB_GETCURSEL, 0, 0);
    return chosen < 0 ? 0 : static_cast<int>(chosen) + 1;
}

void DriveChooser::Fill()
{
    // This also drops added folders and the selection, so Drive() answers 'C' until something is
    // chosen again.
    SendMessageW(Handle(), CB_RESETCONTENT, 0, 0);
    const DWORD drives = GetLogicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Bit 0 stands for A, so C is tested with 1 << 2, which is 4.
        if (!(drives & (1u << (letter - 'A')))) continue;
        const UINT type = GetDriveTypeW(Wide(RootOf(letter)).c_str());
        const std::string text = TextFor(letter, type);
        if (text.empty()) continue;
        const LRESULT index =
            SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
        SendMessageW(Handle(), CB_SETITEMDATA, index, GlyphFor(type));
    }
}

char DriveChooser::Drive() const
{
    const LRESULT index = SendMessageW(Handle(), CB_GETCURSEL, 0, 0);
    if (index < 0) return 'C';
    const std::string text = ItemText(static_cast<int>(index));
    if (text.empty()) return 'C';
    // The cast keeps toupper defined for characters that are negative as plain char.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
}

// The folder must begin with its drive letter, from which the root and the picture are derived.
void DriveChooser::ShowFolder(const std::string& folder)
{
    const std::wstring text = Wide(folder);
    // The search compares whole texts and ignores case, so showing the same folder again reuses
    // its item.
    LRESULT index = SendMessageW(Handle(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text.c_str()));
    if (index == CB_ERR) {
        const UINT type = GetDriveTypeW(Wide(RootOf(folder[0])).c_str());
        index = SendMessageW(Handle(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
        SendMessageW(Handle(), CB_SETITEMDATA, index, GlyphFor(type));
    }
    // CB_SETCURSEL sends no CBN_SELCHANGE, so a choice made by the program is not reported as the
    // user's.
    SendMessageW(Handle(), CB_SETCURSEL, index, 0);
}

std::string DriveChooser::ShownText() const
{
    const LRESULT index = SendMessageW(Handle(), CB_GETCURSEL, 0, 0);
    return index < 0 ? "" : ItemText(static_cast<int>(index));
}

void DriveChooser::SetDrive(char letter)
{
    const std::string prefix{static_cast<char>(std::toupper(static_cast<unsigned char>(letter))), ':'};
    // A prefix search from the top: "C:" meets a listed drive's "C: [LABEL]" before a folder on
    // it, because folders are appended later. With no match the selection is cleared.
    const LRESULT index =
        SendMessageW(Handle(), CB_FINDSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(Wide(prefix).c_str()));
    SendMessageW(Handle(), CB_SETCURSEL, index == CB_ERR ? static_cast<WPARAM>(-1) : index, 0);
}

bool DriveChooser::DrawItem(const DRAWITEMSTRUCT& item)
{
    const RECT& box = item.rcItem;
    const bool selected = item.itemState & ODS_SELECTED;
    FillRect(item.hDC, &box, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    // Item -1 means there is no item to draw, as in a closed box without a choice; the background
    // is enough.
    if (item.itemID == static_cast<UINT>(-1)) return true;
    const int glyph = Scaled(16);
    const int top = box.top + (box.bottom - box.top - glyph) / 2;
    MemoryDc source(item.hDC);
    // The cap keeps the index inside the five bitmaps whatever the item data holds.
    Selection picture(source.Get(), glyphs_[std::min<ULONG_PTR>(item.itemData, 4)].Get());
    SetStretchBltMode(item.hDC, COLORONCOLOR);
    StretchBlt(item.hDC, box.left + 2, top, glyph, glyph, source.Get(), 0, 0, 16, 16, SRCCOPY);
    const std::string text = ItemText(static_cast<int>(item.itemID));
    RECT area{box.left + glyph + 6, box.top, box.right, box.bottom};
    SetBkMode(item.hDC, TRANSPARENT);
    SetTextColor(item.hDC, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    // DT_NOPREFIX draws an "&" in a label or folder name as it is, rather than underlining the
    // next letter.
    DrawUtf8(item.hDC, text, &area, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    return true;
}

}  // namespace zelph::ui
