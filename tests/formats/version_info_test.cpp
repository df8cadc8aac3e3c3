/*
 * Checks that CompareVersions compares dotted parts as numbers, so 1.10 is above 1.9, with missing
 * parts counting as 0 and trailing text ignored.
 */
#include "engine/formats/version_info.h"

#include <gtest/gtest.h>

namespace zelph {
namespace {

TEST(CompareVersions, PartByPartAsNumbers)
{
    const struct {
        const char* a;
        const char* b;
        int order;
    } cases[] = {
        {"2.0", "1.0", 1},      {"1.0", "2.0", -1},       {"2.0", "2.0", 0},
        {"2", "2.0.0.0", 0},    {"1.10", "1.9", 1},       {"1.9.1", "1.10", -1},
        {"10.0", "9.99", 1},    {"2.4.1 beta", "2.4.1", 0}, {"2.4.1", "2.4.0.9", 1},
        {"", "", 0},            {"", "0.1", -1},          {"v2", "1", -1},  // no number: 0
        {"18446744073709551616", "1", 1},  // past 64 bits: stops growing, stays the larger
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CompareVersions(c.a, c.b), c.order) << c.a << " against " << c.b;
        // Swapping the two must flip the sign exactly, since results are compared with 1, 0 and
        // -1.
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.order) << c.b << " against " << c.a;
    }
}

}  // namespace
}  // namespace zelph
