/*
 * Checks the way from a list file's bytes to its rows, and the small text helpers beside it.
 * LoadRows chains reading, decoding and splitting; SplitRows and DecodeText are also run alone
 * over tables of literal inputs, so a failure shows which step broke. The file tests write into a
 * scratch folder and expect EFOpenError when the path cannot be opened as a file. The remaining
 * tests pin how UTF-16 length is counted, how names compare without case and how a line is cut at
 * tabs.
 */
#include "engine/text/text_lines.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/platform/file_services.h"
#include "engine/text/text_case.h"
#include "engine/text/text_encoding.h"
#include "tests/support.h"

namespace zelph {
namespace {

using Rows = std::vector<std::string>;

// A list file's rows as the medium reads them: the whole file, decoded, split.
Rows LoadRows(const std::string& path)
{
    // Decoding has to come before splitting: SplitRows stops at the first NUL, and in UTF-16 an
    // ASCII letter carries a zero byte, so raw "a\0" would end after one character.
    return SplitRows(DecodeText(ReadWholeFile(path)));
}

// The name becomes the test's suffix, so it must be unique in the table and hold only letters and
// digits. The text is a std::string because some cases contain a NUL.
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

// A break ends a row and does not open another: "a\nb\nc\n" gives three rows, "\r\n" one empty row
// and "" none. CR LF counts as one break, but LF CR as two, so "a\n\rb" has an empty row between.
// The cases with a NUL pass their length, 9 and 2, since a plain literal would be cut there before
// SplitRows saw it.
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
    // The short rows on both sides show that the long one is neither cut nor spilled into the next
    // row.
    test::WriteBytes(folder / "Long.inf", "a\r\n" + longRow + "\r\nb");
    EXPECT_EQ(LoadRows(folder / "Long.inf"), (Rows{"a", longRow, "b"}));
}

TEST(LoadRows, MissingFileNamesItsPath)
{
    test::ScratchFolder folder("D:\\rows");
    // Caught by hand because EXPECT_THROW would check the type but not the message. FAIL leaves
    // the test if nothing is thrown.
    try {
        LoadRows(folder / "Target.inf");
        FAIL() << "no error";
    } catch (const EFOpenError& error) {
        EXPECT_STREQ(error.what(), "Cannot open file D:\\rows\\Target.inf");
    }
}

TEST(LoadRows, FolderInsteadOfFileCannotBeOpened)
{
    test::ScratchFolder folder("D:\\rows");
    // A folder takes the file's name, so the path exists and yet must fail as a missing file does.
    CreateDirectoryA((folder / "Target.inf").c_str(), nullptr);
    EXPECT_THROW(LoadRows(folder / "Target.inf"), EFOpenError);
}

// What a vendor's editor writes, read as the same text: the expected values are UTF-8 written
// out here, and the files' bytes as each encoding spells "LIZENZ — Müller © 2026 “Zitat”".
struct DecodeCase {
    const char* name;
    std::string bytes;
    std::string text;
};

// The closing CR LF shows that decoding leaves row breaks as they are, for SplitRows to handle.
const std::string kLicence = "LIZENZ \xE2\x80\x94 M\xC3\xBCller \xC2\xA9 2026 \xE2\x80\x9CZitat\xE2\x80\x9D\r\n";

class DecodeTextTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextTest, GivesTheTextWhateverTheEncoding)
{
    EXPECT_EQ(DecodeText(GetParam().bytes), GetParam().text);
}

