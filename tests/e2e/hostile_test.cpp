// A hostile user of the machine against the elevated run: each row stages an attack as such a user
// can (folders made before the run at a drive's root, where every user may make them, links and
// hard links, planted files, names taken before the run takes them), runs the setup, the removal
// or the extraction as an administrator at the windows or a fleet tool would, from the one-file
// setup and from a loose medium, and judges the victim, which must be untouched, and the run,
// which either refuses saying why or succeeds without touching it. Links are Unix symbolic links,
// which Windows programs under Wine follow as Windows follows junctions.
#include <windows.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/platform/sha256.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"
#include "tests/e2e/run_modes.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::Mode;
using test::Outcome;
using test::Run;
using test::Source;
using test::SetupDriver;
using test::kModes;
using test::kSources;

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

std::string SetupOf(const Source& source)
{
    return "\"" + test::BuildFolder() + (source.oneFile ? "\\Zelph Demo Setup.exe\" " : "\\medium\\Setup.exe\" ");
}

std::string WorkingFolderOf(const Source& source)
{
    return source.oneFile ? "C:\\" : test::BuildFolder() + "\\medium";
}

Outcome Install(const Source& source, const Mode& mode, const std::string& switches = "")
{
    const bool pickDrive = switches.find("/DIR=") == std::string::npos;
    return Run(SetupOf(source) + mode.switches + " /DRIVE=D " + switches, mode, WorkingFolderOf(source), pickDrive);
}

Outcome Removal(const Mode& mode)
{
    const char* value = mode.removalSwitches ? "UninstallString" : "QuietUninstallString";
    const std::string command = test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, value);
    if (command == "(missing)") return {-1, "no entry to remove", mode.person};
    return Run(command + " " + (mode.removalSwitches ? mode.removalSwitches : ""), mode);
}

Outcome InstallThenRemove(const Source& source, const Mode& mode)
{
    const Outcome installed = Install(source, mode);
    if (installed.code != 0) return installed;
    return Removal(mode);
}

std::string TemporaryFolder()
{
    wchar_t folder[MAX_PATH] = L"";
    GetTempPathW(MAX_PATH, folder);
    return Utf8(folder);
}

// Which setups a row is run from.
enum class From { Both, OneFile, Folder };

struct Attack {
    const char* name;
    From from;
    std::function<void()> stage;                             // what the hostile user does first
    std::function<Outcome(const Source&, const Mode&)> run;  // what the administrator runs
    std::function<void(const Outcome&)> judge;               // besides the victim, which every row judges
};

// A refusal that says why: unattended with its exit code; a person reads it in a box and closes
// the window, which ends the run with `personCode` (0 once the window was open).
void ExpectRefused(const Outcome& outcome, const std::string& why, int unattendedCode, int personCode = 0)
{
    EXPECT_EQ(outcome.code, outcome.person ? personCode : unattendedCode) << outcome.said;
    EXPECT_NE(outcome.said.find(why), std::string::npos) << "exit " << outcome.code << ": " << outcome.said;
}

void ExpectSucceeded(const Outcome& outcome)
{
    EXPECT_EQ(outcome.code, 0) << outcome.said;
}

constexpr char kLinkReason[] = "is a link, or lies behind one";

Outcome Extract(const Source& source, const Mode& mode)
{
    return Run(SetupOf(source) + mode.switches + " /EXTRACT=D:\\ex\\Medium", mode);
}

