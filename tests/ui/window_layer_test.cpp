// The window layer under Wine's null display driver: real windows, no screen.
#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <set>

#include "engine/core/errors.h"
#include "engine/install/install.h"
#include "engine/text/text_lines.h"
#include "tests/support.h"
#include "ui/application.h"
#include "ui/bitmap.h"
#include "ui/control_ids.h"
#include "ui/controls/drive_chooser.h"
#include "ui/dpi.h"
#include "ui/glyphs.h"
#include "ui/main_form.h"
#include "ui/setup_form.h"
#include "ui/uninstall_form.h"

namespace zelph {
namespace {

struct DotCase {
    const char* message;
    const char* shown;
};

class ExceptionTextTest : public ::testing::TestWithParam<DotCase> {};

TEST_P(ExceptionTextTest, AddsAFullStopAfterLettersAndDigits)
{
    EXPECT_EQ(ui::ExceptionText(GetParam().message), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, ExceptionTextTest,
    ::testing::Values(DotCase{"File not found", "File not found."},
                      DotCase{"I/O error 112", "I/O error 112."},
                      DotCase{"List index out of bounds (0)", "List index out of bounds (0)"},
                      DotCase{"Failed to set data for 'DisplayName'",
                              "Failed to set data for 'DisplayName'"},
                      DotCase{"Already ends.", "Already ends."},
                      DotCase{"Ends in a slash/", "Ends in a slash/."},
                      DotCase{"Not enough!!!", "Not enough!!!"},
                      DotCase{"", ""}));

// A Windows bitmap file: 24 bits, bottom-up, `width` x `height`, every pixel `colour`.
std::string BitmapFile(int width, int height, std::uint8_t blue = 0x80)
{
    const int stride = (width * 3 + 3) / 4 * 4;
    const int bits = stride * height;
    std::string file(54 + static_cast<std::size_t>(bits), '\0');
    auto put = [&](std::size_t at, std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) file[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    };
    file[0] = 'B', file[1] = 'M';
    put(2, static_cast<std::uint32_t>(file.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, static_cast<std::uint32_t>(width), 4);
    put(22, static_cast<std::uint32_t>(height), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int i = 0; i < bits; i += 3) file[54 + static_cast<std::size_t>(i)] = static_cast<char>(blue);
    return file;
}

std::string PictureError(const std::string& path)
{
    const std::string said = test::WhatRaised<SetupError>([&] { ui::LoadPicture(path); });
    return said.empty() ? "no error" : said;
}

class PictureTest : public ::testing::Test {
protected:
    test::ScratchFolder folder{"D:\\pictures"};
};

TEST_F(PictureTest, ReadsAWindowsBitmap)
{
    test::WriteBytes(folder / "Logo.bmp", BitmapFile(5, 3));
    ui::Bitmap picture = ui::LoadPicture(folder / "Logo.bmp");
    ASSERT_TRUE(picture);
    BITMAP size;
    GetObjectA(picture.Get(), sizeof size, &size);
    EXPECT_EQ(size.bmWidth, 5);
    EXPECT_EQ(size.bmHeight, 3);
    test::WriteBytes(folder / "LOGO.BMP", BitmapFile(2, 2));
    EXPECT_TRUE(ui::LoadPicture(folder / "LOGO.BMP")) << "the extension is compared without case";
}

TEST_F(PictureTest, EmptyFileGivesAnEmptyPicture)
{
    test::WriteBytes(folder / "Logo.bmp", "");
    EXPECT_FALSE(ui::LoadPicture(folder / "Logo.bmp"));
}

TEST_F(PictureTest, BadFilesGiveThePictureMessages)
{
    const std::string good = BitmapFile(4, 4);
    std::string wrongHeader = good;
    wrongHeader[0] = 'X';
    std::string huge = good;  // claims 20,000 x 20,000 pixels on a small file
    huge.replace(18, 4, std::string("\x20\x4e\0\0", 4));
    huge.replace(22, 4, std::string("\x20\x4e\0\0", 4));
    std::string zeroWidth = good;
    zeroWidth.replace(18, 4, std::string(4, '\0'));
    const struct {
        const char* name;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"cut.bmp", good.substr(0, 60), "Stream read error"},
        {"short.bmp", "BM", "Stream read error"},
        {"header.bmp", wrongHeader, "Bitmap image is not valid"},
        {"huge.bmp", huge, "Bitmap image is larger than 4096 x 4096 pixels"},
        {"flat.bmp", zeroWidth, "Bitmap image is not valid"},
        {"text.bmp", "This is not a picture at all, just text.", "Bitmap image is not valid"},
        {"Logo.gif", good, "Unknown picture file extension (.gif)"},
        {"Logo", good, "Unknown picture file extension (.)"},
    };
    for (const auto& c : cases) {
        test::WriteBytes(folder / c.name, c.bytes);
        EXPECT_EQ(PictureError(folder / c.name), c.message) << c.name;
    }
    EXPECT_EQ(PictureError(folder / "missing.bmp"), "Cannot open file D:\\pictures\\missing.bmp");
}

// The bitmap fixtures written at build time beside the tests: every variant of the format, and
// the pixels ImageMagick reads from each, as RGB rows from the top.
std::string FixtureFolder()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder = path;
    return folder.substr(0, folder.find_last_of('\\')) + "\\bitmaps";
}

// The picture's pixels as RGB rows from the top, read back through the system.
std::string DrawnPixels(const ui::Bitmap& picture)
{
    BITMAP size{};
    GetObjectA(picture.Get(), sizeof size, &size);
    BITMAPINFO info = ui::TopDown32(size.bmWidth, size.bmHeight);
    std::vector<std::uint8_t> bgra(static_cast<std::size_t>(size.bmWidth * size.bmHeight) * 4);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, picture.Get(), 0, static_cast<UINT>(size.bmHeight), bgra.data(), &info,
              DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    std::string rgb;
    for (std::size_t i = 0; i < bgra.size(); i += 4)
        rgb += {static_cast<char>(bgra[i + 2]), static_cast<char>(bgra[i + 1]), static_cast<char>(bgra[i])};
    return rgb;
}

std::string Hex(const std::string& bytes)
{
    std::string text;
    char pair[4];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x ", c);
        text += pair;
    }
    return text;
}

TEST(BitmapVariants, AreDrawnAsAnIndependentDecoderReadsThem)
{
    const std::string folder = FixtureFolder();
    const std::vector<std::string> names = SplitRows(test::ReadBytes(folder + "\\variants.txt"));
    ASSERT_GE(names.size(), 20u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        const ui::Bitmap picture = ui::DecodeBitmap(test::ReadBytes(folder + "\\" + name + ".bmp"));
        ASSERT_TRUE(picture);
        EXPECT_EQ(Hex(DrawnPixels(picture)), Hex(test::ReadBytes(folder + "\\" + name + ".rgb")));
    }
}

// The setup window as the engine sees it, with real controls.
class SetupWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { application = new ui::Application(GetModuleHandleA(nullptr)); }
    static void TearDownTestSuite() { delete application; }
    void SetUp() override { form = std::make_unique<ui::TSetForm>(nullptr, run); }
    void TearDown() override { form.reset(); }

