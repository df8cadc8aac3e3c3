// Bad media, each tried every way: checked with /CHECK, installed with /VERYSILENT, with /SILENT
// (boxes answered by a person, and suppressed) and through the windows. Whatever the fault: the
// program's own message, no crash, no hang, every unattended run ending by itself with its code,
// and nothing on the target drive but complete copies of files.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "engine/medium/setup_script.h"
#include "tests/e2e/crafted_payload.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"
#include "ui/application.h"

namespace zelph {
namespace {

using test::SetupDriver;

// A Windows bitmap file, 24 bits, 4 x 4, then cut or altered by the cases.
std::string SmallBitmap()
{
    std::string file(54 + 48, '\0');
    const unsigned char header[] = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                    4, 0, 0, 0, 4, 0, 0, 0, 1, 0, 24, 0};
    std::copy(std::begin(header), std::end(header), file.begin());
    return file;
}

struct BadMedium {
    const char* name;
    std::function<void(test::ScratchFolder&)> spoil;
    const char* message;  // what the program says, "" when it installs without a word
    int unattendedExit;   // 0, 3 (medium unreadable or refused) or 4 (failure while installing)
    bool checkPasses;     // what /CHECK concludes
};

void Write(test::ScratchFolder& m, const char* name, const std::string& bytes)
{
    test::WriteBytes(m / name, bytes);
}

void Remove(test::ScratchFolder& m, const char* name)
{
    DeleteFileA((m / name).c_str());
}

std::string Rows(std::initializer_list<const char*> rows)
{
    std::string text;
    for (const char* row : rows) text += std::string(row) + "\r\n";
    return text;
}

const char kProduct2[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Café Tool";

// A row longer than any Windows path is named by its start and its length.
const std::string kTooLongRowMessage = "This medium cannot be installed: Target.inf row 2 (" +
                                       ("My Tool\\" + std::string(100000, 'x')).substr(0, 64) +
                                       "... (100008 characters)) has a name, \"" + std::string(64, 'x') +
                                       "... (100000 characters)\", that is longer than the 255 characters Windows takes in a name";
const std::string kTooLongNameMessage = "This medium cannot be installed: The product's name (the first row of Folders.inf, " +
                                        std::string(300, 'n') + ") is longer than the 255 characters Windows takes in a name";

// 62 bytes of run-length bitmap that claim 16,000 x 16,000 pixels.
std::string LogoBombBytes()
{
    const unsigned char bytes[] = {'B', 'M', 62, 0, 0, 0, 0, 0, 0, 0, 58, 0, 0, 0,           // file header
                                   40, 0, 0, 0, 0x80, 0x3e, 0, 0, 0x80, 0x3e, 0, 0, 1, 0, 8, 0,  // 16000 x 16000, 8 bits
                                   1, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,             // RLE8, 4 bytes
                                   1, 0, 0, 0, 0, 0, 0, 0,                                    // one colour
                                   0, 0, 0, 0,                                                // black
                                   0, 1, 0, 1};                                               // end of the picture
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A 60 MB licence of 3 million rows.
std::string LicenceBombBytes()
{
    std::string row = "Licence row of text\r\n", text;
    text.reserve(row.size() * 3'000'000);
    for (int i = 0; i < 3'000'000; ++i) text += row;
    return text;
}

const BadMedium kLogoBomb{"LogoBomb", [](auto& m) { Write(m, "Logo.bmp", LogoBombBytes()); },
                          "Bitmap image is larger than 4096 x 4096 pixels", 3, false};
const BadMedium kLicenceBomb{"LicenceBomb", [](auto& m) { Write(m, "License.txt", LicenceBombBytes()); },
                             "License.txt is larger than the 4 MiB a licence may be", 3, false};

// What the installation would do to a name, and what it writes itself, judged before anything is
// written: in every way of starting, and from a one-file setup as from a folder.
std::vector<BadMedium> NameRuleCases()
{
    return {
        {"DestinationIsAFolder", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "My Tool\\Data"})); },
         "This medium cannot be installed: Target.inf row 2 (My Tool\\Data) names a folder the installation makes", 3, false},
        {"DestinationIsTheProductFolder", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "my tool"})); },
         "This medium cannot be installed: Target.inf row 2 (my tool) names a folder the installation makes", 3, false},
        {"DestinationIsTheRecord", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "My Tool\\Install Record.txt"})); },
         "This medium cannot be installed: Target.inf row 2 (My Tool\\Install Record.txt) is the installation's own record", 3, false},
        {"DestinationTwice", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "MY TOOL\\app.exe"})); },
         "This medium cannot be installed: Target.inf row 2 (MY TOOL\\app.exe) names the same file as row 1", 3, false},
        {"DestinationDeviceName", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "My Tool\\CON"})); },
         "This medium cannot be installed: Target.inf row 2 (My Tool\\CON) has a name, \"CON\", that is a device name Windows reserves", 3, false},
        {"DestinationDeviceNameWithExtension", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "My Tool\\Data\\nul.txt"})); },
         "This medium cannot be installed: Target.inf row 2 (My Tool\\Data\\nul.txt) has a name, \"nul.txt\", that is a device name Windows reserves", 3, false},
        {"DestinationCom1", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "My Tool\\COM1"})); },
         "This medium cannot be installed: Target.inf row 2 (My Tool\\COM1) has a name, \"COM1\", that is a device name Windows reserves", 3, false},
        {"FolderNamedAsTheUninstaller", [](auto& m) { Write(m, "Folders.inf", Rows({"My Tool", "My Tool\\Data", "My Tool\\unset.exe"})); },
         "This medium cannot be installed: Folders.inf row 3 (My Tool\\unset.exe) names a file the installation writes", 3, false},
        {"FolderEndingWithADot", [](auto& m) { Write(m, "Folders.inf", Rows({"My Tool", "My Tool\\Data."})); },
         "This medium cannot be installed: Folders.inf row 2 (My Tool\\Data.) has a name, \"Data.\", that ends with a dot or a space, which Windows drops", 3, false},
        {"ProductNameEndingWithASpace", [](auto& m) { Write(m, "Folders.inf", Rows({"My Tool ", "My Tool\\Data"})); },
         "This medium cannot be installed: The product's name (the first row of Folders.inf, My Tool ) ends with a dot or a space, which Windows drops", 3, false},
        {"ProductNameOfDots", [](auto& m) { Write(m, "Folders.inf", Rows({". .", "My Tool\\Data"})); },
         "This medium cannot be installed: The product's name (the first row of Folders.inf, . .) ends with a dot or a space, which Windows drops", 3, false},
        {"ProductNameIsADevice", [](auto& m) { Write(m, "Folders.inf", Rows({"NUL", "My Tool\\Data"})); },
         "This medium cannot be installed: The product's name (the first row of Folders.inf, NUL) is a device name Windows reserves", 3, false},
        {"ProductNameTooLong", [](auto& m) { Write(m, "Folders.inf", std::string(300, 'n') + "\r\n"); },
         kTooLongNameMessage.c_str(), 3, false},
        // The vendor's Setup.inf is judged as the builder judges it.
        {"SetupFileFolderNotInTheProduct", [](auto& m) { Write(m, "Setup.inf", Rows({"[Path]", "Add=..\\Shared"})); },
         "This medium cannot be installed: Setup.inf row 2 (Add=..\\Shared) names ..\\Shared, which is not a folder of the product", 3, false},
        {"SetupFilePrerequisiteNotInTheProduct", [](auto& m) { Write(m, "Setup.inf", Rows({"[Prerequisites]", "C:\\evil.exe=/quiet"})); },
         "This medium cannot be installed: Setup.inf row 2 (C:\\evil.exe=/quiet) names C:\\evil.exe, which is not a file of the product", 3, false},
    };
}

std::vector<BadMedium> Cases()
{
    const std::string bitmap = SmallBitmap();
    std::string wrongHeader = bitmap;
    wrongHeader[1] = 'X';
    std::string huge = bitmap;
    huge.replace(18, 8, std::string("\x20\x4e\0\0\x20\x4e\0\0", 8));
    std::vector<BadMedium> cases = {
        {"EmptyLicence", [](auto& m) { Write(m, "License.txt", ""); }, "", 0, true},
        {"EmptyTarget", [](auto& m) { Write(m, "Target.inf", ""); }, "", 0, true},
        {"EmptySource", [](auto& m) { Write(m, "Source.inf", ""); }, "This medium cannot be installed: Source.inf has 0 rows, fewer than the 2 of Target.inf", 3, false},
        {"EmptyFolders", [](auto& m) { Write(m, "Folders.inf", ""); }, "This medium cannot be installed: Folders.inf is empty: its first row must name the product's folder", 3, false},
        {"NulMidFile", [](auto& m) { Write(m, "Target.inf", std::string("My Tool\\App.exe\r\n\0My Tool\\Data\\Readme.txt\r\n", 43)); }, "", 0, true},
        {"LoneCrBreaks", [](auto& m) { Write(m, "Target.inf", "My Tool\\App.exe\rMy Tool\\Data\\Readme.txt\r"); }, "", 0, true},
        {"LfCrBreaks", [](auto& m) { Write(m, "Target.inf", "My Tool\\App.exe\n\rMy Tool\\Data\\Readme.txt\n\r"); }, "This medium cannot be installed: Source.inf has 2 rows, fewer than the 4 of Target.inf", 3, false},
        // An empty row between every two: Folders.inf's name the drive's root, which is passed over.
        {"FoldersLfCrBreaks", [](auto& m) { Write(m, "Folders.inf", "My Tool\n\rMy Tool\\Data\n\r"); }, "", 0, true},
        {"RowOf100000Characters", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe"}) + "My Tool\\" + std::string(100000, 'x') + "\r\n"); },
         kTooLongRowMessage.c_str(), 3, false},
        // Written in the system's code page (1252 here), as media were before UTF-8: read as they were.
        {"CodePageNames", [](auto& m) {
             Write(m, "Folders.inf", Rows({"Caf\xe9 Tool", "Caf\xe9 Tool\\D\xfc"}));
             Write(m, "Target.inf", Rows({"Caf\xe9 Tool\\App\xe9.exe", "Caf\xe9 Tool\\D\xfc\\Readme.txt"}));
         }, "", 0, true},
        {"NoLicence", [](auto& m) { Remove(m, "License.txt"); }, "Cannot open file D:\\medium\\License.txt", 3, false},
        {"NoLogo", [](auto& m) { Remove(m, "Logo.bmp"); }, "Cannot open file D:\\medium\\Logo.bmp", 3, false},
        {"NoTarget", [](auto& m) { Remove(m, "Target.inf"); }, "Cannot open file D:\\medium\\Target.inf", 3, false},
        {"NoSource", [](auto& m) { Remove(m, "Source.inf"); }, "Cannot open file D:\\medium\\Source.inf", 3, false},
        {"NoFolders", [](auto& m) { Remove(m, "Folders.inf"); }, "Cannot open file D:\\medium\\Folders.inf", 3, false},
        {"NoTemplate", [](auto& m) { Remove(m, "Icon.inf"); }, "Cannot open file D:\\medium\\Icon.inf", 3, false},
        {"TargetIsAFolder", [](auto& m) { Remove(m, "Target.inf"); CreateDirectoryA((m / "Target.inf").c_str(), nullptr); }, "Cannot open file D:\\medium\\Target.inf", 3, false},
        {"LogoCutOff", [bitmap](auto& m) { Write(m, "Logo.bmp", bitmap.substr(0, 70)); }, "Stream read error", 3, false},
        {"LogoWrongHeader", [wrongHeader](auto& m) { Write(m, "Logo.bmp", wrongHeader); }, "Bitmap image is not valid", 3, false},
        {"LogoEmpty", [](auto& m) { Write(m, "Logo.bmp", ""); }, "", 0, true},
        {"LogoHugeHeader", [huge](auto& m) { Write(m, "Logo.bmp", huge); }, "Bitmap image is larger than 4096 x 4096 pixels", 3, false},
        kLogoBomb, kLicenceBomb,
        {"TemplateEmpty", [](auto& m) { Write(m, "Icon.inf", ""); }, "", 0, true},
        {"Template10MB", [](auto& m) { Write(m, "Icon.inf", "C:\\My Tool\\App.exe" + std::string(10 << 20, 'x')); }, "", 0, true},
        {"SourceListedTwice", [](auto& m) {
             Write(m, "Target.inf", Rows({"My Tool\\App.exe", "My Tool\\Data\\App2.exe"}));
             Write(m, "Source.inf", Rows({"files\\App.exe", "files\\App.exe"}));
         }, "", 0, true},

        {"FolderBeforeItsParent", [](auto& m) { Write(m, "Folders.inf", Rows({"My Tool", "My Tool\\Data\\Deep", "My Tool\\Data"})); },
         "This medium cannot be installed: Folders.inf row 2 (My Tool\\Data\\Deep) comes before its parent My Tool\\Data is listed", 3, false},
        {"FolderNotCreated", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "Other\\Readme.txt"})); }, "This medium cannot be installed: Target.inf row 2 (Other\\Readme.txt) lies in Other, which Folders.inf does not make", 3, false},
        {"ForbiddenCharacters", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "My Tool\\Data\\a<b>|?*.txt"})); },
         "This medium cannot be installed: Target.inf row 2 (My Tool\\Data\\a<b>|?*.txt) has a character Windows forbids in names", 3, false},
        {"EmptyProductName", [](auto& m) { Write(m, "Folders.inf", Rows({"", "My Tool", "My Tool\\Data"})); },
         "This medium cannot be installed: The product's name (the first row of Folders.inf) is empty", 3, false},
        {"ProductNameWithBackslash", [](auto& m) { Write(m, "Folders.inf", Rows({"My Tool\\", "My Tool\\Data"})); },
         "This medium cannot be installed: The product's name (the first row of Folders.inf, My Tool\\) holds a \"\\\" or \"/\"", 3, false},
        {"TargetOutsideTheDrivesFolders", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "D:\\medium\\Readme.txt"})); },
         "This medium cannot be installed: Target.inf row 2 (D:\\medium\\Readme.txt) is not relative to the drive's root", 3, false},
        {"TargetClimbsOut", [](auto& m) { Write(m, "Target.inf", Rows({"My Tool\\App.exe", "My Tool\\..\\..\\Readme.txt"})); },
         "This medium cannot be installed: Target.inf row 2 (My Tool\\..\\..\\Readme.txt) climbs out of its folder with \"..\"", 3, false},
        {"FolderOnTheNetwork", [](auto& m) { Write(m, "Folders.inf", Rows({"My Tool", "\\\\server\\share"})); },
         "This medium cannot be installed: Folders.inf row 2 (\\\\server\\share) is not relative to the drive's root", 3, false},
        {"SourceShorter", [](auto& m) { Write(m, "Source.inf", Rows({"files\\App.exe"})); }, "This medium cannot be installed: Source.inf has 1 rows, fewer than the 2 of Target.inf", 3, false},
        {"SourceLonger", [](auto& m) { Write(m, "Source.inf", Rows({"files\\App.exe", "files\\Readme.txt", "files\\Extra.txt"})); }, "", 0, true},
        {"SourceMissing", [](auto& m) { Remove(m, "files\\Readme.txt"); }, "File not found", 3, false},
        {"EarlierEntryNotAString", [](auto&) {
             const DWORD number = 7;
             RegSetKeyValueA(HKEY_LOCAL_MACHINE, test::kMyToolKey, "DisplayName", REG_DWORD, &number, 4);
         }, "Invalid data type for 'DisplayName'", 3, true},
        {"EarlierEntryWithoutValues", [](auto&) {
             HKEY key;
             RegCreateKeyExA(HKEY_LOCAL_MACHINE, test::kMyToolKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
             RegCloseKey(key);
         }, "", 0, true},
    };
    for (const BadMedium& rule : NameRuleCases()) cases.push_back(rule);
    return cases;
}

