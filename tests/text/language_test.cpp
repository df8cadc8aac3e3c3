// The language tables: every one complete against English and read the same way, the choice of
// a language from /LANG= and the display languages, and how texts are filled and written.
#include "engine/platform/languages.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <regex>
#include <set>

#include "engine/core/errors.h"
#include "engine/text/language_files.h"
#include "tests/support.h"

namespace zelph {
namespace {

// Keeps repeats and the order of appearance, so comparing two results also compares how often and
// in which order names occur: "{from} to {to}" gives from, to.
std::vector<std::string> Placeholders(const std::string& text)
{
    static const std::regex name(R"(\{([a-z]+)\})");
    std::vector<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) names.push_back((*it)[1]);
    return names;
}

// The letter after a single "&", upper-cased for the scripts that have case; "" for none.
std::string AltLetter(const std::string& caption)
{
    // The bound leaves out the last byte, so an "&" at the very end has no letter after it and
    // counts for nothing.
    for (std::size_t i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != '&') continue;
        if (caption[i + 1] == '&') {
            // A doubled "&" stands for the character itself. This step and the loop's own pass
            // both: in "A && &b" the search goes on at the space and finds B.
            ++i;
            continue;
        }
        std::size_t length = 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so a Cyrillic letter is taken
        // with both its bytes and not cut in half.
        while (i + 1 + length < caption.size() && (static_cast<unsigned char>(caption[i + 1 + length]) & 0xC0) == 0x80)
            ++length;
        std::string letter = caption.substr(i + 1, length);
        // std::toupper handles one byte, so longer letters are compared as written. The cast is
        // needed because a negative char would be undefined behaviour there.
        if (letter.size() == 1) letter[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
        return letter;
    }
    return "";
}

// Keys that describe a table instead of giving a text to show. They are left out of the comparison
// with English in both directions.
const std::set<std::string> kHeaderKeys = {"Language", "Name", "InnoName", "Locale", "Direction", "Font"};

TEST(LanguageTablesTest, EveryTableHasEveryTextOfEnglishWithTheSameNamesInTheSameOrder)
{
    const auto files = LanguageFiles();
    // English is taken from the first entry, and everything below is measured against it, so the
    // test stops here if the order changes.
    ASSERT_EQ(files[0].name, "en.txt");
    const auto english = test::LanguageTable(files[0].text);
    std::set<std::string> codes, innoNames;
    for (const LanguageFile& file : files) {
        SCOPED_TRACE(std::string(file.name));
        const auto table = test::LanguageTable(file.text);
        // insert reports false for a code seen before. A table without the key makes at() throw,
        // which fails the test as well.
        EXPECT_TRUE(codes.insert(table.at("Language")).second) << "a second table for the same language";
        EXPECT_TRUE(innoNames.insert(table.at("InnoName")).second);
        EXPECT_EQ(std::string(file.name), table.at("Language") + ".txt");
        // The two loops cover both directions: this one finds keys English does not have, the next
        // one finds texts the table lacks or leaves empty.
        for (const auto& [key, text] : table) {
            if (kHeaderKeys.count(key)) continue;
            EXPECT_TRUE(english.count(key)) << key << " is no text of English";
        }
        for (const auto& [key, text] : english) {
            if (kHeaderKeys.count(key)) continue;
            // An ASSERT, since the line after it looks the key up with at(), which would throw for
            // a missing one.
            ASSERT_TRUE(table.count(key) && !table.at(key).empty()) << key << " is missing";
            EXPECT_EQ(Placeholders(table.at(key)), Placeholders(text)) << key << ": " << table.at(key);
        }
        // The setup window's Alt letters: each button, and the box that offers the program, its own.
        std::set<std::string> letters;
        for (const auto& [key, text] : table) {
            // rfind with position 0 can match only at the start, so this tests for the prefix
            // "Setup". Texts without an Alt letter are passed over.
            if (key.rfind("Setup", 0) != 0 || AltLetter(text).empty()) continue;
            EXPECT_TRUE(letters.insert(AltLetter(text)).second) << key << " takes the Alt letter of another button";
        }
        // The set drops repeats, so a letter used twice fails here too, unless the table has a
        // spare one.
        EXPECT_EQ(letters.size(), 3u) << "Install, Close and the box that offers the program each have an Alt letter";
        EXPECT_NO_THROW(Language::Parse(file.name, file.text));
    }
    // Spelled out by hand, so a table that is added or lost fails until this list is changed with
    // it.
    const std::set<std::string> expected = {"en", "de", "fr", "es", "it", "pt-BR", "nl", "pl", "cs", "ru",
                                            "uk", "tr", "ja", "zh-Hans", "zh-Hant", "ko", "ar", "he"};
    EXPECT_EQ(codes, expected);
}

TEST(LanguageTablesTest, TheProgramReadsEachTableAsWritten)
{
    const Languages languages;
    // The loop pairs both lists by index, so they need the same length and the same order.
    ASSERT_EQ(languages.All().size(), LanguageFiles().size());
    for (std::size_t i = 0; i < languages.All().size(); ++i) {
        const Language& language = languages.All()[i];
        const auto table = test::LanguageTable(LanguageFiles()[i].text);
        SCOPED_TRACE(language.Code());
        EXPECT_EQ(language.Name(), table.at("Name"));
        EXPECT_EQ(language.RightToLeft(), table.at("Direction") == "rtl");
        EXPECT_EQ(language.Raw(Text::SetupInstall), table.at("SetupInstall"));
        EXPECT_EQ(language.Raw(Text::UninstallRecordChanged), table.at("UninstallRecordChanged"));
    }
    // The loop only compares the program with the table, so a table that lost its "rtl" would pass
    // there. These two lines would catch it.
    EXPECT_EQ(languages.Find("ar")->RightToLeft(), true);
    EXPECT_EQ(languages.Find("he")->RightToLeft(), true);
}

// In asked, nullopt means that no language was requested, while "" is a request that names none.
// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct ChoiceCase {
    const char* name;
    std::optional<std::string> asked;
    std::vector<std::string> preferred;
    std::string chosen;
};