    HWND Child(int left, int top) const
    {
        for (HWND child = GetWindow(form->Handle(), GW_CHILD); child;
             child = GetWindow(child, GW_HWNDNEXT)) {
            RECT box;
            GetWindowRect(child, &box);
            MapWindowPoints(nullptr, form->Handle(), reinterpret_cast<POINT*>(&box), 2);
            if (box.left == left && box.top == top) return child;
        }
        return nullptr;
    }

    static inline ui::Application* application = nullptr;
    const FolderSource source{"D:\\medium"};
    Installation run{source};
    std::unique_ptr<ui::TSetForm> form;
};

TEST_F(SetupWindowTest, StartsOnDriveCWithTheStoredCaptions)
{
    EXPECT_EQ(run.SetForm, form.get());
    EXPECT_EQ(form->DriveLetter(), 'C');
    char text[64];
    GetWindowTextA(Child(312, 200), text, sizeof text);
    EXPECT_STREQ(text, "Space Required:");
    GetWindowTextA(Child(336, 24), text, sizeof text);
    EXPECT_STREQ(text, "The following files will");
    EXPECT_FALSE(GetWindowLongA(form->Handle(), GWL_STYLE) & WS_SYSMENU) << "no border icons";
    RECT client;
    GetClientRect(form->Handle(), &client);
    EXPECT_EQ(client.right, 514);
    EXPECT_EQ(client.bottom, 339);
}

