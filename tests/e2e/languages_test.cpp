// The setup window and the uninstaller in every language they speak, chosen in each way a person
// or a script chooses it: the display language Wine starts with (the test's run is started in the
// language's locale, see CMakeLists.txt), /LANG= with a code, /LANG= with an Inno Setup name. Every control reads its language's text (as shown and as a screen reader
// is told), no text is cut or runs into another at 96 and 144 pixels per inch, a language read
// from right to left mirrors the window, and an installation through the windows completes; its
// uninstaller, started later under an English display, asks and reports in the setup's language.
// The expected texts are read from the language files by this test's own reader.
#include <windows.h>
#include <oleacc.h>

#include <gtest/gtest.h>

#include <map>

#include "engine/core/errors.h"
#include "engine/text/language_files.h"
#include "engine/text/text_encoding.h"
#include "tests/e2e/setup_driver.h"
#include "tests/sample_medium_fixture.h"

namespace zelph {
namespace {

using test::SetupDriver;
using namespace ui::setup_controls;
using Table = std::map<std::string, std::string>;

enum class Way { DisplayLanguage, Code, InnoName };

struct Case {
    std::string file;  // "de.txt"
    Way way;
};

Table TableNamed(const std::string& name)
{
    for (const LanguageFile& file : LanguageFiles())
        if (file.name == name) return test::LanguageTable(file.text);
    throw std::runtime_error("no language file " + name);
}

// A text of the table with its names filled as they are.
std::string Filled(const Table& table, const std::string& key, const std::map<std::string, std::string>& fill)
{
    std::string text = table.at(key);
    for (const auto& [name, value] : fill)
        for (std::size_t at = text.find("{" + name + "}"); at != std::string::npos; at = text.find("{" + name + "}"))
            text.replace(at, name.size() + 2, value);
    return text;
}

// Words of no language (a path, a name) as a text shows them: in a right-to-left language
// embedded left to right.
std::string Words(const Table& table, const std::string& words)
{
    return table.at("Direction") == "rtl" ? "\xE2\x80\xAA" + words + "\xE2\x80\xAC" : words;
}

// A text of the table with its names filled by words.
std::string Expected(const Table& table, const std::string& key, const std::map<std::string, std::string>& fill = {})
{
    std::map<std::string, std::string> shown;
    for (const auto& [name, value] : fill) shown[name] = Words(table, value);
    return Filled(table, key, shown);
}

// As a screen reader says a caption: without its "&".
std::string Spoken(const std::string& caption)
{
    std::string spoken;
    for (std::size_t i = 0; i < caption.size(); ++i)
        if (caption[i] != '&' || (i + 1 < caption.size() && caption[i + 1] == '&' && ++i)) spoken += caption[i];
    return spoken;
}

// The letter after a single "&", as Alt takes it: upper case where the script has case.
std::wstring AltLetter(const std::string& caption)
{
    const std::wstring wide = Wide(caption);
    for (std::size_t i = 0; i + 1 < wide.size(); ++i)
        if (wide[i] == L'&' && wide[++i] != L'&') {
            std::wstring letter(1, wide[i]);
            CharUpperBuffW(letter.data(), 1);
            return letter;
        }
    return L"";
}

// What a screen reader is told of a control: its name, or its keyboard shortcut.
std::string AccessibleText(HWND control, HRESULT (STDMETHODCALLTYPE IAccessible::*ask)(VARIANT, BSTR*))
{
    IAccessible* object = nullptr;
    const HRESULT result = AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), IID_IAccessible,
                                                      reinterpret_cast<void**>(&object));
    if (FAILED(result)) throw std::runtime_error("no accessible object: " + SystemMessage(static_cast<DWORD>(result)));
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR text = nullptr;
    std::string said;
    if ((object->*ask)(self, &text) == S_OK && text) said = Utf8(text);
    SysFreeString(text);
    object->Release();
    return said;
}

RECT BoxInClient(HWND form, HWND control)
{
    RECT box;
    GetWindowRect(control, &box);
    MapWindowPoints(nullptr, form, reinterpret_cast<POINT*>(&box), 2);
    if (box.left > box.right) std::swap(box.left, box.right);  // a mirrored window maps right to left
    return box;
}

