// One setup or removal of a product at a time: runs started together (a double click twice, a
// fleet tool that retries while the first run goes on) take turns, a run that cannot wait for its
// turn says so and ends with 1618, and the record and the entry stay whole whatever the order.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/platform/sha256.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;

const char kInstalled[] = "D:\\Zelph Demo";
const char kRecord[] = "D:\\Zelph Demo\\Install Record.txt";
const char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelph Demo";
const char kBusy[] = "The setup or removal of Zelph Demo is already running. Wait until it has finished, then try again.";
constexpr int kInProgress = 1618;

std::string OneFile()
{
    return "\"" + test::BuildFolder() + "\\Zelph Demo Setup.exe\"";
}

std::string QuietUninstall()
{
    return test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "QuietUninstallString");
}

std::unique_ptr<SetupDriver> Start(const std::string& command)
{
    return std::make_unique<SetupDriver>(test::OtherProgram{command}, "C:\\");
}

// Ends the run, and whatever it started, with its code.
int Finish(SetupDriver& run)
{
    const int code = run.WaitForExit(std::chrono::seconds(90));
    EXPECT_TRUE(run.WaitForStartedPrograms()) << run.Output();
    return code;
}

// A person at the setup window: Install on D:, then Close; or, when the run only says that
// another one goes on, OK. The exit code.
int InstallThroughWindows(SetupDriver& setup)
{
    test::WaitUntil([&] { return setup.MessageBoxOpen() || setup.WaitForSetupWindow(std::chrono::milliseconds(0)); },
                    std::chrono::seconds(60));
    if (!setup.WaitForSetupWindow(std::chrono::milliseconds(0))) {
        EXPECT_EQ(setup.AnswerMessageBox().text, kBusy);
        return Finish(setup);
    }
    setup.PickDrive('D');
    setup.Click(setup.Control(ui::setup_controls::kInstall));
    HWND label2 = setup.Control(ui::setup_controls::kLabel2);
    EXPECT_TRUE(test::WaitUntil([&] { return setup.Text(label2) == "Zelph Demo Installation Finished."; },
                                std::chrono::seconds(60)));
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    return Finish(setup);
}

void InstallQuietly()
{
    auto setup = Start(OneFile() + " /VERYSILENT /SUPPRESSMSGBOXES /DRIVE=D");
    ASSERT_EQ(Finish(*setup), 0) << setup->Output();
}

// What of the product is still there, one line each; "" when nothing is.
std::string WhatIsLeft()
{
    std::string left;
    if (test::Exists(kInstalled))
        for (const std::string& line : test::TreeOf(kInstalled)) left += std::string(kInstalled) + "\\" + line + "\n";
    if (test::Exists(kInstalled) && left.empty()) left += std::string(kInstalled) + " (empty)\n";
    if (test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "DisplayName") != "(missing)") left += "the entry\n";
    for (const std::string path : {test::ShellFolder("Desktop") + "\\Zelph Demo.lnk", test::ShellFolder("Programs") + "\\Zelph Demo"})
        if (test::Exists(path)) left += path + "\n";
    return left;
}

bool NothingLeft()
{
    return WhatIsLeft().empty();
}

// What must hold after every round: the product either installed whole, its record of
// well-formed lines named by the entry's hash, and removed by the entry's quiet command to
// nothing; or not there at all.
void ExpectWholeAndRemovable(const std::string& round)
{
    if (!test::Exists(kInstalled) && test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "DisplayName") == "(missing)") {
        EXPECT_TRUE(NothingLeft()) << round;
        return;
    }
    const std::string record = test::ReadBytes(kRecord);
    EXPECT_EQ(Sha256Hex(record), test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "InstallRecordSHA256")) << round;
    EXPECT_EQ(record.substr(0, 3), "\xEF\xBB\xBF") << round << ": a record starts with UTF-8's mark";
    std::size_t start = 3;
    for (std::size_t end; (end = record.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = record.substr(start, end - start);
        const std::string word = line.substr(0, line.find('\t'));
        EXPECT_TRUE(word == "folder" || word == "file" || word == "replaced" || word == "shortcut" ||
                    word == "group" || word == "key")
            << round << ": " << line;
        EXPECT_TRUE(line.find("\tD:\\Zelph Demo") != std::string::npos || line.find("\tC:\\") != std::string::npos ||
                    line.find("\tHKLM\\") != std::string::npos)
            << round << ": " << line;
    }
    EXPECT_EQ(start, record.size()) << round << ": the last line is whole";
    auto remove = Start(QuietUninstall());
    EXPECT_EQ(Finish(*remove), 0) << round << remove->Output();
    EXPECT_TRUE(test::WaitUntil(NothingLeft)) << round << ", left:\n" << WhatIsLeft() << remove->Output();
}

struct Together {
    const char* name;
    bool installedBefore;
    bool personSecond;  // a person works the second run's windows
    std::function<std::unique_ptr<SetupDriver>()> first, second;
    std::function<int(SetupDriver&)> finishFirst, finishSecond;
};

std::unique_ptr<SetupDriver> QuietSetup() { return Start(OneFile() + " /VERYSILENT /SUPPRESSMSGBOXES /DRIVE=D"); }
std::unique_ptr<SetupDriver> WindowedSetup() { return Start(OneFile()); }
std::unique_ptr<SetupDriver> QuietRemoval() { return Start(QuietUninstall()); }