// The columns of a drawn row that hold ink (any pixel darker than the silver background), as the
// screen shows them: left to right.
std::pair<int, int> InkColumns(HWND form, HWND list, UINT row, bool mirrored)
{
    constexpr int kWidth = 260, kHeight = 13;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 32, BI_RGB};
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(list, WM_GETFONT, 0, 0)));
    if (mirrored) SetLayout(dc, LAYOUT_RTL);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_LISTBOX;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(list));
    item.itemID = row;
    item.hwndItem = list;
    item.hDC = dc;
    item.rcItem = {0, 0, kWidth, kHeight};
    SendMessageA(form, WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    GdiFlush();
    int first = kWidth, last = -1;
    const auto* pixels = static_cast<const std::uint32_t*>(bits);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if ((pixels[y * kWidth + x] & 0xFF) < 0x80) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return {first, last};
}

// A licence row keeps its own direction: a left-to-right row starts at the left edge in a window
// mirrored for a language read from right to left (where the system's list put it at the right
// and cut its first words), a right-to-left row at the right in either.
TEST_F(SetupWindowTest, ALicenceRowKeepsItsOwnDirection)
{
    form->SetRows(ListId::License, {"You may install this program on every computer you own, and more words than fit.",
                                    "short", "\u05d0\u05ea\u05d4 \u05e8\u05e9\u05d0\u05d9"});
    HWND list = GetDlgItem(form->Handle(), ui::setup_controls::kListBox1);
    for (bool mirrored : {false, true}) {
        SCOPED_TRACE(mirrored ? "mirrored" : "plain");
        const auto [longFirst, longLast] = InkColumns(form->Handle(), list, 0, mirrored);
        EXPECT_LE(longFirst, 4) << "starts at the left edge";
        EXPECT_GE(longLast, 250) << "and is cut at its end";
        const auto [shortFirst, shortLast] = InkColumns(form->Handle(), list, 1, mirrored);
        EXPECT_LE(shortFirst, 4);
        EXPECT_LT(shortLast, 100);
        const auto [hebrewFirst, hebrewLast] = InkColumns(form->Handle(), list, 2, mirrored);
        EXPECT_GE(hebrewLast, 250) << "a right-to-left row ends at the right edge";
        EXPECT_GT(hebrewFirst, 100);
    }
}

// A control that fails while it draws (here a row the list does not hold) must not unwind
// through the system's frames: the failure is shown as the standard display shows it.
TEST_F(SetupWindowTest, AFailureWhileDrawingIsShownAtTheWindowsEdge)
{
    std::vector<std::string> shown;
    application->SetMessageSink(
        [&](MessageKind, const Message& text) { shown.push_back(English().Say(text)); });
    HWND files = Child(304, 64);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_LISTBOX;
    item.CtlID = static_cast<UINT>(GetDlgCtrlID(files));
    item.itemID = 5;
    item.hwndItem = files;
    item.hDC = GetDC(files);
    SendMessageA(form->Handle(), WM_DRAWITEM, item.CtlID, reinterpret_cast<LPARAM>(&item));
    ReleaseDC(files, item.hDC);
    application->SetMessageSink(nullptr);
    EXPECT_EQ(shown, std::vector<std::string>{"List index out of bounds (5)"});
    EXPECT_TRUE(IsWindow(form->Handle()));
}

// A window whose class the system does not know.
class UnknownClassForm : public ui::Form {
public:
    UnknownClassForm() : Form(kDesign, nullptr) { Create(); }
    static inline const ui::FormDesign kDesign{.className = "NoSuchClass", .controls = {}};
};

