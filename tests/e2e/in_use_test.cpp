// Upgrading a product while its program runs, or while a helper holds one of its files open:
// the installation never fails half-way. What is held is put beside it, whole and stamped, and
// replaces it when Windows restarts; the run ends with 3010 and says so. Wine's Restart Manager
// names no program (its functions are stubs), so every way of starting ends on that path here;
// the switches that close programs are run all the same.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/errors.h"
#include "engine/platform/sha256.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;

const char kInstalled[] = "D:\\Zelph Demo";
const char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelph Demo";
const char kOlder[] = "E:\\older";  // the sample medium with other program and readme bytes
const char kLog[] = "E:\\in use.log";
constexpr int kRestartRequired = 3010;

enum class Way { Windows, Silent, VerySilent };
enum class Holder { RunningProgram, OpenDataFile };

struct Case {
    const char* name;
    Way way;
    const char* closing;  // a switch about programs in use, or ""
    Holder holder;
    bool fromOneFile;     // the newer version comes as the one-file setup, else as the loose medium
    int restartExitCode = 0;  // what /RESTARTEXITCODE= asks for in place of 3010; 0: not given
};

const Case kCases[] = {
    {"WindowsRunning", Way::Windows, "", Holder::RunningProgram, true},
    {"WindowsRunningClose", Way::Windows, "/CLOSEAPPLICATIONS", Holder::RunningProgram, false},
    {"WindowsRunningNoClose", Way::Windows, "/NOCLOSEAPPLICATIONS", Holder::RunningProgram, true},
    {"SilentRunning", Way::Silent, "", Holder::RunningProgram, false},
    {"SilentRunningClose", Way::Silent, "/CLOSEAPPLICATIONS", Holder::RunningProgram, true},
    {"SilentRunningNoClose", Way::Silent, "/NOCLOSEAPPLICATIONS", Holder::RunningProgram, false},
    {"VerySilentRunning", Way::VerySilent, "", Holder::RunningProgram, true},
    {"VerySilentRunningClose", Way::VerySilent, "/CLOSEAPPLICATIONS", Holder::RunningProgram, false},
    {"VerySilentRunningNoClose", Way::VerySilent, "/NOCLOSEAPPLICATIONS", Holder::RunningProgram, true},
    // A package manager that accepts only its own codes names the one for "restart needed".
    {"WindowsOpenFile", Way::Windows, "", Holder::OpenDataFile, false, 1641},
    {"SilentOpenFile", Way::Silent, "/FORCECLOSEAPPLICATIONS", Holder::OpenDataFile, true, 1641},
    {"VerySilentOpenFile", Way::VerySilent, "", Holder::OpenDataFile, false, 1641},
};

std::string OneFile()
{
    return test::BuildFolder() + "\\Zelph Demo Setup.exe";
}

std::string NewerSetup(const Case& c)
{
    return c.fromOneFile ? OneFile() : test::BuildFolder() + "\\medium\\Setup.exe";
}


// A file's stamp as an installation gives it: the medium's, in the two-second steps of the packed
// stamps the installer keeps.
std::string InstalledStamp(const std::string& path)
{
    std::string stamp = test::LocalWriteTime(path);
    stamp.back() = static_cast<char>('0' + (stamp.back() - '0') / 2 * 2);
    return stamp;
}

// The newer version's file as the medium holds it.
std::string NewerFile(const char* name)
{
    return test::BuildFolder() + "\\medium\\files\\" + name;
}

int RunToEnd(const std::string& command, const std::string& folder)
{
    SetupDriver run(test::OtherProgram{command}, folder);
    const int code = run.WaitForExit(std::chrono::seconds(90));
    EXPECT_TRUE(run.WaitForStartedPrograms());
    return code;
}

// The newer version through the windows as a person would: Install on D:, the box about the
// restart read and closed, then Close. The box's text in `said`.
int InstallThroughWindows(SetupDriver& setup, std::string& said)
{
    EXPECT_TRUE(setup.WaitForSetupWindow());
    setup.PickDrive('D');
    setup.Click(setup.Control(ui::setup_controls::kInstall));
    said = setup.AnswerMessageBox(std::chrono::seconds(60)).text;
    EXPECT_TRUE(test::WaitUntil([&] {
        return setup.Text(setup.Control(ui::setup_controls::kLabel2)) == "Zelph Demo Installation Finished.";
    }));
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    return setup.WaitForExit(std::chrono::seconds(60));
}

class InUseTest : public ::testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite()
    {
        // The older version: the sample medium with other bytes in the program and the readme.
        SetupDriver copy(test::OtherProgram{"xcopy.exe /E /I /Y /Q \"" + test::BuildFolder() + "\\medium\" " + kOlder},
                         "C:\\");
        ASSERT_EQ(copy.WaitForExit(), 0) << copy.Output();
        for (const char* name : {"Demo.exe", "Docs\\Readme.txt"}) {
            const std::string path = std::string(kOlder) + "\\files\\" + name;
            test::WriteBytes(path, test::ReadBytes(path) + "an older version");
            test::SetLocalWriteTime(path, 2020, 1, 2, 3, 4, 6);
        }
    }

    void TearDown() override
    {
        DeleteFileA((std::string(kInstalled) + "\\LastRun.txt").c_str());
        const std::string quiet = test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "QuietUninstallString");
        if (quiet != "(missing)") {
            EXPECT_EQ(RunToEnd(quiet, "C:\\"), 0);
        }
        EXPECT_TRUE(test::WaitUntil([] { return !test::Exists(kInstalled); })) << "the removal left nothing";
        DeleteFileA(kLog);
    }
};

