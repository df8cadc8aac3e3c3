/*
 * Checks how source paths are joined, which defaults TInstall starts with, and how whole runs end.
 * The state of a run is the global zelph::Run, which tests reset before they rely on it. In the
 * whole runs TInstall::Execute gets a fake window from a factory; while that window is shown the
 * manifest is loaded and the test's user acts, and after Execute returns the test looks at the
 * registry, the disk and what the window recorded.
 */
#include "engine/install.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/copy.h"
#include "engine/errors.h"
#include "engine/manifest.h"
#include "engine/shortcuts.h"
#include "engine/system_info.h"
#include "tests/fake_view.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"

namespace zelph {
namespace {

TEST(JoinSource, AddsABackslashUnlessTheSourceIsADriveRoot)
{
    test::ResetRun();
    // The source root already ends with a backslash, so joining adds none; a folder without one
    // gets exactly one.
    zelph::Run.SourceDir = "A:\\";
    EXPECT_EQ(JoinSource("Target.inf"), "A:\\Target.inf");
    zelph::Run.SourceDir = "C:\\Setup";
    EXPECT_EQ(JoinSource("Target.inf"), "C:\\Setup\\Target.inf");
    zelph::Run.SourceDir = "C:\\Set";  // four characters: not a root
    EXPECT_EQ(JoinSource("x"), "C:\\Set\\x");
}

TEST(TInstall, StartsWithItsDefaults)
{
    TInstall install(nullptr);
    EXPECT_EQ(install.Unstaller, "Unset.exe");
    EXPECT_EQ(install.DefaultDrive, "C");
    EXPECT_EQ(install.MarkerFile, "Register.frm");
    // DefaultDrive is read when ApplyDefaultDrive is called, not at construction: set to D
    // afterwards, it still reaches TemplateDrive.
    install.DefaultDrive = "D";
    install.ApplyDefaultDrive();
    EXPECT_EQ(zelph::Run.TemplateDrive, "D");
    EXPECT_EQ(zelph::Run.IconFile, "Icon.inf");
    EXPECT_EQ(zelph::Run.DriveLetters, "ABCDEFGHIJKLMNOPQRSTUVWXYZ");
}

// Whole runs with a window that does what a user would do while it is shown.
class ExecuteTest : public test::SampleMediumTest {
protected:
    // The reset comes first; the other way round it would wipe out anything the base class stores
    // in Run.
    void SetUp() override
    {
        test::ResetRun();
        SampleMediumTest::SetUp();
    }

    // Holds what the window saw, because the window itself is gone once Execute has returned.
    struct RunRecord {
        bool shown = false;
        std::vector<std::pair<MessageKind, std::string>> messages;
        std::map<LabelId, std::string> captions;
    };

    // Runs Execute; `user` acts inside the modal wait, after the window has loaded the medium.
    RunRecord Execute(std::function<void(test::FakeView&)> user)
    {
        RunRecord record;
        TInstall install([&] {
            auto view = std::make_unique<test::FakeView>();
            view->drive = 'E';
            view->messageLog = &record.messages;
            view->whileShown = [&](test::FakeView& self) {
                record.shown = true;
                test::WorkingDirectory inMedium(medium.Path());
                LoadManifest();
                if (user) user(self);
                // Captions are copied after the user has acted, so they show the final texts. If
                // the user's action throws, this line is not reached.
                record.captions = self.captions;
            };
            return view;
        });
        install.Execute();
        EXPECT_EQ(zelph::Run.SetForm, nullptr) << "the window is freed";
        return record;
    }

    // Installed is set before any work, so it says that Install was pressed, not that it
    // succeeded. Shortcuts come before folders and files: a missing template therefore stops the
    // install while the drive is still untouched.
    static void PressInstall(test::FakeView&)
    {
        zelph::Run.Installed = true;
        CreateShortcuts();
        CreateFolders();
        CopyFiles();
    }

    static bool EntryExists()
    {
        HKEY key;
        // RegOpenKeyExA returns 0 on success, so any other result counts as no entry.
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, test::kMyToolKey, 0, KEY_READ, &key)) return false;
        RegCloseKey(key);
        return true;
    }
};

TEST_F(ExecuteTest, ClosingWithoutInstallWritesNothing)
{
    EXPECT_TRUE(Execute(nullptr).shown);
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(test::Exists("E:\\My Tool"));
}

TEST_F(ExecuteTest, InstallThenCloseRegistersAndRemovesTheMarker)
{
    RunRecord run = Execute([](test::FakeView& view) {
        PressInstall(view);
        // The marker is put there by hand after the files are copied; Execute has to remove it
        // once the window is closed.
        test::WriteBytes("E:\\My Tool\\Register.frm", "marker");
    });
    EXPECT_EQ(run.captions[LabelId::Label2], "My Tool Installation Finished.");
    EXPECT_TRUE(EntryExists());
    EXPECT_TRUE(test::Exists("E:\\My Tool\\App.exe"));
    EXPECT_FALSE(test::Exists("E:\\My Tool\\Register.frm"));
    EXPECT_TRUE(test::Exists(zelph::Run.DesktopDir + "\\My Tool.lnk"));
    EXPECT_EQ(test::ReadBytes(zelph::Run.DesktopDir + "\\My Tool.lnk"), "E:\\My Tool\\App.exe");
}

TEST_F(ExecuteTest, MissingMarkerIsNoError)
{
    Execute(PressInstall);
    EXPECT_TRUE(EntryExists());
}

TEST_F(ExecuteTest, InstallStoppedBeforeTheFoldersRegistersNothing)
{
    DeleteFileA((medium / "Icon.inf").c_str());
    // The exception is caught inside the user's action, so Execute goes on as if the window had
    // been closed normally. Installed is true by then, yet that alone must not lead to an entry.
    Execute([](test::FakeView& view) { EXPECT_THROW(PressInstall(view), EInOutError); });
    EXPECT_TRUE(zelph::Run.Installed);
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(test::Exists("E:\\My Tool"));
}

TEST_F(ExecuteTest, UnreadableRegistryShowsOnlyTheErrorMessage)
{
    // The window's action never runs in this case, so PressInstall does nothing and the single
    // message comes from Execute itself.
    test::KeyAway away(false, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    RunRecord run = Execute(PressInstall);
    EXPECT_FALSE(run.shown);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0].first, MessageKind::Error);
    EXPECT_EQ(run.messages[0].second, "Error reading the \"Windows Registry!!!\"");
    EXPECT_FALSE(EntryExists());
    EXPECT_FALSE(test::Exists("E:\\My Tool"));
}

}  // namespace
}  // namespace zelph
