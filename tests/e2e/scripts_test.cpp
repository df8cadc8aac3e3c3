// Products named in every script, from the builder to the uninstaller: each product tree is built
// by MakeMedium, installed in one of the ways of starting (a person at the windows, /SILENT,
// /VERYSILENT, /CHECK; from a folder or from a one-file setup), judged on disk byte and stamp
// for byte and stamp, its shortcuts read by lnkinfo and started, its entry exported by reg.exe,
// and removed by the entry's quiet command to nothing. CTest runs this program under a Western
// and a Japanese system code page, and for accounts whose names each code page cannot hold
// (ZELPH_CODE_PAGE names the code page each run expects, ZELPH_WINE_USER the account).
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/text/text_encoding.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::SetupDriver;
using Lines = std::vector<std::string>;

enum class Way { Windows, Silent, VerySilent, Check };
enum class Form { Folder, OneFile };

struct Script {
    const char* name;
    std::string product;  // the product's name: its folder, its shortcuts, its entry
    std::string folder;   // a sub-folder
    std::string file;     // a file in it
    std::string program;  // the program the shortcuts start
    Way way;
    Form form;
};

// Every way of starting meets every form once, each with another script.
std::vector<Script> Scripts()
{
    return {
        {"LatinWithAccents", "Crème Brûlée Ça", "Données", "Résumé ñ ø.txt", "Lançeur.exe", Way::Windows, Form::Folder},
        {"Cyrillic", "Дмитрий Тул", "Документы", "Отчёт.txt", "Запуск.exe", Way::Silent, Form::OneFile},
        {"Greek", "Εργαλείο", "Έγγραφα", "Σημείωση.txt", "Εκκίνηση.exe", Way::VerySilent, Form::Folder},
        {"ChineseSimplified", "工具箱", "文档", "说明.txt", "启动.exe", Way::Check, Form::OneFile},
        {"Japanese", "ツール", "資料", "日本語のファイル.txt", "起動.exe", Way::Windows, Form::OneFile},
        {"Korean", "도구", "문서", "설명서.txt", "실행.exe", Way::Silent, Form::Folder},
        {"Arabic", "أداة", "مستندات", "ملاحظة.txt", "تشغيل.exe", Way::VerySilent, Form::OneFile},
        // Outside the Basic Multilingual Plane (surrogate pairs), and a combining accent.
        {"EmojiAndCombiningMarks", "Rocket 🚀", "Docs 📁", "Notes 😀 e\u0301.txt", "Start 🎉.exe", Way::Check, Form::Folder},
    };
}

constexpr char kSource[] = "E:\\src";
constexpr char kMedium[] = "E:\\medium";
constexpr char kOneFile[] = "E:\\Setup.exe";
constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

void Write(const std::string& path, const std::string& bytes)
{
    test::WriteBytes(path, bytes);
    // Setup.exe carries stamps to the even second, as the format it keeps them in does.
    test::SetLocalWriteTime(path, 2025, 3, 4, 5, 6, 8);
}

class ScriptsTest : public ::testing::TestWithParam<Script> {
protected:
    void SetUp() override
    {
        Clean();
        const Script& s = GetParam();
        for (const std::string& folder : {std::string(kSource), Product(), Product() + "\\" + s.folder})
            test::MakeFolder(folder);
        Write(Product() + "\\" + s.program, test::ReadBytes(test::BuildFolder() + "\\tools\\Demo.exe"));
        Write(Product() + "\\" + s.folder + "\\" + s.file, s.product + " — " + s.file + "\r\n");
    }
    void TearDown() override { Clean(); }

    void Clean() const
    {
        const std::string& product = GetParam().product;
        test::DeleteKey(HKEY_LOCAL_MACHINE, kUninstallKey + product);
        for (const std::string& name : test::FolderNames("E:")) test::RemoveTree("E:\\" + name);
        test::RemoveTree(Installed());
        test::RemoveTree(test::ShellFolder("Programs") + "\\" + product);
        test::RemoveTree(DesktopLink());
    }

    std::string Product() const { return std::string(kSource) + "\\" + GetParam().product; }
    std::string Installed() const { return "D:\\" + GetParam().product; }
    std::string DesktopLink() const { return test::ShellFolder("Desktop") + "\\" + GetParam().product + ".lnk"; }
    std::string GroupLink() const
    {
        return test::ShellFolder("Programs") + "\\" + GetParam().product + "\\" + GetParam().product + ".lnk";
    }

    // The setup as the row starts it: Setup.exe in the medium folder, or the one-file setup.
    std::unique_ptr<SetupDriver> StartSetup(const std::string& arguments) const
    {
        if (GetParam().form == Form::Folder) return std::make_unique<SetupDriver>(kMedium, arguments);
        return std::make_unique<SetupDriver>(
            test::OtherProgram{std::string("\"") + kOneFile + "\"" + (arguments.empty() ? "" : " " + arguments)}, "E:\\");
    }

    void Install() const
    {
        const Script& s = GetParam();
        if (s.way == Way::Check) {
            auto check = StartSetup("/CHECK");
            ASSERT_EQ(check->WaitForExit(), 0) << check->Output();
            EXPECT_NE(check->Output().find("Product: " + s.product), std::string::npos) << check->Output();
            EXPECT_NE(check->Output().find("The medium would install."), std::string::npos) << check->Output();
            EXPECT_FALSE(test::Exists(Installed())) << "/CHECK installs nothing";
        }
        // Through the windows in English, whose texts the driver reads, in a Japanese locale too.
        const char* arguments = s.way == Way::Windows ? "/LANG=en" : s.way == Way::Silent ? "/SILENT /DRIVE=D" : "/VERYSILENT /DRIVE=D";
        auto setup = StartSetup(arguments);
        const int code = s.way == Way::Windows ? test::InstallThroughWindows(*setup, 'D', s.product) : setup->WaitForExit(std::chrono::seconds(60));
        ASSERT_EQ(code, 0) << setup->Output();
        EXPECT_TRUE(setup->WaitForStartedPrograms());
    }

    void ExpectShortcutStartsTheProgram(const std::string& link) const
    {
        const std::string program = Installed() + "\\" + GetParam().program;
        const bool beyondThePlane = std::any_of(link.begin(), link.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0xF0;  // a four-byte UTF-8 sequence
        });
        const auto fields = beyondThePlane ? test::ShortcutFieldsOwnReader(link) : test::ShortcutFields(link);
        const auto field = [&](const char* name) { return fields.count(name) ? fields.at(name) : "(none)"; };
        // The location block holds an 8-bit path, which only ASCII keeps in every code page;
        // otherwise the target is in the environment block's Unicode string.
        const bool ascii = std::all_of(program.begin(), program.end(), [](char c) { return c > 0; });
        EXPECT_EQ(field(ascii ? "Local path" : "Environment variables location"), program) << link;
        EXPECT_EQ(field("Relative path"), program) << link;
        EXPECT_EQ(field("Working directory"), Installed()) << link;
        EXPECT_EQ(field("Description"), GetParam().product) << link;
        EXPECT_EQ(field("Icon location"), program) << link;
        EXPECT_EQ(test::StartSampleThroughShortcut(link, Installed()), program) << link;
        test::RemoveTree(Installed() + "\\LastRun.txt");  // the program's own note, which no removal takes
    }

    void ExpectEntry() const
    {
        const auto values = test::ExportedValues(std::string("HKEY_LOCAL_MACHINE\\") + kUninstallKey + GetParam().product);
        const auto value = [&](const char* name) { return values.count(name) ? values.at(name) : "(none)"; };
        const std::string uninstaller = Installed() + "\\Unset.exe";
        EXPECT_EQ(value("DisplayName"), GetParam().product);
        EXPECT_EQ(value("InstallLocation"), Installed());
        EXPECT_EQ(value("DisplayIcon"), Installed() + "\\" + GetParam().program);
        std::string command = value("UninstallString");
        if (command.size() > 1 && command.front() == '"' && command.back() == '"') command = command.substr(1, command.size() - 2);
        EXPECT_EQ(command, uninstaller);
        EXPECT_NE(value("QuietUninstallString").find(uninstaller), std::string::npos) << value("QuietUninstallString");
    }

    void RemoveByTheEntry() const
    {
        const std::string command =
            test::RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey + GetParam().product, "QuietUninstallString");
        SetupDriver removal(test::OtherProgram{command}, "C:\\");
        EXPECT_EQ(removal.WaitForExit(std::chrono::seconds(60)), 0) << command << "\n" << removal.Output();
        EXPECT_TRUE(removal.WaitForStartedPrograms());
        EXPECT_TRUE(test::WaitUntil([&] { return !test::Exists(Installed()); })) << "nothing left of " << Installed();
        EXPECT_FALSE(test::Exists(DesktopLink()));
        EXPECT_FALSE(test::Exists(test::ShellFolder("Programs") + "\\" + GetParam().product));
        EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kUninstallKey + GetParam().product, "DisplayName"), "(missing)");
    }
};

TEST(CodePage, IsTheOneThisRunIsFor)
{
    const char* expected = std::getenv("ZELPH_CODE_PAGE");
    ASSERT_NE(expected, nullptr) << "CTest names the system code page of each run";
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
    if (const wchar_t* user = _wgetenv(L"ZELPH_WINE_USER")) {
        const std::string own = test::ShellFolder("Desktop", InstallScope::User);
        EXPECT_NE(own.find(Utf8(user)), std::string::npos) << own;
    }
}

TEST_P(ScriptsTest, BuiltInstalledJudgedAndRemoved)
{
    std::string output;
    const std::string oneFile = GetParam().form == Form::OneFile ? std::string(" \"/ONEFILE=") + kOneFile + "\"" : "";
    ASSERT_EQ(test::RunMakeMedium("\"" + Product() + "\" " + kMedium + oneFile, output), 0) << output;
    EXPECT_NE(output.find("Product " + GetParam().product + " from " + Product()), std::string::npos) << output;

    Install();
    EXPECT_EQ(test::TreeOf(Installed(), {"Unset.exe", "Install Record.txt"}), test::TreeOf(Product()));
    ExpectShortcutStartsTheProgram(DesktopLink());
    ExpectShortcutStartsTheProgram(GroupLink());
    ExpectEntry();
    RemoveByTheEntry();
}

INSTANTIATE_TEST_SUITE_P(Names, ScriptsTest, ::testing::ValuesIn(Scripts()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelph
