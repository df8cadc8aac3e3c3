// The program keeps every text as UTF-8 in std::string; the system's interfaces take UTF-16.
// Wide and Utf8 are the two directions, used at each call into the system. Text that arrives in
// another encoding (an 8-bit file of the medium, an old install record) is turned into UTF-8 by
// DecodeText once, where it is read.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/text/unicode.h"

namespace zelph {

// UTF-16 for the system. Text that is not valid UTF-8 keeps its valid parts; each broken
// sequence becomes U+FFFD.
std::wstring Wide(std::string_view text);
// UTF-8 from the system's UTF-16; a lone surrogate becomes U+FFFD.
std::string Utf8(std::wstring_view text);

// 8-bit text of a code page in UTF-8.
std::string Utf8FromCodePage(std::string_view text, unsigned codePage);
// 8-bit text of the system's code page in UTF-8 (on a system without one, Windows-1252's).
std::string Utf8FromSystemCodePage(std::string_view text);
// A text file's bytes as UTF-8, whatever a vendor's editor wrote: UTF-8 when it starts with its
// byte-order mark or is valid UTF-8 throughout, UTF-16 (little or big endian) when it starts
// with that mark, and otherwise the system's code page. The mark is dropped.
std::string DecodeText(std::string_view bytes);
// The mark that starts the UTF-8 files the program writes for others to read.
inline constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

}  // namespace zelph