TEST_F(SetupWindowTest, AWindowThatCannotBeCreatedIsAFailureWithItsReason)
{
    try {
        UnknownClassForm form;
        FAIL() << "created";
    } catch (const SetupError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Cannot create the window NoSuchClass (system error ", 0), 0u)
            << error.what();
    }
}

TEST_F(SetupWindowTest, ListsKeepRowsInOrderAndRefuseMissingRows)
{
    form->SetRows(ListId::Folders, {"b", "a", std::string(5000, 'x')});
    EXPECT_EQ(form->RowCount(ListId::Folders), 3u);
    EXPECT_EQ(form->Row(ListId::Folders, 0), "b");
    EXPECT_EQ(form->Row(ListId::Folders, 2), std::string(5000, 'x'));
    try {
        form->Row(ListId::SourceFiles, 0);
        FAIL() << "no error";
    } catch (const EListError& error) {
        EXPECT_STREQ(error.what(), "List index out of bounds (0)");
    }
}

TEST_F(SetupWindowTest, CheckMarksStartClearAndToggleByClickAndSpace)
{
    form->SetRows(ListId::FileNames, {"one", "two"});
    EXPECT_FALSE(form->Checked(0));
    form->SetChecked(1, true);
    EXPECT_TRUE(form->Checked(1));
    HWND list = Child(304, 64);
    ASSERT_NE(list, nullptr);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 3));  // check column, row 0
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(5, 3));
    EXPECT_TRUE(form->Checked(0));
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(60, 3));  // the text: no toggle
    SendMessageA(list, WM_LBUTTONUP, 0, MAKELPARAM(60, 3));
    EXPECT_TRUE(form->Checked(0));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    SendMessageA(list, WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_FALSE(form->Checked(1));
    form->SetRows(ListId::FileNames, {"again"});
    EXPECT_FALSE(form->Checked(0)) << "reloading drops the marks";
    EXPECT_THROW(form->Checked(1), EListError);
}

// The box that offers the product's program stays hidden until the installation offers it, then
// takes the gauge's place; a screen reader hears it as a check box with its letter, and the
// window keeps the person's choice as they close it.
TEST_F(SetupWindowTest, TheStartBoxAppearsWhenOfferedAndKeepsTheChoiceTheWindowClosedWith)
{
    const HWND box = GetDlgItem(form->Handle(), ui::setup_controls::kStartProduct);
    const HWND gauge = GetDlgItem(form->Handle(), ui::setup_controls::kGauge1);
    ASSERT_NE(box, nullptr);
    const auto shown = [](HWND window) { return (GetWindowLongPtrW(window, GWL_STYLE) & WS_VISIBLE) != 0; };
    EXPECT_FALSE(shown(box));
    form->OfferToStart(Message(Text::SetupStartProduct, {"Tom && Jerry"}));
    EXPECT_TRUE(shown(box));
    EXPECT_FALSE(shown(gauge)) << "the box takes the gauge's place";
    char text[64];
    GetWindowTextA(box, text, sizeof text);
    EXPECT_STREQ(text, "&Start Tom && Jerry");
    ui::Control* control = ui::Control::FromHandle(box);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Accessible().role, ROLE_SYSTEM_CHECKBUTTON);
    EXPECT_EQ(control->Accessible().shortcut, "Alt+S");
    EXPECT_FALSE(control->Accessible().state & STATE_SYSTEM_CHECKED);
    SendMessageW(box, BM_CLICK, 0, 0);
    EXPECT_TRUE(control->Accessible().state & STATE_SYSTEM_CHECKED);
    EXPECT_EQ(control->Accessible().defaultAction, "Uncheck");
    EXPECT_FALSE(form->StartChosen()) << "chosen as the window closes";
    form->CancleClick();
    EXPECT_TRUE(form->StartChosen());
}

