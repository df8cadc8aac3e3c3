// The medium builder, run as a vendor runs it: from a product folder to a medium that Setup.exe
// checks and installs, the installed folder equal to the product folder byte for byte and stamp
// for stamp. Its refusals are tests/builders_test.py's, one table for both builders.
#include <windows.h>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/text/text_encoding.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using Lines = std::vector<std::string>;

const char kProduct[] = "E:\\src\\Café Tool";  // a code-page letter in the product's name
const char kMedium[] = "E:\\medium";
const char kInstalled[] = "D:\\Café Tool";

void Write(const std::string& path, const std::string& bytes, int year = 2024)
{
    test::WriteBytes(path, bytes);
    // Setup.exe carries stamps to the even second, as the format it keeps them in does.
    test::SetLocalWriteTime(path, year, 6, 7, 8, 9, 10);
}

class MakeMediumTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clean();
        for (const char* folder : {"E:\\src", kProduct, "E:\\src\\Café Tool\\bin",
                                   "E:\\src\\Café Tool\\Docs", "E:\\src\\Café Tool\\Docs\\Old Notes",
                                   "E:\\src\\Café Tool\\Empty Folder"})
            test::MakeFolder(folder);
        Write(std::string(kProduct) + "\\Demo.exe", test::ReadBytes(test::BuildFolder() + "\\tools\\Demo.exe"));
        Write(std::string(kProduct) + "\\License.txt", "Use it well.\r\n");
        Write(std::string(kProduct) + "\\bin\\helper dll.dll", std::string(3000, 'h'));
        Write(std::string(kProduct) + "\\Docs\\Résumé.txt", "café\r\n");
        Write(std::string(kProduct) + "\\Docs\\Old Notes\\1999.txt", "old", 1999);
        Write(std::string(kProduct) + "\\Docs\\empty.dat", "");
    }
    void TearDown() override { Clean(); }

    static void Clean()
    {
        for (const char* folder : {"E:\\src", kMedium, "E:\\medium.zelph-new", "E:\\medium.zelph-old", kInstalled})
            test::RemoveTree(folder);
        test::DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Café Tool");
        test::RemoveTree(test::ShellFolder("Desktop") + "\\Café Tool.lnk");
        test::RemoveTree(test::ShellFolder("Programs") + "\\Café Tool");
    }

    std::string output;
};

TEST_F(MakeMediumTest, BuildsAMediumThatInstallsTheProductFolderAsItStands)
{
    ASSERT_EQ(test::RunMakeMedium(std::string("\"") + kProduct + "\" " + kMedium, output), 0) << output;
    EXPECT_NE(output.find("Product Café Tool from E:\\src\\Café Tool: 6 files in 5 folders"), std::string::npos) << output;
    EXPECT_NE(output.find("The medium would install."), std::string::npos) << output;
    EXPECT_EQ(test::ReadBytes(std::string(kMedium) + "\\License.txt"), "Use it well.\r\n");
    EXPECT_EQ(test::ReadBytes(std::string(kMedium) + "\\Folders.inf"),
              "\xEF\xBB\xBF" "Café Tool\r\nCafé Tool\\bin\r\nCafé Tool\\Docs\r\nCafé Tool\\Docs\\Old Notes\r\n"
              "Café Tool\\Empty Folder\r\n");

    SetupDriver check(std::string(kMedium), "/CHECK");
    EXPECT_EQ(check.WaitForExit(), 0) << check.Output();
    EXPECT_EQ(check.Output().find("PROBLEM"), std::string::npos) << check.Output();

    SetupDriver setup(std::string(kMedium), "/VERYSILENT /DRIVE=D");
    ASSERT_EQ(setup.WaitForExit(), 0) << setup.Output();
    EXPECT_EQ(test::TreeOf(kInstalled, {"Unset.exe", "Install Record.txt"}), test::TreeOf(kProduct));

    // The desktop shortcut starts the program from where it was installed.
    EXPECT_EQ(test::StartSampleThroughShortcut(test::ShellFolder("Desktop") + "\\Café Tool.lnk", kInstalled),
              std::string(kInstalled) + "\\Demo.exe");
}

TEST_F(MakeMediumTest, RebuildingReplacesTheMediumWhole)
{
    ASSERT_EQ(test::RunMakeMedium(std::string("\"") + kProduct + "\" " + kMedium + " /QUIET", output), 0) << output;
    EXPECT_EQ(output, "") << "/QUIET says nothing when all is well";
    Write(std::string(kProduct) + "\\Docs\\Added.txt", "new");
    ASSERT_EQ(test::RunMakeMedium(std::string("\"") + kProduct + "\" " + kMedium, output), 0) << output;
    EXPECT_NE(output.find("The medium that stood in E:\\medium was replaced."), std::string::npos) << output;
    EXPECT_NE(test::ReadBytes(std::string(kMedium) + "\\Target.inf").find("Café Tool\\Docs\\Added.txt"),
              std::string::npos);
    EXPECT_EQ(test::FolderNames("E:\\"), (Lines{"medium", "src"})) << "nothing half-made beside it";
}

