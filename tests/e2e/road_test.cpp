// The road of a typical run, through the real windows of Setup.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/e2e/setup_driver.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using Rows = std::vector<std::string>;

using RoadTest = test::SampleMediumTest;

// Starts the setup program on a sample medium and works its windows from outside, then judges the
// run by window texts, installed files, shortcuts and uninstall values. Each test constructs a
// SetupDriver, waits for the setup window before it looks up controls, and closes that window so
// that WaitForExit can collect the exit code. The drive is picked before Install is pressed, and
// the final uninstall values are read after the exit, because they are written on close. Later
// tests vary the start: a minimised show command, another pixel density or a differently encoded
// licence file.
TEST_F(RoadTest, PickInstallClose)
{
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    HWND window = setup.SetupWindow();
    EXPECT_EQ(setup.Text(window), "My Tool Setup");
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 182);
    EXPECT_EQ(frame.top, 105);

    HWND files = setup.Control(ui::setup_controls::kFileNames);
    HWND licence = setup.Control(ui::setup_controls::kListBox1);
    HWND install = setup.Control(ui::setup_controls::kInstall);
    HWND close = setup.Control(ui::setup_controls::kCancle);
    HWND label2 = setup.Control(ui::setup_controls::kLabel2);
    HWND required = setup.Control(ui::setup_controls::kInstallSize);
    HWND free = setup.Control(ui::setup_controls::kDiskSize);
    ASSERT_TRUE(files && licence && install && close && label2 && required && free);
    EXPECT_EQ(setup.ListRows(files), (Rows{"My Tool\\App.exe", "My Tool\\Data\\Readme.txt"}));
    EXPECT_EQ(setup.CheckMarks(files), (std::vector<bool>{true, true}));
    EXPECT_EQ(setup.ListRows(licence), (Rows{"Licence line 1", "Licence line 2"}));
    EXPECT_EQ(setup.Text(label2), "Space Required.");
    // The two files hold 1500 and 999 bytes, 2499 together, which is shown as 2 whole kilobytes
    // and not rounded up to 3.
    EXPECT_EQ(setup.Text(required), "2  kilo bytes");
    // Free space differs between machines, so only the unit is checked and not the number.
    EXPECT_NE(setup.Text(free).find("  mega bytes"), std::string::npos);
    EXPECT_EQ(setup.Text(install), "&Install") << "Alt+I presses it";
    EXPECT_EQ(setup.Text(close), "&Close") << "Alt+C presses it";
    EXPECT_FALSE(IsWindowEnabled(setup.Backdrop())) << "the backdrop waits behind the window";
    EXPECT_EQ(setup.Text(setup.Backdrop()), "Zelph Installer");
    EXPECT_TRUE(IsZoomed(setup.Backdrop())) << "the backdrop covers the screen";
    EXPECT_EQ(GetWindow(window, GW_OWNER), setup.Backdrop()) << "no task-bar button of its own";
    EXPECT_EQ(test::FocusOf(window), install);

    setup.PickDrive('E');
    setup.Click(install);
    // The copying may still be going on when Click returns, so the label is polled; on a timeout
    // its last text goes into the failure message.
    ASSERT_TRUE(test::WaitUntil([&] { return setup.Text(label2) == "My Tool Installation Finished."; }))
        << setup.Text(label2);
    EXPECT_EQ(setup.Text(required), "");
    EXPECT_EQ(test::FocusOf(window), close);
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\App.exe"), std::string(1500, 'A'));
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\Data\\Readme.txt"), std::string(999, 'R'));
    EXPECT_EQ(test::ReadBytes(test::ShellFolder("Desktop") + "\\My Tool.lnk"), "E:\\My Tool\\App.exe");
    EXPECT_EQ(test::ReadBytes(test::ShellFolder("Programs") + "\\My Tool\\My Tool.lnk"),
              "E:\\My Tool\\App.exe");
    EXPECT_EQ(test::UninstallValue("DisplayName"), "(missing)") << "registered only on close";

    setup.Click(close);
    // The exit has to come before the checks below: the entry is written between the click on
    // Close and the end of the process.
    EXPECT_EQ(setup.WaitForExit(), 0);
    EXPECT_EQ(test::UninstallValue("DisplayName"), "My Tool");
    EXPECT_EQ(test::UninstallValue("UninstallString"), "\"E:\\My Tool\\Unset.exe\"");
    EXPECT_EQ(test::UninstallValue("InstallRoot"), "E:\\My Tool");
    EXPECT_EQ(test::UninstallValue("InstallDrive"), "E:\\");
}

