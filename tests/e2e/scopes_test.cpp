// For every user or for one: the sample product installed per machine and per user, from the
// one-file setup and the loose medium, through the windows, /SILENT and /VERYSILENT, with and
// without the desktop shortcut; judged by where the files, the entry (its hive, by reg export)
// and the shortcuts (which desktop and Start menu, read by lnkinfo) are, and by the machine after
// the quiet removal, compared byte and stamp with the machine before. Then the per-machine run of
// another account of the prefix, a per-user upgrade without a switch, and the /SILENT window as
// a person at the screen sees it.
#include <windows.h>
#include <commctrl.h>

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/text/text_encoding.h"
#include "tests/e2e/run_modes.h"
#include "tests/e2e/setup_driver.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"
#include "ui/control_ids.h"

namespace zelph {
namespace {

using test::Mode;
using test::Outcome;
using test::SetupDriver;
using test::Source;
using test::Hive;
using test::HiveName;
using test::LocalAppData;

constexpr char kProduct[] = "Zelph Demo";
constexpr char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelph Demo";

InstallScope Other(InstallScope scope)
{
    return scope == InstallScope::Machine ? InstallScope::User : InstallScope::Machine;
}

// Where the product goes: the drive a person or /DRIVE picks for every user; the user's own
// programs folder for one.
std::string FolderFor(InstallScope scope)
{
    return scope == InstallScope::Machine ? std::string("D:\\") + kProduct : LocalAppData() + "\\Programs\\" + kProduct;
}

std::string SetupOf(const Source& source)
{
    return "\"" + test::BuildFolder() + (source.oneFile ? "\\Zelph Demo Setup.exe\" " : "\\medium\\Setup.exe\" ");
}

std::string WorkingFolderOf(const Source& source)
{
    return source.oneFile ? "C:\\" : test::BuildFolder() + "\\medium";
}

// Every place an installation of either scope touches, with each file's bytes and stamp, and both
// hives' entries as reg export reads them.
std::map<std::string, std::vector<std::string>> MachineState()
{
    std::map<std::string, std::vector<std::string>> state;
    for (InstallScope scope : {InstallScope::Machine, InstallScope::User}) {
        for (const char* folder : {"Desktop", "Programs"})
            state[test::ShellFolder(folder, scope)] = test::TreeOf(test::ShellFolder(folder, scope));
        std::vector<std::string> entry;
        for (const auto& [name, value] : test::ExportedValues(HiveName(scope) + "\\" + kEntry)) entry.push_back(name + "=" + value);
        state[HiveName(scope)] = entry;
    }
    state["D:"] = test::TreeOf("D:\\");
    state["LOCALAPPDATA"] = test::TreeOf(LocalAppData() + "\\Programs");
    return state;
}

struct ScopeCase {
    const char* name;
    const char* switches;
    InstallScope scope;
    bool desktopIcon;
};

const ScopeCase kScopes[] = {
    {"Machine", "", InstallScope::Machine, true},
    {"MachineNoDesktopIcon", "/ALLUSERS /NODESKTOPICON", InstallScope::Machine, false},
    {"MachineTasksWithoutDesktopIcon", "/MERGETASKS=\"!desktopicon\"", InstallScope::Machine, false},
    {"User", "/CURRENTUSER", InstallScope::User, true},
    {"UserNoDesktopIcon", "/CURRENTUSER /NODESKTOPICON", InstallScope::User, false},
    {"UserTasksWithoutDesktopIcon", "/CURRENTUSER /TASKS=\"\"", InstallScope::User, false},
};

void PrintTo(const ScopeCase& scope, std::ostream* out) { *out << scope.name; }

class ScopesTest : public ::testing::TestWithParam<std::tuple<ScopeCase, Source, Mode>> {
protected:
    void SetUp() override
    {
        for (InstallScope scope : {InstallScope::Machine, InstallScope::User}) test::DeleteKey(Hive(scope), kEntry);
        test::RemoveTree(FolderFor(InstallScope::Machine));
        test::RemoveTree(FolderFor(InstallScope::User));
    }
};

TEST_P(ScopesTest, InstallsWhereTheScopeSaysAndTheRemovalLeavesTheMachineAsItWas)
{
    const auto& [c, source, mode] = GetParam();
    const auto before = MachineState();
    const std::string folder = FolderFor(c.scope);
    const bool machine = c.scope == InstallScope::Machine;
    const Outcome installed = test::Run(SetupOf(source) + mode.switches + (machine ? " /DRIVE=D " : " ") + c.switches, mode,
                                  WorkingFolderOf(source), machine);
    ASSERT_EQ(installed.code, 0) << installed.said;
    if (mode.person)
        EXPECT_EQ(installed.title, machine ? "Zelph Demo Setup" : "Zelph Demo Setup (for you only)");

    EXPECT_TRUE(test::Exists(folder + "\\Demo.exe")) << folder;
    EXPECT_TRUE(test::Exists(folder + "\\Unset.exe"));
    const auto entry = test::ExportedValues(HiveName(c.scope) + "\\" + kEntry);
    EXPECT_EQ(entry.count("InstallLocation") ? entry.at("InstallLocation") : "(none)", folder);
    EXPECT_TRUE(test::ExportedValues(HiveName(Other(c.scope)) + "\\" + kEntry).empty()) << "one entry, in the scope's hive";

    const std::string desktopLink = test::ShellFolder("Desktop", c.scope) + "\\Zelph Demo.lnk";
    const std::string groupLink = test::ShellFolder("Programs", c.scope) + "\\Zelph Demo\\Zelph Demo.lnk";
    EXPECT_EQ(test::Exists(desktopLink), c.desktopIcon) << desktopLink;
    EXPECT_EQ(test::ShortcutFields(groupLink)["Local path"], folder + "\\Demo.exe") << groupLink;
    if (c.desktopIcon) EXPECT_EQ(test::ShortcutFields(desktopLink)["Local path"], folder + "\\Demo.exe");
    EXPECT_FALSE(test::Exists(test::ShellFolder("Desktop", Other(c.scope)) + "\\Zelph Demo.lnk")) << "not the other scope's desktop";
    EXPECT_FALSE(test::Exists(test::ShellFolder("Programs", Other(c.scope)) + "\\Zelph Demo"));

    const char* value = mode.removalSwitches ? "UninstallString" : "QuietUninstallString";
    const std::string removal = test::RegistryText(Hive(c.scope), kEntry, value);
    const Outcome removed = test::Run(removal + " " + (mode.removalSwitches ? mode.removalSwitches : ""), mode);
    EXPECT_EQ(removed.code, 0) << removed.said;
    EXPECT_TRUE(test::WaitUntil([&] { return !test::Exists(folder); })) << "the uninstaller's own file goes a moment after";
    EXPECT_EQ(MachineState(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, ScopesTest,
                         ::testing::Combine(::testing::ValuesIn(kScopes), ::testing::ValuesIn(test::kSources),
                                            ::testing::ValuesIn(test::kModes)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
                                    std::get<2>(info.param).name;
                         });

class ScopeRunsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (InstallScope scope : {InstallScope::Machine, InstallScope::User}) test::DeleteKey(Hive(scope), kEntry);
    }
    void TearDown() override { SetUp(); }

    static std::string Log(const std::string& path) { return test::ReadBytes(path); }
};

// Installed by one account, the shortcuts lie where every other account's desktop and Start menu
// show them (Wine takes the account from USER: the run starts as another one in this prefix), and
// this account's removal takes them away.
TEST_F(ScopeRunsTest, AnotherAccountsRunForEveryUserPutsTheShortcutsWhereEveryoneSeesThem)
{
    const std::string setup = test::UnixPathOf(test::BuildFolder() + "\\Zelph Demo Setup.exe");
    const std::string code = "C:\\other-account.code";
    test::RemoveTree(code);
    test::RunLinuxShell("cd / && USER=zelphother LOGNAME=zelphother wine '" + setup +
                        "' /VERYSILENT /DRIVE=D /LOG=C:\\\\other-account.log; echo $? > '" + test::UnixPathOf(code) + "'");
    EXPECT_EQ(test::ReadBytes(code), "0\n") << Log("C:\\other-account.log");
    EXPECT_NE(Log("C:\\other-account.log").find(", run by zelphother"), std::string::npos) << "the run was the other account's";
    const std::string everyone = test::ShellFolder("Desktop") + "\\Zelph Demo.lnk";
    EXPECT_TRUE(test::Exists(everyone)) << Log("C:\\other-account.log");
    EXPECT_TRUE(test::Exists(test::ShellFolder("Programs") + "\\Zelph Demo\\Zelph Demo.lnk"));
    EXPECT_FALSE(test::Exists("C:\\users\\zelphother\\Desktop\\Zelph Demo.lnk")) << "not in the installing account's own";
    EXPECT_NE(Log("C:\\other-account.log").find("Shortcut written: " + everyone), std::string::npos);

    const std::string quiet = test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "QuietUninstallString");
    SetupDriver removal(test::OtherProgram{quiet}, "C:\\");
    EXPECT_EQ(removal.WaitForExit(std::chrono::seconds(60)), 0) << removal.Output();
    removal.WaitForStartedPrograms();
    EXPECT_FALSE(test::Exists(everyone)) << "this account's removal takes them away";
    EXPECT_FALSE(test::Exists(test::ShellFolder("Programs") + "\\Zelph Demo"));
    EXPECT_TRUE(test::WaitUntil([] { return !test::Exists("D:\\Zelph Demo"); }));
}

// A run without a scope switch takes the installed product's: a user's own stays theirs, and the
// window says so.
TEST_F(ScopeRunsTest, AnUpgradeWithoutASwitchKeepsTheUsersScope)
{
    const std::string setup = SetupOf(Source{"OneFile", true});
    const std::string folder = FolderFor(InstallScope::User);
    ASSERT_EQ(test::Run(setup + "/VERYSILENT /CURRENTUSER", test::kModes[2]).code, 0);
    const Outcome again = test::Run(setup + "/VERYSILENT /LOG=C:\\upgrade.log", test::kModes[2]);
    EXPECT_EQ(again.code, 0) << again.said;
    EXPECT_NE(Log("C:\\upgrade.log").find("Installs for this user only (as installed)"), std::string::npos);
    EXPECT_EQ(test::RegistryText(HKEY_CURRENT_USER, kEntry, "InstallLocation"), folder);
    EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "InstallLocation"), "(missing)");
    EXPECT_FALSE(test::Exists("C:\\Zelph Demo")) << "not installed for every user beside it";

    const Outcome windows = test::Run(setup, test::kModes[0], "C:\\", false);
    EXPECT_EQ(windows.code, 0) << windows.said;
    EXPECT_EQ(windows.title, "Zelph Demo Setup (for you only; upgrades the installed 2.4.1)");
    EXPECT_EQ(test::RegistryText(HKEY_CURRENT_USER, kEntry, "InstallLocation"), folder);

    const Outcome removed = test::Run(test::RegistryText(HKEY_CURRENT_USER, kEntry, "QuietUninstallString"), test::kModes[2]);
    EXPECT_EQ(removed.code, 0) << removed.said;
    EXPECT_TRUE(test::WaitUntil([&] { return !test::Exists(folder); }));
}

