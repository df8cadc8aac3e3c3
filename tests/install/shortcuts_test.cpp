/*
 * Checks how the drive letter in a shortcut template is rewritten and how shortcuts are written
 * from it. The plain tests hand RetargetDrive a buffer and compare the bytes. The fixture's tests
 * put a template on a scratch medium, fill in the run's names and folders, and let CreateShortcuts
 * turn ShortcutFor's result into files in two scratch folders. The template has to be there before
 * ShortcutFor is called, because a missing one ends in an error.
 */
#include "engine/install/shortcuts.h"

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/install/install.h"
#include "engine/medium/shortcut_template.h"
#include "tests/fake_view.h"
#include "tests/medium_run.h"
#include "tests/support.h"

namespace zelph {
namespace {

// Takes the bytes by value because RetargetDrive changes its argument in place; the caller's
// string stays untouched for comparison.
std::string Retargeted(std::string bytes, const std::string& from, char to)
{
    RetargetDrive(bytes, from, to);
    return bytes;
}

TEST(RetargetDrive, ChangesDrivePairsAndNothingElse)
{
    const std::string link = std::string("L\0\0\0", 4) + "C:\\Product\\App.exe\0C:\\Product\0Cool";
    const std::string expected =
        std::string("L\0\0\0", 4) + "E:\\Product\\App.exe\0E:\\Product\0Cool";
    EXPECT_EQ(Retargeted(link, "C", 'E'), expected);
}

TEST(RetargetDrive, LeavesOtherLettersCaseAndLongSettingsAlone)
{
    // Only a capital C directly before a colon counts: this c is lower case and the C stands
    // before a semicolon. A setting of two letters, or of none, changes nothing either.
    EXPECT_EQ(Retargeted("c:\\x C;", "C", 'D'), "c:\\x C;");
    EXPECT_EQ(Retargeted("C:\\x", "CC", 'D'), "C:\\x");
    EXPECT_EQ(Retargeted("C:\\x", "", 'D'), "C:\\x");
    EXPECT_EQ(Retargeted("C:", "C", 'C'), "C:");
    EXPECT_EQ(Retargeted("xC", "C", 'D'), "xC") << "a letter at the very end has no colon";
}

TEST(RetargetDrive, ChangesWidePairsToo)
{
    // In UTF-16 a zero byte lies between letter and colon, so the pair is C 0 : 0 and only its
    // first byte changes. With a semicolon in the colon's place the bytes stay as they are.
    const std::string wide("C\0:\0\\\0W\0", 8);
    EXPECT_EQ(Retargeted(wide, "C", 'D'), std::string("D\0:\0\\\0W\0", 8));
    EXPECT_EQ(Retargeted(std::string("C\0;\0", 4), "C", 'D'), std::string("C\0;\0", 4));
}

class ShortcutsTest : public test::MediumRun {
protected:
    void SetUp() override
    {
        run.ProductName = "My Tool";
        run.LinkName = "My Tool.lnk";
        run.TemplateDrive = "C";
        run.DesktopDir = desktop.Path();
        run.ProgramsDir = programs.Path();
        view.drive = 'E';
    }

    std::string Create()
    {
        // ShortcutFor runs inside the lambda too, so an error in reading the template comes back
        // as text just like one in writing.
        return test::WhatRaised<SetupError>([this] { CreateShortcuts(run, ShortcutFor(run)); });
    }

    test::ScratchFolder desktop{"D:\\Desktop"};
    test::ScratchFolder programs{"D:\\Programs"};
};

TEST_F(ShortcutsTest, WritesBothShortcutsRetargeted)
{
    std::string link(300, 'x');
    // The path is 18 characters long and replaces 18, so the link keeps its 300 bytes and the
    // drive letter lies at index 10, the one byte expected to differ.
    link.replace(10, 18, "C:\\Product\\App.exe");
    test::WriteBytes(medium / "Icon.inf", link);
    ASSERT_EQ(Create(), "");
    std::string expected = link;
    expected[10] = 'E';
    EXPECT_EQ(test::ReadBytes(desktop / "My Tool.lnk"), expected);
    EXPECT_EQ(test::ReadBytes(programs / "My Tool\\My Tool.lnk"), expected);
    EXPECT_EQ(test::ReadBytes(desktop / "My Tool.lnk").size(), 300u);
}

TEST_F(ShortcutsTest, DriveCKeepsTheTemplateAsItIsWhateverItsLength)
{
    // The last two bytes form a drive pair, but the chosen drive is the template's own, so all
    // 20000 bytes must come out unchanged.
    std::string link(20000, 'C');
    link[19999] = ':';
    test::WriteBytes(medium / "Icon.inf", link);
    view.drive = 'C';
    ASSERT_EQ(Create(), "");
    EXPECT_EQ(test::ReadBytes(desktop / "My Tool.lnk"), link);
    EXPECT_NO_THROW(CreateShortcuts(run, ShortcutFor(run))) << "the group folder may exist";
}

TEST_F(ShortcutsTest, MissingTemplateWritesNothing)
{
    EXPECT_EQ(Create(), "Cannot open file " + medium / "Icon.inf");
    EXPECT_TRUE(test::FolderNames(desktop.Path()).empty());
    EXPECT_TRUE(test::FolderNames(programs.Path()).empty());
}

// A new account's profile, SYSTEM's, a desktop a user deleted: the folder is made. One that cannot
// be made leaves its shortcut out, and the log says why; the other shortcut is written.
TEST_F(ShortcutsTest, AShellFolderThatIsNotThereIsMadeOrItsShortcutLeftOut)
{
    test::WriteBytes(medium / "Icon.inf", "C:");
    RunLog log;
    const std::string logFile = desktop / "setup.log";
    log.Open(logFile);
    Installation logged{source, log};
    logged.SetForm = &view;
    logged.ProductName = run.ProductName;
    logged.LinkName = run.LinkName;
    logged.TemplateDrive = "C";
    logged.DesktopDir = desktop / "New Profile\\Desktop";
    logged.ProgramsDir = programs.Path();
    ASSERT_NO_THROW(CreateShortcuts(logged, ShortcutFor(logged)));
    EXPECT_TRUE(test::Exists(desktop / "New Profile\\Desktop\\My Tool.lnk")) << "made, with the folder above it";
    // A plain file takes the name the parent folder would need, so the desktop folder below it
    // cannot be made.
    test::WriteBytes(desktop / "a file", "");
    logged.DesktopDir = desktop / "a file\\Desktop";
    logged.ProgramsDir = programs / "Start";
    ASSERT_NO_THROW(CreateShortcuts(logged, ShortcutFor(logged)));
    EXPECT_TRUE(test::Exists(programs / "Start\\My Tool\\My Tool.lnk"));
    log.Close();
    EXPECT_NE(test::ReadBytes(logFile).find("Shortcut left out: the desktop folder " + desktop / "a file\\Desktop" + " cannot be made"),
              std::string::npos) << test::ReadBytes(logFile);
}

TEST_F(ShortcutsTest, NoDesktopIconWritesOnlyTheGroup)
{
    test::WriteBytes(medium / "Icon.inf", "C:");
    run.NoDesktopIcon = true;
    ASSERT_EQ(Create(), "");
    EXPECT_FALSE(test::Exists(desktop / "My Tool.lnk"));
    EXPECT_TRUE(test::Exists(programs / "My Tool\\My Tool.lnk"));
}

}  // namespace
}  // namespace zelph