TEST_F(SetupWindowTest, GaugeCountsBytesAndShowsWholePercent)
{
    HWND gauge = Child(304, 288);
    ASSERT_NE(gauge, nullptr);
    form->SetGaugeMax(1000);
    form->SetGaugePos(375);
    EXPECT_EQ(form->GaugePos(), 375);
    EXPECT_EQ(SendMessageA(gauge, PBM_GETRANGE, FALSE, 0), 1000);
    EXPECT_EQ(SendMessageA(gauge, PBM_GETPOS, 0, 0), 375);
    form->SetGaugePos(379);
    EXPECT_EQ(SendMessageA(gauge, PBM_GETPOS, 0, 0), 375) << "the bar hears only of new percents";
    form->SetGaugePos(380);
    EXPECT_EQ(SendMessageA(gauge, PBM_GETPOS, 0, 0), 380);
    form->SetGaugePos(5000);
    EXPECT_EQ(form->GaugePos(), 1000) << "held at the maximum";
    form->SetGaugeMax(6'000'000'000LL);  // past 32 bits: the bar counts in scaled units
    form->SetGaugePos(3'000'000'000LL);
    const LRESULT high = SendMessageA(gauge, PBM_GETRANGE, FALSE, 0);
    EXPECT_EQ(SendMessageA(gauge, PBM_GETPOS, 0, 0), high / 2);
    form->SetGaugeMax(0);
    EXPECT_EQ(form->GaugePos(), 0);
}

TEST_F(SetupWindowTest, LabelsGrowToTheRightWithTheirText)
{
    HWND label = Child(312, 200);
    RECT before, after;
    GetWindowRect(label, &before);
    form->SetCaption(LabelId::Label2, "My Tool with a rather long name Installation Finished.");
    GetWindowRect(label, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_GT(after.right - after.left, before.right - before.left);
}

// What the form shows in a box of its client area, one 32-bit value a pixel.
std::vector<std::uint32_t> ShownPixels(HWND window, const RECT& box)
{
    const int width = box.right - box.left, height = box.bottom - box.top;
    HDC shown = GetDC(window);
    HDC copy = CreateCompatibleDC(shown);
    HBITMAP bitmap = CreateCompatibleBitmap(shown, width, height);
    HGDIOBJ previous = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, width, height, shown, box.left, box.top, SRCCOPY);
    SelectObject(copy, previous);
    BITMAPINFO info = ui::TopDown32(width, height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
    GetDIBits(copy, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(window, shown);
    return pixels;
}

RECT BoxIn(HWND parent, HWND child)
{
    RECT box;
    GetWindowRect(child, &box);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&box), 2);
    return box;
}

// A fast copy crosses a percentage every millisecond or two: the gauge draws at most once a
// frame, keeps a step in between for the copy's next look at the window, and draws the full
// gauge at once.
TEST_F(SetupWindowTest, GaugeLeavesNoStepUndrawn)
{
    HWND gauge = Child(304, 288);
    ASSERT_NE(gauge, nullptr);
    ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);
    UpdateWindow(form->Handle());
    RECT client;
    GetClientRect(gauge, &client);
    // The bar grows from the left inside a 1-pixel frame; the row just inside the frame's top
    // is clear of the centred percentage.
    const auto barCovers = [&](int percent) {
        const int x = 1 + (client.right - 2) * percent / 100 - 1;
        return ShownPixels(gauge, RECT{x, 2, x + 1, 3}).front() == 0;
    };
    form->SetGaugeMax(100);
    form->SetGaugePos(100);
    EXPECT_TRUE(barCovers(100)) << "the full gauge is drawn at once";
    form->SetGaugePos(0);
    EXPECT_FALSE(barCovers(1)) << "the empty gauge is drawn at once";
    for (int position = 1; position < 100; ++position) form->SetGaugePos(position);
    bool drawn = false;
    for (const auto until = GetTickCount64() + 10'000; !drawn && GetTickCount64() < until;) {
        form->KeepResponsive();
        drawn = barCovers(99);
    }
    EXPECT_TRUE(drawn) << "the last step is drawn when the copy looks at the window";
    EXPECT_FALSE(GetUpdateRect(gauge, nullptr, FALSE)) << "no paint is asked for";
    form->SetGaugePos(100);
    EXPECT_TRUE(barCovers(100)) << "the full gauge is drawn at once";
    EXPECT_EQ(SendMessageA(gauge, PBM_GETPOS, 0, 0), 100);
}

// A label that shrinks leaves nothing of its longer text behind, and only the room the texts
// took is drawn again, not the whole form.
TEST_F(SetupWindowTest, ALabelThatShrinksLeavesNoTraceAndRedrawsOnlyItsRoom)
{
    HWND label = Child(312, 200), licence = Child(16, 152);
    ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);
    UpdateWindow(form->Handle());
    const std::string longText = "My Tool with a rather long name Installation Finished.";
    form->SetCaption(LabelId::Label2, longText);
    const RECT longBox = BoxIn(form->Handle(), label);
    form->SetCaption(LabelId::Label2, "");
    UpdateWindow(form->Handle());
    const std::vector<std::uint32_t> empty = ShownPixels(form->Handle(), longBox);

    form->SetCaption(LabelId::Label2, longText);
    UpdateWindow(form->Handle());
    EXPECT_NE(ShownPixels(form->Handle(), longBox), empty) << "the long text is drawn";
    form->SetCaption(LabelId::Label2, "Done.");
    EXPECT_FALSE(GetUpdateRect(licence, nullptr, FALSE)) << "a control elsewhere is left alone";
    form->SetCaption(LabelId::Label2, "");
    UpdateWindow(form->Handle());
    EXPECT_EQ(ShownPixels(form->Handle(), longBox), empty) << "no trace of the longer texts";
    ShowWindow(form->Handle(), SW_HIDE);
}

