// What /DIR= may name: a folder on a local drive at any depth, a drive root, or the product's own
// folder at a root; refused with the reason otherwise, before anything is written.
#include "engine/install/destination.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support.h"

namespace zelph {
namespace {

// The leading "My Tool" of each row stands for the product's folder and gives way to the folder
// chosen, so with D:\Apps the second row would land at D:\Apps\Data\Readme.txt. That row is the
// longest and decides whether a folder is too long.
const std::vector<std::string> kRows = {"My Tool\\App.exe", "My Tool\\Data\\Readme.txt"};

struct DirCase {
    const char* name;
    std::string dir;
    // Expected in upper case even when the switch has a small letter: "d:" gives 'D'.
    char drive;          // 0 when refused
    std::string folder;  // "" for the default place
    std::string problem;
};

class ChooseDirTest : public ::testing::TestWithParam<DirCase> {
protected:
    // A plain file, not a folder, so that the AFileOnTheWay case meets something that cannot be a
    // parent folder. SetUp and TearDown run around each case, so the file is there for all of
    // them.
    void SetUp() override { test::WriteBytes("E:\\a file", "x"); }
    void TearDown() override { test::RemoveTree("E:\\a file"); }
};

TEST_P(ChooseDirTest, TakesAnyLocalFolderAndSaysWhyNot)
{
    const DirChoice choice = ChooseDir(GetParam().dir, "My Tool", kRows);
    EXPECT_EQ(choice.problem, GetParam().problem);
    // A refused choice is judged by its reason alone; the 0 and "" in the refused rows are not
    // compared.
    if (GetParam().problem.empty()) {
        EXPECT_EQ(choice.drive, GetParam().drive);
        EXPECT_EQ(choice.folder, GetParam().folder);
    }
}

// The folder alone, 3 + 230 = 233 characters, is within the limit of 245. The 16 characters of
// \Data\Readme.txt bring it to 249, so the refusal comes from the longest installed file and not
// from the folder.
const std::string kLong(230, 'x');

// The case's name becomes the end of the test's name, so it must be unique and hold letters and
// digits only. An empty folder with an empty problem means accepted at the default place, as for a
// bare drive or for the product's folder at a root in whatever case it is written.
INSTANTIATE_TEST_SUITE_P(
    Forms, ChooseDirTest,
    ::testing::Values(
        DirCase{"DriveRoot", "D:\\", 'D', "", ""},
        DirCase{"DriveWithoutBackslash", "d:", 'D', "", ""},
        DirCase{"ProductFolderAtTheRoot", "e:\\my tool\\", 'E', "", ""},
        DirCase{"ProgramFiles", "C:\\Program Files\\My Tool", 'C', "C:\\Program Files\\My Tool", ""},
        DirCase{"DeepWithTrailingBackslash", "d:\\Apps\\Tools\\My Tool\\", 'D', "D:\\Apps\\Tools\\My Tool", ""},
        DirCase{"ForwardSlashes", "D:/Apps/My Tool", 'D', "D:\\Apps\\My Tool", ""},
        DirCase{"AnotherName", "E:\\Werkzeug", 'E', "E:\\Werkzeug", ""},
        DirCase{"Relative", "Apps\\My Tool", 0, "", "is not a full path on a drive (such as D:\\Apps\\My Tool)"},
        DirCase{"DriveRelative", "D:Apps", 0, "", "is not a full path on a drive (such as D:\\Apps\\My Tool)"},
        DirCase{"Network", "\\\\server\\share\\My Tool", 0, "", "is on the network; name a folder on a local drive"},
        DirCase{"MissingDrive", "Q:\\My Tool", 0, "", "is on a drive that is not there"},
        DirCase{"WindowsFolder", "C:\\windows\\My Tool", 0, "", "lies in the Windows folder"},
        DirCase{"AFileOnTheWay", "E:\\a file\\My Tool", 0, "", "has a file, E:\\a file, where a folder must be"},
        DirCase{"DeviceName", "D:\\Apps\\CON", 0, "", "has a name, \"CON\", that is a device name Windows reserves"},
        DirCase{"TrailingDot", "D:\\Apps.\\My Tool", 0, "", "has a name, \"Apps.\", that ends with a dot or a space, which Windows drops"},
        DirCase{"TooLong", "D:\\" + kLong, 0, "",
                "is too long: D:\\" + kLong + "\\Data\\Readme.txt would be 249 characters, more than the 245 that fit in the system's longest path"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelph
