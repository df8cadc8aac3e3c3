#include "app/command_line.h"

#include <gtest/gtest.h>

namespace zelph {
namespace {

using Action = CommandLine::Action;
using Talk = CommandLine::Talk;

TEST(SplitArguments, BlanksSeparateAndQuotesGroup)
{
    EXPECT_EQ(SplitArguments(R"( /SILENT  /LOG="C:\My Logs\a.txt" "/DIR=D:\My Tool" )"),
              (std::vector<std::string>{"/SILENT", "/LOG=C:\\My Logs\\a.txt", "/DIR=D:\\My Tool"}));
    EXPECT_TRUE(SplitArguments("").empty());
    EXPECT_EQ(SplitArguments("\"\""), (std::vector<std::string>{""}));
}

struct ParseCase {
    const char* arguments;
    Action action;
    Talk talk;
    char drive;  // 0: none given
    bool suppress;
    bool log;
    const char* logPath;
    const char* error;  // "" when the line is understood
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsTheSwitches)
{
    const ParseCase& c = GetParam();
    const CommandLine line = ParseCommandLine(SplitArguments(c.arguments));
    EXPECT_EQ(line.error, c.error);
    if (*c.error) return;
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.talk, c.talk);
    EXPECT_EQ(line.drive.value_or(0), c.drive);
    EXPECT_EQ(line.suppressMessageBoxes, c.suppress);
    EXPECT_EQ(line.log, c.log);
    EXPECT_EQ(line.logPath, c.logPath);
}

constexpr Action kInstall = Action::Install, kCheck = Action::Check, kHelp = Action::Help;
constexpr Talk kWindows = Talk::Windows, kSilent = Talk::Silent, kVerySilent = Talk::VerySilent;

INSTANTIATE_TEST_SUITE_P(
    Switches, ParseTest,
    ::testing::Values(
        ParseCase{"", kInstall, kWindows, 0, false, false, "", ""},
        ParseCase{"/SILENT", kInstall, kSilent, 0, false, false, "", ""},
        ParseCase{"-verysilent /suppressmsgboxes", kInstall, kVerySilent, 0, true, false, "", ""},
        ParseCase{"/VERYSILENT /SILENT", kInstall, kVerySilent, 0, false, false, "", ""},
        ParseCase{"/drive=d", kInstall, kWindows, 'D', false, false, "", ""},
        ParseCase{"/DRIVE=E:", kInstall, kWindows, 'E', false, false, "", ""},
        ParseCase{"/DRIVE=E:\\", kInstall, kWindows, 'E', false, false, "", ""},
        ParseCase{"/LOG", kInstall, kWindows, 0, false, true, "", ""},
        ParseCase{"/LOG=\"C:\\a b.txt\"", kInstall, kWindows, 0, false, true, "C:\\a b.txt", ""},
        // The action and the talk are separate: /CHECK only checks, however quietly.
        ParseCase{"/CHECK", kCheck, kWindows, 0, false, false, "", ""},
        ParseCase{"/CHECK /VERYSILENT", kCheck, kVerySilent, 0, false, false, "", ""},
        ParseCase{"/VERYSILENT /CHECK /SUPPRESSMSGBOXES", kCheck, kVerySilent, 0, true, false, "", ""},
        ParseCase{"/SILENT /CHECK", kCheck, kSilent, 0, false, false, "", ""},
        ParseCase{"/?", kHelp, kWindows, 0, false, false, "", ""},
        ParseCase{"/help /BOGUS", kHelp, kWindows, 0, false, false, "", ""},
        ParseCase{"/BOGUS /?", kHelp, kWindows, 0, false, false, "", ""},
        ParseCase{"/SP- /NORESTART /NOCANCEL /CLOSEAPPLICATIONS", kInstall, kWindows, 0, false,
                  false, "", ""},
        // What package managers pass by default.
        ParseCase{"/SP- /VERYSILENT /SUPPRESSMSGBOXES /NORESTART /RESTARTEXITCODE=3010 /LANG=en "
                  "/FORCECLOSEAPPLICATIONS /NOCLOSEAPPLICATIONS /LOGCLOSEAPPLICATIONS "
                  "/RESTARTAPPLICATIONS /NORESTARTAPPLICATIONS /NOICONS",
                  kInstall, kVerySilent, 0, true, false, "", ""},
        ParseCase{"/CHECK /DRIVE=E", kCheck, kWindows, 0, false, false, "",
                  "/CHECK installs nothing: /DRIVE and /DIR do not go with it"},
        ParseCase{"/DIR=E:\\ /CHECK", kCheck, kWindows, 0, false, false, "",
                  "/CHECK installs nothing: /DRIVE and /DIR do not go with it"},
        ParseCase{"/BOGUS", kInstall, kWindows, 0, false, false, "", "Unknown switch: /BOGUS"},
        ParseCase{"/RESTARTEXITCODE=soon", kInstall, kWindows, 0, false, false, "", "Not an exit code: /RESTARTEXITCODE=soon"},
        ParseCase{"/RESTARTEXITCODE", kInstall, kWindows, 0, false, false, "", "Not an exit code: /RESTARTEXITCODE"},
        ParseCase{"/DRIVE=", kInstall, kWindows, 0, false, false, "", "Not a drive letter: /DRIVE="},
        ParseCase{"/DRIVE=DE", kInstall, kWindows, 0, false, false, "", "Not a drive letter: /DRIVE=DE"},
        ParseCase{"/DRIVE=1", kInstall, kWindows, 0, false, false, "", "Not a drive letter: /DRIVE=1"},
        ParseCase{"/SILENT=yes", kInstall, kWindows, 0, false, false, "", "Unknown switch: /SILENT=yes"},
        ParseCase{"/LANG", kInstall, kWindows, 0, false, false, "", "Unknown switch: /LANG"},
        ParseCase{"/NOICONS=1", kInstall, kWindows, 0, false, false, "", "Unknown switch: /NOICONS=1"},
        ParseCase{"install", kInstall, kWindows, 0, false, false, "", "Unknown argument: install"},
        ParseCase{"/", kInstall, kWindows, 0, false, false, "", "Unknown argument: /"}));

TEST(ParseCommandLine, RestartExitCodeIsKept)
{
    EXPECT_EQ(ParseCommandLine({"/RESTARTEXITCODE=1641"}).restartExitCode, 1641);
    EXPECT_FALSE(ParseCommandLine({}).restartExitCode.has_value());
}

TEST(ParseCommandLine, NoIconsIsHonoured)
{
    EXPECT_TRUE(ParseCommandLine({"/NOICONS"}).noIcons);
    EXPECT_FALSE(ParseCommandLine({}).noIcons);
}

TEST(ParseCommandLine, DesktopIconSwitchesAndTasks)
{
    const struct {
        std::vector<std::string> words;
        bool desktopIcon;
        const char* error;
    } cases[] = {
        {{}, true, ""},
        {{"/NODESKTOPICON"}, false, ""},
        {{"/MERGETASKS=!desktopicon"}, false, ""},
        {{"/MERGETASKS=\"!DesktopIcon\""}, false, ""},
        {{"/MERGETASKS=desktopicon"}, true, ""},
        {{"/NODESKTOPICON", "/MERGETASKS=desktopicon"}, true, ""},
        {{"/TASKS="}, false, ""},
        {{"/TASKS=\"\""}, false, ""},
        {{"/TASKS=desktopicon"}, true, ""},
        {{"/TASKS=\" desktopicon , \""}, true, ""},
        {{"/TASKS=quicklaunchicon"}, true, "Unknown task \"quicklaunchicon\" in /TASKS=quicklaunchicon (the one task is desktopicon)"},
        {{"/MERGETASKS=!desktopicon,!x"}, true, "Unknown task \"x\" in /MERGETASKS=!desktopicon,!x (the one task is desktopicon)"},
        {{"/TASKS=!desktopicon"}, true, "Unknown task \"!desktopicon\" in /TASKS=!desktopicon (the one task is desktopicon)"},
        {{"/NODESKTOPICON=1"}, true, "Unknown switch: /NODESKTOPICON=1"},
        {{"/TASKS"}, true, "Unknown switch: /TASKS"},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const std::string& word : c.words) joined += word + " ";
        const CommandLine parsed = ParseCommandLine(SplitArguments(joined));
        EXPECT_EQ(parsed.error, c.error) << testing::PrintToString(c.words);
        if (*c.error) continue;
        EXPECT_EQ(parsed.desktopIcon, c.desktopIcon) << testing::PrintToString(c.words);
        EXPECT_FALSE(parsed.noIcons) << "the group stays";
    }
}

