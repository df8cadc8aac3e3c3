// The one checker of names from outside: what Windows allows in every script is accepted, what it
// forbids or changes is refused with the reason, and lengths count as Windows counts them.
#include "engine/core/path_rules.h"

#include "engine/text/language.h"

#include <string>

#include <gtest/gtest.h>

namespace zelph {
namespace {

struct RowCase {
    const char* name;
    std::string row;
    std::string problem;  // "" when the row is accepted
};

// A problem as the log and the checks say it; "" for none.
std::string InEnglish(const PathProblem& problem)
{
    return problem ? English().Say(*problem) : "";
}

class RelativePathTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RelativePathTest, AcceptsWhatWindowsKeepsAndSaysWhyNot)
{
    EXPECT_EQ(InEnglish(RelativePathProblem(GetParam().row)), GetParam().problem) << GetParam().row;
}

const std::string kDeviceName = "is a device name Windows reserves";
const std::string kDotOrSpace = "ends with a dot or a space, which Windows drops";

std::string NameSays(const std::string& name, const std::string& why)
{
    return "has a name, \"" + name + "\", that " + why;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, RelativePathTest,
    ::testing::Values(
        RowCase{"LatinWithAccents", "Crème Brûlée\\Résumé ñ ø.txt", ""},
        RowCase{"Cyrillic", "Дмитрий Тул\\Документы\\Отчёт.txt", ""},
        RowCase{"Greek", "Εργαλείο\\Σημείωση.txt", ""},
        RowCase{"Chinese", "工具箱\\文档\\说明.txt", ""},
        RowCase{"Japanese", "ツール\\資料\\日本語のファイル.txt", ""},
        RowCase{"Korean", "도구\\문서\\설명서.txt", ""},
        RowCase{"Arabic", "أداة\\مستندات\\ملاحظة.txt", ""},
        RowCase{"OutsideThePlane", "Rocket 🚀\\Notes 😀.txt", ""},
        RowCase{"CombiningMark", "Cafe\u0301\\e\u0301te\u0301.txt", ""},
        RowCase{"FullWidthLettersAreNoDevice", "Tool\\ＣＯＮ.txt", ""},
        RowCase{"FullWidthColonAndQuestionMark", "Tool\\Was？：Ja.txt", ""},
        RowCase{"CyrillicEndingWithADot", "Дмитрий Тул\\Отчёт.", NameSays("Отчёт.", kDotOrSpace)},
        RowCase{"JapaneseEndingWithASpace", "ツール\\資料 ", NameSays("資料 ", kDotOrSpace)},
        RowCase{"DeviceWithAJapaneseExtension", "ツール\\CON.日本語", NameSays("CON.日本語", kDeviceName)},
        RowCase{"PortWithASuperscriptDigit", "Tool\\COM¹", NameSays("COM¹", kDeviceName)},
        RowCase{"ConsoleInput", "Tool\\conin$.txt", NameSays("conin$.txt", kDeviceName)},
        RowCase{"ConsoleOutput", "Tool\\CONOUT$", NameSays("CONOUT$", kDeviceName)},
        RowCase{"ConsoleNameWithMore", "Tool\\CONOUT$2.txt", ""},
        RowCase{"PrinterPortWithASuperscriptDigit", "Tool\\lpt³.txt", NameSays("lpt³.txt", kDeviceName)},
        RowCase{"ForbiddenCharacterAmongKorean", "도구\\문서<1>.txt", "has a character Windows forbids in names"},
        RowCase{"ControlCharacterAmongArabic", "أداة\\\x07ملاحظة", "has a character Windows forbids in names"},
        RowCase{"ClimbingOutOfChinese", "工具箱\\..\\..\\说明.txt", "climbs out of its folder with \"..\""},
        RowCase{"NotUtf8", "Caf\xe9\\x.txt", "is not text in UTF-8 (a name in another encoding, or damaged)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NameLength, IsCountedInTheUnitsWindowsCounts)
{
    std::string accents, emoji;
    for (int i = 0; i < 255; ++i) accents += "é";  // 510 bytes, 255 units
    for (int i = 0; i < 128; ++i) emoji += "🚀";    // 512 bytes, 256 units
    EXPECT_EQ(InEnglish(NameProblem(accents)), "");
    EXPECT_EQ(InEnglish(NameProblem(emoji)), "is longer than the 255 characters Windows takes in a name");
    EXPECT_EQ(InEnglish(NameProblem(accents + "e")), "is longer than the 255 characters Windows takes in a name");
}

TEST(InstalledLength, CountsUnitsNotBytes)
{
    const std::string name(kLongestRow - 5, 'a');
    EXPECT_EQ(InEnglish(InstalledLengthProblem(name + "\\日本語")), "") << "three characters of three bytes each";
    EXPECT_NE(InEnglish(InstalledLengthProblem(name + "\\🚀🚀🚀")), "") << "three characters of two units each";
}

TEST(ProductName, AcceptsEveryScriptAndRefusesWhatWindowsChanges)
{
    EXPECT_EQ(InEnglish(ProductNameProblem("Дмитрий Тул")), "");
    EXPECT_EQ(InEnglish(ProductNameProblem("工具箱 🚀")), "");
    EXPECT_EQ(InEnglish(ProductNameProblem("Εργαλείο.")), kDotOrSpace);
    EXPECT_EQ(InEnglish(ProductNameProblem("ツール\\資料")), "holds a \"\\\" or \"/\"");
}

}  // namespace
}  // namespace zelph