const Together kTogether[] = {
    {"TwoUnattendedInstalls", false, false, QuietSetup, QuietSetup, Finish, Finish},
    {"AnInstallAndAWindowedInstall", false, true, QuietSetup, WindowedSetup, Finish, InstallThroughWindows},
    {"AnInstallAndTheQuietRemoval", true, false, QuietSetup, QuietRemoval, Finish, Finish},
    {"TwoQuietRemovals", true, false, QuietRemoval, QuietRemoval, Finish, Finish},
};

class TogetherTest : public ::testing::TestWithParam<Together> {};

TEST_P(TogetherTest, TakeTurnsAndLeaveTheRecordWhole)
{
    const Together& c = GetParam();
    for (int round = 1; round <= 5; ++round) {
        const std::string name = std::string(c.name) + " round " + std::to_string(round);
        if (c.installedBefore) InstallQuietly();
        auto first = c.first();
        auto secondRun = c.second();
        // Each ends with 0: the second waited for the first (a removal that finds the product
        // removed meanwhile has nothing left to do); only a person is told at once, with 1618.
        const int second = c.finishSecond(*secondRun);
        EXPECT_TRUE(second == 0 || (second == kInProgress && c.personSecond)) << name << ": " << second << "\n" << secondRun->Output();
        EXPECT_EQ(c.finishFirst(*first), 0) << name << "\n" << first->Output();
        ExpectWholeAndRemovable(name);
    }
}

INSTANTIATE_TEST_SUITE_P(Starts, TogetherTest, ::testing::ValuesIn(kTogether),
                         [](const auto& info) { return std::string(info.param.name); });

// While a person has the setup window open, a second run of the product in each way of starting
// it: the windows say so at once and show the open window; unattended runs wait their while and
// end with 1618, saying why on standard error and in the log; a run that may show boxes says it
// in one.
TEST(SecondRunTest, IsToldInEveryWayOfStartingWhileTheFirstHoldsOn)
{
    InstallQuietly();
    const std::string uninstaller = "\"" + std::string(kInstalled) + "\\Unset.exe\"";
    SetupDriver open(test::OtherProgram{OneFile()}, "C:\\");
    ASSERT_TRUE(open.WaitForSetupWindow());

    auto quietSetup = Start(OneFile() + " /VERYSILENT /SUPPRESSMSGBOXES /DRIVE=D /LOG=D:\\second.log");
    auto suppressed = Start(OneFile() + " /SILENT /SUPPRESSMSGBOXES /DRIVE=D");
    auto withBoxes = Start(OneFile() + " /SILENT /DRIVE=D");
    auto quietRemoval = Start(uninstaller + " /VERYSILENT /LOG=D:\\removal.log");

    for (const std::string& command : {OneFile(), uninstaller}) {
        auto windowed = Start(command);
        EXPECT_EQ(windowed->AnswerMessageBox().text, kBusy) << command;
        EXPECT_EQ(Finish(*windowed), kInProgress) << command;
        EXPECT_EQ(GetForegroundWindow(), open.SetupWindow()) << "the open window is brought to the front";
    }
    EXPECT_EQ(withBoxes->AnswerMessageBox(std::chrono::seconds(60)).text, kBusy);
    EXPECT_EQ(Finish(*withBoxes), kInProgress);
    for (SetupDriver* run : {quietSetup.get(), suppressed.get(), quietRemoval.get()}) {
        EXPECT_EQ(Finish(*run), kInProgress) << run->Output();
        EXPECT_NE(run->Output().find(std::string("Error: ") + kBusy), std::string::npos)
            << "the box's sentence on standard error: " << run->Output();
    }
    for (const char* log : {"D:\\second.log", "D:\\removal.log"}) {
        const std::string written = test::ReadBytes(log);
        EXPECT_NE(written.find("waiting up to 30 s for it to end"), std::string::npos) << written;
        EXPECT_NE(written.find(std::string("Error: ") + kBusy), std::string::npos) << written;
        EXPECT_NE(written.find("Exit code 1618"), std::string::npos) << written;
        DeleteFileA(log);
    }
    EXPECT_EQ(InstallThroughWindows(open), 0) << "the first run goes on";
    ExpectWholeAndRemovable("after the second runs");
}

// A run that was killed holds nobody up: the system let its lock go, and the next run takes it
// at once.
TEST(SecondRunTest, StartsAtOnceAfterAKilledRun)
{
    {
        SetupDriver killed(test::OtherProgram{OneFile()}, "C:\\");
        ASSERT_TRUE(killed.WaitForSetupWindow());
        killed.Kill();
    }
    auto next = Start(OneFile() + " /VERYSILENT /SUPPRESSMSGBOXES /DRIVE=D /LOG=D:\\next.log");
    EXPECT_EQ(Finish(*next), 0) << next->Output();
    const std::string log = test::ReadBytes("D:\\next.log");
    EXPECT_EQ(log.find("waiting"), std::string::npos) << "it waited for nobody:\n" << log;
    DeleteFileA("D:\\next.log");
    ExpectWholeAndRemovable("after a killed run");
}

}  // namespace
}  // namespace zelph
