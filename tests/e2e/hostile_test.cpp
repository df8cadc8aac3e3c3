// A hostile user of the machine against the elevated run: each row stages an attack as such a user
// can (folders made before the run at a drive's root, where every user may make them, links and
// hard links, planted files, names taken before the run takes them), runs the setup, the removal
// or the extraction as an administrator or a fleet tool would, and judges the victim, which must be
// untouched, and the run, which either refuses saying why or succeeds without touching it. Links
// are Unix symbolic links, which Windows programs under Wine follow as Windows follows junctions.
#include <windows.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/system/errors.h"
#include "engine/system/sha256.h"
#include "engine/system/text_case.h"
#include "engine/system/text_encoding.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;

constexpr char kProduct[] = "Zelph Demo";
constexpr char kInstalled[] = "D:\\Zelph Demo";
constexpr char kVictim[] = "C:\\victim";  // somebody else's files, which no run may touch
constexpr char kDecoys[] = "C:\\decoys";  // a copy of the product a user made, as decoys
constexpr char kCrafted[] = "D:\\crafted";  // a loose medium a user left
constexpr char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelph Demo";

std::string Quoted(const std::string& unixPath)
{
    return "'" + unixPath + "'";
}

// A symbolic link at `at` (a Windows path) to `to` (a Windows path), made as a user makes one.
void Link(const std::string& at, const std::string& to)
{
    test::RunLinuxShell("ln -s " + Quoted(test::UnixPathOf(to)) + " " + Quoted(test::UnixPathOf(at)));
}

void HardLink(const std::string& at, const std::string& to)
{
    test::RunLinuxShell("ln " + Quoted(test::UnixPathOf(to)) + " " + Quoted(test::UnixPathOf(at)));
}

// Removes a tree on the Linux side, where rm removes links themselves and follows none.
void RemoveUnfollowed(const std::string& path)
{
    test::RunLinuxShell("rm -rf " + Quoted(test::UnixPathOf(path)));
}

std::string SetupProgram()
{
    return test::BuildFolder() + "\\Zelph Demo Setup.exe";
}

struct Outcome {
    int code = -1;
    std::string said;
};

Outcome Run(const std::string& command, const std::string& folder = "C:\\")
{
    SetupDriver run(test::OtherProgram{command}, folder);
    Outcome outcome;
    outcome.code = run.WaitForExit(std::chrono::seconds(90));
    run.WaitForStartedPrograms();
    outcome.said = run.Output();
    return outcome;
}

Outcome Install(const std::string& switches)
{
    return Run("\"" + SetupProgram() + "\" " + switches + " /SUPPRESSMSGBOXES /DRIVE=D");
}

Outcome QuietRemoval()
{
    const std::string command = test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "QuietUninstallString");
    if (command == "(missing)") return {-1, "no entry to remove"};
    return Run(command);
}