// The width a text takes at `dpi` in the window's font (8-point, bold for the headings: MS Sans
// Serif of the design, or the face the language names), as the system measures it. The
// program's own font handle cannot be used here: font handles belong to their process.
int TextWidth(const std::string& text, const std::string& face, bool bold, int dpi)
{
    HFONT font = CreateFontW(-MulDiv(11, dpi, 96), 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                             DEFAULT_PITCH | FF_SWISS, Wide(face.empty() ? "MS Sans Serif" : face).c_str());
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    RECT box{0, 0, 0, 0};
    const std::wstring wide = Wide(text);
    DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &box, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return box.right;
}

class LanguagesTest : public test::SampleMediumTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        SampleMediumTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        table_ = TableNamed(GetParam().file);
        dpi_ = GetParam().way == Way::DisplayLanguage ? 144 : 96;
        RegSetKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels", REG_DWORD, &dpi_, sizeof dpi_);
    }
    void TearDown() override
    {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels");
        CoUninitialize();
        SampleMediumTest::TearDown();
    }

    std::string Arguments() const
    {
        switch (GetParam().way) {
        case Way::DisplayLanguage: return "/LOG=D:\\language.log";
        case Way::Code: return "/LANG=" + table_.at("Language") + " /LOG=D:\\language.log";
        case Way::InnoName: return "/LANG=" + table_.at("InnoName") + " /LOG=D:\\language.log";
        }
        return "";
    }

    void ExpectEveryText(SetupDriver& setup) const
    {
        EXPECT_EQ(setup.Text(setup.SetupWindow()), Expected(table_, "SetupTitle", {{"product", "My Tool"}}));
        const std::pair<int, const char*> shown[] = {
            {kLabel1, "SetupFilesHeadingTop"}, {kLabel3, "SetupFilesHeadingBottom"}, {kLabel2, "SetupSpaceRequired"},
            {kLabel4, "SetupFreeSpaceLabel"},  {kInstall, "SetupInstall"},           {kCancle, "SetupClose"}};
        for (const auto& [id, key] : shown) EXPECT_EQ(setup.Text(setup.Control(id)), table_.at(key)) << key;
        const std::pair<int, const char*> named[] = {{kListBox1, "SetupLicenseList"}, {kFileNames, "SetupFilesList"},
                                                     {kDriveBox, "SetupDrive"},       {kInstall, "SetupInstall"},
                                                     {kCancle, "SetupClose"}};
        for (const auto& [id, key] : named) EXPECT_EQ(AccessibleText(setup.Control(id), &IAccessible::get_accName), Spoken(table_.at(key))) << key;
        for (const auto& [id, key] : {std::pair{kInstall, "SetupInstall"}, std::pair{kCancle, "SetupClose"}})
            EXPECT_EQ(AccessibleText(setup.Control(id), &IAccessible::get_accKeyboardShortcut), "Alt+" + Utf8(AltLetter(table_.at(key)))) << key;
        const std::string unit = table_.at("SetupKiloBytes").substr(table_.at("SetupKiloBytes").find('}') + 1);
        EXPECT_TRUE(setup.Text(setup.Control(kInstallSize)).ends_with(unit)) << setup.Text(setup.Control(kInstallSize));
    }

    // Every text lies whole inside its control and the window, and no two run into each other.
    void ExpectNothingCut(SetupDriver& setup) const
    {
        HWND form = setup.SetupWindow();
        RECT client;
        GetClientRect(form, &client);
        EXPECT_EQ(BoxInClient(form, setup.Control(kBevel1)).right, client.right) << "the frame grows with the window";
        const int ids[] = {kLabel1, kLabel3, kLabel2, kInstallSize, kLabel4, kDiskSize, kInstall, kCancle};
        std::vector<RECT> boxes;
        for (int id : ids) {
            HWND control = setup.Control(id);
            const RECT box = BoxInClient(form, control);
            const std::string text = setup.Text(control);
            const bool button = id == kInstall || id == kCancle;
            // A button shows its glyph and a gap beside the caption, whose "&" is not drawn.
            const bool heading = id == kLabel1 || id == kLabel3;
            const int needed = TextWidth(button ? Spoken(text) : text, table_.count("Font") ? table_.at("Font") : "", heading, static_cast<int>(dpi_)) +
                               (button ? MulDiv(16 + 4, static_cast<int>(dpi_), 96) : 0);
            SCOPED_TRACE(text);
            EXPECT_LE(needed, box.right - box.left);
            EXPECT_GE(box.left, 0);
            EXPECT_LE(box.right, client.right);
            for (const RECT& other : boxes) {
                RECT both;
                EXPECT_FALSE(IntersectRect(&both, &box, &other)) << "runs into another text";
            }
            boxes.push_back(box);
        }
    }

    void ExpectReadingDirection(SetupDriver& setup) const
    {
        RECT logo, files;
        GetWindowRect(setup.Control(kImage1), &logo);
        GetWindowRect(setup.Control(kFileNames), &files);
        const bool rightToLeft = table_.at("Direction") == "rtl";
        if (rightToLeft) EXPECT_GE(logo.left, files.right) << "the logo lies right of the file list";
        else EXPECT_LE(logo.right, files.left) << "the logo lies left of the file list";
        const bool mirrored = GetWindowLongW(setup.Control(kGauge1), GWL_EXSTYLE) & WS_EX_LAYOUTRTL;
        EXPECT_EQ(mirrored, rightToLeft) << "the gauge fills from the " << (rightToLeft ? "right" : "left");
    }

    void InstallAndRemove(SetupDriver& setup) const
    {
        setup.PickDrive('D');
        // Alt with the language's letter presses Install, in any script.
        PostMessageW(setup.SetupWindow(), WM_SYSCHAR, AltLetter(table_.at("SetupInstall"))[0], 1 << 29);
        const std::string finished = Expected(table_, "SetupFinished", {{"product", "My Tool"}});
        EXPECT_TRUE(test::WaitUntil([&] { return setup.Text(setup.Control(kLabel2)) == finished; },
                                    std::chrono::seconds(60)))
            << setup.Text(setup.Control(kLabel2));
        setup.Click(setup.Control(kCancle));
        ASSERT_EQ(setup.WaitForExit(std::chrono::seconds(60)), 0) << setup.Output();

        // Later, under the English display of this run, the uninstaller speaks the setup's.
        SetupDriver uninstaller(test::OtherProgram{"\"D:\\My Tool\\Unset.exe\""}, "C:\\");
        const auto question = uninstaller.AnswerMessageBox(std::chrono::seconds(30), IDYES);
        EXPECT_EQ(question.caption, Expected(table_, "UninstallTitle", {{"product", "My Tool"}}));
        EXPECT_EQ(question.text, Expected(table_, "UninstallQuestion", {{"product", "My Tool"}}));
        EXPECT_EQ(uninstaller.AnswerMessageBox(std::chrono::seconds(60)).text,
                  Expected(table_, "UninstallRemoved", {{"product", "My Tool"}}));
        EXPECT_EQ(uninstaller.WaitForExit(std::chrono::seconds(60)), 0) << uninstaller.Output();
        EXPECT_TRUE(uninstaller.WaitForStartedPrograms());
        EXPECT_FALSE(test::Exists("D:\\My Tool"));
    }

    Table table_;
    DWORD dpi_ = 96;
};