TEST_P(InUseTest, WhatIsHeldIsReplacedAtTheRestartAndNothingFailsHalfWay)
{
    const Case& c = GetParam();
    ASSERT_EQ(RunToEnd("\"" + std::string(kOlder) + "\\Setup.exe\" /VERYSILENT /SUPPRESSMSGBOXES /DRIVE=D", kOlder), 0);
    const std::string held = std::string(kInstalled) + (c.holder == Holder::RunningProgram ? "\\Demo.exe" : "\\Docs\\Readme.txt");
    const std::string newer = NewerFile(c.holder == Holder::RunningProgram ? "Demo.exe" : "Docs\\Readme.txt");
    const std::string older = test::ReadBytes(held);
    ASSERT_TRUE(older != test::ReadBytes(newer)) << "the older version differs";

    std::unique_ptr<SetupDriver> program;
    HANDLE open = INVALID_HANDLE_VALUE;
    if (c.holder == Holder::RunningProgram) {
        program = std::make_unique<SetupDriver>(test::OtherProgram{"\"" + held + "\""}, "C:\\");
        ASSERT_TRUE(test::WaitUntil([] { return test::Exists(std::string(kInstalled) + "\\LastRun.txt"); }));
    } else {
        open = CreateFileA(held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(open, INVALID_HANDLE_VALUE) << SystemMessage(GetLastError());
    }

    std::string switches = std::string(c.closing) + " /LOG=\"" + kLog + "\"";
    if (c.restartExitCode) switches += " /RESTARTEXITCODE=" + std::to_string(c.restartExitCode);
    const int restartCode = c.restartExitCode ? c.restartExitCode : kRestartRequired;
    const std::string command = "\"" + NewerSetup(c) + "\" " + switches;
    const std::string folder = c.fromOneFile ? "C:\\" : test::BuildFolder() + "\\medium";
    std::string said;
    int code = -1;
    if (c.way == Way::Windows) {
        SetupDriver setup(test::OtherProgram{command}, folder);
        code = InstallThroughWindows(setup, said);
    } else if (c.way == Way::Silent) {
        SetupDriver setup(test::OtherProgram{command + " /SILENT /DRIVE=D"}, folder);
        said = setup.AnswerMessageBox(std::chrono::seconds(60)).text;
        code = setup.WaitForExit(std::chrono::seconds(60));
    } else {
        SetupDriver setup(test::OtherProgram{command + " /VERYSILENT /SUPPRESSMSGBOXES /DRIVE=D"}, folder);
        code = setup.WaitForExit(std::chrono::seconds(60));
        said = setup.Output();
    }
    EXPECT_EQ(code, restartCode) << said << test::ReadBytes(kLog);
    EXPECT_NE(said.find("These files are in use and will be replaced when Windows restarts, which finishes the "
                        "installation:\n  " + held),
              std::string::npos)
        << said;

    // Now: the old file still in use, the new one whole and stamped beside it, the system told.
    EXPECT_TRUE(test::ReadBytes(held + ".zelph-pending") == test::ReadBytes(newer)) << "the new one waits beside it";
    EXPECT_EQ(test::LocalWriteTime(held + ".zelph-pending"), InstalledStamp(newer));
    EXPECT_NE(test::PendingAtRestart().find(held + ".zelph-pending\n!\\??\\" + held + "\n"), std::string::npos);
    const std::string record = test::ReadBytes(std::string(kInstalled) + "\\Install Record.txt");
    // Named once, as the installation's own, with what the restart puts there.
    const std::string newBytes = test::ReadBytes(newer);
    EXPECT_NE(record.find("file\t" + held + "\t" + std::to_string(newBytes.size()) + "\t"), std::string::npos) << record;
    EXPECT_NE(record.find("\t" + Sha256Hex(newBytes) + "\r\n"), std::string::npos) << record;
    EXPECT_EQ(Sha256Hex(record), test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "InstallRecordSHA256"));
    const std::string log = test::ReadBytes(kLog);
    EXPECT_NE(log.find("In use, replaced when Windows restarts: " + held), std::string::npos) << log;
    EXPECT_NE(log.find("Exit code " + std::to_string(restartCode)), std::string::npos) << log;

    // The restart: the program is gone, the file free, and the system puts the new one in place.
    if (program) program->Kill();
    if (open != INVALID_HANDLE_VALUE) CloseHandle(open);
    EXPECT_TRUE(test::ReadBytes(held) == older) << "the file in use is kept";
    ASSERT_EQ(RunToEnd("wineboot.exe -r", "C:\\"), 0);
    EXPECT_TRUE(test::ReadBytes(held) == test::ReadBytes(newer)) << "the new one in place after the restart";
    EXPECT_EQ(test::LocalWriteTime(held), InstalledStamp(newer));
    EXPECT_FALSE(test::Exists(held + ".zelph-pending"));
}

INSTANTIATE_TEST_SUITE_P(Cases, InUseTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelph
