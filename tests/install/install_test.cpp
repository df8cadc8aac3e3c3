/*
 * Checks how paths on the medium are joined, which defaults an install starts with, and what whole
 * runs leave on disk and in the registry. A run goes through TInstall::Execute, which gets its
 * window from a factory; here that is a FakeView whose whileShown callback takes the place of the
 * modal wait. The callback loads the manifest first and then acts as the user, since installing
 * needs the loaded lists. The fixture's Installation carries the state through the run and is
 * still there to inspect after the window is gone. Registration and the marker's removal are
 * judged once Execute has returned.
 */
#include "engine/install/install.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/install/copy.h"
#include "engine/install/loading.h"
#include "engine/install/registration.h"
#include "engine/install/shortcuts.h"
#include "tests/fake_view.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"

namespace zelph {
namespace {

TEST(FolderSource, AddsABackslashUnlessTheFolderIsADriveRoot)
{
    EXPECT_EQ(FolderSource("A:\\").PathOf("Target.inf"), "A:\\Target.inf");
    EXPECT_EQ(FolderSource("C:\\Setup").PathOf("Target.inf"), "C:\\Setup\\Target.inf");
    // four characters: not a root
    EXPECT_EQ(FolderSource("C:\\Set").PathOf("x"), "C:\\Set\\x");
}

TEST(TInstall, StartsWithItsDefaults)
{
    // No window factory is needed, as Execute is not called here.
    TInstall install(nullptr);
    EXPECT_EQ(install.Unstaller, "Unset.exe");
    EXPECT_EQ(install.DefaultDrive, "C");
    EXPECT_EQ(install.MarkerFile, "Register.frm");
    const FolderSource source("D:\\medium");
    Installation run(source);
    // Set to something other than the default "C", so the check below proves that the field's
    // current value reaches the run.
    install.DefaultDrive = "D";
    install.ApplyDefaultDrive(run);
    EXPECT_EQ(run.TemplateDrive, "D");
    EXPECT_EQ(run.IconFile, "Icon.inf");
    EXPECT_EQ(run.DriveLetters, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// Whole runs with a window that does what a user would do while it is shown.
class ExecuteTest : public test::SampleMediumTest {
protected:

    // Keeps what the window showed, because Execute frees the window before it returns.
    struct RunRecord {
        bool shown = false;
        std::vector<std::pair<MessageKind, std::string>> messages;
        std::map<LabelId, std::string> captions;
    };

    // Runs Execute; `user` acts inside the modal wait, after the window has loaded the medium.
    RunRecord Execute(std::function<void(test::FakeView&)> user)
    {
        RunRecord record;
        TInstall install([&](Installation& setupRun) {
            auto view = std::make_unique<test::FakeView>();
            view->drive = 'E';
            // The view writes straight into the record, so a message is kept even when the window
            // is never shown and the callback below does not run.
            view->messageLog = &record.messages;
            view->whileShown = [&](test::FakeView& self) {
                record.shown = true;
                LoadManifest(setupRun);
                if (user) user(self);
                // Copied after the user has acted, so these are the captions the window closed
                // with, such as the one that reports the end of the installation.
                record.captions = self.captions;
            };
            return view;
        });
        install.Execute(run);
        EXPECT_EQ(run.SetForm, nullptr) << "the window is freed";
        return record;
    }

    // Takes the steps in the order shortcuts, folders, files. A failure in the first therefore
    // leaves no product folder behind, which InstallStoppedBeforeTheFoldersRegistersNothing relies
    // on.
    void PressInstall()
    {
        // Set before the first step that can throw, so it stays true when the installation stops
        // halfway.
        run.Installed = true;
        CreateShortcuts(run, ShortcutFor(run));
        CreateFolders(run);
        CopyFiles(run);
    }
    std::function<void(test::FakeView&)> Install()
    {
        return [this](test::FakeView&) { PressInstall(); };
    }

    // Must stay above run: members are built in the order of declaration, and run is constructed
    // from source. The medium belongs to the base class and so exists before both.
    const FolderSource source{medium.Path()};
    Installation run{source};

    static bool EntryExists()
    {
        HKEY key;
        // RegOpenKeyExA returns 0 on success, so a nonzero result means the key could not be
        // opened, and there is no handle to close.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, test::kMyToolKey, 0, KEY_READ, &key)) return false;
        RegCloseKey(key);
        return true;
    }
};

TEST_F(ExecuteTest, ClosingWithoutInstallWritesNothing)
{
    // The null action is skipped by the callback, so the window loads the medium and closes with
    // nothing pressed.
    EXPECT_TRUE(Execute(nullptr).shown);
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(test::Exists("E:\\My Tool"));
}

TEST_F(ExecuteTest, InstallThenCloseRegistersAndRemovesTheMarker)
{
    RunRecord record = Execute([this](test::FakeView&) {
        PressInstall();
        // Written after the copy and while the window is still up, so its absence at the end shows
        // that the run removed it later.
        test::WriteBytes("E:\\My Tool\\Register.frm", "marker");
    });
    EXPECT_EQ(record.captions[LabelId::Label2], "My Tool Installation Finished.");
    EXPECT_TRUE(EntryExists());
    EXPECT_TRUE(test::Exists("E:\\My Tool\\App.exe"));
    EXPECT_FALSE(test::Exists("E:\\My Tool\\Register.frm"));
    EXPECT_TRUE(test::Exists(run.DesktopDir + "\\My Tool.lnk"));
    EXPECT_EQ(test::ReadBytes(run.DesktopDir + "\\My Tool.lnk"), "E:\\My Tool\\App.exe");
}

// A product whose own file bears the marker's name keeps it: the run removes only a marker it
// did not install.
TEST_F(ExecuteTest, AProductFileNamedAsTheMarkerStays)
{
    // The two lists pair up row by row: Register.frm is installed from Readme.txt, whose 999 bytes
    // of 'R' are what the last check expects to find untouched.
    test::WriteBytes(medium / "Target.inf", "My Tool\\App.exe\r\nMy Tool\\Register.frm\r\n");
    test::WriteBytes(medium / "Source.inf", "files\\App.exe\r\nfiles\\Readme.txt\r\n");
    Execute(Install());
    EXPECT_TRUE(EntryExists());
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\Register.frm"), std::string(999, 'R'));
}

TEST_F(ExecuteTest, MissingMarkerIsNoError)
{
    // Nothing writes a marker here, so the clean-up finds no file and the run must still register.
    Execute(Install());
    EXPECT_TRUE(EntryExists());
}

TEST_F(ExecuteTest, InstallStoppedBeforeTheFoldersRegistersNothing)
{
    DeleteFileA((medium / "Icon.inf").c_str());
    // The exception is caught inside the callback, so Execute sees a window that closed normally
    // with Installed true. That flag alone must therefore not lead to registration.
    Execute([this](test::FakeView&) { EXPECT_THROW(PressInstall(), EFOpenError); });
    EXPECT_TRUE(run.Installed);
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(test::Exists("E:\\My Tool"));
}

TEST_F(ExecuteTest, UnreadableRegistryShowsOnlyTheErrorMessage)
{
    // Has to live until Execute has returned, since the run looks for the key inside that call.
    test::KeyAway away(true, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    RunRecord record = Execute(Install());
    EXPECT_FALSE(record.shown);
    // Stops the test here when the count differs, as the lines below index the first message.
    ASSERT_EQ(record.messages.size(), 1u);
    EXPECT_EQ(record.messages[0].first, MessageKind::Error);
    EXPECT_EQ(record.messages[0].second, "Error reading the \"Windows Registry!!!\"");
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(test::Exists("E:\\My Tool"));
}

}  // namespace
}  // namespace zelph
