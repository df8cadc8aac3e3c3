/*
 * Turns UTF-8 into code points and UTF-16 and back, replacing what is broken instead of failing.
 * Read is the single UTF-8 decoder: Characters returns its list, IsValidUtf8 keeps only its
 * verdict, and Utf16 and ReadsRightToLeft work on the decoded characters. In the other direction
 * Utf8FromUtf16Units joins surrogate pairs and hands each code point to AppendUtf8.
 */
#include "engine/text/unicode.h"

namespace zelph {

namespace {

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// The characters of `text`, each broken sequence one U+FFFD; false in `whole` when there was one.
std::vector<char32_t> Read(std::string_view text, bool& whole)
{
    std::vector<char32_t> characters;
    characters.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that cannot start a character: a stray continuation byte, or 0xC0
        // and 0xC1, which could only begin overlong forms. Leads above 0xF4 get length 4 here and
        // are refused by the check below.
        const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
        char32_t c = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
        std::size_t taken = 1;
        while (length > 1 && taken < length && i + taken < text.size() &&
               IsContinuation(static_cast<unsigned char>(text[i + taken])))
            c = c << 6 | (static_cast<unsigned char>(text[i + taken++]) & 0x3F);
        // Overlong forms, surrogates and values past U+10FFFF are not characters.
        const bool character = length != 0 && taken == length && lead <= 0xF4 &&
                               !(length == 3 && c < 0x800) && !(length == 4 && (c < 0x10000 || c > 0x10FFFF)) &&
                               !(c >= 0xD800 && c < 0xE000);
        characters.push_back(character ? c : kReplacement);
        whole = whole && character;
        // After a broken sequence only the bytes already taken are skipped, so the byte that broke
        // it is read again as a new lead: E2 82 41 gives one U+FFFD and then "A".
        i += character ? length : taken;
    }
    return characters;
}

}  // namespace

std::vector<char32_t> Characters(std::string_view text)
{
    bool whole = true;
    return Read(text, whole);
}

bool IsValidUtf8(std::string_view text)
{
    // Read only ever turns this flag to false, so it has to start as true.
    bool whole = true;
    Read(text, whole);
    return whole;
}

std::u16string Utf16(std::string_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (const char32_t c : Characters(text)) {
        if (c < 0x10000) {
            units += static_cast<char16_t>(c);
        } else {
            // The 20 bits above 0x10000 are split into two tens. U+1F600 leaves 0xF600: the upper
            // bits 0x3D give D83D, the lower 0x200 give DE00.
            units += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
    }
    return units;
}

std::size_t Utf16Length(std::string_view text)
{
    return Utf16(text).size();
}


// The range of `c` decides the number of bytes: U+20AC falls in the third and becomes E2 82 AC.
// Surrogates are not checked here, so callers replace them first.
void AppendUtf8(std::string& text, char32_t c)
{
    if (c < 0x80) {
        text += static_cast<char>(c);
    } else if (c < 0x800) {
        text += static_cast<char>(0xC0 | c >> 6);
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        text += static_cast<char>(0xE0 | c >> 12);
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | c >> 18);
        text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (c & 0x3F));
    }
}

namespace {

std::string Utf8FromUtf16Units(std::string_view bytes, bool bigEndian, bool toZero)
{
    const auto unit = [&](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]), second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<char32_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    std::string text;
    // A last odd byte makes no unit and is dropped.
    for (std::size_t at = 0; at + 2 <= bytes.size(); at += 2) {
        char32_t c = unit(at);
        if (c == 0 && toZero) break;
        // The length is tested before the second unit is read, as `unit` itself does not check
        // bounds. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600. A high surrogate without its
        // partner is replaced alone, and the unit after it is read in the next round.
        if (c >= 0xD800 && c < 0xDC00 && at + 4 <= bytes.size() && unit(at + 2) >= 0xDC00 && unit(at + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = kReplacement;
        }
        AppendUtf8(text, c);
    }
    return text;
}

}  // namespace

std::string Utf8FromUtf16Le(std::string_view bytes)
{
    return Utf8FromUtf16Units(bytes, false, true);
}

std::string Utf8FromUtf16(std::string_view bytes, bool bigEndian)
{
    return Utf8FromUtf16Units(bytes, bigEndian, false);
}

namespace {

bool IsRightToLeftLetter(char32_t c)
{
    return (c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF) ||
           (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

// Digits, spaces, punctuation and symbols of the first blocks decide nothing; any other
// character is taken for a letter of a left-to-right script.
bool IsNeutral(char32_t c)
{
    if (c < 0x80) return !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    return (c >= 0x80 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x2BFF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF20) ||
           c == kReplacement;
}

}  // namespace

bool ReadsRightToLeft(std::string_view line, bool otherwise)
{
    // The first character that is not neutral decides, so digits and punctuation in front of a
    // Hebrew word do not make the line left to right.
    for (char32_t c : Characters(line)) {
        if (IsRightToLeftLetter(c)) return true;
        if (!IsNeutral(c)) return false;
    }
    return otherwise;
}

}  // namespace zelph