TEST_F(RoadTest, UncheckedRowIsNotInstalledAndASystemCloseActsLikeClose)
{
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    HWND files = setup.Control(ui::setup_controls::kFileNames);
    // SendMessage returns only after the list box has handled the message, so the row is already
    // selected when the Space key arrives.
    SendMessageA(files, LB_SETCURSEL, 0, 0);
    SendMessageA(files, WM_KEYDOWN, VK_SPACE, 0);  // Space on the selected row
    EXPECT_EQ(setup.CheckMarks(files), (std::vector<bool>{false, true}));
    setup.PickDrive('E');
    setup.Click(setup.Control(ui::setup_controls::kInstall));
    HWND label2 = setup.Control(ui::setup_controls::kLabel2);
    ASSERT_TRUE(test::WaitUntil([&] { return setup.Text(label2) == "My Tool Installation Finished."; }));
    EXPECT_FALSE(test::Exists("E:\\My Tool\\App.exe"));
    EXPECT_TRUE(test::Exists("E:\\My Tool\\Data\\Readme.txt"));
    // Posted rather than sent, so the test does not wait inside a call to a window that is going
    // away; WaitForExit does the waiting.
    PostMessageA(setup.SetupWindow(), WM_CLOSE, 0, 0);
    EXPECT_EQ(setup.WaitForExit(), 0);
    EXPECT_EQ(test::UninstallValue("InstallRoot"), "E:\\My Tool");
}

TEST_F(RoadTest, ClosingWithoutInstallLeavesNoTrace)
{
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
    EXPECT_EQ(test::UninstallValue("DisplayName"), "(missing)");
    EXPECT_FALSE(test::Exists("E:\\My Tool"));
    EXPECT_FALSE(test::Exists(test::ShellFolder("Desktop") + "\\My Tool.lnk"));
}

}  // namespace
}  // namespace zelph