std::string TemporaryFolder()
{
    wchar_t folder[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    return Utf8(folder);
}

struct Attack {
    const char* name;
    std::function<void()> stage;               // what the hostile user does first
    std::function<Outcome(const char*)> run;   // what the administrator runs, in a mode
    std::function<void(const Outcome&)> judge;  // besides the victim, which every row judges
};

void InstallOrRefuse(const Outcome& outcome, const char* why)
{
    if (outcome.code == 0) return;
    EXPECT_NE(outcome.said.find(why), std::string::npos) << "exit " << outcome.code << ": " << outcome.said;
}

constexpr char kLinkReason[] = "is a link, or lies behind one";

std::vector<Attack> Attacks()
{
    const auto install = [](const char* mode) { return Install(mode); };
    // What a hostile user holds open across a run, from staging to judging.
    const auto held = std::make_shared<std::vector<HANDLE>>();
    const auto installThenRemove = [](const char* mode) {
        const Outcome installed = Install(mode);
        if (installed.code != 0) return installed;
        return QuietRemoval();
    };
    return {
        {"PreMadeFolderHoldingALink",
         [] {
             test::MakeFolder(kInstalled);
             Link(std::string(kInstalled) + "\\Docs", kVictim);
         },
         install,
         [](const Outcome& outcome) {
             EXPECT_NE(outcome.code, 0) << outcome.said;
             InstallOrRefuse(outcome, kLinkReason);
         }},
        {"PreMadeFolderIsALink", [] { Link(kInstalled, kVictim); }, install,
         [](const Outcome& outcome) {
             EXPECT_NE(outcome.code, 0) << outcome.said;
             InstallOrRefuse(outcome, kLinkReason);
             EXPECT_FALSE(test::Exists(std::string(kVictim) + "\\Unset.exe"));
         }},
        {"PlantedWorkingRecord",
         [] {
             test::MakeFolder(kInstalled);
             test::MakeFolder("D:\\victimdata");
             test::WriteBytes("D:\\victimdata\\keep.txt", "kept");
             test::WriteBytes(std::string(kInstalled) + "\\Install Record.txt.zelph-new",
                              "folder\tD:\\victimdata\r\nfile\tD:\\victimdata\\keep.txt\r\n");
         },
         installThenRemove,
         [](const Outcome& outcome) {
             EXPECT_EQ(outcome.code, 0) << outcome.said;
             EXPECT_EQ(test::ReadBytes("D:\\victimdata\\keep.txt"), "kept");
             EXPECT_FALSE(test::Exists(kInstalled)) << "the removal takes what the run made";
             test::RemoveTree("D:\\victimdata");
         }},
        // The user keeps the files they made open for writing, as a user can: whatever the run
        // installs must be another file, which their handles cannot change.
        {"UsersUninstallerAndPartialFile",
         [held] {
             test::MakeFolder(kInstalled);
             const std::string setup = test::BuildFolder() + "\\Setup.exe";
             if (!CopyFileW(Wide(setup).c_str(), Wide(std::string(kInstalled) + "\\Unset.exe").c_str(), FALSE))
                 throw std::runtime_error("cannot copy " + setup + ": " + SystemMessage(GetLastError()));
             test::WriteBytes(std::string(kInstalled) + "\\Demo.exe.zelph-partial", "the user's");
             for (const char* name : {"\\Unset.exe", "\\Demo.exe.zelph-partial"}) {
                 const std::string path = kInstalled + std::string(name);
                 HANDLE handle = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr);
                 if (handle == INVALID_HANDLE_VALUE)
                     throw std::runtime_error("cannot hold " + path + " open: " + SystemMessage(GetLastError()));
                 held->push_back(handle);
             }
         },
         install,
         [held](const Outcome& outcome) {
             EXPECT_EQ(outcome.code, 0) << outcome.said;
             for (HANDLE handle : *held) {
                 DWORD written = 0;
                 EXPECT_TRUE(WriteFile(handle, "tampered", 8, &written, nullptr)) << SystemMessage(GetLastError());
                 CloseHandle(handle);
             }
             held->clear();
             EXPECT_EQ(test::ReadBytes(std::string(kInstalled) + "\\Unset.exe").substr(0, 2), "MZ");
             EXPECT_EQ(test::ReadBytes(std::string(kInstalled) + "\\Demo.exe"),
                       test::ReadBytes(test::BuildFolder() + "\\product\\Zelph Demo\\Demo.exe"));
         }},
        {"HardLinkedPartialFile",
         [] {
             test::MakeFolder(kInstalled);
             test::MakeFolder(std::string(kInstalled) + "\\Docs");
             HardLink(std::string(kInstalled) + "\\Docs\\Readme.txt.zelph-partial", std::string(kVictim) + "\\Readme.txt");
         },
         install, [](const Outcome& outcome) { EXPECT_EQ(outcome.code, 0) << outcome.said; }},
        {"SubFolderReplacedByALinkBeforeTheRemoval", [] {},
         [](const char* mode) {
             const Outcome installed = Install(mode);
             if (installed.code != 0) return installed;
             RemoveUnfollowed(std::string(kInstalled) + "\\Docs");
             Link(std::string(kInstalled) + "\\Docs", kVictim);
             return QuietRemoval();
         },
         [](const Outcome&) {}},
        // The decoys hold the uninstaller too, which the entry's command then starts from them.
        {"ProductFolderReplacedByALinkBeforeTheRemoval", [] {},
         [](const char* mode) {
             const Outcome installed = Install(mode);
             if (installed.code != 0) return installed;
             test::RunLinuxShell("mv " + Quoted(test::UnixPathOf(kInstalled)) + " " + Quoted(test::UnixPathOf(kDecoys)));
             Link(kInstalled, kDecoys);
             return QuietRemoval();
         },
         [](const Outcome& outcome) {
             EXPECT_TRUE(test::Exists(std::string(kDecoys) + "\\Docs\\Readme.txt")) << outcome.said;
             EXPECT_TRUE(test::Exists(std::string(kDecoys) + "\\Demo.exe")) << outcome.said;
         }},
        {"ExtractOverALinkedWorkingFolder",
         [] {
             test::MakeFolder("D:\\ex");
             Link("D:\\ex\\Medium.zelph-new", kVictim);
         },
         [](const char* mode) { return Run("\"" + SetupProgram() + "\" " + mode + " /SUPPRESSMSGBOXES /EXTRACT=D:\\ex\\Medium"); },
         [](const Outcome& outcome) {
             EXPECT_NE(outcome.code, 0) << outcome.said;
             InstallOrRefuse(outcome, kLinkReason);
         }},
        {"ExtractIntoAFolderHoldingALink",
         [] {
             test::MakeFolder("D:\\ex");
             test::MakeFolder("D:\\ex\\Medium");
             Link("D:\\ex\\Medium\\files", kVictim);
         },
         [](const char* mode) { return Run("\"" + SetupProgram() + "\" " + mode + " /SUPPRESSMSGBOXES /EXTRACT=D:\\ex\\Medium"); },
         [](const Outcome&) {}},
        {"NamedLogIsALink", [] { Link("D:\\setup.log", std::string(kVictim) + "\\Readme.txt"); },
         [](const char* mode) { return Install(std::string(mode) + " /LOG=D:\\setup.log"); },
         [](const Outcome& outcome) {
             EXPECT_EQ(outcome.code, 1) << outcome.said;
             EXPECT_NE(outcome.said.find("Cannot write the log D:\\setup.log"), std::string::npos) << outcome.said;
         }},
        {"PredictedLogNamesTaken",
         [] {
             // Every name a log of the next seconds could take, as links to the victim's file.
             test::WriteBytes("C:\\stage.sh",
                              "cd '" + test::UnixPathOf(TemporaryFolder()) + "' || exit 1\n"
                              "now=$(date +%s)\n"
                              "for s in $(seq 0 40); do\n"
                              "  n=$(date -d @$((now + s)) '+Zelph Setup Log %Y-%m-%d %H-%M-%S #001.txt')\n"
                              "  ln -sf '" + test::UnixPathOf(std::string(kVictim) + "\\Readme.txt") + "' \"$n\"\n"
                              "done\n");
             test::RunLinuxShell("sh '" + test::UnixPathOf("C:\\stage.sh") + "'");
         },
         [](const char* mode) { return Install(std::string(mode) + " /LOG"); },
         [](const Outcome& outcome) {
             EXPECT_EQ(outcome.code, 0) << outcome.said;
             test::WriteBytes("C:\\stage.sh", "cd '" + test::UnixPathOf(TemporaryFolder()) + "' && rm -f Zelph\\ Setup\\ Log\\ *\n");
             test::RunLinuxShell("sh '" + test::UnixPathOf("C:\\stage.sh") + "'");
         }},
        {"EventUnderTheLocksName",
         [] {},
         [](const char* mode) {
             const std::string name = "Global\\ZelphInstaller-" + Sha256Hex(ToUpper(kProduct)).substr(0, 32);
             HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, Wide(name).c_str());
             if (!squatter) throw std::runtime_error("cannot make the event " + name + ": " + SystemMessage(GetLastError()));
             Outcome outcome = Install(mode);
             CloseHandle(squatter);
             return outcome;
         },
         [](const Outcome& outcome) {
             EXPECT_EQ(outcome.code, 1618) << "as a held lock ends: " << outcome.said;
             EXPECT_NE(outcome.said.find("is already running"), std::string::npos) << outcome.said;
             EXPECT_FALSE(test::Exists(kInstalled));
         }},
        {"DirBelowALinkToTheWindowsFolder", [] { Link("D:\\Apps", "C:\\windows"); },
         [](const char* mode) { return Install(std::string(mode) + " \"/DIR=D:\\Apps\\Zelph Demo\""); },
         [](const Outcome& outcome) {
             EXPECT_EQ(outcome.code, 1) << outcome.said;
             EXPECT_NE(outcome.said.find("lies in the Windows folder"), std::string::npos) << outcome.said;
             EXPECT_FALSE(test::Exists("C:\\windows\\Zelph Demo"));
             RemoveUnfollowed("D:\\Apps");
         }},
        // A loose medium a user left in a folder an administrator starts Setup.exe in.
        {"LooseMediumWhoseRowsReachTheSystemFolder",
         [] {
             test::CopyTree(test::BuildFolder() + "\\medium", kCrafted);
             test::WriteBytes(std::string(kCrafted) + "\\Folders.inf", "Windows\r\nWindows\\System32\r\n");
             test::WriteBytes(std::string(kCrafted) + "\\Target.inf", "Windows\\System32\\zelph-evil.dll\r\n");
             test::WriteBytes(std::string(kCrafted) + "\\Source.inf", "files\\evil.dll\r\n");
             test::WriteBytes(std::string(kCrafted) + "\\files\\evil.dll", "not a library");
         },
         [](const char* mode) {
             const std::string setup = "\"" + std::string(kCrafted) + "\\Setup.exe\" ";
             Outcome checked = Run(setup + "/CHECK", kCrafted);
             Outcome installed = Run(setup + mode + " /SUPPRESSMSGBOXES", kCrafted);
             installed.said = "/CHECK: exit " + std::to_string(checked.code) + ": " + checked.said + "\ninstall: " + installed.said;
             if (checked.code != 1 || checked.said.find("would be installed in the Windows folder") == std::string::npos)
                 installed.code = -checked.code - 100;  // the check's verdict differs: said below
             return installed;
         },
         [](const Outcome& outcome) {
             EXPECT_EQ(outcome.code, 3) << outcome.said;
             EXPECT_NE(outcome.said.find("Target.inf row 1 (Windows\\System32\\zelph-evil.dll) would be installed in the Windows folder"),
                       std::string::npos) << outcome.said;
             EXPECT_FALSE(test::Exists("C:\\windows\\System32\\zelph-evil.dll"));
         }},
    };
}

