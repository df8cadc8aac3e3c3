#include "engine/text/locale_number.h"

#include <windows.h>

#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// The locale's number format without decimals.
struct NumberFormat {
    std::wstring decimal, thousand;
    NUMBERFMTW format{};

    explicit NumberFormat(const std::wstring& locale)
    {
        wchar_t grouping[16] = L"", text[8] = L"";
        GetLocaleInfoEx(locale.c_str(), LOCALE_SGROUPING, grouping, 16);
        GetLocaleInfoEx(locale.c_str(), LOCALE_SDECIMAL, text, 8);
        decimal = text;
        GetLocaleInfoEx(locale.c_str(), LOCALE_STHOUSAND, text, 8);
        thousand = text;
        // "3;0" groups by three; "3;2;0" by three, then by two.
        UINT group = 0;
        for (const wchar_t* c = grouping; *c; ++c)
            if (*c >= L'1' && *c <= L'9') group = group * 10 + (*c - L'0');
        format.Grouping = group;
        format.lpDecimalSep = decimal.data();
        format.lpThousandSep = thousand.data();
        format.NegativeOrder = 1;
    }
};

// The user's own locale where it writes the table's language (de-AT for German keeps Austria's
// format), else the table's.
std::wstring NumberLocale(const std::string& tableLocale)
{
    wchar_t user[LOCALE_NAME_MAX_LENGTH] = L"";
    GetUserDefaultLocaleName(user, LOCALE_NAME_MAX_LENGTH);
    const std::string own = Utf8(user);
    const auto language = [](const std::string& tag) { return tag.substr(0, tag.find('-')); };
    if (!own.empty() && language(own) == language(tableLocale)) return user;
    return Wide(tableLocale);
}

}  // namespace

std::string LocaleNumber(const std::string& digits, const std::string& tableLocale)
{
    const std::wstring locale = NumberLocale(tableLocale);
    NumberFormat format(locale);
    wchar_t text[64] = L"";
    if (!GetNumberFormatEx(locale.c_str(), 0, Wide(digits).c_str(), &format.format, text, 64)) return digits;
    return Utf8(text);
}

}  // namespace zelph