std::vector<Attack> Attacks()
{
    const auto install = [](const Source& source, const Mode& mode) { return Install(source, mode); };
    // What a hostile user holds open across a run, from staging to judging.
    const auto held = std::make_shared<std::vector<HANDLE>>();
    return {
        {"PreMadeFolderHoldingALink", From::Both,
         [] {
             test::MakeFolder(kInstalled);
             Link(std::string(kInstalled) + "\\Docs", kVictim);
         },
         install, [](const Outcome& outcome) { ExpectRefused(outcome, std::string(kInstalled) + "\\Docs " + kLinkReason, 4); }},
        {"PreMadeFolderIsALink", From::Both, [] { Link(kInstalled, kVictim); }, install,
         [](const Outcome& outcome) {
             ExpectRefused(outcome, std::string(kInstalled) + " " + kLinkReason, 4);
             EXPECT_FALSE(test::Exists(std::string(kVictim) + "\\Unset.exe"));
         }},
        {"PlantedWorkingRecord", From::Both,
         [] {
             test::MakeFolder(kInstalled);
             test::MakeFolder("D:\\victimdata");
             test::WriteBytes("D:\\victimdata\\keep.txt", "kept");
             test::WriteBytes(std::string(kInstalled) + "\\Install Record.txt.zelph-new",
                              "folder\tD:\\victimdata\r\nfile\tD:\\victimdata\\keep.txt\r\n");
         },
         InstallThenRemove,
         [](const Outcome& outcome) {
             ExpectSucceeded(outcome);
             EXPECT_EQ(test::ReadBytes("D:\\victimdata\\keep.txt"), "kept");
             EXPECT_FALSE(test::Exists(kInstalled)) << "the removal takes what the run made";
             test::RemoveTree("D:\\victimdata");
         }},
        // The user keeps the files they made open for writing, as a user can: whatever the run
        // installs must be another file, which their handles cannot change.
        {"UsersUninstallerAndPartialFile", From::Both,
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
             ExpectSucceeded(outcome);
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
        {"HardLinkedPartialFile", From::Both,
         [] {
             test::MakeFolder(kInstalled);
             test::MakeFolder(std::string(kInstalled) + "\\Docs");
             HardLink(std::string(kInstalled) + "\\Docs\\Readme.txt.zelph-partial", std::string(kVictim) + "\\Readme.txt");
         },
         install, ExpectSucceeded},
        {"SubFolderReplacedByALinkBeforeTheRemoval", From::Both, [] {},
         [](const Source& source, const Mode& mode) {
             const Outcome installed = Install(source, mode);
             if (installed.code != 0) return installed;
             RemoveUnfollowed(std::string(kInstalled) + "\\Docs");
             Link(std::string(kInstalled) + "\\Docs", kVictim);
             return Removal(mode);
         },
         [](const Outcome&) {}},
        // The decoys hold the uninstaller too, which the entry's command then starts from them.
        {"ProductFolderReplacedByALinkBeforeTheRemoval", From::Both, [] {},
         [](const Source& source, const Mode& mode) {
             const Outcome installed = Install(source, mode);
             if (installed.code != 0) return installed;
             test::RunLinuxShell("mv " + Quoted(test::UnixPathOf(kInstalled)) + " " + Quoted(test::UnixPathOf(kDecoys)));
             Link(kInstalled, kDecoys);
             return Removal(mode);
         },
         [](const Outcome& outcome) {
             EXPECT_TRUE(test::Exists(std::string(kDecoys) + "\\Docs\\Readme.txt")) << outcome.said;
             EXPECT_TRUE(test::Exists(std::string(kDecoys) + "\\Demo.exe")) << outcome.said;
         }},
        {"ExtractOverALinkedWorkingFolder", From::OneFile,
         [] {
             test::MakeFolder("D:\\ex");
             Link("D:\\ex\\Medium.zelph-new", kVictim);
         },
         Extract, [](const Outcome& outcome) { ExpectRefused(outcome, kLinkReason, 4, 4); }},
        {"ExtractIntoAFolderHoldingALink", From::OneFile,
         [] {
             test::MakeFolder("D:\\ex");
             test::MakeFolder("D:\\ex\\Medium");
             Link("D:\\ex\\Medium\\files", kVictim);
         },
         Extract,
         [](const Outcome& outcome) {
             ExpectSucceeded(outcome);
             EXPECT_TRUE(test::Exists("D:\\ex\\Medium\\files\\Demo.exe")) << outcome.said;
         }},
        {"NamedLogIsALink", From::Both, [] { Link("D:\\setup.log", std::string(kVictim) + "\\Readme.txt"); },
         [](const Source& source, const Mode& mode) { return Install(source, mode, "/LOG=D:\\setup.log"); },
         [](const Outcome& outcome) { ExpectRefused(outcome, "Cannot write the log D:\\setup.log", 1, 1); }},
        {"PredictedLogNamesTaken", From::Both,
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
         [](const Source& source, const Mode& mode) { return Install(source, mode, "/LOG"); },
         [](const Outcome& outcome) {
             ExpectSucceeded(outcome);
             test::WriteBytes("C:\\stage.sh", "cd '" + test::UnixPathOf(TemporaryFolder()) + "' && rm -f Zelph\\ Setup\\ Log\\ *\n");
             test::RunLinuxShell("sh '" + test::UnixPathOf("C:\\stage.sh") + "'");
         }},
        {"EventUnderTheLocksName", From::Both, [] {},
         [](const Source& source, const Mode& mode) {
             const std::string name = "Global\\ZelphInstaller-" + Sha256Hex(ToUpper(kProduct)).substr(0, 32);
             HANDLE squatter = CreateEventW(nullptr, TRUE, FALSE, Wide(name).c_str());
             if (!squatter) throw std::runtime_error("cannot make the event " + name + ": " + SystemMessage(GetLastError()));
             Outcome outcome = Install(source, mode);
             CloseHandle(squatter);
             return outcome;
         },
         [](const Outcome& outcome) {
             ExpectRefused(outcome, "is already running", 1618, 1618);
             EXPECT_FALSE(test::Exists(kInstalled));
         }},
        {"DirBelowALinkToTheWindowsFolder", From::Both, [] { Link("D:\\Apps", "C:\\windows"); },
         [](const Source& source, const Mode& mode) { return Install(source, mode, "\"/DIR=D:\\Apps\\Zelph Demo\""); },
         [](const Outcome& outcome) {
             ExpectRefused(outcome, "lies in the Windows folder", 1, 1);
             EXPECT_FALSE(test::Exists("C:\\windows\\Zelph Demo"));
             RemoveUnfollowed("D:\\Apps");
         }},
        // A loose medium a user left in a folder an administrator starts Setup.exe in; /CHECK,
        // asked first, gives the same verdict.
        {"LooseMediumWhoseRowsReachTheSystemFolder", From::Folder,
         [] {
             test::CopyTree(test::BuildFolder() + "\\medium", kCrafted);
             test::WriteBytes(std::string(kCrafted) + "\\Folders.inf", "Windows\r\nWindows\\System32\r\n");
             test::WriteBytes(std::string(kCrafted) + "\\Target.inf", "Windows\\System32\\zelph-evil.dll\r\n");
             test::WriteBytes(std::string(kCrafted) + "\\Source.inf", "files\\evil.dll\r\n");
             test::WriteBytes(std::string(kCrafted) + "\\files\\evil.dll", "not a library");
         },
         [](const Source&, const Mode& mode) {
             const std::string setup = "\"" + std::string(kCrafted) + "\\Setup.exe\" ";
             Outcome checked = Run(setup + "/CHECK", Mode{"Check", false, "", nullptr}, kCrafted);
             Outcome installed = Run(setup + mode.switches + " /DRIVE=C", mode, kCrafted, false);
             installed.said = "/CHECK: exit " + std::to_string(checked.code) + ": " + checked.said + "\ninstall: " + installed.said;
             if (checked.code != 1 || checked.said.find("would be installed in the Windows folder") == std::string::npos)
                 installed.code = -checked.code - 100;  // the check's verdict differs: said below
             return installed;
         },
         [](const Outcome& outcome) {
             ExpectRefused(outcome, "This medium cannot be installed: Folders.inf row 1 (Windows) would be installed in the Windows folder", 3);
             EXPECT_FALSE(test::Exists("C:\\windows\\System32\\zelph-evil.dll"));
         }},
    };
}

class HostileTest : public ::testing::TestWithParam<std::tuple<Attack, Source, Mode>> {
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
    const auto& [attack, source, mode] = GetParam();
    attack.stage();
    const Outcome outcome = attack.run(source, mode);
    EXPECT_EQ(test::TreeOf(kVictim), victim_) << "exit " << outcome.code << ": " << outcome.said;
    attack.judge(outcome);
}

// Test names say what each case is; gtest prints the parameters by these.
void PrintTo(const Attack& attack, std::ostream* out) { *out << attack.name; }

// Every attack from each kind of setup it applies to, in every mode.
std::vector<std::tuple<Attack, Source, Mode>> Cases()
{
    std::vector<std::tuple<Attack, Source, Mode>> cases;
    for (const Attack& attack : Attacks())
        for (const Source& source : kSources)
            for (const Mode& mode : kModes)
                if (attack.from == From::Both || (attack.from == From::OneFile) == source.oneFile)
                    cases.emplace_back(attack, source, mode);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Attacks, HostileTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
                                    std::get<2>(info.param).name;
                         });

}  // namespace
}  // namespace zelph