// At the program's end a form's window is hidden and left to the system, which takes it with
// the process; its controls then answer through their own classes, never through the wrapper
// that is gone. Before that, a form that goes destroys its window.
TEST_F(SetupWindowTest, AFormThatGoesDestroysItsWindowUnlessTheProgramEnds)
{
    for (const bool programEnds : {false, true}) {
        SCOPED_TRACE(programEnds ? "program ends" : "program goes on");
        ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);
        HWND window = form->Handle(), gauge = Child(304, 288);
        form->SetGaugeMax(100);
        form->SetGaugePos(40);
        application->LeaveWindowsToSystem(programEnds);
        form.reset();
        application->LeaveWindowsToSystem(false);
        EXPECT_EQ(IsWindow(window) != FALSE, programEnds);
        if (programEnds) {
            EXPECT_FALSE(IsWindowVisible(window));
            SendMessageA(gauge, PBM_SETPOS, 70, 0);
            EXPECT_EQ(SendMessageA(gauge, PBM_GETPOS, 0, 0), 70) << "the bar's own procedure answers";
            RedrawWindow(gauge, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            DestroyWindow(window);
        }
        form = std::make_unique<ui::TSetForm>(nullptr, run);
    }
}

TEST_F(SetupWindowTest, DriveChooserListsMappedDrivesWithLetterAndColon)
{
    HWND chooser = Child(304, 168);
    ASSERT_NE(chooser, nullptr);
    std::vector<std::string> items;
    const LRESULT count = SendMessageA(chooser, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[MAX_PATH] = "";
        SendMessageA(chooser, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    ASSERT_GE(items.size(), 3u);
    EXPECT_EQ(items[0].substr(0, 4), "C: [");
    EXPECT_EQ(items[1].substr(0, 4), "D: [");
    EXPECT_EQ(items[2].substr(0, 4), "E: [");
    for (const std::string& item : items) EXPECT_EQ(item, ui::DriveText(item[0]));
    form->SetRows(ListId::Folders, {"x"});
    SendMessageA(chooser, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(form->DriveLetter(), 'D');
}

}  // namespace
}  // namespace zelph

namespace zelph {
namespace {

TEST_F(SetupWindowTest, VeryLongRowsAreShownWithoutHarm)
{
    const std::string longRow(100000, 'x');
    form->SetRows(ListId::FileNames, {"short", longRow});
    form->SetRows(ListId::License, {longRow});
    form->SetChecked(1, true);
    ShowWindow(form->Handle(), SW_SHOW);
    UpdateWindow(form->Handle());
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    EXPECT_EQ(form->Row(ListId::FileNames, 1), longRow);
    EXPECT_TRUE(form->Checked(1));
    // A text message that overran a buffer on the stack shows when an exception unwinds it.
    EXPECT_THROW(form->Row(ListId::FileNames, 2), EListError);
}

}  // namespace
}  // namespace zelph

namespace zelph {
namespace {

// A move to a monitor of another scaling lays everything out again at the new scale, and back.
TEST_F(SetupWindowTest, ADpiChangeLaysTheWindowOutAgain)
{
    HWND install = GetDlgItem(form->Handle(), ui::setup_controls::kInstall);
    HWND label = GetDlgItem(form->Handle(), ui::setup_controls::kLabel1);
    const auto box = [&](HWND control) { return BoxIn(form->Handle(), control); };
    const int labelHeight = box(label).bottom - box(label).top;
    for (const int dpi : {144, 120, 96}) {
        SCOPED_TRACE(dpi);
        const ui::DpiScale scale{dpi};
        RECT suggested{40, 30, 40 + scale(530), 30 + scale(370)};
        SendMessageA(form->Handle(), WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
        RECT client;
        GetClientRect(form->Handle(), &client);
        EXPECT_EQ(client.right, scale(514));
        EXPECT_EQ(client.bottom, scale(339));
        EXPECT_EQ(box(install).left, scale(312));
        EXPECT_EQ(box(install).top, scale(248));
        EXPECT_EQ(box(install).right - box(install).left, scale(81));
        EXPECT_NEAR(box(label).bottom - box(label).top, scale(labelHeight), 1) << "the font follows";
        RECT frame;
        GetWindowRect(form->Handle(), &frame);
        EXPECT_EQ(frame.left, 40);
        EXPECT_EQ(frame.top, 30);
        EXPECT_EQ(form->Dpi(), dpi);
    }
}

// In high contrast nothing is drawn in a colour of the design: the backdrop's gradient, the
// licence's silver, the gauge's black and white, the glyphs' colours. The system colours are
// set to a scheme of which none is a design colour; Wine cannot switch its high-contrast
// setting on (SPI_SETHIGHCONTRAST fails, and SPI_GETHIGHCONTRAST always says off), so each
// window is given the setting as it would read it from the system (ApplyLook).
class HighContrastTest : public SetupWindowTest {
protected:
    void SetUp() override
    {
        int indices[31];
        COLORREF colours[31];
        for (int i = 0; i < 31; ++i) {
            indices[i] = i;
            saved[i] = GetSysColor(i);
            colours[i] = RGB(0, 48, 0);
        }
        for (int text : {COLOR_WINDOWTEXT, COLOR_BTNTEXT, COLOR_CAPTIONTEXT, COLOR_MENUTEXT,
                         COLOR_INFOTEXT, COLOR_WINDOWFRAME, COLOR_INACTIVECAPTIONTEXT})
            colours[text] = RGB(255, 255, 96);
        colours[COLOR_HIGHLIGHT] = RGB(0, 160, 224);
        colours[COLOR_HIGHLIGHTTEXT] = RGB(48, 0, 48);
        colours[COLOR_GRAYTEXT] = RGB(160, 160, 96);
        colours[COLOR_BTNHIGHLIGHT] = RGB(96, 255, 96);
        colours[COLOR_3DLIGHT] = RGB(64, 200, 64);
        colours[COLOR_BTNSHADOW] = RGB(0, 96, 0);
        colours[COLOR_3DDKSHADOW] = RGB(0, 24, 0);
        ASSERT_TRUE(SetSysColors(31, indices, colours));
        SetupWindowTest::SetUp();
        form->ApplyLook(true);
    }
    void TearDown() override
    {
        SetupWindowTest::TearDown();
        int indices[31];
        for (int i = 0; i < 31; ++i) indices[i] = i;
        SetSysColors(31, indices, saved);
    }

    // Every colour the design paints with.
    static std::set<std::uint32_t> DesignColours()
    {
        std::set<std::uint32_t> colours{0x000000, 0xFFFFFF, 0xC0C0C0};
        const auto add = [&](const ui::Bitmap& picture, int width, int height, std::uint32_t except) {
            BITMAPINFO info = ui::TopDown32(width, height);
            std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width * height));
            HDC screen = GetDC(nullptr);
            GetDIBits(screen, picture.Get(), 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
            ReleaseDC(nullptr, screen);
            for (std::uint32_t pixel : pixels)
                if ((pixel & 0xFFFFFF) != except) colours.insert(pixel & 0xFFFFFF);
        };
        add(ui::VerticalGradient(10, 250, RGB(11, 11, 47), RGB(29, 40, 255)), 10, 250, 0x1000000);
        for (const char* const* glyph : {ui::glyphs::kComputer, ui::glyphs::kProhibition, ui::glyphs::kFloppy,
                                         ui::glyphs::kHardDisk, ui::glyphs::kCdRom, ui::glyphs::kNetwork,
                                         ui::glyphs::kRamDisk}) {
            add(ui::DrawGlyph(glyph, RGB(1, 2, 3)), 16, 16, 0x010203);
            add(ui::DrawGlyph(glyph, RGB(1, 2, 3), true), 16, 16, 0x010203);
        }
        return colours;
    }

    // The design colours a window and its children show, with where the first one is.
    static std::string DesignColoursShown(HWND window)
    {
        static const std::set<std::uint32_t> design = DesignColours();
        std::string found;
        std::vector<HWND> windows{window};
        for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            if (IsWindowVisible(child)) windows.push_back(child);
        for (HWND shown : windows) {
            RECT client;
            GetClientRect(shown, &client);
            if (client.right <= 0 || client.bottom <= 0) continue;
            const std::vector<std::uint32_t> pixels = ShownPixels(shown, client);
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                if (!design.count(pixels[i] & 0xFFFFFF)) continue;
                char where[96];
                std::snprintf(where, sizeof where, "control %d: colour %06X at (%d, %d)\n",
                              GetDlgCtrlID(shown), pixels[i] & 0xFFFFFF,
                              static_cast<int>(i % static_cast<std::size_t>(client.right)),
                              static_cast<int>(i / static_cast<std::size_t>(client.right)));
                found += where;
                break;
            }
        }
        return found;
    }

    COLORREF saved[31];
};

TEST_F(HighContrastTest, TheWindowsShowNoColourOfTheDesign)
{
    form->SetRows(ListId::License, {"Licence line 1", "Licence line 2"});
    form->SetRows(ListId::FileNames, {"My Tool\\App.exe", "My Tool\\Data\\Readme.txt"});
    form->SetChecked(0, true);
    ShowWindow(form->Handle(), SW_SHOWNOACTIVATE);
    form->SetGaugeMax(100);
    form->SetGaugePos(50);
    UpdateWindow(form->Handle());
    EXPECT_EQ(DesignColoursShown(form->Handle()), "") << "the setup window";

    {
        ui::TUninstallForm progress("My Tool");
        progress.ApplyLook(true);
        progress.Step(1, 2);
        UpdateWindow(progress.Handle());
        EXPECT_EQ(DesignColoursShown(progress.Handle()), "") << "the uninstaller's progress";
    }

    ui::TMainForm backdrop(run);
    backdrop.ApplyLook(true);
    ShowWindow(backdrop.Handle(), SW_SHOWNOACTIVATE);
    UpdateWindow(backdrop.Handle());
    EXPECT_EQ(DesignColoursShown(backdrop.Handle()), "") << "the backdrop";
    ShowWindow(backdrop.Handle(), SW_HIDE);

    // The same windows out of high contrast show the design, so the check can see it.
    form->ApplyLook(false);
    backdrop.ApplyLook(false);
    ShowWindow(backdrop.Handle(), SW_SHOWNOACTIVATE);
    UpdateWindow(backdrop.Handle());
    UpdateWindow(form->Handle());
    EXPECT_NE(DesignColoursShown(backdrop.Handle()), "");
    EXPECT_NE(DesignColoursShown(form->Handle()), "");
    ShowWindow(backdrop.Handle(), SW_HIDE);
}

}  // namespace
}  // namespace zelph