// The UTF-16 texts need their length because they hold zero bytes: 2 for the mark and 32 units of
// 2 make 66. In Utf16OddByteDropped five bytes follow the mark, two units and a stray "!" that is
// dropped. In Utf16WithLoneSurrogate the unit D83D is followed by "x" instead of a low surrogate,
// so it becomes U+FFFD and the "x" is kept.
INSTANTIATE_TEST_SUITE_P(
    Encodings, DecodeTextTest,
    ::testing::Values(
        DecodeCase{"Utf8WithMark", "\xEF\xBB\xBF" + kLicence, kLicence},
        DecodeCase{"Utf8WithoutMark", kLicence, kLicence},
        DecodeCase{"Utf16LittleEndian", std::string("\xFF\xFE\x4C\x00\x49\x00\x5A\x00\x45\x00\x4E\x00\x5A\x00\x20\x00\x14\x20\x20\x00\x4D\x00\xFC\x00\x6C\x00\x6C\x00\x65\x00\x72\x00\x20\x00\xA9\x00\x20\x00\x32\x00\x30\x00\x32\x00\x36\x00\x20\x00\x1C\x20\x5A\x00\x69\x00\x74\x00\x61\x00\x74\x00\x1D\x20\x0D\x00\x0A\x00", 66), kLicence},
        DecodeCase{"Utf16BigEndian", std::string("\xFE\xFF\x00\x4C\x00\x49\x00\x5A\x00\x45\x00\x4E\x00\x5A\x00\x20\x20\x14\x00\x20\x00\x4D\x00\xFC\x00\x6C\x00\x6C\x00\x65\x00\x72\x00\x20\x00\xA9\x00\x20\x00\x32\x00\x30\x00\x32\x00\x36\x00\x20\x20\x1C\x00\x5A\x00\x69\x00\x74\x00\x61\x00\x74\x20\x1D\x00\x0D\x00\x0A", 66), kLicence},
        // Not UTF-8 (a lone 0xFC): the system's code page, 1252 under the tests' Wine.
        DecodeCase{"CodePage1252", "LIZENZ \x97 M\xFCller \xA9 2026 \x93Zitat\x94\r\n", kLicence},
        DecodeCase{"PlainAscii", "My Tool\\App.exe\r\n", "My Tool\\App.exe\r\n"},
        DecodeCase{"OnlyTheMark", "\xEF\xBB\xBF", ""},
        DecodeCase{"Utf16OddByteDropped", std::string("\xFF\xFEO\0K\0!", 7), "OK"},
        DecodeCase{"Utf16WithLoneSurrogate", std::string("\xFF\xFE\x3D\xD8x\0", 6), "\xEF\xBF\xBDx"},
        DecodeCase{"Utf8OutsideThePlane", "Rocket \xF0\x9F\x9A\x80", "Rocket \xF0\x9F\x9A\x80"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16Length, CountsAsWindowsCountsNames)
{
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("M\xC3\xBCller"), 6u) << "two bytes, one unit";
    EXPECT_EQ(Utf16Length("\xE6\x97\xA5\xE6\x9C\xAC"), 2u) << "three bytes, one unit";
    // U+1F680 is one character in four bytes, but UTF-16 needs D83D DE80 for it, hence 2.
    EXPECT_EQ(Utf16Length("\xF0\x9F\x9A\x80"), 2u) << "outside the plane: a surrogate pair";
}

TEST(SameText, IgnoresCaseInEveryScript)
{
    EXPECT_TRUE(SameText("My Tool\\APP.EXE", "my tool\\app.exe"));
    EXPECT_TRUE(SameText("\xC3\x84RGER \xC3\x89T\xC3\x89", "\xC3\xA4rger \xC3\xA9t\xC3\xA9"));  // ÄRGER ÉTÉ
    EXPECT_TRUE(SameText("\xD0\x94\xD0\x9C\xD0\x98\xD0\xA2\xD0\xA0\xD0\x98\xD0\x99", "\xD0\xB4\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9"));  // ДМИТРИЙ
    EXPECT_TRUE(SameText("\xCE\xA3\xCE\x97\xCE\x9C\xCE\x95\xCE\x99\xCE\xA9\xCE\xA3\xCE\x97", "\xCF\x83\xCE\xB7\xCE\xBC\xCE\xB5\xCE\xB9\xCF\x89\xCF\x83\xCE\xB7"));  // ΣΗΜΕΙΩΣΗ
    // The second characters differ only in their last byte, AC against AD, so ignoring case must
    // not blur letters that have none.
    EXPECT_FALSE(SameText("\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAD"));
    EXPECT_FALSE(SameText("e\xCC\x81", "\xC3\xA9")) << "combining forms stay apart, as Windows keeps them";
}

}  // namespace
}  // namespace zelph

namespace zelph {
namespace {

// The number of fields is the number of tabs plus one, so "entry\tkey\t" has an empty third field
// and "" is one empty field, where SplitRows gives no rows for "".
TEST(TabFields, SplitsAtEveryTabAndKeepsEmptyFields)
{
    using Fields = std::vector<std::string>;
    EXPECT_EQ(TabFields("file\tE:\\a b\t12"), (Fields{"file", "E:\\a b", "12"}));
    EXPECT_EQ(TabFields(""), (Fields{""}));
    EXPECT_EQ(TabFields("entry\tkey\t"), (Fields{"entry", "key", ""}));
    EXPECT_EQ(TabFields("\t"), (Fields{"", ""}));
}

}  // namespace
}  // namespace zelph
