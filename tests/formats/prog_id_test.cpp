/*
 * Checks that a ProgID keeps the name's ASCII letters and digits, lower-cases the extension and
 * starts with "Product" when no such character remains.
 */
#include "engine/formats/prog_id.h"

#include <gtest/gtest.h>

namespace zelph {
namespace {

TEST(ProgIdTest, IsMadeOfTheProductsLettersAndTheExtension)
{
    EXPECT_EQ(ProgIdFor("Zelph Demo", ".ZDemo"), "ZelphDemo.zdemo");
    EXPECT_EQ(ProgIdFor("Café-Tool 2", ".x"), "CafTool2.x");
    EXPECT_EQ(ProgIdFor("日本", ".x"), "Product.x") << "a name without a Latin letter or digit";
    EXPECT_EQ(ProgIdStem("Zelph Demo"), "ZelphDemo.");
}

}  // namespace
}  // namespace zelph
