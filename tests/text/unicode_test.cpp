#include "engine/text/unicode.h"

#include <gtest/gtest.h>

namespace zelph {
namespace {

// A licence row keeps its own direction in a window of either: decided by its first letter.
TEST(ReadsRightToLeft, TheFirstLetterDecides)
{
    const struct {
        const char* line;
        bool otherwise;
        bool rightToLeft;
    } cases[] = {
        {"You may install this program", true, false},
        {"1. You may install", true, false},
        {"«Café» comes without", true, false},
        {"日本語のライセンス", true, false},
        {"Лицензия", true, false},
        {"يمكنك تثبيت هذا البرنامج", false, true},
        {"3. אתה רשאי להתקין", false, true},
        {"(c) 2026 شركة", false, false},  // "c" is a Latin letter, before the Arabic
        {"— 2026 —", true, true},           // no letter: as the window reads
        {"— 2026 —", false, false},
        {"", true, true},
        {"\xff\xfe", false, false},  // broken bytes decide nothing
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadsRightToLeft(c.line, c.otherwise), c.rightToLeft) << c.line;
}

}  // namespace
}  // namespace zelph
