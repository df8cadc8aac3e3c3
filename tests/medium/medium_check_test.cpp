/*
 * Checks the report that tells a vendor whether a medium would install. Each test starts from a
 * good sample medium in a scratch folder, spoils at most one thing, reads the medium with
 * ReadMedium and passes the result to CheckMedium. The logo check is handed in as a function, so
 * no real bitmap is needed and a bad one can be played by throwing. Problems make WouldInstall
 * false, while notes do not; the texts are compared word for word.
 */
#include "engine/medium/medium_check.h"

#include <windows.h>

#include <algorithm>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/install/install.h"
#include "tests/support.h"

namespace zelph {
namespace {

// Accepts by returning: a logo check signals a bad bitmap only by throwing, so an empty body lets
// every logo pass.
void AcceptAnyLogo(const std::string&, const std::string&) {}

class MediumCheckTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteSampleMedium(medium.Path());
        // The length is given because the template holds zero bytes: 18 for the path, one zero,
        // then C and a colon as two UTF-16 characters, 23 in all. That gives one drive pair of
        // each width, as the good report counts them.
        test::WriteBytes(medium / "Icon.inf", std::string("C:\\My Tool\\App.exe\0C\0:\0", 23));
    }

    MediumReport Check()
    {
        // The medium is read anew on each call, so a test may change its files first and then ask
        // for the report.
        const FolderSource source(medium.Path());
        return CheckMedium(ReadMedium(source), source, AcceptAnyLogo, "C");
    }

    // The report's problems, without their mark.
    std::vector<std::string> Problems()
    {
        std::vector<std::string> found;
        // rfind from position 0 matches only at the start of the line, and the mark is 9
        // characters long, which substr cuts off. Notes and the closing verdict do not start with
        // it and are left out.
        for (const std::string& line : Check().lines)
            if (line.rfind("PROBLEM: ", 0) == 0) found.push_back(line.substr(9));
        return found;
    }

    test::ScratchFolder medium{"D:\\medium"};
};

TEST_F(MediumCheckTest, GoodMediumWouldInstall)
{
    const MediumReport report = Check();
    EXPECT_TRUE(report.WouldInstall());
    // The whole report is compared, so the order of its lines counts as well: the tests for a bad
    // logo rely on Logo.bmp being the third line.
    const std::vector<std::string> expected = {
        "Medium: D:\\medium",
        "License.txt: 2 rows",
        "Logo.bmp: usable",
        "Target.inf: 2 rows",
        "Source.inf: 2 rows",
        "Folders.inf: 2 rows",
        "Product: My Tool",
        "Total size: 2499 bytes (2  kilo bytes)",
        "Icon.inf: 23 bytes; drive pairs C: 1 (8-bit), 1 (UTF-16)",
        "The medium would install.",
    };
    EXPECT_EQ(report.lines, expected);
}

// One way to spoil the sample, always in a single file. An empty string is not the same as null:
// EmptyFolders leaves a file of no bytes, NoTarget leaves no file at all.
struct BrokenCase {
    const char* name;
    const char* file;      // written with `bytes`, or deleted when bytes is null
    const char* bytes;
    const char* problem;   // the problem the check must name first
};

class BrokenMediumTest : public MediumCheckTest, public ::testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenMediumTest, NamesTheProblem)
{
    const BrokenCase& c = GetParam();
    // The bytes are a C string, so what a case writes ends at its first zero byte.
    if (c.bytes) test::WriteBytes(medium / c.file, c.bytes);
    else DeleteFileA((medium / c.file).c_str());
    const std::vector<std::string> problems = Problems();
    ASSERT_FALSE(problems.empty());
    // Only the first problem is compared, because one fault may bring others after it; the ASSERT
    // above keeps front() from being called on an empty list.
    EXPECT_EQ(problems.front(), c.problem);
}

// Rows are counted from 1, and the message quotes the row as it stands in the file. In ChildFirst,
// for example, row 2 names My Tool\Data\Deep while its parent My Tool\Data follows only in row 3,
// so row 2 is the one named. The last argument makes each case's name part of the test's name, so
// names must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Media, BrokenMediumTest,
    ::testing::Values(
        BrokenCase{"NoTarget", "Target.inf", nullptr, "Target.inf: Cannot open file D:\\medium\\Target.inf"},
        BrokenCase{"NoLicence", "License.txt", nullptr, "License.txt: Cannot open file D:\\medium\\License.txt"},
        BrokenCase{"EmptyFolders", "Folders.inf", "", "Folders.inf is empty: its first row must name the product's folder"},
        BrokenCase{"ShortSource", "Source.inf", "files\\App.exe\r\n", "Source.inf has 1 rows, fewer than the 2 of Target.inf"},
        BrokenCase{"MissingSource", "files\\Readme.txt", nullptr, "Target.inf row 2: source files\\Readme.txt: File not found"},
        BrokenCase{"ChildFirst", "Folders.inf", "My Tool\r\nMy Tool\\Data\\Deep\r\nMy Tool\\Data\r\n", "Folders.inf row 2 (My Tool\\Data\\Deep) comes before its parent My Tool\\Data is listed"},
        BrokenCase{"FolderNotCreated", "Target.inf", "My Tool\\App.exe\r\nMy Tool\\Docs\\Readme.txt\r\n", "Target.inf row 2 (My Tool\\Docs\\Readme.txt) lies in My Tool\\Docs, which Folders.inf does not make"},
        BrokenCase{"ForbiddenCharacter", "Target.inf", "My Tool\\App.exe\r\nMy Tool\\Data\\Read?me.txt\r\n", "Target.inf row 2 (My Tool\\Data\\Read?me.txt) has a character Windows forbids in names"},
        // Names and rows Install refuses before anything is written.
        BrokenCase{"EmptyProductName", "Folders.inf", "\r\nMy Tool\\Data\r\n", "The product's name (the first row of Folders.inf) is empty"},
        BrokenCase{"ProductNameWithBackslash", "Folders.inf", "My\\Tool\r\n", "The product's name (the first row of Folders.inf, My\\Tool) holds a \"\\\" or \"/\""},
        BrokenCase{"ProductNameForbidden", "Folders.inf", "My|Tool\r\n", "The product's name (the first row of Folders.inf, My|Tool) has a character Windows forbids in names"},
        BrokenCase{"TargetOnADrive", "Target.inf", "My Tool\\App.exe\r\nC:\\Windows\\evil.dll\r\n", "Target.inf row 2 (C:\\Windows\\evil.dll) is not relative to the drive's root"},
        BrokenCase{"TargetAtTheRoot", "Target.inf", "\\App.exe\r\n", "Target.inf row 1 (\\App.exe) is not relative to the drive's root"},
        BrokenCase{"TargetOnTheNetwork", "Target.inf", "\\\\server\\share\\App.exe\r\n", "Target.inf row 1 (\\\\server\\share\\App.exe) is not relative to the drive's root"},
        BrokenCase{"TargetClimbsOut", "Target.inf", "My Tool\\..\\..\\App.exe\r\n", "Target.inf row 1 (My Tool\\..\\..\\App.exe) climbs out of its folder with \"..\""},
        BrokenCase{"FolderOnADrive", "Folders.inf", "My Tool\r\nD:\\Other\r\n", "Folders.inf row 2 (D:\\Other) is not relative to the drive's root"},
        BrokenCase{"FolderClimbsOut", "Folders.inf", "My Tool\r\nMy Tool\\..\r\n", "Folders.inf row 2 (My Tool\\..) climbs out of its folder with \"..\""},
        BrokenCase{"NoTemplate", "Icon.inf", nullptr, "Icon.inf: Cannot open file D:\\medium\\Icon.inf"},
        BrokenCase{"SetupFileRowWrong", "Setup.inf", "[Path]\r\nAdd=Logs\r\n",
                   "Setup.inf row 2 (Add=Logs) names Logs, which is not a folder of the product"}),
    [](const auto& info) { return std::string(info.param.name); });

// The installation writes such a template's shortcuts as they are (a fixed place may be meant),
// so the check gives the same verdict and says why a vendor may want to look.
TEST_F(MediumCheckTest, ATemplateWithoutTheDriveIsANoteAndTheMediumWouldInstall)
{
    // The template has a drive pair, but for D, while the drive given to the check is C; so no
    // pair would be changed when another drive is chosen.
    test::WriteBytes(medium / "Icon.inf", "D:\\x");
    const FolderSource source(medium.Path());
    const MediumReport report = CheckMedium(ReadMedium(source), source, [](const std::string&, const std::string&) {}, "C");
    EXPECT_TRUE(report.WouldInstall());
    // The line is searched for in the whole report, so the note may stand at any place in it.
    EXPECT_NE(std::find(report.lines.begin(), report.lines.end(),
                        "Note: Icon.inf names no path on drive C: the shortcuts would not follow the chosen drive"),
              report.lines.end());
}

TEST_F(MediumCheckTest, LogoProblemsAreNamed)
{
    const FolderSource source(medium.Path());
    const MediumReport report = CheckMedium(
        ReadMedium(source), source,
        [](const std::string&, const std::string&) { throw EInvalidGraphic("Bitmap image is not valid"); },
        "C");
    EXPECT_FALSE(report.WouldInstall());
    // Index 2 is where the good report says that the logo is usable; the problem takes the place
    // of that line. It is the only one, hence the count of 1 in the verdict.
    EXPECT_EQ(report.lines[2], "PROBLEM: Logo.bmp: Bitmap image is not valid");
    EXPECT_EQ(report.lines.back(), "The medium would not install: 1 problem(s).");
}

}  // namespace
}  // namespace zelph
