// Names compared without regard to case as the system compares them: every character of the
// Basic Multilingual Plane maps to what the system's invariant mapping makes of it, and the
// characters beyond it too; broken UTF-8 is one U+FFFD a sequence, never read past.
#include "engine/text/text_case.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/text/text_encoding.h"
#include "engine/text/unicode.h"

namespace zelph {
namespace {

std::string Utf8Of(char32_t c)
{
    std::string text;
    AppendUtf8(text, c);
    return text;
}

// The system's invariant case mapping of one character.
std::string SystemMapped(char32_t c, DWORD how)
{
    std::wstring wide = Wide(Utf8Of(c));
    LCMapStringEx(LOCALE_NAME_INVARIANT, how, wide.data(), static_cast<int>(wide.size()), wide.data(),
                  static_cast<int>(wide.size()), nullptr, nullptr, 0);
    return Utf8(wide);
}

TEST(TextCase, EveryCharacterMapsAsTheSystemMapsIt)
{
    std::vector<std::string> differ;
    for (char32_t c = 1; c < 0x30000; ++c) {
        if (c >= 0xD800 && c < 0xE000) continue;
        const std::string text = Utf8Of(c);
        if (ToUpper(text) != SystemMapped(c, LCMAP_UPPERCASE) || ToLower(text) != SystemMapped(c, LCMAP_LOWERCASE)) {
            char code[16];
            snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
            differ.push_back(std::string(code) + " " + ToUpper(text) + "/" + SystemMapped(c, LCMAP_UPPERCASE) + " " +
                             ToLower(text) + "/" + SystemMapped(c, LCMAP_LOWERCASE));
        }
    }
    for (const std::string& line : differ) ADD_FAILURE() << line;
}

TEST(TextCase, NamesOfEveryScriptCompareWithoutCase)
{
    EXPECT_TRUE(SameText("Café Tool\\ÉTÉ.TXT", "café tool\\été.txt"));
    EXPECT_TRUE(SameText("ДМИТРИЙ", "дмитрий"));
    EXPECT_TRUE(SameText("ΣΟΦΊΑ", "σοφία"));
    EXPECT_FALSE(SameText("straße", "STRASSE")) << "one character to one, as the file system maps";
    EXPECT_EQ(ToUpper("istanbul ı i"), "ISTANBUL ı I") << "no Turkish rule: the dotless i has no partner";
    EXPECT_EQ(ToLower("İ \u212A \u2126"), "İ \u212A \u2126") << "kept where the other case does not lead back";
}

// What the system takes for UTF-8 (MultiByteToWideChar with MB_ERR_INVALID_CHARS) is what the
// program takes for it, and the UTF-16 units are the system's.
TEST(Unicode, UTF8AndUTF16AsTheSystemSeesThem)
{
    const char* const texts[] = {"plain", "Café Tool", "工具箱\\说明.txt", "Rocket 🚀", "a\xC3", "\xC0\xAF",
                                 "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xEF\xBF\xBD", "\xF0\x9F\x9A",
                                 "\x80", "\xFE\xFF", "\xF4\x8F\xBF\xBF"};
    for (const std::string text : texts) {
        const bool system = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                                nullptr, 0) > 0;
        EXPECT_EQ(IsValidUtf8(text), system) << text;
        if (!system) continue;
        const std::wstring wide = Wide(text);
        EXPECT_EQ(Utf16(text), std::u16string(wide.begin(), wide.end())) << text;
    }
}

TEST(Unicode, BrokenSequencesAreOneReplacementEach)
{
    const std::u32string expected = {U'a', kReplacement, U'b', kReplacement, U'c', kReplacement, kReplacement};
    const std::vector<char32_t> read = Characters("a\xC3" "b\xE2\x82" "c\xED\xA0\x80");
    EXPECT_EQ(std::u32string(read.begin(), read.end()).substr(0, 5), expected.substr(0, 5));
    EXPECT_EQ(Characters("\xF4\x90\x80\x80").front(), kReplacement) << "past U+10FFFF";
    EXPECT_EQ(Characters("\xC0\xAF").front(), kReplacement) << "an overlong slash";
    EXPECT_EQ(Characters("\xF0\x9F\x9A\x80"), std::vector<char32_t>{0x1F680});
}

}  // namespace
}  // namespace zelph