namespace zelph {
namespace {

// Started minimised, the program waits until the backdrop is restored, at its normal bounds.
TEST_F(RoadTest, MinimisedStartWaitsForTheRestore)
{
    SetupDriver setup(medium.Path(), "", SW_SHOWMINNOACTIVE);
    // This shows only that no setup window came up within two seconds, so a longer wait would make
    // the check stricter and the test slower.
    EXPECT_FALSE(setup.WaitForSetupWindow(std::chrono::seconds(2)));
    HWND backdrop = setup.Backdrop();
    ASSERT_TRUE(backdrop);
    EXPECT_TRUE(IsIconic(backdrop));
    // The backdrop belongs to another process; the asynchronous call does not block on its thread,
    // and the wait below picks up the result.
    ShowWindowAsync(backdrop, SW_RESTORE);
    ASSERT_TRUE(setup.WaitForSetupWindow());
    RECT bounds;
    GetWindowRect(backdrop, &bounds);
    EXPECT_EQ(bounds.left, 556);
    EXPECT_EQ(bounds.top, 405);
    // GetWindowRect gives screen edges, not a size: with left 556 and width 230 the right edge is
    // at 786.
    EXPECT_EQ(bounds.right - bounds.left, 230);
    EXPECT_EQ(bounds.bottom - bounds.top, 151);
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

// At 144 pixels per inch the design is one and a half times as large, and still whole.
TEST_F(RoadTest, DesignScalesWithTheScreensPixelsPerInch)
{
    const DWORD dpi = 144;
    // Has to be set before the driver starts the program, which is to come up at this density.
    RegSetKeyValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels", REG_DWORD, &dpi,
                    sizeof dpi);
    SetupDriver setup(medium.Path());
    // Kept in a variable instead of asserted at once: a failing ASSERT_TRUE leaves the test, and
    // the LogPixels value would stay behind for the tests after it.
    const bool shown = setup.WaitForSetupWindow();
    RegDeleteKeyValueA(HKEY_CURRENT_USER, "Control Panel\\Desktop", "LogPixels");
    ASSERT_TRUE(shown);
    RECT client;
    GetClientRect(setup.SetupWindow(), &client);
    // A client rectangle starts at 0, 0, so right and bottom are its width and height. At 144 the
    // width is 514 * 144 / 96 = 771; the height is 508.5, which MulDiv rounds to 509.
    EXPECT_EQ(client.right, MulDiv(514, 144, 96));
    EXPECT_EQ(client.bottom, MulDiv(339, 144, 96));
    EXPECT_TRUE(setup.Control(ui::setup_controls::kInstall)) << "Install";
    EXPECT_EQ(setup.Text(setup.Control(ui::setup_controls::kDriveBox)).substr(0, 2), "C:");
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

// The licence as a vendor's editor saved it shows the same rows: read back from the list box.
struct LicenceFile {
    // Becomes the last part of the test's name, so it must be unique in the list and made of
    // letters, digits or underscores.
    const char* name;
    // A std::string and not a char pointer, because the UTF-16 cases contain zero bytes.
    std::string bytes;
};

// Takes WithParamInterface and not TestWithParam, since the fixture already derives from the gtest
// Test class and must not bring it in twice.
class LicenceEncodingTest : public test::SampleMediumTest, public ::testing::WithParamInterface<LicenceFile> {};

TEST_P(LicenceEncodingTest, ShowsTheSameRows)
{
    // Written before the program starts, so that the licence it loads is this case's file.
    test::WriteBytes(medium.Path() + "\\License.txt", GetParam().bytes);
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    EXPECT_EQ(setup.ListRows(setup.Control(ui::setup_controls::kListBox1)),
              (Rows{"LIZENZ — Müller © 2026 “Zitat”", "Zeile 2"}));
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

// The UTF-16 cases give their length because a string built from a bare literal would end at the
// first zero byte. The length is 84: one mark, 30 and 7 characters and two line ends of two make
// 42 units of two bytes. When editing the escapes, note that \x takes in every hex digit that
// follows it.
INSTANTIATE_TEST_SUITE_P(
    Encodings, LicenceEncodingTest,
    ::testing::Values(LicenceFile{"Utf8WithMark", "\xEF\xBB\xBFLIZENZ — Müller © 2026 “Zitat”\r\nZeile 2\r\n"},
                      LicenceFile{"Utf8WithoutMark", "LIZENZ — Müller © 2026 “Zitat”\r\nZeile 2\r\n"},
                      LicenceFile{"Utf16LittleEndian", std::string("\xFF\xFE\x4C\x00\x49\x00\x5A\x00\x45\x00\x4E\x00\x5A\x00\x20\x00\x14\x20\x20\x00\x4D\x00\xFC\x00\x6C\x00\x6C\x00\x65\x00\x72\x00\x20\x00\xA9\x00\x20\x00\x32\x00\x30\x00\x32\x00\x36\x00\x20\x00\x1C\x20\x5A\x00\x69\x00\x74\x00\x61\x00\x74\x00\x1D\x20\x0D\x00\x0A\x00\x5A\x00\x65\x00\x69\x00\x6C\x00\x65\x00\x20\x00\x32\x00\x0D\x00\x0A\x00", 84)},
                      LicenceFile{"Utf16BigEndian", std::string("\xFE\xFF\x00\x4C\x00\x49\x00\x5A\x00\x45\x00\x4E\x00\x5A\x00\x20\x20\x14\x00\x20\x00\x4D\x00\xFC\x00\x6C\x00\x6C\x00\x65\x00\x72\x00\x20\x00\xA9\x00\x20\x00\x32\x00\x30\x00\x32\x00\x36\x00\x20\x20\x1C\x00\x5A\x00\x69\x00\x74\x00\x61\x00\x74\x20\x1D\x00\x0D\x00\x0A\x00\x5A\x00\x65\x00\x69\x00\x6C\x00\x65\x00\x20\x00\x32\x00\x0D\x00\x0A", 84)},
                      // Saved in the system's code page, 1252 here, as licences were before.
                      LicenceFile{"CodePage1252", "LIZENZ \x97 M\xFCller \xA9 2026 \x93Zitat\x94\r\nZeile 2\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelph
