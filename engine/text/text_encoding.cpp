/*
 * Finds the encoding of a file's bytes by trying the byte-order marks first, then strict UTF-8;
 * the system's code page is the untested last resort.
 */
#include "engine/text/text_encoding.h"

namespace zelph {

std::string DecodeText(std::string_view bytes)
{
    if (bytes.starts_with(kUtf8Mark)) return std::string(bytes.substr(kUtf8Mark.size()));
    if (bytes.starts_with("\xFF\xFE")) return Utf8FromUtf16(bytes.substr(2), false);
    if (bytes.starts_with("\xFE\xFF")) return Utf8FromUtf16(bytes.substr(2), true);
    if (IsValidUtf8(bytes)) return std::string(bytes);
    return Utf8FromSystemCodePage(bytes);
}

}  // namespace zelph