class BadMediaTest : public ::testing::TestWithParam<BadMedium> {
protected:
    void SetUp() override
    {
        Clean();
        test::WriteSampleMedium(medium.Path());
        GetParam().spoil(medium);
        // What a complete copy of each listed file holds, by destination.
        sources = {{"E:\\My Tool\\App.exe", std::string(1500, 'A')},
                   {"E:\\My Tool\\Data\\Readme.txt", std::string(999, 'R')},
                   {"E:\\My Tool\\Data\\App2.exe", std::string(1500, 'A')},
                   {"E:\\Café Tool\\Appé.exe", std::string(1500, 'A')},
                   {"E:\\Café Tool\\Dü\\Readme.txt", std::string(999, 'R')}};
        // The uninstaller beside the files is the installer itself.
        const std::string uninstaller = test::ReadBytes(test::BuildFolder() + "\\Setup.exe");
        sources["E:\\My Tool\\Unset.exe"] = uninstaller;
        sources["E:\\Café Tool\\Unset.exe"] = uninstaller;
    }
    void TearDown() override { Clean(); }

public:
    static void Clean()
    {
        test::RemoveMyTool();
        test::DeleteKey(HKEY_LOCAL_MACHINE, kProduct2);
        for (const std::string& name : test::FolderNames("E:")) test::RemoveTree("E:\\" + name);
        test::RemoveTree(test::ShellFolder("Programs") + "\\Café Tool");
        test::RemoveTree(test::ShellFolder("Desktop") + "\\Café Tool.lnk");
    }

    // Every file on E: is a complete copy of a listed file, or the install record; nothing
    // half-written stays.
    void ExpectOnlyCompleteFiles(const std::string& folder = "E:")
    {
        for (const std::string& name : test::FolderNames(folder)) {
            const std::string path = folder + "\\" + name;
            if (test::IsFolder(path)) {
                ExpectOnlyCompleteFiles(path);
                continue;
            }
            if (name == "Install Record.txt") continue;
            auto expected = sources.find(path);
            ASSERT_NE(expected, sources.end()) << "unexpected file " << path;
            EXPECT_EQ(test::ReadBytes(path), expected->second) << path;
        }
    }

    // A run that failed left the machine as it found it: no folder, shortcut or entry.
    void ExpectNothingInstalled()
    {
        EXPECT_TRUE(test::FolderNames("E:").empty()) << "E: holds " << test::FolderNames("E:").front();
        for (const char* product : {"My Tool", "Café Tool"}) {
            EXPECT_FALSE(test::Exists(test::ShellFolder("Desktop") + "\\" + product + ".lnk")) << product;
            EXPECT_FALSE(test::Exists(test::ShellFolder("Programs") + "\\" + product)) << product;
        }
        EXPECT_EQ(test::UninstallValue("DisplayName"), "(missing)");
        EXPECT_EQ(test::RegistryText(HKEY_LOCAL_MACHINE, kProduct2, "DisplayName"), "(missing)");
    }