TEST(ParseCommandLine, ScopeSwitches)
{
    EXPECT_FALSE(ParseCommandLine({}).scope) << "the installed product's, else every user's";
    EXPECT_EQ(ParseCommandLine({"/ALLUSERS"}).scope, InstallScope::Machine);
    EXPECT_EQ(ParseCommandLine({"-currentuser"}).scope, InstallScope::User);
    EXPECT_EQ(ParseCommandLine({"/CURRENTUSER", "/CURRENTUSER"}).scope, InstallScope::User);
    EXPECT_EQ(ParseCommandLine({"/ALLUSERS", "/CURRENTUSER"}).error, "/ALLUSERS and /CURRENTUSER do not go together");
    EXPECT_EQ(ParseCommandLine({"/ALLUSERS=1"}).error, "Unknown switch: /ALLUSERS=1");
}

TEST(ParseCommandLine, AllowDowngradeTakesNoValue)
{
    EXPECT_TRUE(ParseCommandLine({"/allowdowngrade"}).allowDowngrade);
    EXPECT_FALSE(ParseCommandLine({}).allowDowngrade);
    EXPECT_EQ(ParseCommandLine({"/ALLOWDOWNGRADE=1"}).error, "Unknown switch: /ALLOWDOWNGRADE=1");
}

TEST(ParseCommandLine, ClosingSwitchesAndNoCloseWinsInEitherOrder)
{
    using Closing = CommandLine::Closing;
    const struct {
        std::vector<std::string> words;
        Closing closing;
        bool restart;
    } cases[] = {
        {{}, Closing::Default, true},
        {{"/CLOSEAPPLICATIONS"}, Closing::Close, true},
        {{"-forcecloseapplications"}, Closing::Force, true},
        {{"/NOCLOSEAPPLICATIONS", "/FORCECLOSEAPPLICATIONS"}, Closing::Never, true},
        {{"/CLOSEAPPLICATIONS", "/NOCLOSEAPPLICATIONS"}, Closing::Never, true},
        {{"/CLOSEAPPLICATIONS", "/NORESTARTAPPLICATIONS", "/RESTARTAPPLICATIONS"}, Closing::Close, false},
    };
    for (const auto& c : cases) {
        const CommandLine line = ParseCommandLine(c.words);
        EXPECT_EQ(line.error, "");
        EXPECT_EQ(line.closing, c.closing) << testing::PrintToString(c.words);
        EXPECT_EQ(line.restartApplications, c.restart) << testing::PrintToString(c.words);
    }
}

}  // namespace
}  // namespace zelph
