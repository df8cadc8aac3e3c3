// Failures a user meets through the windows: what the program says, and what it leaves.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/e2e/setup_driver.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using Rows = std::vector<std::string>;

// Drives the setup program's windows into four failures and checks what the user is told and what
// remains afterwards. Every test first damages the medium or the machine and only then constructs
// the SetupDriver, so the program meets the fault from its start. A message box is answered before
// the test goes on, and its caption and text are compared word for word. The tests that open the
// setup window end by clicking its cancel button and expecting exit code 0.
class FailuresTest : public test::SampleMediumTest {
protected:
    bool NothingInstalled() const
    {
        // UninstallValue gives "(missing)" for every failed read, so an absent key and an entry
        // without a DisplayName both pass here.
        return !test::Exists("E:\\My Tool") && !test::Exists("S:\\My Tool") &&
               !test::Exists(test::ShellFolder("Desktop") + "\\My Tool.lnk") &&
               !test::Exists(test::ShellFolder("Programs") + "\\My Tool") &&
               test::UninstallValue("DisplayName") == "(missing)";
    }
};

TEST_F(FailuresTest, UnreadableRegistryShowsOnlyTheErrorAndEnds)
{
    const test::DesktopKept desktop;
    // Locals are destroyed in reverse order: the driver goes first, then the key's stand-aside
    // object, then the desktop's.
    test::KeyAway away(true, test::kShellFoldersKey);
    SetupDriver setup(medium.Path());
    const test::MessageBoxSeen box = setup.AnswerMessageBox();
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, "Error reading the \"Windows Registry!!!\"");
    // Even this fatal error is expected to end with exit code 0, so the code alone does not tell a
    // caller that setup failed.
    EXPECT_EQ(setup.WaitForExit(), 0);
    EXPECT_FALSE(setup.SetupWindow());
    EXPECT_TRUE(NothingInstalled());
}

TEST_F(FailuresTest, MissingLogoIsReportedBeforeTheWindowOpensWithTheLicence)
{
    DeleteFileA((medium / "Logo.bmp").c_str());
    SetupDriver setup(medium.Path());
    const test::MessageBoxSeen box = setup.AnswerMessageBox();
    EXPECT_EQ(box.caption, "Zelph Installer");
    EXPECT_EQ(box.text, "Cannot open file D:\\medium\\Logo.bmp.");
    ASSERT_TRUE(setup.WaitForSetupWindow());
    // The licence rows are present while the file list and the title are empty: the start is
    // expected to get as far as the licence but not to the product's data.
    EXPECT_EQ(setup.ListRows(setup.Control(ui::setup_controls::kListBox1)), (Rows{"Licence line 1", "Licence line 2"}));
    EXPECT_TRUE(setup.ListRows(setup.Control(ui::setup_controls::kFileNames)).empty());
    EXPECT_EQ(setup.Text(setup.SetupWindow()), "") << "no title before the product is known";
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

TEST_F(FailuresTest, MissingShortcutTemplateStopsInstallBeforeAnythingIsCreated)
{
    DeleteFileA((medium / "Icon.inf").c_str());
    SetupDriver setup(medium.Path());
    // The window opens although Icon.inf is already gone, and the box is expected only after the
    // install click.
    ASSERT_TRUE(setup.WaitForSetupWindow());
    setup.PickDrive('E');
    setup.Click(setup.Control(ui::setup_controls::kInstall));
    const test::MessageBoxSeen box = setup.AnswerMessageBox();
    EXPECT_EQ(box.caption, "Zelph Installer");
    EXPECT_EQ(box.text, "Cannot open file D:\\medium\\Icon.inf.");
    EXPECT_TRUE(IsWindowVisible(setup.SetupWindow())) << "the window stays usable";
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
    EXPECT_TRUE(NothingInstalled());
}

TEST_F(FailuresTest, TooLittleSpaceWarnsOncePerPickAndAFailedCopyIsTakenBack)
{
    // 2 << 20 is 2,097,152 bytes, twice the size of S:, so the product cannot fit there whatever
    // else the medium holds.
    test::WriteBytes(medium / "files\\App.exe", std::string(2 << 20, 'A'));  // over the 1 MiB S:
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    if (setup.ListRows(setup.Control(ui::setup_controls::kFileNames)).empty() ||
        GetDriveTypeA("S:\\") == DRIVE_NO_ROOT_DIR)
        GTEST_SKIP() << "no small drive here";
    const std::string warning =
        "Not enough \"Disk Space\" to install My Tool. Please select another drive!";
    // Going to E: between the rounds makes the second choice of S: a new pick, which must warn
    // again.
    for (int pick = 0; pick < 2; ++pick) {
        setup.PickDrive('S');
        const test::MessageBoxSeen box = setup.AnswerMessageBox();
        EXPECT_EQ(box.caption, "Warning");
        EXPECT_EQ(box.text, warning);
        // Gives a second box time to appear; without the pause the next check could pass too
        // early.
        setup.Settle();
        EXPECT_FALSE(setup.MessageBoxOpen()) << "one warning per pick";
        setup.PickDrive('E');
        setup.Settle();
        EXPECT_FALSE(setup.MessageBoxOpen()) << "E: has room";
    }
    setup.PickDrive('S');
    setup.AnswerMessageBox();
    EXPECT_EQ(setup.Text(setup.Control(ui::setup_controls::kDiskSize)), "1  mega bytes");
    setup.Click(setup.Control(ui::setup_controls::kInstall));  // installing stays possible: it runs and fails
    // Both texts accepted below name one cause, since Windows error 112 is ERROR_DISK_FULL.
    const test::MessageBoxSeen failure = setup.AnswerMessageBox();
    EXPECT_EQ(failure.caption, "Zelph Installer");
    // The drive fills with the first large file written: the uninstaller (this program, about
    // 1 MiB), written before the product's files.
    EXPECT_TRUE(failure.text == "Disk full while writing S:\\My Tool\\Unset.exe." ||
                failure.text == "I/O error 112 while writing S:\\My Tool\\Unset.exe.")
        << failure.text;
    EXPECT_TRUE(IsWindowVisible(setup.SetupWindow())) << "the window stays usable";
    // Checked while the window is still open, so the clean-up must belong to the failed install
    // and not to closing the program.
    EXPECT_FALSE(test::Exists("S:\\My Tool")) << "what the failed run wrote is taken back";
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
    EXPECT_TRUE(NothingInstalled()) << "no folder, shortcut or entry stays of a failed installation";
    // Stricter than NothingInstalled: the whole root of S: must be empty, which also catches
    // leftovers under other names.
    EXPECT_TRUE(test::FolderNames("S:").empty());
}

}  // namespace
}  // namespace zelph
