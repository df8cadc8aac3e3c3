#include "app/command_line.h"

#include <gtest/gtest.h>

namespace zelph {
namespace {

using Mode = CommandLine::Mode;

TEST(SplitArguments, BlanksSeparateAndQuotesGroup)
{
    EXPECT_EQ(SplitArguments(R"( /SILENT  /LOG="C:\My Logs\a.txt" "/DIR=D:\My Tool" )"),
              (std::vector<std::string>{"/SILENT", "/LOG=C:\\My Logs\\a.txt", "/DIR=D:\\My Tool"}));
    EXPECT_TRUE(SplitArguments("").empty());
    EXPECT_EQ(SplitArguments("\"\""), (std::vector<std::string>{""}));
}

struct ParseCase {
    const char* arguments;
    Mode mode;
    char drive;
    bool suppress;
    bool log;
    const char* logPath;
    bool error;
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ReadsTheSwitches)
{
    const ParseCase& c = GetParam();
    const CommandLine line = ParseCommandLine(SplitArguments(c.arguments));
    EXPECT_EQ(!line.error.empty(), c.error) << line.error;
    if (c.error) return;
    EXPECT_EQ(line.mode, c.mode);
    EXPECT_EQ(line.drive, c.drive);
    EXPECT_EQ(line.suppressMessageBoxes, c.suppress);
    EXPECT_EQ(line.log, c.log);
    EXPECT_EQ(line.logPath, c.logPath);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, ParseTest,
    ::testing::Values(
        ParseCase{"", Mode::Windowed, 'C', false, false, "", false},
        ParseCase{"/SILENT", Mode::Silent, 'C', false, false, "", false},
        ParseCase{"-verysilent /suppressmsgboxes", Mode::VerySilent, 'C', true, false, "", false},
        ParseCase{"/VERYSILENT /SILENT", Mode::VerySilent, 'C', false, false, "", false},
        ParseCase{"/drive=d", Mode::Windowed, 'D', false, false, "", false},
        ParseCase{"/DRIVE=E:", Mode::Windowed, 'E', false, false, "", false},
        ParseCase{"/DRIVE=E:\\", Mode::Windowed, 'E', false, false, "", false},
        ParseCase{"/LOG", Mode::Windowed, 'C', false, true, "", false},
        ParseCase{"/LOG=\"C:\\a b.txt\"", Mode::Windowed, 'C', false, true, "C:\\a b.txt", false},
        ParseCase{"/CHECK", Mode::Check, 'C', false, false, "", false},
        ParseCase{"/?", Mode::Help, 'C', false, false, "", false},
        ParseCase{"/help /BOGUS", Mode::Help, 'C', false, false, "", false},
        ParseCase{"/SP- /NORESTART /NOCANCEL /CLOSEAPPLICATIONS", Mode::Windowed, 'C', false,
                  false, "", false},
        ParseCase{"/BOGUS", Mode::Windowed, 'C', false, false, "", true},
        ParseCase{"/DRIVE=", Mode::Windowed, 'C', false, false, "", true},
        ParseCase{"/DRIVE=DE", Mode::Windowed, 'C', false, false, "", true},
        ParseCase{"/DRIVE=1", Mode::Windowed, 'C', false, false, "", true},
        ParseCase{"/SILENT=yes", Mode::Windowed, 'C', false, false, "", true},
        ParseCase{"install", Mode::Windowed, 'C', false, false, "", true},
        ParseCase{"/", Mode::Windowed, 'C', false, false, "", true}));

TEST(DriveOfDir, AcceptsARootOrTheProductsFolderOnly)
{
    EXPECT_EQ(DriveOfDir("D:\\", "My Tool"), 'D');
    EXPECT_EQ(DriveOfDir("d:", "My Tool"), 'D');
    EXPECT_EQ(DriveOfDir("E:\\My Tool", "My Tool"), 'E');
    EXPECT_EQ(DriveOfDir("e:\\my tool\\", "My Tool"), 'E');
    EXPECT_EQ(DriveOfDir("E:\\Program Files\\My Tool", "My Tool"), 0);
    EXPECT_EQ(DriveOfDir("E:\\Other", "My Tool"), 0);
    EXPECT_EQ(DriveOfDir("E:\\My Tool", ""), 0);
    EXPECT_EQ(DriveOfDir("\\\\server\\share", "My Tool"), 0);
    EXPECT_EQ(DriveOfDir("My Tool", "My Tool"), 0);
}

}  // namespace
}  // namespace zelph
