// 8-bit text on a system without a Windows code page: Windows-1252's, the code page of the
// Western Windows systems.
#include "engine/text/text_encoding.h"

namespace zelph {

namespace {

// 0x80 to 0x9F of Windows-1252; the five it leaves out stand for themselves, as Windows reads them.
constexpr char32_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

}  // namespace

std::string Utf8FromSystemCodePage(std::string_view text)
{
    std::string utf8;
    for (char byte : text) {
        const auto value = static_cast<unsigned char>(byte);
        AppendUtf8(utf8, value >= 0x80 && value < 0xA0 ? kHigh[value - 0x80] : value);
    }
    return utf8;
}

}  // namespace zelph
