#include "engine/core/search_path.h"

#include <gtest/gtest.h>

namespace zelph {
namespace {

TEST(SearchPathTest, AFolderIsAddedOnceAndTakenOutExactly)
{
    const struct {
        const char* name;
        const char* list;
        const char* with;  // null: named already, left as it is
    } cases[] = {
        {"Empty", "", "D:\\App\\bin"},
        {"Variables", "%SystemRoot%\\system32;%SystemRoot%", "%SystemRoot%\\system32;%SystemRoot%;D:\\App\\bin"},
        {"EndingInASeparator", "C:\\a;", "C:\\a;;D:\\App\\bin"},
        {"NamedInAnotherCase", "C:\\a;d:\\app\\BIN", nullptr},
        {"NamedWithABackslash", "d:\\app\\bin\\;C:\\a", nullptr},
        {"NamedInQuotes", "C:\\a;\"D:\\App\\bin\"", nullptr},
        {"OnlyALongerOne", "D:\\App\\bin2", "D:\\App\\bin2;D:\\App\\bin"},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> with = PathListWith(c.list, "D:\\App\\bin");
        EXPECT_EQ(with.value_or("(named)"), c.with ? c.with : "(named)") << c.name;
        if (with) EXPECT_EQ(PathListWithout(*with, "D:\\App\\bin").value_or("(none)"), c.list) << c.name << ": taken out exactly";
    }
}

TEST(SearchPathTest, TakingOutLeavesEveryOtherEntryAsItWas)
{
    EXPECT_EQ(PathListWithout("D:\\App\\bin;C:\\a", "D:\\App\\bin"), "C:\\a") << "the first entry takes the separator after it";
    EXPECT_EQ(PathListWithout("C:\\a;D:\\App\\bin;C:\\b", "d:\\app\\bin\\"), "C:\\a;C:\\b");
    EXPECT_EQ(PathListWithout("D:\\App\\bin;C:\\a;D:\\App\\bin", "D:\\App\\bin"), "D:\\App\\bin;C:\\a") << "one entry: the last";
    EXPECT_EQ(PathListWithout("C:\\a;C:\\b", "D:\\App\\bin"), std::nullopt);
    EXPECT_EQ(PathListWithout("D:\\App\\bin", "D:\\App\\bin"), "");
}

}  // namespace
}  // namespace zelph
