// The road of a typical run, through the real windows of Setup.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using Rows = std::vector<std::string>;

const char kProductKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My Tool";

std::string RegistryValue(const char* name)
{
    char text[512] = "";
    DWORD size = sizeof text;
    if (RegGetValueA(HKEY_LOCAL_MACHINE, kProductKey, name, RRF_RT_REG_SZ, nullptr, text, &size))
        return "(missing)";
    return text;
}

std::string ShellFolder(const char* name)
{
    char text[MAX_PATH] = "";
    DWORD size = sizeof text;
    RegGetValueA(HKEY_CURRENT_USER,
                 "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", name,
                 RRF_RT_REG_SZ, nullptr, text, &size);
    return text;
}

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::WriteSampleMedium(medium.Path());
        test::WriteBytes(medium / "Icon.inf", "C:\\My Tool\\App.exe");
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProductKey);
        test::RemoveTree("E:\\My Tool");
    }
    void TearDown() override
    {
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kProductKey);
        test::RemoveTree("E:\\My Tool");
        test::RemoveTree(ShellFolder("Programs") + "\\My Tool");
        DeleteFileA((ShellFolder("Desktop") + "\\My Tool.lnk").c_str());
    }

    test::ScratchFolder medium{"D:\\medium"};
};

TEST_F(RoadTest, PickInstallClose)
{
    SetupDriver setup(medium.Path());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    HWND window = setup.SetupWindow();
    EXPECT_EQ(setup.Text(window), "My Tool Setup");
    RECT frame;
    GetWindowRect(window, &frame);
    EXPECT_EQ(frame.left, 182);
    EXPECT_EQ(frame.top, 105);

    HWND files = setup.ControlAt(304, 64);
    HWND licence = setup.ControlAt(16, 152);
    HWND install = setup.ControlAt(312, 248);
    HWND close = setup.ControlAt(407, 248);
    HWND label2 = setup.ControlAt(312, 200);
    HWND required = setup.ControlAt(408, 200);
    HWND free = setup.ControlAt(408, 216);
    ASSERT_TRUE(files && licence && install && close && label2 && required && free);
    EXPECT_EQ(setup.ListRows(files), (Rows{"My Tool\\App.exe", "My Tool\\Data\\Readme.txt"}));
    EXPECT_EQ(setup.CheckMarks(files), (std::vector<bool>{true, true}));
    EXPECT_EQ(setup.ListRows(licence), (Rows{"Licence line 1", "Licence line 2"}));
    EXPECT_EQ(setup.Text(label2), "Space Required.");
    EXPECT_EQ(setup.Text(required), "2  kilo bytes");
    EXPECT_NE(setup.Text(free).find("  mega bytes"), std::string::npos);
    EXPECT_EQ(setup.Text(install), "Install");
    EXPECT_EQ(setup.Text(close), "Close");
    EXPECT_FALSE(IsWindowEnabled(setup.Backdrop())) << "the backdrop waits behind the window";

    setup.PickDrive('E');
    setup.Click(install);
    ASSERT_TRUE(test::WaitUntil([&] { return setup.Text(label2) == "My Tool Installation Finished."; }))
        << setup.Text(label2);
    EXPECT_EQ(setup.Text(required), "");
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\App.exe"), std::string(1500, 'A'));
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\Data\\Readme.txt"), std::string(999, 'R'));
    EXPECT_EQ(test::ReadBytes(ShellFolder("Desktop") + "\\My Tool.lnk"), "E:\\My Tool\\App.exe");
    EXPECT_EQ(test::ReadBytes(ShellFolder("Programs") + "\\My Tool\\My Tool.lnk"),
              "E:\\My Tool\\App.exe");
    EXPECT_EQ(RegistryValue("DisplayName"), "(missing)") << "registered only on close";

    setup.Click(close);
    EXPECT_EQ(setup.WaitForExit(), 0);
    EXPECT_EQ(RegistryValue("DisplayName"), "My Tool");
    EXPECT_EQ(RegistryValue("UninstallString"), "\"E:\\My Tool\\Unset.exe\"");
    EXPECT_EQ(RegistryValue("InstallRoot"), "E:\\My Tool");
    EXPECT_EQ(RegistryValue("InstallDrive"), "E:\\");
}

}  // namespace
}  // namespace zelph