    test::ScratchFolder medium{"D:\\medium"};
    std::map<std::string, std::string> sources;
};

TEST_P(BadMediaTest, CheckConcludes)
{
    SetupDriver setup(medium.Path(), "/CHECK");
    EXPECT_EQ(setup.WaitForExit(), GetParam().checkPasses ? 0 : 1) << setup.Output();
    EXPECT_TRUE(test::FolderNames("E:").empty()) << "the check installs nothing";
}

// A medium that claims far more than it holds, or holds far more than a medium needs, is
// refused before the program holds it: the check and the installation stay small.
class BombTest : public BadMediaTest {};

TEST_P(BombTest, IsRefusedInLittleMemory)
{
    for (const char* arguments : {"/CHECK", "/VERYSILENT /SUPPRESSMSGBOXES /DRIVE=E"}) {
        SetupDriver setup(medium.Path(), arguments);
        EXPECT_NE(setup.WaitForExit(std::chrono::seconds(60)), 0) << arguments;
        EXPECT_LT(setup.PeakWorkingSet(), std::size_t{200} << 20) << arguments;
        EXPECT_NE(setup.Output().find(GetParam().message), std::string::npos) << arguments << ": " << setup.Output();
    }
    EXPECT_TRUE(test::FolderNames("E:").empty());
}