// The top-level windows of the program and what they are.
struct SilentLook {
    std::set<std::string> classes;
    bool maximised = false;
    std::set<LRESULT> gauge;  // the positions the progress window's gauge was seen at
    std::set<std::string> files;  // the files the window named
};

BOOL CALLBACK LookAt(HWND window, LPARAM into)
{
    auto& look = *reinterpret_cast<SilentLook*>(into);
    if (!IsWindowVisible(window)) return TRUE;
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    const std::string className = name;
    if (className != "TMainForm" && className != "TSetForm" && className != "TProgressForm") return TRUE;
    look.classes.insert(className);
    look.maximised = look.maximised || IsZoomed(window);
    if (className != "TProgressForm") return TRUE;
    DWORD_PTR position = 0;
    if (SendMessageTimeoutA(GetDlgItem(window, ui::progress_controls::kGauge), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &position))
        look.gauge.insert(static_cast<LRESULT>(position));
    // Read as the window goes on or goes away: only a whole answer counts.
    char file[MAX_PATH] = "";
    DWORD_PTR length = 0;
    if (SendMessageTimeoutA(GetDlgItem(window, ui::progress_controls::kFile), WM_GETTEXT, sizeof file,
                            reinterpret_cast<LPARAM>(file), SMTO_ABORTIFHUNG, 2000, &length) && length > 0 && length < sizeof file)
        look.files.insert(std::string(file, length));
    return TRUE;
}

