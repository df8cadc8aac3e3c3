// Faults while a large file is copied: the program killed, and a person watching the window.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <set>

#include "tests/e2e/setup_driver.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using Rows = std::vector<std::string>;

// Puts a 200 MiB file on the sample medium so that a copy lasts long enough to be killed or
// watched from outside. The fixture adds the file for every test; the first test kills an
// unattended run and repeats it, the second polls the window during the copy, and the last takes
// drive E: away between the pick and the install. That last test rewrites the lists so that the
// large file is not copied. Where a fault cannot be staged in time or in place, the test skips
// itself.
constexpr std::size_t kBig = 200u << 20;

class FaultsTest : public test::SampleMediumTest {
protected:
    void SetUp() override
    {
        SampleMediumTest::SetUp();
        // Rows of the two lists pair up by position: files\Big.bin goes to My Tool\Big.bin.
        // Big.bin comes first, so App.exe must still be absent while the large copy runs.
        test::WriteBytes(medium / "Target.inf", "My Tool\\Big.bin\r\nMy Tool\\App.exe\r\n");
        test::WriteBytes(medium / "Source.inf", "files\\Big.bin\r\nfiles\\App.exe\r\n");
        std::string big(kBig, '\0');
        // Stamps the first byte of each 4096-byte block with the low eight bits of its block
        // number: offset 4096 gets 1, offset 1,048,576 gets 256 cut to 0. Blocks swapped or lost
        // within a mebibyte thus show up when the copies are compared.
        for (std::size_t i = 0; i < big.size(); i += 4096) big[i] = static_cast<char>(i >> 12);
        test::WriteBytes(medium / "files\\Big.bin", big);
    }
};

TEST_F(FaultsTest, KilledMidCopyLeavesAtMostAPartialFileThatTheNextRunReplaces)
{
    {
        // The inner scope ends this driver before the second run starts.
        SetupDriver setup(medium.Path(), "/VERYSILENT /DRIVE=E");
        const bool copying = test::WaitUntil(
            [] { return test::Exists("E:\\My Tool\\Big.bin.zelph-partial"); },
            std::chrono::seconds(30));
        // Killed before the skip is decided, so the process does not run on when the partial file
        // was never seen.
        setup.Kill();
        if (!copying) GTEST_SKIP() << "the copy ended before it could be interrupted";
    }
    EXPECT_FALSE(test::Exists("E:\\My Tool\\Big.bin")) << "never half-written under its name";
    EXPECT_FALSE(test::Exists("E:\\My Tool\\App.exe"));
    // The record of what the killed run did is on disk already, beside the record (none yet).
    EXPECT_FALSE(test::Exists("E:\\My Tool\\Install Record.txt"));
    const std::string record = test::ReadBytes("E:\\My Tool\\Install Record.txt.zelph-new");
    EXPECT_NE(record.find("folder\tE:\\My Tool\r\n"), std::string::npos) << record;
    EXPECT_NE(record.find("file\tE:\\My Tool\\Unset.exe\r\n"), std::string::npos) << record;
    // Searching for the bare name also rules out a line for Big.bin.zelph-partial.
    EXPECT_EQ(record.find("Big.bin"), std::string::npos) << record;

    SetupDriver again(medium.Path(), "/VERYSILENT /DRIVE=E");
    EXPECT_EQ(again.WaitForExit(), 0) << again.Output();
    // The exact list also shows that neither the partial file nor the .zelph-new record is left
    // over.
    EXPECT_EQ(test::FolderNames("E:\\My Tool"),
              (Rows{"App.exe", "Big.bin", "Data", "Install Record.txt", "Unset.exe"}));
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\Big.bin"), test::ReadBytes(medium / "files\\Big.bin"));
    // The folder the killed run made is the installation's: its line was taken on.
    EXPECT_NE(test::ReadBytes("E:\\My Tool\\Install Record.txt").find("folder\tE:\\My Tool\r\n"), std::string::npos);
}

