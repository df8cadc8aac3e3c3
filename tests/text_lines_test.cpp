/*
 * Checks that text is cut into rows at CR LF, lone LF and lone CR, first on literals through
 * SplitRows and then on scratch files through LoadRows, which takes a path and returns the rows.
 * Failing to open the path must surface as EFOpenError, not as an empty list.
 */
#include "engine/system/text_lines.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/system/errors.h"
#include "tests/support.h"

namespace zelph {
namespace {

using Rows = std::vector<std::string>;

struct SplitCase {
    const char* name;
    std::string text;
    Rows rows;
};

class SplitRowsTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitRowsTest, SplitsAsTheListsExpect)
{
    EXPECT_EQ(SplitRows(GetParam().text), GetParam().rows);
}

// Rows keep their order, blanks and high bytes; nothing is trimmed or sorted. A final break adds
// no row: "\n\n" is two empty rows, not three. A NUL ends the text, so the 9-byte case yields "a"
// and "b" and drops the rest.
INSTANTIATE_TEST_SUITE_P(
    Breaks, SplitRowsTest,
    ::testing::Values(
        SplitCase{"CrLfEnded", "a\r\nb\r\nc\r\n", {"a", "b", "c"}},
        SplitCase{"LastRowWithoutBreak", "a\r\nb\r\nc", {"a", "b", "c"}},
        SplitCase{"LoneLf", "a\nb\nc\n", {"a", "b", "c"}},
        SplitCase{"LoneCr", "a\rb\rc", {"a", "b", "c"}},
        SplitCase{"LfCrIsTwoBreaks", "a\n\rb", {"a", "", "b"}},
        SplitCase{"BlankLineInTheMiddle", "a\r\n\r\nb", {"a", "", "b"}},
        SplitCase{"BlanksAndTabsStay", " a\t\r\n\t b ", {" a\t", "\t b "}},
        SplitCase{"NulEndsTheText", std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
        SplitCase{"NulFirst", std::string("\0a", 2), {}},
        SplitCase{"Empty", "", {}},
        SplitCase{"OnlyABreak", "\r\n", {""}},
        SplitCase{"TwoBreaks", "\n\n", {"", ""}},
        SplitCase{"NotSorted", "b\na\n", {"b", "a"}},
        SplitCase{"HighBytesStay", "Caf\xe9\n\xfc", {"Caf\xe9", "\xfc"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LoadRows, KeepsRowsLongerThan4095Characters)
{
    test::ScratchFolder folder("D:\\rows");
    const std::string longRow(100000, 'x');
    test::WriteBytes(folder / "Long.inf", "a\r\n" + longRow + "\r\nb");
    // Comparing the whole list catches a long row split in pieces as well as one cut short.
    EXPECT_EQ(LoadRows(folder / "Long.inf"), (Rows{"a", longRow, "b"}));
}

TEST(LoadRows, MissingFileNamesItsPath)
{
    test::ScratchFolder folder("D:\\rows");
    try {
        LoadRows(folder / "Target.inf");
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        // The message must carry the full path, not just the file's name.
        EXPECT_STREQ(error.what(), "Cannot open file D:\\rows\\Target.inf");
    }
}

TEST(LoadRows, FolderInsteadOfFileCannotBeOpened)
{
    test::ScratchFolder folder("D:\\rows");
    CreateDirectoryA((folder / "Target.inf").c_str(), nullptr);
    // Opening must fail here too, although something by that name exists.
    EXPECT_THROW(LoadRows(folder / "Target.inf"), EFOpenError);
}

}  // namespace
}  // namespace zelph
