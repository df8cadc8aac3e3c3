// Unicode text in UTF-8, taken apart into characters and put together again, the same on every
// machine: the parts of text handling that need no system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zelph {

inline constexpr char32_t kReplacement = 0xFFFD;

// The characters of `text`; each broken sequence is one U+FFFD.
std::vector<char32_t> Characters(std::string_view text);
// Whether a line of text reads from right to left: its first letter is of a script written so
// (Hebrew, Arabic, Syriac, Thaana, N'Ko and their presentation forms), as the Unicode
// bidirectional algorithm decides a paragraph's direction by its first strong character. A line
// with no letter reads as the text around it: `otherwise`.
bool ReadsRightToLeft(std::string_view line, bool otherwise);
// Appends `c` to `text` in UTF-8.
void AppendUtf8(std::string& text, char32_t c);
// `text` in UTF-16 units, as the system and its file formats count and keep text; a broken
// sequence is one U+FFFD.
std::u16string Utf16(std::string_view text);
// Whether `text` is UTF-8 throughout: no broken sequence, no overlong form, no surrogate.
bool IsValidUtf8(std::string_view text);
// The number of UTF-16 units `text` takes, which is how Windows counts the length of names and
// paths (a character outside the Basic Multilingual Plane counts twice).
std::size_t Utf16Length(std::string_view text);
// UTF-16 little-endian `bytes` in UTF-8, up to the first zero unit; a lone surrogate is U+FFFD.
std::string Utf8FromUtf16Le(std::string_view bytes);
// All of UTF-16 `bytes` in the given byte order in UTF-8; a lone surrogate is U+FFFD.
std::string Utf8FromUtf16(std::string_view bytes, bool bigEndian);

}  // namespace zelph