TEST_P(LanguagesTest, TheWindowsSpeakTheChosenLanguageWhole)
{
    const std::string code = table_.at("Language");
    SetupDriver setup(medium.Path(), Arguments());
    ASSERT_TRUE(setup.WaitForSetupWindow());
    const std::string loaded = table_.at("SetupSpaceRequired");
    ASSERT_TRUE(test::WaitUntil([&] { return setup.Text(setup.Control(kLabel2)) == loaded; }))
        << setup.Text(setup.Control(kLabel2));
    ExpectEveryText(setup);
    ExpectNothingCut(setup);
    ExpectReadingDirection(setup);
    if (GetParam().way == Way::Code) {
        InstallAndRemove(setup);
    } else {
        setup.Click(setup.Control(kCancle));
        ASSERT_EQ(setup.WaitForExit(std::chrono::seconds(60)), 0) << setup.Output();
    }
    EXPECT_NE(test::ReadBytes("D:\\language.log").find("Language: " + code), std::string::npos);
}

// The vendor's licence in the window's language, where the medium has it (License.<code>.txt),
// from a loose medium and from a one-file setup MakeMedium built from a product folder with it;
// License.txt for any other language.
class VendorLicenceTest : public test::SampleMediumTest {
protected:
    static std::vector<std::string> LicenceShown(SetupDriver&& setup)
    {
        EXPECT_TRUE(setup.WaitForSetupWindow());
        std::vector<std::string> rows;
        test::WaitUntil([&] { return !(rows = setup.ListRows(setup.Control(kListBox1))).empty(); });
        setup.Click(setup.Control(kCancle));
        EXPECT_EQ(setup.WaitForExit(std::chrono::seconds(60)), 0) << setup.Output();
        return rows;
    }

    const std::vector<std::string> german_{"Lizenzvertrag für My Tool", "Zweite Zeile"};
};

TEST_F(VendorLicenceTest, TheLicenceInTheWindowsLanguageFromEitherMedium)
{
    test::WriteBytes(medium.Path() + "\\License.de.txt", "Lizenzvertrag für My Tool\r\nZweite Zeile\r\n");
    const std::vector<std::string> english = LicenceShown(SetupDriver(medium.Path(), "/LANG=fr"));
    ASSERT_FALSE(english.empty());
    EXPECT_NE(english, german_);
    EXPECT_EQ(LicenceShown(SetupDriver(medium.Path(), "/LANG=de")), german_);

    // A product folder with both licences at its top, built into one file.
    test::ScratchFolder product{"D:\\product"};
    test::CopyTree(test::BuildFolder() + "\\product\\Zelph Demo", product.Path());
    test::WriteBytes("D:\\product\\License.txt", "Licence of Zelph Demo\r\n");
    test::WriteBytes("D:\\product\\License.de.txt", "Lizenzvertrag für My Tool\r\nZweite Zeile\r\n");
    std::string output;
    ASSERT_EQ(test::RunMakeMedium("D:\\product D:\\built /ONEFILE=D:\\one.exe /QUIET", output), 0) << output;
    EXPECT_EQ(LicenceShown(SetupDriver(test::OtherProgram{"D:\\one.exe /LANG=de"}, "C:\\")), german_);
    EXPECT_EQ(LicenceShown(SetupDriver(test::OtherProgram{"D:\\one.exe /LANG=ja"}, "C:\\")),
              std::vector<std::string>{"Licence of Zelph Demo"});
    test::RemoveTree("D:\\built");
    DeleteFileW(L"D:\\one.exe");
}

// Four messages a person must understand, in a language of each script and direction: the
// damaged download, too little space, a file error, a medium refused for a row's name; in a box (the windows, /SILENT) and on
// standard error (/VERYSILENT /SUPPRESSMSGBOXES), where the log keeps them in English.
enum class Said { Damaged, NotEnoughSpace, FileError, MediumRefused };
enum class Talk { Windows, SilentWithBoxes, VerySilent };

struct MessageCase {
    std::string file;
    Said said;
    Talk talk;
};

class MessagesTest : public test::SampleMediumTest, public ::testing::WithParamInterface<MessageCase> {
protected:
    void SetUp() override
    {
        SampleMediumTest::SetUp();
        table_ = TableNamed(GetParam().file);
        english_ = TableNamed("en.txt");
    }
    void TearDown() override
    {
        DeleteFileW(Wide(kDamaged).c_str());
        SampleMediumTest::TearDown();
    }

    // What the box or the error line says, in the table's words; and the program to start.
    std::string Expected(const Table& table) const
    {
        switch (GetParam().said) {
        case Said::Damaged: return table.at("SetupDamaged");
        case Said::NotEnoughSpace: return zelph::Expected(table, "NotEnoughSpace", {{"product", "My Tool"}});
        case Said::FileError: return Filled(table, "CannotOpenFile", {{"path", Words(table, medium / "Icon.inf")}});
        case Said::MediumRefused: {
            const std::string why =
                Filled(table, "PathBadName", {{"name", Words(table, "CON")}, {"problem", table.at("PathDeviceName")}});
            const std::string row = Filled(
                table, "MediumRow",
                {{"list", Words(table, "Target.inf")}, {"row", "2"}, {"path", Words(table, "My Tool\\CON")}, {"problem", why}});
            return Filled(table, "MediumRefused", {{"problem", row}});
        }
        }
        return "";
    }

    std::string Command() const
    {
        std::string switches = " /LANG=" + table_.at("Language") + " /LOG=D:\\messages.log";
        if (GetParam().talk == Talk::SilentWithBoxes) switches += " /SILENT";
        if (GetParam().talk == Talk::VerySilent) switches += " /VERYSILENT /SUPPRESSMSGBOXES";
        if (GetParam().talk != Talk::Windows) switches += GetParam().said == Said::NotEnoughSpace ? " /DRIVE=S" : " /DRIVE=E";
        if (GetParam().said == Said::Damaged) return std::string("\"") + kDamaged + "\"" + switches;
        return "\"" + test::BuildFolder() + "\\Setup.exe\"" + switches;
    }