INSTANTIATE_TEST_SUITE_P(Bombs, BombTest, ::testing::Values(kLogoBomb, kLicenceBomb),
                         [](const auto& info) { return std::string(info.param.name); });

// The same medium carried in a one-file setup: its files in the payload as the builder lays them
// out, with a right table and hash.
std::string OneFileOf(const std::string& medium)
{
    test::Parts parts;
    for (const char* name : {kLicenseFile, kLogoFile, kTargetFile, kSourceFile, kFoldersFile, kIconFile})
        parts.emplace_back(name, test::ReadBytes(medium + "\\" + name));
    if (test::Exists(medium + "\\" + kSetupScriptFile))
        parts.emplace_back(kSetupScriptFile, test::ReadBytes(medium + "\\" + kSetupScriptFile));
    for (const std::string& name : test::FolderNames(medium + "\\files"))
        parts.emplace_back("files\\" + name, test::ReadBytes(medium + "\\files\\" + name));
    return test::Crafted(test::ReadProgram(test::BuildFolder() + "\\Zelph Demo Setup.exe"), parts);
}

class OneFileRuleTest : public BadMediaTest {};

TEST_P(OneFileRuleTest, IsRefusedBeforeAnythingIsWritten)
{
    test::ScratchFolder folder("D:\\one-file");
    test::WriteBytes(folder / "Setup.exe", OneFileOf(medium.Path()));
    {
        SetupDriver check(test::OtherProgram{"\"" + (folder / "Setup.exe") + "\" /CHECK"}, folder.Path());
        EXPECT_EQ(check.WaitForExit(), 1) << check.Output();
        const std::string refusal = std::string(GetParam().message).substr(std::string("This medium cannot be installed: ").size());
        EXPECT_NE(check.Output().find("PROBLEM: " + refusal), std::string::npos) << check.Output();
    }
    SetupDriver install(test::OtherProgram{"\"" + (folder / "Setup.exe") + "\" /VERYSILENT /SUPPRESSMSGBOXES /DRIVE=E"},
                        folder.Path());
    EXPECT_EQ(install.WaitForExit(), 3) << install.Output();
    EXPECT_NE(install.Output().find(std::string("Error: ") + GetParam().message), std::string::npos) << install.Output();
    EXPECT_TRUE(test::FolderNames("E:").empty()) << "nothing on the drive";
    EXPECT_FALSE(test::Exists(test::ShellFolder("Desktop") + "\\My Tool.lnk"));
    EXPECT_FALSE(test::Exists(test::ShellFolder("Programs") + "\\My Tool"));
    EXPECT_EQ(test::UninstallValue("DisplayName"), "(missing)");
}

INSTANTIATE_TEST_SUITE_P(Rules, OneFileRuleTest, ::testing::ValuesIn(NameRuleCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// How an unattended run is started, and where its messages go.
struct Unattended {
    const char* name;
    const char* switches;
    bool windows;  // the backdrop and the setup window may show
    bool boxes;    // message boxes show, and the test answers them as a person would
};

const Unattended kUnattended[] = {
    {"VerySilent", "/VERYSILENT /DRIVE=E", false, false},
    {"SilentSuppressed", "/SILENT /SUPPRESSMSGBOXES /DRIVE=E", true, false},
    {"SilentWithBoxes", "/SILENT /DRIVE=E", true, true},
};

void ExpectUnattendedRun(BadMediaTest& fixture, const BadMedium& c, const Unattended& mode);

TEST_P(BadMediaTest, EveryUnattendedRunEndsByItselfWithItsCode)
{
    for (const Unattended& mode : kUnattended) {
        SCOPED_TRACE(mode.name);
        Clean();
        test::RemoveTree(medium.Path());
        CreateDirectoryA(medium.Path().c_str(), nullptr);
        test::WriteSampleMedium(medium.Path());
        GetParam().spoil(medium);
        ExpectUnattendedRun(*this, GetParam(), mode);
    }
}

void ExpectUnattendedRun(BadMediaTest& fixture, const BadMedium& c, const Unattended& mode)
{
    SetupDriver setup(fixture.medium.Path(), mode.switches);
    std::vector<std::string> boxes;
    bool windowSeen = false;
    int code = -1;
    test::WaitUntil([&] {
        if (setup.MessageBoxUp()) {
            if (mode.boxes) boxes.push_back(setup.AnswerMessageBox().text);
            else return true;  // a box waits for nobody: a fault
        }
        windowSeen = windowSeen || setup.AnyWindowVisible();
        return (code = setup.WaitForExit(std::chrono::milliseconds(0))) != -1;
    }, std::chrono::seconds(60));
    const std::string output = setup.Output();
    EXPECT_FALSE(!mode.boxes && setup.MessageBoxUp()) << "a message box waits for nobody";
    EXPECT_EQ(code, c.unattendedExit) << output;
    EXPECT_FALSE(!mode.windows && windowSeen) << "no window in a very silent run";
    if (mode.boxes) {
        if (*c.message) {
            ASSERT_FALSE(boxes.empty()) << output;
            EXPECT_EQ(boxes.front(), ui::ExceptionText(c.message));
        } else {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        }
    } else if (*c.message) {
        EXPECT_NE(output.find(std::string("Error: ") + c.message), std::string::npos) << output;
    } else {
        EXPECT_EQ(output.find("Error: "), std::string::npos) << output;
    }
    if (c.unattendedExit != 0) fixture.ExpectNothingInstalled();
    fixture.ExpectOnlyCompleteFiles();
}

TEST_P(BadMediaTest, WindowsShowTheMessageAndStayUsable)
{
    const BadMedium& c = GetParam();
    SetupDriver setup(medium.Path());
    std::vector<std::string> said;
    // Messages of the loading come before the window.
    while (!setup.WaitForSetupWindow(std::chrono::milliseconds(300))) {
        if (setup.MessageBoxUp()) said.push_back(setup.AnswerMessageBox().text);
        else ASSERT_EQ(setup.WaitForExit(std::chrono::milliseconds(0)), -1) << "ended early";
    }
    setup.PickDrive('E');
    setup.Click(setup.Control(ui::setup_controls::kInstall));
    // Whatever Install says, it says before the window handles the Close that follows.
    setup.Click(setup.Control(ui::setup_controls::kCancle));
    int code = -1;
    test::WaitUntil([&] {
        if (setup.MessageBoxUp()) said.push_back(setup.AnswerMessageBox().text);
        return (code = setup.WaitForExit(std::chrono::milliseconds(0))) != -1;
    }, std::chrono::seconds(60));
    EXPECT_EQ(code, 0);
    const std::string expected = *c.message ? ui::ExceptionText(c.message) : "";
    if (*c.message) {
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(said.front(), expected);
    } else {
        EXPECT_TRUE(said.empty()) << said.front();
    }
    // An installation that failed while it wrote is taken back here too. (A medium the unattended
    // run refuses at its start, exit 3, may be installed through the windows after the message.)
    if (c.unattendedExit == 4) ExpectNothingInstalled();
    ExpectOnlyCompleteFiles();
}

INSTANTIATE_TEST_SUITE_P(Media, BadMediaTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zelph
