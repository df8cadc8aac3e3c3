// Setup.exe with switches: the same installation without a person, its log and its exit codes.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/e2e/setup_driver.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using Rows = std::vector<std::string>;

// Gives 0xFFFFFFFF when the value is missing, because nothing then overwrites the starting value;
// a comparison with 1 or 2 fails instead of reading garbage.
DWORD UninstallNumber(const char* name)
{
    DWORD value = 0xFFFFFFFF, size = sizeof value;
    RegGetValueA(HKEY_LOCAL_MACHINE, test::kMyToolKey, name, RRF_RT_REG_DWORD, nullptr, &value,
                 &size);
    return value;
}

// Each test starts Setup.exe through RunSetup, which leaves the program's collected text in
// `output` for the checks that follow, then looks at the disk, the registry or the log.
class UnattendedTest : public test::SampleMediumTest {
protected:
    // The log lies outside the medium's folder, so it is deleted here; for tests that wrote none
    // the call fails and its result is ignored.
    void TearDown() override
    {
        SampleMediumTest::TearDown();
        DeleteFileA("D:\\setup.log");
    }

    // Runs Setup.exe with `arguments` to its end, watching that no window shows (or, with
    // /SILENT, no message box); returns the exit code.
    int RunSetup(const std::string& arguments)
    {
        SetupDriver setup(medium.Path(), arguments);
        // The slash matters: "/VERYSILENT" has a Y before "SILENT", so it does not match and any
        // window counts as a failure, while "/SILENT /DRIVE=E" matches and only message boxes
        // count.
        const bool windowsAllowed = arguments.find("/SILENT") != std::string::npos;
        bool windowSeen = false;
        const int code = setup.WaitForExitWatching(windowsAllowed, windowSeen);
        // Stored before the expectations, so a test can write `EXPECT_EQ(RunSetup(...), 0) <<
        // output`: the message is streamed only after the call has returned.
        output = setup.Output();
        EXPECT_NE(code, -1) << "it ended";
        EXPECT_FALSE(windowSeen) << arguments;
        return code;
    }

    // Compares whole contents, so a truncated or padded copy fails too. The two sizes, 1500 and
    // 999, add up to the 2499 bytes that the log test looks for.
    bool Installed(const char* drive) const
    {
        return test::ReadBytes(std::string(drive) + "\\My Tool\\App.exe") == std::string(1500, 'A') &&
               test::ReadBytes(std::string(drive) + "\\My Tool\\Data\\Readme.txt") == std::string(999, 'R');
    }

    std::string output;
};

TEST_F(UnattendedTest, VerySilentInstallsWhatTheWindowsWouldAndLogsEveryStep)
{
    EXPECT_EQ(RunSetup("/VERYSILENT /DRIVE=E /LOG=D:\\setup.log"), 0) << output;
    EXPECT_TRUE(Installed("E:"));
    // The whole content of the shortcut file is compared with the target's path, so even one extra
    // byte fails.
    EXPECT_EQ(test::ReadBytes(test::ShellFolder("Desktop") + "\\My Tool.lnk"), "E:\\My Tool\\App.exe");
    EXPECT_EQ(test::ReadBytes(test::ShellFolder("Programs") + "\\My Tool\\My Tool.lnk"),
              "E:\\My Tool\\App.exe");
    EXPECT_EQ(test::UninstallValue("DisplayName"), "My Tool");
    EXPECT_EQ(test::UninstallValue("UninstallString"), "\"E:\\My Tool\\Unset.exe\"");
    EXPECT_EQ(test::UninstallValue("InstallRoot"), "E:\\My Tool");
    EXPECT_EQ(test::UninstallValue("InstallDrive"), "E:\\");
    EXPECT_EQ(test::UninstallValue("InstallLocation"), "E:\\My Tool");
    // The value is in kilobytes: 2499 / 1024 is about 2.4, stored as 2.
    EXPECT_EQ(UninstallNumber("EstimatedSize"), 2u);
    EXPECT_EQ(UninstallNumber("NoModify"), 1u);
    EXPECT_EQ(UninstallNumber("NoRepair"), 1u);

    const std::string log = test::ReadBytes("D:\\setup.log");
    // Each text is searched for on its own, so their order in the log is not checked. The stamp
    // and the amount of free space differ between runs, so those texts stop before them.
    for (const char* step :
         {"Medium D:\\medium: product \"My Tool\", 2 files, 2 folders", "Size of the listed files: 2499 bytes",
          "Free space on drive E:", "Folder created: E:\\My Tool\\Data",
          "Copied D:\\medium\\files\\App.exe to E:\\My Tool\\App.exe, 1500 bytes, stamp ",
          "Copied D:\\medium\\files\\Readme.txt to E:\\My Tool\\Data\\Readme.txt, 999 bytes",
          "Shortcut written: ", "Registry value UninstallString = \"E:\\My Tool\\Unset.exe\"",
          "Exit code 0"})
        EXPECT_NE(log.find(step), std::string::npos) << step << "\n" << log;
}

TEST_F(UnattendedTest, AMediumWithItsOwnUninstallerKeepsIt)
{
    // The rows of the two lists belong together by position: the third target, unset.EXE, comes
    // from the third source, Vendor.exe. Its spelling differs from Unset.exe only in case, which
    // Windows file names ignore, so both mean the same file.
    test::WriteBytes(medium / "Target.inf", "My Tool\\App.exe\r\nMy Tool\\Data\\Readme.txt\r\nMy Tool\\unset.EXE\r\n");
    test::WriteBytes(medium / "Source.inf", "files\\App.exe\r\nfiles\\Readme.txt\r\nfiles\\Vendor.exe\r\n");
    test::WriteBytes(medium / "files\\Vendor.exe", "the vendor's own uninstaller");
    EXPECT_EQ(RunSetup("/VERYSILENT /DRIVE=E"), 0) << output;
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\unset.EXE"), "the vendor's own uninstaller");
    EXPECT_EQ(test::UninstallValue("UninstallString"), "\"E:\\My Tool\\Unset.exe\"");
    EXPECT_EQ(test::UninstallValue("QuietUninstallString"), "(missing)")
        << "its switches are the vendor's business";
}

TEST_F(UnattendedTest, NoIconsLeavesOutTheStartMenuGroupOnly)
{
    EXPECT_EQ(RunSetup("/VERYSILENT /DRIVE=E /NOICONS"), 0) << output;
    EXPECT_TRUE(Installed("E:"));
    EXPECT_TRUE(test::Exists(test::ShellFolder("Desktop") + "\\My Tool.lnk"));
    EXPECT_FALSE(test::Exists(test::ShellFolder("Programs") + "\\My Tool"));
    // The tab limits the search to the record's group lines; without one, the record names no
    // Start menu group.
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\Install Record.txt").find("group\t"), std::string::npos);
}

TEST_F(UnattendedTest, LogWithoutANameGoesToTheTemporaryFolder)
{
    char temporary[MAX_PATH] = "";
    GetTempPathA(MAX_PATH, temporary);
    // GetTempPathA ends the path with a backslash: `folder + name` relies on it, and the listing
    // below cuts it off, so "C:\Temp\" is listed as "C:\Temp".
    const std::string folder = std::string(temporary);
    auto logs = [&] {
        std::vector<std::string> found;
        for (const std::string& name : test::FolderNames(folder.substr(0, folder.size() - 1)))
            if (name.rfind("Zelph Setup Log ", 0) == 0) found.push_back(name);
        return found;
    };
    // Logs left by earlier runs go first, so that the single one found afterwards must come from
    // this run.
    for (const std::string& name : logs()) DeleteFileA((folder + name).c_str());
    EXPECT_EQ(RunSetup("/VERYSILENT /DRIVE=E /LOG"), 0) << output;
    const std::vector<std::string> found = logs();
    // An ASSERT, since `found[0]` below would be out of range if no log was written.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_NE(test::ReadBytes(folder + found[0]).find("Exit code 0"), std::string::npos);
    DeleteFileA((folder + found[0]).c_str());
}

TEST_F(UnattendedTest, DirNamesTheDriveByTheProductsFolder)
{
    // The quotes enclose the whole switch, so the space in the folder's name does not split it
    // into two arguments.
    EXPECT_EQ(RunSetup("/VERYSILENT \"/DIR=E:\\My Tool\""), 0) << output;
    EXPECT_TRUE(Installed("E:"));
}

TEST_F(UnattendedTest, SilentShowsTheWindowsAndInstallsByItself)
{
    EXPECT_EQ(RunSetup("/SILENT /DRIVE=E"), 0) << output;
    EXPECT_TRUE(Installed("E:"));
    EXPECT_EQ(test::UninstallValue("InstallRoot"), "E:\\My Tool");
}

// One way for a run to fail. `said` is looked for in the collected text, which holds standard
// output and standard error together.
struct ExitCase {
    const char* name;
    const char* arguments;
    const char* removeFromMedium;  // or null
    int exitCode;
    const char* said;              // on standard error
};

class ExitCodeTest : public UnattendedTest, public ::testing::WithParamInterface<ExitCase> {};

TEST_P(ExitCodeTest, SaysWhyAndInstallsNothing)
{
    const ExitCase& c = GetParam();
    if (c.removeFromMedium) DeleteFileA((medium / c.removeFromMedium).c_str());
    // Only the cases for drive S contain "=S"; "/DIR=Elsewhere" and "/DRIVE=E" do not. They need a
    // small drive S, so the test is skipped where there is none.
    if (std::string(c.arguments).find("=S") != std::string::npos) {
        if (GetDriveTypeA("S:\\") == DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "no small drive here";
        // 2 << 20 is 2097152 bytes, in place of the usual 1500, so that the product no longer fits
        // on the small drive.
        test::WriteBytes(medium / "files\\App.exe", std::string(2 << 20, 'A'));
    }
    EXPECT_EQ(RunSetup(c.arguments), c.exitCode);
    EXPECT_NE(output.find(c.said), std::string::npos) << output;
    EXPECT_FALSE(test::Exists("E:\\My Tool\\App.exe"));
    EXPECT_FALSE(test::Exists("S:\\My Tool"));
    EXPECT_EQ(test::UninstallValue("DisplayName"), "(missing)");
}

INSTANTIATE_TEST_SUITE_P(
    Causes, ExitCodeTest,
    ::testing::Values(
        ExitCase{"UnknownSwitch", "/VERYSILENT /BOGUS", nullptr, 1, "Unknown switch: /BOGUS"},
        ExitCase{"RelativeFolder", "/VERYSILENT /DIR=Elsewhere", nullptr, 1,
                 "/DIR=Elsewhere is not a full path on a drive (such as D:\\Apps\\My Tool)"},
        ExitCase{"DriveAndDirDisagree", "/VERYSILENT /DRIVE=D \"/DIR=E:\\My Tool\"", nullptr, 1,
                 "/DRIVE and /DIR name different drives"},
        ExitCase{"MissingSource", "/VERYSILENT /DRIVE=E", "files\\Readme.txt", 3,
                 "Error: File not found"},
        ExitCase{"MissingLogo", "/VERYSILENT /DRIVE=E", "Logo.bmp", 3,
                 "Error: Cannot open file D:\\medium\\Logo.bmp"},
        ExitCase{"MissingTemplate", "/VERYSILENT /DRIVE=E", "Icon.inf", 3, "Error: Cannot open file D:\\medium\\Icon.inf"},
        ExitCase{"TooLittleSpace", "/VERYSILENT /DRIVE=S", nullptr, 7,
                 "Warning: Not enough \"Disk Space\" to install My Tool."},
        ExitCase{"TooLittleSpaceInTheWindows", "/SILENT /SUPPRESSMSGBOXES /DRIVE=S", nullptr, 7,
                 "Warning: Not enough \"Disk Space\" to install My Tool."}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure that leaves the run outside the setup window's steps (here a shell folder that is
// not text), in every way of talking: with a person, the box and the backdrop stay until they
// close it; without one, the run ends by itself with its code.
struct TalkCase {
    const char* name;
    const char* switches;
    bool boxes;  // a message box shows and is answered
};

class RunFailureTest : public UnattendedTest, public ::testing::WithParamInterface<TalkCase> {};

TEST_P(RunFailureTest, EndsWithItsCode)
{
    const TalkCase& c = GetParam();
    const test::DesktopKept kept;
    // Read before the value is overwritten, because it is needed to put the text back after the
    // run.
    const std::string desktop = test::ShellFolder("Desktop");
    const DWORD number = 7;
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, test::kShellFoldersKey, "Common Desktop", REG_DWORD, &number, 4);
    // Started directly instead of through RunSetup, which would count a message box as a failure
    // and never answer it.
    SetupDriver setup(medium.Path(), c.switches);
    std::vector<std::string> boxes;
    int code = -1;
    // The condition does the work as well as the waiting: on each look it answers a box, closes
    // the backdrop if a person would, and asks for the exit code without waiting. After 60 seconds
    // `code` is still -1 and the check below fails.
    test::WaitUntil([&] {
        if (c.boxes && setup.MessageBoxUp()) boxes.push_back(setup.AnswerMessageBox().text);
        // Only the run without switches has a person, and only after the box was answered. The
        // message is posted, not sent, so the loop goes on to check for the exit; it may be posted
        // again until the program ends.
        if (!*c.switches && !boxes.empty() && setup.Backdrop() && IsWindowVisible(setup.Backdrop()))
            PostMessageA(setup.Backdrop(), WM_CLOSE, 0, 0);  // the person closes the backdrop
        return (code = setup.WaitForExit(std::chrono::milliseconds(0))) != -1;
    }, std::chrono::seconds(60));
    // Put back before the checks, whatever the run did. The size counts the closing null, which a
    // REG_SZ value should include.
    RegSetKeyValueA(HKEY_LOCAL_MACHINE, test::kShellFoldersKey, "Common Desktop", REG_SZ, desktop.c_str(),
                    static_cast<DWORD>(desktop.size() + 1));
    const std::string said = "Invalid data type for 'Common Desktop'";
    // With a person the failure was already told in the box and the code is 0; each run with
    // switches must report 1.
    EXPECT_EQ(code, *c.switches ? 1 : 0) << setup.Output();
    // Comparing the whole list also proves that the box came up exactly once.
    if (c.boxes) EXPECT_EQ(boxes, std::vector<std::string>{said});
    else EXPECT_NE(setup.Output().find("Error: " + said), std::string::npos) << setup.Output();
    EXPECT_FALSE(test::Exists("E:\\My Tool"));
}

INSTANTIATE_TEST_SUITE_P(
    Talk, RunFailureTest,
    ::testing::Values(TalkCase{"Windows", "", true}, TalkCase{"SilentWithBoxes", "/SILENT /DRIVE=E", true},
                      TalkCase{"SilentSuppressed", "/SILENT /SUPPRESSMSGBOXES /DRIVE=E", false},
                      TalkCase{"VerySilent", "/VERYSILENT /DRIVE=E", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnattendedTest, UnreadableRegistryCannotStart)
{
    const test::DesktopKept desktop;
    // Declared after `desktop`, so it is destroyed first; swapping the two lines would reverse
    // that order.
    test::KeyAway away(true, test::kShellFoldersKey);
    EXPECT_EQ(RunSetup("/VERYSILENT /DRIVE=E"), 1);
    EXPECT_NE(output.find("Error: Error reading the \"Windows Registry!!!\""), std::string::npos)
        << output;
    EXPECT_FALSE(test::Exists("E:\\My Tool"));
}

TEST_F(UnattendedTest, CheckReportsAndInstallsNothing)
{
    // RunSetup also checks the windows here: the two ways with /SILENT may show windows but no
    // message box, the other two may show nothing at all.
    for (const char* talk : {"", " /SILENT", " /VERYSILENT", " /SILENT /SUPPRESSMSGBOXES"}) {
        EXPECT_EQ(RunSetup(std::string("/CHECK") + talk), 0) << talk;
        EXPECT_NE(output.find("The medium would install."), std::string::npos) << output;
        EXPECT_FALSE(test::Exists("C:\\My Tool")) << talk;
        EXPECT_EQ(test::UninstallValue("DisplayName"), "(missing)") << talk;
    }
    EXPECT_EQ(RunSetup("/CHECK /DRIVE=E"), 1);
    EXPECT_NE(output.find("/CHECK installs nothing"), std::string::npos) << output;
    EXPECT_EQ(RunSetup("/CHECK"), 0);
    EXPECT_NE(output.find("The medium would install."), std::string::npos) << output;
    // Comes last because it spoils the medium for any later run. App.exe is the first line of the
    // list, and the report counts rows from 1.
    DeleteFileA((medium / "files\\App.exe").c_str());
    EXPECT_EQ(RunSetup("/CHECK"), 1);
    EXPECT_NE(output.find("PROBLEM: Target.inf row 1: source files\\App.exe: File not found"),
              std::string::npos) << output;
    EXPECT_FALSE(test::Exists("C:\\My Tool"));
}

}  // namespace
}  // namespace zelph
