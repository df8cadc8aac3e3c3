// /DIR= names the product's folder anywhere on a local drive: the sample product installed there
// by its one-file setup, unattended and with progress, judged on disk against the product tree,
// its shortcuts read by lnkinfo and started, its entry exported by reg.exe, and removed by the
// entry's quiet command with every folder it created; and the forms it refuses, before anything
// is written.
#include <windows.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;

constexpr char kProduct[] = "Zelph Demo";
constexpr char kLog[] = "E:\\dir.log";
constexpr char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Zelph Demo";

struct DirForm {
    const char* name;
    std::string dir;        // as typed after /DIR=
    std::string installed;  // the product's folder; "" when the form is refused
    std::string created;    // the topmost folder the installation creates
    std::string refusal;    // what a refused form says
};

const std::string kTooLong = "D:\\" + std::string(220, 'x') + "\\Zelph Demo";

std::vector<DirForm> Forms()
{
    return {
        {"ProgramFilesWithSpaces", "C:\\Program Files\\Zelph Demo", "C:\\Program Files\\Zelph Demo", "C:\\Program Files\\Zelph Demo", ""},
        {"DeepWithMissingParents", "D:\\Apps\\Tools\\Zelph Demo", "D:\\Apps\\Tools\\Zelph Demo", "D:\\Apps", ""},
        {"DriveRoot", "D:\\", "D:\\Zelph Demo", "D:\\Zelph Demo", ""},
        {"ProductFolderAtTheRoot", "D:\\Zelph Demo", "D:\\Zelph Demo", "D:\\Zelph Demo", ""},
        {"TrailingBackslash", "D:\\Apps\\Zelph Demo\\", "D:\\Apps\\Zelph Demo", "D:\\Apps", ""},
        {"ForwardSlashes", "D:/Apps/Zelph Demo", "D:\\Apps\\Zelph Demo", "D:\\Apps", ""},
        {"Relative", "Apps\\Zelph Demo", "", "", "is not a full path on a drive (such as D:\\Apps\\Zelph Demo)"},
        {"Network", "\\\\server\\share\\Zelph Demo", "", "", "is on the network; name a folder on a local drive"},
        {"TooLong", kTooLong, "", "", "is too long: " + kTooLong + "\\Docs\\License.txt would be"},
    };
}

struct Talk {
    const char* name;
    const char* switches;
};

const Talk kTalks[] = {{"VerySilent", "/VERYSILENT /SUPPRESSMSGBOXES"}, {"Silent", "/SILENT /SUPPRESSMSGBOXES"}};

// A tree's lines with their stamps to the even second below, as an installation keeps stamps
// (the format it carries them in counts seconds in twos).
std::vector<std::string> InTwoSecondSteps(std::vector<std::string> lines)
{
    for (std::string& line : lines) {
        if (line.back() == '\\') continue;
        char& last = line.back();
        last = static_cast<char>('0' + (last - '0') / 2 * 2);
    }
    return lines;
}

class DirTest : public ::testing::TestWithParam<std::tuple<DirForm, Talk>> {
protected:
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    static void Clean()
    {
        test::DeleteKey(HKEY_LOCAL_MACHINE, kEntry);
        for (const char* folder : {"C:\\Program Files\\Zelph Demo", "D:\\Zelph Demo", "D:\\Apps"}) test::RemoveTree(folder);
        test::RemoveTree(test::ShellFolder("Programs") + "\\Zelph Demo");
        test::RemoveTree(DesktopLink());
    }
    static std::string DesktopLink() { return test::ShellFolder("Desktop") + "\\Zelph Demo.lnk"; }

    const DirForm& Form() const { return std::get<0>(GetParam()); }

    int Install(std::string& said) const
    {
        test::ScratchFolder empty("E:\\empty");
        SetupDriver setup(test::OtherProgram{"\"" + test::BuildFolder() + "\\Zelph Demo Setup.exe\" " +
                                             std::get<1>(GetParam()).switches + " \"/DIR=" + Form().dir + "\" /LOG=" + kLog},
                          empty.Path());
        const int code = setup.WaitForExit(std::chrono::seconds(60));
        setup.WaitForStartedPrograms();
        said = setup.Output();
        return code;
    }

    // Nothing of the product on the drives, on the desktop, in the Start menu or the registry.
    static void ExpectNothingThere()
    {
        for (const char* folder : {"C:\\Program Files\\Zelph Demo", "D:\\Zelph Demo", "D:\\Apps"})
            EXPECT_FALSE(test::Exists(folder)) << folder;
        EXPECT_FALSE(test::Exists(DesktopLink()));
        EXPECT_FALSE(test::Exists(test::ShellFolder("Programs") + "\\Zelph Demo"));
        EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "DisplayName"), "(missing)");
    }

    void ExpectShortcut(const std::string& link) const
    {
        const std::string program = Form().installed + "\\Demo.exe";
        const auto fields = test::ShortcutFields(link);
        const auto field = [&](const char* name) { return fields.count(name) ? fields.at(name) : "(none)"; };
        EXPECT_EQ(field("Local path"), program) << link;
        EXPECT_EQ(field("Working directory"), Form().installed) << link;
        EXPECT_EQ(field("Icon location"), program) << link;
        EXPECT_EQ(field("Description"), kProduct) << link;
    }
};

TEST_P(DirTest, InstallsThereOrRefusesBeforeWriting)
{
    std::string said;
    const int code = Install(said);
    if (Form().installed.empty()) {
        EXPECT_EQ(code, 1) << said;
        EXPECT_NE(said.find("/DIR=" + Form().dir + " " + Form().refusal), std::string::npos) << said;
        EXPECT_EQ(said.find("Usage"), std::string::npos) << "the reason says enough: " << said;
        ExpectNothingThere();
        return;
    }
    ASSERT_EQ(code, 0) << said;
    const std::string& installed = Form().installed;
    // Below Program Files the folder takes Program Files' protection; elsewhere it is given it.
    const std::string log = test::ReadBytes(kLog);
    const std::string protection = installed.starts_with("C:\\Program Files\\")
                                       ? "Folder inherits the protection of C:\\Program Files: " + installed + "\r\n"
                                       : "Folder protected: " + installed + " D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
    EXPECT_NE(log.find(protection), std::string::npos) << log;
    EXPECT_EQ(test::TreeOf(installed, {"Unset.exe", "Install Record.txt"}),
              InTwoSecondSteps(test::TreeOf(test::BuildFolder() + "\\product\\Zelph Demo")));
    ExpectShortcut(DesktopLink());
    ExpectShortcut(test::ShellFolder("Programs") + "\\Zelph Demo\\Zelph Demo.lnk");
    EXPECT_EQ(test::StartSampleThroughShortcut(DesktopLink(), installed), installed + "\\Demo.exe");
    test::RemoveTree(installed + "\\LastRun.txt");  // the program's own note, which no removal takes

    const auto values = test::ExportedValues(std::string("HKEY_LOCAL_MACHINE\\") + kEntry);
    const auto value = [&](const char* name) { return values.count(name) ? values.at(name) : "(none)"; };
    EXPECT_EQ(value("InstallLocation"), installed);
    EXPECT_EQ(value("InstallRoot"), installed);
    EXPECT_EQ(value("DisplayIcon"), installed + "\\Demo.exe");
    EXPECT_EQ(value("UninstallString"), "\"" + installed + "\\Unset.exe\"");
    EXPECT_EQ(value("QuietUninstallString"), "\"" + installed + "\\Unset.exe\" /VERYSILENT /SUPPRESSMSGBOXES /NORESTART");

    SetupDriver removal(test::OtherProgram{value("QuietUninstallString")}, "C:\\");
    EXPECT_EQ(removal.WaitForExit(std::chrono::seconds(60)), 0) << removal.Output();
    EXPECT_TRUE(removal.WaitForStartedPrograms());
    EXPECT_TRUE(test::WaitUntil([&] { return !test::Exists(Form().created); })) << Form().created << " stays";
    ExpectNothingThere();
}

// With /SILENT the progress window names the file being copied in the folder. Read while the run
// waits on a box: the copy meets a folder where a file must go.
TEST(SilentDir, TheProgressWindowShowsTheFolder)
{
    const std::string folder = "D:\\Apps\\Zelph Demo";
    test::RemoveTree("D:\\Apps");
    for (const std::string& made : {std::string("D:\\Apps"), folder, folder + "\\Docs", folder + "\\Docs\\Readme.txt"})
        test::MakeFolder(made);
    SetupDriver setup(test::BuildFolder() + "\\medium", "/SILENT \"/DIR=" + folder + "\"");
    ASSERT_TRUE(test::WaitUntil([&] { return setup.MessageBoxUp(); }, std::chrono::seconds(60))) << setup.Output();
    const HWND progress = FindWindowA("TProgressForm", nullptr);
    ASSERT_TRUE(progress);
    EXPECT_TRUE(setup.Text(GetDlgItem(progress, ui::progress_controls::kFile)).starts_with(folder + "\\"))
        << setup.Text(GetDlgItem(progress, ui::progress_controls::kFile));
    EXPECT_FALSE(setup.WaitForSetupWindow(std::chrono::milliseconds(0))) << "no setup window";
    EXPECT_NE(setup.AnswerMessageBox().text.find("File access denied while copying"), std::string::npos);
    EXPECT_EQ(setup.WaitForExit(), 4);
    test::RemoveTree("D:\\Apps");
}

INSTANTIATE_TEST_SUITE_P(Forms, DirTest, ::testing::Combine(::testing::ValuesIn(Forms()), ::testing::ValuesIn(kTalks)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace zelph