TEST_F(FaultsTest, LongCopyKeepsTheWindowRespondingAndTheGaugeMoving)
{
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    setup.PickDrive('E');
    HWND gauge = setup.Control(ui::setup_controls::kGauge1);
    HWND label2 = setup.Control(ui::setup_controls::kLabel2);
    setup.Click(setup.Control(ui::setup_controls::kInstall));
    std::set<LRESULT> positions;
    bool hung = false;
    test::WaitUntil([&] {
        // Once true, hung stays true, so a single unresponsive moment fails the test even if the
        // window recovers.
        hung = hung || IsHungAppWindow(setup.SetupWindow());
        DWORD_PTR position = 0;
        // The timeout keeps a stuck window from blocking the test itself; a failed send returns 0
        // and its position is not recorded.
        if (SendMessageTimeoutA(gauge, PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &position))
            positions.insert(static_cast<LRESULT>(position));
        return setup.Text(label2) == "My Tool Installation Finished.";
    }, std::chrono::seconds(60));
    EXPECT_FALSE(hung);
    // The result of the wait is not kept, so this tells a finished install from 60 seconds running
    // out.
    EXPECT_EQ(setup.Text(label2), "My Tool Installation Finished.");
    // Zero is the empty gauge and proves no movement: samples of 0, 40 and 75 leave two positions.
    positions.erase(0);
    EXPECT_GE(positions.size(), 1u) << "the gauge was seen between empty and done";
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    EXPECT_EQ(setup.WaitForExit(), 0);
}

}  // namespace
}  // namespace zelph

namespace zelph {
namespace {

// The folder that drive E: stands for, as Wine maps it, seen through drive Z:.
std::string UnixFolderOfE()
{
    // With ZELPH_WINE_ROOT set to /w the result is Z:\w\tests\faults_test\e. Unset, root stays
    // empty and the path begins at Z:\tests, which the caller checks for before using it.
    char root[MAX_PATH] = "";
    GetEnvironmentVariableA("ZELPH_WINE_ROOT", root, MAX_PATH);
    std::string folder = std::string("Z:") + root + "/tests/faults_test/e";
    for (char& c : folder)
        if (c == '/') c = '\\';
    return folder;
}

TEST_F(FaultsTest, DriveThatDisappearsBeforeInstallIsReportedAndNothingIsWritten)
{
    test::WriteBytes(medium / "Target.inf", "My Tool\\App.exe\r\n");
    test::WriteBytes(medium / "Source.inf", "files\\App.exe\r\n");
    const std::string folder = UnixFolderOfE();
    if (!test::IsFolder(folder)) GTEST_SKIP() << "drive E: is not where the harness puts it";
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    setup.PickDrive('E');
    setup.Settle();  // the pick is handled
    // An assertion, because with the drive still in place the click below would start a real
    // installation.
    ASSERT_TRUE(MoveFileA(folder.c_str(), (folder + "-gone").c_str()));  // the drive goes away
    setup.Click(setup.Control(ui::setup_controls::kInstall));
    const test::MessageBoxSeen box = setup.AnswerMessageBox();
    // Put back before any expectation is checked, so that the look at E: at the end sees the real
    // drive again.
    MoveFileA((folder + "-gone").c_str(), folder.c_str());
    EXPECT_EQ(box.caption, "Zelph Installer");
    EXPECT_TRUE(box.text == "Invalid filename." || box.text == "File not found.") << box.text;
    EXPECT_TRUE(IsWindowVisible(setup.SetupWindow()));
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    const int code = setup.WaitForExit();
    // gtest evaluates the streamed text only when the comparison fails, so a box is answered here
    // only to report why the exit went wrong.
    EXPECT_EQ(code, 0) << (setup.MessageBoxUp() ? "a box is up: " + setup.AnswerMessageBox().text
                                                 : std::string("no box is up"));
    EXPECT_FALSE(test::Exists("E:\\My Tool"));
}

}  // namespace
}  // namespace zelph
