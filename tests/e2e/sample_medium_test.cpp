// The sample medium shipped with the installer, installed as a user would get it: its shortcut
// starts the product from the chosen drive, and the system's program list shows the product.
#include <windows.h>

#include <gtest/gtest.h>

#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;

std::string SampleMedium()
{
    return test::BuildFolder() + "\\medium";
}

TEST(SampleMedium, ShortcutStartsTheProductOnTheChosenDriveAndTheProgramListShowsIt)
{
    test::RemoveTree("E:\\Zelph Demo");
    SetupDriver setup(SampleMedium(), "/VERYSILENT /DRIVE=E");
    ASSERT_EQ(setup.WaitForExit(), 0) << setup.Output();
    ASSERT_TRUE(test::Exists("E:\\Zelph Demo\\Demo.exe"));

    EXPECT_EQ(test::StartSampleThroughShortcut(test::ShellFolder("Desktop") + "\\Zelph Demo.lnk",
                                               "E:\\Zelph Demo"),
              "E:\\Zelph Demo\\Demo.exe");

    SetupDriver list(test::OtherProgram{"uninstaller.exe --list"}, "C:\\");
    EXPECT_EQ(list.WaitForExit(), 0);
    EXPECT_NE(list.Output().find("Zelph Demo"), std::string::npos) << list.Output();

    // The entry as the system's own registry tool reads it: what package managers look for.
    SetupDriver query(test::OtherProgram{"reg.exe query \"HKLM\\SOFTWARE\\Microsoft\\Windows\\"
                                         "CurrentVersion\\Uninstall\\Zelph Demo\""}, "C:\\");
    EXPECT_EQ(query.WaitForExit(), 0);
    SYSTEMTIME today;
    GetLocalTime(&today);
    char date[16];
    wsprintfA(date, "%04d%02d%02d", today.wYear, today.wMonth, today.wDay);
    const std::string entry = query.Output();
    for (const std::string& value :
         {std::string("DisplayVersion    REG_SZ    2.4.1"),
          std::string("Publisher    REG_SZ    Zelph Sample Software"),
          std::string("DisplayIcon    REG_SZ    E:\\Zelph Demo\\Demo.exe"),
          std::string("InstallDate    REG_SZ    ") + date,
          std::string("UninstallString    REG_SZ    \"E:\\Zelph Demo\\Unset.exe\""),
          std::string("QuietUninstallString    REG_SZ    \"E:\\Zelph Demo\\Unset.exe\" /VERYSILENT "
                      "/SUPPRESSMSGBOXES /NORESTART"),
          std::string("InstallRecord    REG_SZ    E:\\Zelph Demo\\Install Record.txt")})
        EXPECT_NE(entry.find(value), std::string::npos) << value << "\n" << entry;
}

}  // namespace
}  // namespace zelph