class LanguageChoiceTest : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(LanguageChoiceTest, ChoosesAsAPersonOrAScriptExpects)
{
    const Languages languages;
    const LanguageChoice choice = ChooseLanguage(languages, GetParam().asked, GetParam().preferred);
    EXPECT_EQ(choice.language->Code(), GetParam().chosen) << choice.note;
    // Searched for instead of compared whole, because the note may go on after the code, as it
    // does for an unknown language.
    EXPECT_NE(choice.note.find("Language: " + GetParam().chosen), std::string::npos) << choice.note;
}

// A request outranks the display languages: "klingon" gives English even where German is
// displayed. Without one, the first display language that has a table wins: Finnish and Swedish
// have none, so fr-CA gives "fr" before de-DE is reached. A region can also decide the script, as
// zh-HK does for zh-Hant.
INSTANTIATE_TEST_SUITE_P(
    Cases, LanguageChoiceTest,
    ::testing::Values(
        ChoiceCase{"DisplayGerman", std::nullopt, {"de-DE"}, "de"},
        ChoiceCase{"AustrianGerman", std::nullopt, {"de-AT", "en-US"}, "de"},
        ChoiceCase{"HongKongChinese", std::nullopt, {"zh-HK"}, "zh-Hant"},
        ChoiceCase{"TaiwanChinese", std::nullopt, {"zh-TW"}, "zh-Hant"},
        ChoiceCase{"ScriptInTheTag", std::nullopt, {"zh-Hant-HK"}, "zh-Hant"},
        ChoiceCase{"MainlandChinese", std::nullopt, {"zh-CN"}, "zh-Hans"},
        ChoiceCase{"SingaporeChinese", std::nullopt, {"zh-SG"}, "zh-Hans"},
        ChoiceCase{"PortugalPortuguese", std::nullopt, {"pt-PT"}, "pt-BR"},
        ChoiceCase{"FirstSpokenOfSeveral", std::nullopt, {"fi-FI", "sv-SE", "fr-CA", "de-DE"}, "fr"},
        ChoiceCase{"EnglishFirst", std::nullopt, {"en-GB", "de-DE"}, "en"},
        ChoiceCase{"NoneSpoken", std::nullopt, {"fi-FI", "sr-Latn-RS"}, "en"},
        ChoiceCase{"NoneListed", std::nullopt, {}, "en"},
        ChoiceCase{"EgyptianArabic", std::nullopt, {"ar-EG"}, "ar"},
        ChoiceCase{"Hebrew", std::nullopt, {"he-IL"}, "he"},
        ChoiceCase{"Code", "de", {"ja-JP"}, "de"},
        ChoiceCase{"CodeWithRegion", "pt-BR", {}, "pt-BR"},
        ChoiceCase{"CodeWithScript", "zh-Hans", {"zh-TW"}, "zh-Hans"},
        ChoiceCase{"CodeInOtherCase", "ZH-hant", {}, "zh-Hant"},
        ChoiceCase{"UnderscoreTag", "de_AT", {}, "de"},
        ChoiceCase{"InnoName", "german", {"ja-JP"}, "de"},
        ChoiceCase{"InnoNameOfBrazil", "brazilianportuguese", {}, "pt-BR"},
        ChoiceCase{"InnoNameInCapitals", "JAPANESE", {}, "ja"},
        ChoiceCase{"InnoNameOfChinese", "chinesetraditional", {}, "zh-Hant"},
        ChoiceCase{"UnknownMeansEnglish", "klingon", {"de-DE"}, "en"},
        ChoiceCase{"EmptyMeansEnglish", "", {"de-DE"}, "en"}),
    [](const auto& info) { return info.param.name; });