    static constexpr char kDamaged[] = "D:\\Damaged Setup.exe";
    Table table_, english_;
};

TEST_P(MessagesTest, SaysItInTheChosenLanguage)
{
    switch (GetParam().said) {
    case Said::Damaged: {
        const std::string program = test::ReadBytes(test::BuildFolder() + "\\Zelph Demo Setup.exe");
        test::WriteBytes(kDamaged, program.substr(0, program.size() - 1));  // a download cut short
        break;
    }
    case Said::NotEnoughSpace:
        if (GetDriveTypeW(L"S:\\") == DRIVE_NO_ROOT_DIR) GTEST_SKIP() << "no small drive here";
        test::WriteBytes(medium / "files\\App.exe", std::string(2 << 20, 'A'));  // over the 1 MiB S:
        break;
    case Said::FileError: DeleteFileW(Wide(medium / "Icon.inf").c_str()); break;
    case Said::MediumRefused: test::WriteBytes(medium / "Target.inf", "My Tool\\App.exe\r\nMy Tool\\CON\r\n"); break;
    }
    SetupDriver setup(test::OtherProgram{Command()}, medium.Path());
    if (GetParam().talk == Talk::VerySilent) {
        setup.WaitForExit(std::chrono::seconds(60));
        const std::string kind = GetParam().said == Said::NotEnoughSpace ? "Warning: " : "Error: ";
        EXPECT_NE(setup.Output().find(kind + Expected(table_)), std::string::npos) << setup.Output();
        EXPECT_NE(test::ReadBytes("D:\\messages.log").find(kind + Expected(english_)), std::string::npos)
            << "the log says it in English";
        return;
    }
    if (GetParam().talk == Talk::Windows && GetParam().said != Said::Damaged) {
        ASSERT_TRUE(setup.WaitForSetupWindow());
        setup.PickDrive(GetParam().said == Said::NotEnoughSpace ? 'S' : 'E');
        if (GetParam().said == Said::FileError || GetParam().said == Said::MediumRefused)
            setup.Click(setup.Control(kInstall));
    }
    const test::MessageBoxSeen box = setup.AnswerMessageBox(std::chrono::seconds(30));
    const bool failure = GetParam().said != Said::NotEnoughSpace;
    // A failure's box ends its sentence with the language's full stop where it has none.
    const std::string stop = Expected(table_).ends_with(table_.at("FullStop")) ? "" : table_.at("FullStop");
    EXPECT_EQ(box.text, Expected(table_) + (failure ? stop : ""));
    EXPECT_EQ(box.caption, failure ? "Zelph Installer" : table_.at("BoxWarning"));
    if (setup.WaitForSetupWindow(std::chrono::milliseconds(0)) && GetParam().talk == Talk::Windows)
        setup.Click(setup.Control(kCancle));
    EXPECT_NE(setup.WaitForExit(std::chrono::seconds(60)), -1);
}

std::vector<MessageCase> MessageCases()
{
    std::vector<MessageCase> cases;
    for (const char* file : {"de.txt", "ja.txt", "ar.txt"})
        for (Said said : {Said::Damaged, Said::NotEnoughSpace, Said::FileError, Said::MediumRefused})
            for (Talk talk : {Talk::Windows, Talk::SilentWithBoxes, Talk::VerySilent}) cases.push_back({file, said, talk});
    return cases;
}

std::string MessageCaseName(const ::testing::TestParamInfo<MessageCase>& info)
{
    const char* said[] = {"Damaged", "NotEnoughSpace", "FileError", "MediumRefused"};
    const char* talk[] = {"Windows", "SilentWithBoxes", "VerySilent"};
    return info.param.file.substr(0, 2) + "_" + said[static_cast<int>(info.param.said)] + "_" +
           talk[static_cast<int>(info.param.talk)];
}

INSTANTIATE_TEST_SUITE_P(ThreeScripts, MessagesTest, ::testing::ValuesIn(MessageCases()), MessageCaseName);

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (Way way : {Way::DisplayLanguage, Way::Code, Way::InnoName})
        for (const LanguageFile& file : LanguageFiles()) cases.push_back({std::string(file.name), way});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info)
{
    const char* ways[] = {"DisplayLanguage", "Code", "InnoName"};
    std::string name = ways[static_cast<int>(info.param.way)] + std::string("_") + info.param.file;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryLanguage, LanguagesTest, ::testing::ValuesIn(Cases()), CaseName);

}  // namespace
}  // namespace zelph
