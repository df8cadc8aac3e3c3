// The shortcut writer against an independent reader: lnkinfo, the libyal tools' reader of the
// format.
#include "engine/formats/shell_link.h"

#include <gtest/gtest.h>

#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

class ShellLinkTest : public ::testing::Test {
protected:
    std::map<std::string, std::string> Read(const std::string& bytes)
    {
        test::WriteBytes(folder / "Read.lnk", bytes);
        return test::ShortcutFields(folder / "Read.lnk");
    }
    test::ScratchFolder folder{"E:\\links"};
};

TEST_F(ShellLinkTest, AnAsciiTargetIsNamedInTheLocationAndAgainInUnicode)
{
    const std::string bytes = ShellLinkBytes("D:\\My Tool\\App.exe", "D:\\My Tool", "My Tool");
    EXPECT_EQ(bytes, ShellLinkBytes("D:\\My Tool\\App.exe", "D:\\My Tool", "My Tool")) << "the same bytes every time";
    auto fields = Read(bytes);
    EXPECT_EQ(fields["Local path"], "D:\\My Tool\\App.exe");
    EXPECT_EQ(fields["Relative path"], "D:\\My Tool\\App.exe");
    EXPECT_EQ(fields["Working directory"], "D:\\My Tool");
    EXPECT_EQ(fields["Description"], "My Tool");
    EXPECT_EQ(fields["Icon location"], "D:\\My Tool\\App.exe");
}

TEST_F(ShellLinkTest, AnyOtherTargetIsNamedInUnicodeOnly)
{
    const std::string target = "D:\\Crème Brûlée\\Ça.exe";
    auto fields = Read(ShellLinkBytes(target, "D:\\Crème Brûlée", "Crème"));
    EXPECT_EQ(fields.count("Local path"), 0u) << fields["Local path"];
    EXPECT_EQ(fields["Environment variables location"], target);
    EXPECT_EQ(fields["Relative path"], target);
    EXPECT_EQ(fields["Description"], "Crème");
}

// A shortcut made for the product at a drive's root, moved with the product to another folder:
// every path in it goes along, the arguments and another file's icon stay.
TEST_F(ShellLinkTest, AMovedShortcutTakesItsPathsAlong)
{
    const std::string made = ShellLinkBytes({"C:\\My Tool\\App.exe", "C:\\My Tool", "My Tool", "/quiet",
                                             "C:\\Windows\\system32\\shell32.dll", 3});
    auto fields = Read(RelocatedShellLink(made, "C:\\My Tool", "D:\\Apps\\My Tool"));
    EXPECT_EQ(fields["Local path"], "D:\\Apps\\My Tool\\App.exe");
    EXPECT_EQ(fields["Working directory"], "D:\\Apps\\My Tool");
    EXPECT_EQ(fields["Command line arguments"], "/quiet");
    EXPECT_EQ(fields["Icon location"], "C:\\Windows\\system32\\shell32.dll");
}

}  // namespace
}  // namespace zelph