TEST(LanguageChoiceTest, AnUnknownLangSaysSoInTheLog)
{
    const LanguageChoice choice = ChooseLanguage(Languages(), std::string("klingon"), {"de-DE"});
    // Only the note is looked at, because the Languages object was a temporary and is gone by now.
    EXPECT_EQ(choice.note, "Language: en; /LANG=klingon names no language this setup speaks");
}

// Builds the smallest table Parse accepts, with Language and Name, followed by the given lines.
// The code serves as the name too.
Language Table(const std::string& code, const std::string& texts)
{
    return Language::Parse(code + ".txt", "Language = " + code + "\nName = " + code + "\n" + texts);
}

// A variant of another region is taken only where no table speaks the person's own.
TEST(LanguageChoiceTest, AVariantOfTheSameLanguageOnlyWhenTheOwnIsMissing)
{
    std::vector<Language> tables{English(), Table("pt-BR", ""), Table("pt-PT", "")};
    const Languages languages(tables);
    EXPECT_EQ(ChooseLanguage(languages, std::nullopt, {"pt-PT"}).language->Code(), "pt-PT");
    EXPECT_EQ(ChooseLanguage(languages, std::nullopt, {"pt-BR"}).language->Code(), "pt-BR");
    // No table is called pt-AO, so a variant has to do, and pt-BR comes before pt-PT in the list.
    EXPECT_EQ(ChooseLanguage(languages, std::nullopt, {"pt-AO"}).language->Code(), "pt-BR");
}

TEST(LanguageSayTest, FillsNamesAndWritesCountsInTheLanguagesFormat)
{
    const Languages languages;
    // A number wrapped in Count gets the language's digit grouping, while the string fillings
    // further down go in unchanged.
    const Message size(Text::SetupKiloBytes, {Message::Count(1234567)});
    EXPECT_EQ(English().Say(size), "1234567  kilo bytes") << "English keeps its plain digits";
    EXPECT_EQ(languages.Find("de")->Say(size), "1.234.567 Kilobyte");
    EXPECT_EQ(languages.Find("ja")->Say(size), "1,234,567 KB");
    EXPECT_EQ(English().Say(Message(Text::SetupFinished, {"My Tool"})), "My Tool Installation Finished.");
    EXPECT_EQ(languages.Find("de")->Say(Message(Text::SetupFinished, {"My Tool"})),
              "Installation von My Tool abgeschlossen.");
    // A filling is said as it is: braces in it are no names.
    EXPECT_EQ(English().Say(Message(Text::CannotOpenFile, {"D:\\{product}.txt"})), "Cannot open file D:\\{product}.txt");
}