// What winget does to the person at the machine: /SILENT shows a small window whose gauge moves,
// and no backdrop and no setup window.
TEST_F(ScopeRunsTest, SilentShowsOnlyAProgressWindowWhoseGaugeMoves)
{
    test::RemoveMyTool();
    test::ScratchFolder medium{"D:\\medium"};
    test::WriteSampleMedium(medium.Path());
    test::WriteBytes(medium / "Target.inf", "My Tool\\Big.bin\r\nMy Tool\\App.exe\r\n");
    test::WriteBytes(medium / "Source.inf", "files\\Big.bin\r\nfiles\\App.exe\r\n");
    test::WriteBytes(medium / "files\\Big.bin", std::string(400u << 20, 'B'));
    SetupDriver setup(medium.Path(), "/SILENT /DRIVE=E");
    SilentLook look;
    int code = -1;
    test::WaitUntil([&] {
        EnumWindows(LookAt, reinterpret_cast<LPARAM>(&look));
        return (code = setup.WaitForExit(std::chrono::milliseconds(0))) != -1;
    }, std::chrono::seconds(90), std::chrono::milliseconds(5));
    EXPECT_EQ(code, 0) << setup.Output();
    EXPECT_EQ(look.classes, std::set<std::string>{"TProgressForm"}) << "no backdrop, no setup window";
    EXPECT_FALSE(look.maximised);
    look.gauge.erase(0);
    EXPECT_FALSE(look.gauge.empty()) << "the gauge was seen between empty and done";
    EXPECT_TRUE(look.files.contains("E:\\My Tool\\Big.bin")) << "the file being copied is named";
    EXPECT_TRUE(test::Exists("E:\\My Tool\\Big.bin"));
    test::RemoveMyTool();
}

}  // namespace
}  // namespace zelph