// Seconds since 1970 of a file's stamp, read by the system.
std::int64_t UnixTimeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
        throw std::runtime_error("cannot read the stamp of " + path + ": " + SystemMessage(GetLastError()));
    const std::uint64_t steps = static_cast<std::uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32 |
                                data.ftLastWriteTime.dwLowDateTime;
    return static_cast<std::int64_t>(steps / 10000000) - 11644473600;
}

// The environment of the programs the test starts, for one scope.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, const std::string& value) : name_(Wide(name))
    {
        if (!SetEnvironmentVariableW(name_.c_str(), Wide(value).c_str()))
            throw std::runtime_error(std::string("cannot set ") + name + ": " + SystemMessage(GetLastError()));
    }
    ~EnvironmentValue() { SetEnvironmentVariableW(name_.c_str(), nullptr); }

private:
    std::wstring name_;
};

// The same product gives the same bytes whenever it is built: the medium's own files, the
// one-file setup and winget's manifest carry the newest of the product's stamps, or
// SOURCE_DATE_EPOCH's, never the clock's; the medium's Setup.exe keeps the program's own.
TEST_F(MakeMediumTest, TheSameProductGivesTheSameBytesWhenBuiltAgain)
{
    const Lines own = {"Folders.inf", "Icon.inf", "License.txt", "Logo.bmp", "Source.inf", "Target.inf"};
    const auto build = [&](const std::string& at) {
        test::MakeFolder(at);
        ASSERT_EQ(test::RunMakeMedium(std::string("\"") + kProduct + "\" \"" + at + "\\medium\" \"/ONEFILE=" + at +
                                          "\\Setup.exe\" \"/WINGET=" + at + "\\winget\" /ID=Cafe.Tool "
                                          "/URL=https://downloads.example.test/CafeToolSetup.exe /QUIET",
                                      output),
                  0)
            << output;
    };
    build("E:\\first");
    for (const std::string& name : own)
        EXPECT_EQ(test::LocalWriteTime("E:\\first\\medium\\" + name), "2024-06-07 08:09:10")
            << name << " carries the newest stamp of the product's files";
    for (const char* name : {"Setup.exe", "winget\\Cafe.Tool.yaml", "winget\\Cafe.Tool.installer.yaml"})
        EXPECT_EQ(test::LocalWriteTime(std::string("E:\\first\\") + name), "2024-06-07 08:09:10") << name;
    build("E:\\again");
    EXPECT_EQ(test::TreeOf("E:\\again"), test::TreeOf("E:\\first")) << "every file, its bytes and its stamp";

    // An hour later by SOURCE_DATE_EPOCH: the medium's own files say so, the product's keep theirs.
    const std::int64_t hourLater = UnixTimeOf(std::string(kProduct) + "\\Demo.exe") + 3600;
    {
        const EnvironmentValue epoch("SOURCE_DATE_EPOCH", std::to_string(hourLater));
        build("E:\\later");
        build("E:\\later again");
    }
    for (const std::string& name : own)
        EXPECT_EQ(test::LocalWriteTime("E:\\later\\medium\\" + name), "2024-06-07 09:09:10") << name;
    EXPECT_EQ(test::TreeOf("E:\\later\\medium\\files"), test::TreeOf("E:\\first\\medium\\files"));
    EXPECT_EQ(test::TreeOf("E:\\later again"), test::TreeOf("E:\\later"));
    for (const char* folder : {"E:\\first", "E:\\again", "E:\\later", "E:\\later again"}) test::RemoveTree(folder);
}

TEST_F(MakeMediumTest, ASourceDateEpochThatIsNoTimeIsRefused)
{
    for (const char* value : {"yesterday", "-1", "315532799", "99999999999999999999"}) {
        const EnvironmentValue epoch("SOURCE_DATE_EPOCH", value);
        EXPECT_EQ(test::RunMakeMedium(std::string("\"") + kProduct + "\" " + kMedium, output), 1) << value;
        EXPECT_NE(output.find("SOURCE_DATE_EPOCH must be a time from 1980 to 2107"), std::string::npos) << output;
        EXPECT_EQ(test::FolderNames("E:\\"), (Lines{"src"})) << "nothing written";
    }
}

}  // namespace
}  // namespace zelph