TEST(LanguageSayTest, PathsInARightToLeftTextKeepTheirOwnOrder)
{
    const Languages languages;
    const std::string said = languages.Find("ar")->Say(Message(Text::CannotOpenFile, {"D:\\Zelph Demo\\a.txt"}));
    // The bytes around the path are the marks U+202A and U+202C, which open and close a
    // left-to-right run. The literal is split after the first mark because the D of the drive
    // would otherwise be read as another hex digit of \xAA.
    EXPECT_EQ(said, "يتعذر فتح الملف \xE2\x80\xAA" "D:\\Zelph Demo\\a.txt\xE2\x80\xAC");
    const std::string listed = languages.Find("he")->Say(Message(Text::RestartFinishes, {"\n  D:\\a\n  D:\\b"}));
    // Each line of the list gets its own pair of marks, with the newline outside: a left-to-right
    // run does not reach past the end of a paragraph.
    EXPECT_NE(listed.find("\n\xE2\x80\xAA  D:\\a\xE2\x80\xAC\n\xE2\x80\xAA  D:\\b\xE2\x80\xAC"), std::string::npos) << listed;
}

TEST(LanguageSayTest, AFailureSaysItsMessageInTheLanguageAndEnglishToTheLog)
{
    const Languages languages;
    // The first filling is itself a message, so it must be translated along with the sentence
    // around it: "File access denied" becomes "Dateizugriff verweigert".
    const EInOutError error(5, Message(Text::WhileCopying, {InOutSaid(5), "D:\\a", "E:\\b"}));
    EXPECT_STREQ(error.what(), "File access denied while copying D:\\a to E:\\b");
    EXPECT_EQ(SaidIn(*languages.Find("de"), error), "Dateizugriff verweigert beim Kopieren von D:\\a nach E:\\b");
    // Here the text falls back on the bare number, in the chosen language. The plain exception
    // below carries no message to translate, so its own words come back.
    EXPECT_EQ(SaidIn(*languages.Find("de"), EInOutError(1117)), "E/A-Fehler 1117");
    EXPECT_EQ(SaidIn(*languages.Find("de"), std::runtime_error("plain")), "plain");
}

TEST(LanguageSayTest, ATextATableLacksIsSaidInEnglish)
{
    // The table holds a single text, so the next two lines show one answer from it and one from
    // English.
    const Language partial = Table("xx", "SetupInstall = &Xinstall\n");
    EXPECT_EQ(partial.Say(Text::SetupInstall), "&Xinstall");
    EXPECT_EQ(partial.Say(Message(Text::SetupFinished, {"My Tool"})), "My Tool Installation Finished.");
}

TEST(LanguageParseTest, ALineItCannotReadNamesTheFileAndTheLine)
{
    // Returns the error's words, or "read" when the table was accepted. Exceptions other than
    // SetupError pass through and fail the test.
    const auto problem = [](const std::string& text) {
        try {
            Language::Parse("xx.txt", text);
        } catch (const SetupError& error) {
            return std::string(error.what());
        }
        return std::string("read");
    };
    EXPECT_EQ(problem("Language = xx\nName = X\n\nSetupInstal = &Install\n"),
              "The language table xx.txt, line 4: no text is called SetupInstal");
    EXPECT_EQ(problem("Language = xx\nName = X\nSetupInstall &Install\n"),
              "The language table xx.txt, line 3: not \"Key = text\"");
    EXPECT_EQ(problem("Language = xx\nName = X\nDirection = up\n"),
              "The language table xx.txt, line 3: Direction is ltr or rtl");
    // A missing key belongs to no line, so this message names only the file.
    EXPECT_EQ(problem("Name = X\n"), "The language table xx.txt names no Language or Name");
    // The byte C3 opens a two-byte character, but a newline follows where its second byte belongs.
    EXPECT_EQ(problem("Language = xx\nName = \xC3\n"), "The language table xx.txt is not UTF-8");
}

}  // namespace
}  // namespace zelph