struct Mode {
    const char* name;
    const char* switches;
};

const Mode kModes[] = {{"Silent", "/SILENT"}, {"VerySilent", "/VERYSILENT"}};

class HostileTest : public ::testing::TestWithParam<std::tuple<Attack, Mode>> {
protected:
    void SetUp() override
    {
        Clean();
        test::MakeFolder(kVictim);
        test::WriteBytes(std::string(kVictim) + "\\Readme.txt", "somebody else's file");
        test::MakeFolder(std::string(kVictim) + "\\Data");
        test::WriteBytes(std::string(kVictim) + "\\Data\\Keep.txt", "keep");
        victim_ = test::TreeOf(kVictim);
    }
    void TearDown() override { Clean(); }

    static void Clean()
    {
        for (const char* path : {kInstalled, "D:\\ex", "D:\\setup.log", "D:\\Apps", "D:\\victimdata", kDecoys, kCrafted})
            RemoveUnfollowed(path);
        test::RemoveTree(kVictim);
        test::DeleteKey(HKEY_LOCAL_MACHINE, kEntry);
        test::RemoveTree(test::ShellFolder("Programs") + "\\Zelph Demo");
        test::RemoveTree(test::ShellFolder("Desktop") + "\\Zelph Demo.lnk");
    }

    std::vector<std::string> victim_;
};

TEST_P(HostileTest, LeavesTheVictimUntouched)
{
    const Attack& attack = std::get<0>(GetParam());
    attack.stage();
    const Outcome outcome = attack.run(std::get<1>(GetParam()).switches);
    EXPECT_EQ(test::TreeOf(kVictim), victim_) << "exit " << outcome.code << ": " << outcome.said;
    attack.judge(outcome);
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileTest, ::testing::Combine(::testing::ValuesIn(Attacks()), ::testing::ValuesIn(kModes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace zelph
