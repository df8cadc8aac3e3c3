// What a product needs besides its files, as its vendor's Setup.inf asks: a product of four
// programs (each one that notes how it was started) built by MakeMedium with every section, and
// installed per machine and per user, from the one-file setup and the loose medium, in every mode.
// Each effect is judged from outside: reg export reads the product's values, its file type and the
// extension's offer; lnkinfo the second shortcut; the registry's own PATH starts the tool by name
// through cmd; the shell opens a document through the file type; the prerequisite's note says it
// ran with its switches. A second installation adds no second PATH entry, and the removal leaves
// the registry, PATH (with the entry an administrator made before) and the shell folders as they
// were. A prerequisite's exit code decides whether anything is written at all.
#include <windows.h>
#include <shellapi.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/text/text_encoding.h"
#include "tests/e2e/run_modes.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::Mode;
using test::Outcome;
using test::Source;
using test::Hive;
using test::HiveName;
using test::LocalAppData;

constexpr char kProduct[] = "Settings Test";
constexpr char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Settings Test";
constexpr char kBuilt[] = "E:\\settings";
constexpr char kNotes[] = "C:\\zelph-settings";
constexpr char kProgId[] = "SettingsTest.zdemo";
constexpr char kBefore[] = "C:\\Tools Before";  // a PATH entry an administrator made before

constexpr char kScript[] =
    "; What the settings test's product needs besides its files\r\n"
    "[Shortcuts]\r\n"
    "Settings Notes=Tools\\Notes.exe /notes   ; a second program\r\n"
    "[Path]\r\n"
    "Add=bin\r\n"
    "[FileTypes]\r\n"
    ".zdemo=Zelph Demo Document|Demo.exe\r\n"
    "[Registry]\r\n"
    "InstallDir={app}\r\n"
    "Edition=Test\r\n"
    "[Run]\r\n"
    "AfterInstall=Demo.exe /welcome\r\n"
    "[Prerequisites]\r\n"
    "redist\\prereq.exe=/install /quiet /norestart\r\n";

const char* EnvironmentKey(InstallScope scope)
{
    return scope == InstallScope::Machine ? "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment" : "Environment";
}

std::string FolderFor(InstallScope scope)
{
    return scope == InstallScope::Machine ? std::string("D:\\") + kProduct : LocalAppData() + "\\Programs\\" + kProduct;
}

// A scope's PATH as the registry holds it, with its type: what a new logon's programs get.
struct PathValue {
    std::string text;
    DWORD type = REG_NONE;
    bool operator==(const PathValue&) const = default;
};

PathValue ReadPath(InstallScope scope)
{
    HKEY key = nullptr;
    PathValue path;
    if (RegOpenKeyExW(Hive(scope), Wide(EnvironmentKey(scope)).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return path;
    wchar_t data[8192] = L"";
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegQueryValueExW(key, L"PATH", nullptr, &path.type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS)
        path.text = Utf8(data);
    RegCloseKey(key);
    return path;
}

void WritePath(InstallScope scope, const PathValue& path)
{
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(Hive(scope), Wide(EnvironmentKey(scope)).c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::wstring text = Wide(path.text);
    RegSetValueExW(key, L"PATH", 0, path.type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

std::string Expanded(const std::string& text)
{
    wchar_t expanded[8192] = L"";
    ExpandEnvironmentStringsW(Wide(text).c_str(), expanded, 8192);
    return Utf8(expanded);
}

std::string Note(const char* program)
{
    const std::string path = std::string(kNotes) + "\\" + program + ".txt";
    return test::Exists(path) ? test::ReadBytes(path) : "";
}

// The default values of a key and the keys below it, as reg export says them, by key.
std::map<std::string, std::string> DefaultValues(const std::string& key)
{
    std::map<std::string, std::string> values;
    const std::string text = test::ExportedText(key);
    std::string current;
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = std::min(text.find('\n', start), text.size());
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        // A key's heading names its hive in full: the key is kept by its path below it.
        if (line.starts_with("[")) current = line.substr(line.find('\\') + 1, line.size() - line.find('\\') - 2);
        if (!line.starts_with("@=\"")) continue;
        std::string value;
        for (std::size_t i = 3; i + 1 < line.size(); ++i) {
            if (line[i] == '\\' && i + 2 < line.size()) ++i;
            value += line[i];
        }
        values[current] = value;
    }
    return values;
}

// Everything the installation touches outside its folder, as the judges read it.
std::map<std::string, std::string> SettingsState()
{
    std::map<std::string, std::string> state;
    for (InstallScope scope : {InstallScope::Machine, InstallScope::User}) {
        const std::string hive = HiveName(scope);
        const PathValue path = ReadPath(scope);
        state[hive + " PATH"] = path.text + " (type " + std::to_string(path.type) + ")";
        for (const std::string key : {std::string("Software\\Settings Test"), std::string("Software\\Classes\\") + kProgId,
                                      std::string("Software\\Classes\\.zdemo"), std::string(kEntry)})
            state[hive + "\\" + key] = test::ExportedText(hive + "\\" + key);
        for (const char* folder : {"Desktop", "Programs"}) {
            std::string tree;
            for (const std::string& line : test::TreeOf(test::ShellFolder(folder, scope))) tree += line + "\n";
            state[hive + " " + folder] = tree;
        }
    }
    return state;
}

// Starts `command` through cmd with the PATH a new logon of this user would have: every user's,
// then the user's own, each expanded.
void RunByPath(const std::string& command)
{
    std::string path = Expanded(ReadPath(InstallScope::Machine).text);
    if (const std::string own = ReadPath(InstallScope::User).text; !own.empty()) path += ";" + Expanded(own);
    SetEnvironmentVariableW(L"PATH", Wide(path).c_str());
    test::SetupDriver cmd(test::OtherProgram{"cmd.exe /c " + command}, "C:\\");
    cmd.WaitForExit(std::chrono::seconds(30));
}

// Opens a document as the shell does when it is opened with the product's file type.
void OpenThroughFileType(const std::string& document)
{
    const std::wstring file = Wide(document), progId = Wide(kProgId);
    SHELLEXECUTEINFOW open{};
    open.cbSize = sizeof open;
    open.fMask = SEE_MASK_CLASSNAME | SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    open.lpClass = progId.c_str();
    open.lpVerb = L"open";
    open.lpFile = file.c_str();
    open.nShow = SW_SHOWNORMAL;
    ASSERT_TRUE(ShellExecuteExW(&open)) << SystemMessage(GetLastError());
    if (open.hProcess) {
        WaitForSingleObject(open.hProcess, 30000);
        CloseHandle(open.hProcess);
    }
}

struct ScopeCase {
    const char* name;
    const char* switches;
    InstallScope scope;
};
const ScopeCase kScopes[] = {{"Machine", "/DRIVE=D", InstallScope::Machine}, {"User", "/CURRENTUSER", InstallScope::User}};
void PrintTo(const ScopeCase& scope, std::ostream* out) { *out << scope.name; }

class ProductSettings {
public:
    // Once for the program: every table installs the same medium.
    static void Build()
    {
        static bool built = false;
        if (built) return;
        built = true;
        const std::string product = std::string(kBuilt) + "\\" + kProduct;
        test::RemoveTree(kBuilt);
        test::MakeFolder(kBuilt);
        test::MakeFolder(product);
        const std::string program = test::ReadBytes(test::BuildFolder() + "\\tests\\settings_program.exe");
        for (const char* folder : {"Tools", "bin", "redist"}) test::MakeFolder(product + "\\" + folder);
        for (const char* file : {"Demo.exe", "Tools\\Notes.exe", "bin\\zelphtool.exe", "redist\\prereq.exe"})
            test::WriteBytes(product + "\\" + file, program);
        test::WriteBytes(std::string(kBuilt) + "\\Setup.inf", kScript);
        std::string output;
        ASSERT_EQ(test::RunMakeMedium("\"" + product + "\" \"" + kBuilt + "\\medium\" /PROGRAM=Demo.exe \"/SETUP=" + kBuilt +
                                          "\\Setup.inf\" /VERSION=3.1.4 \"/PUBLISHER=Zelph Settings Vendor\" \"/ONEFILE=" + kBuilt + "\\Settings Test Setup.exe\" /QUIET",
                                      output),
                  0)
            << output;
    }

    static std::string SetupOf(const Source& source)
    {
        return "\"" + std::string(kBuilt) + (source.oneFile ? "\\Settings Test Setup.exe\" " : "\\medium\\Setup.exe\" ");
    }
    static std::string WorkingFolderOf(const Source& source)
    {
        return source.oneFile ? "C:\\" : std::string(kBuilt) + "\\medium";
    }

    // A clean machine with an entry of the administrator's own on both PATHs; the prerequisite
    // ends with `code`.
    static void Prepare(int code)
    {
        for (InstallScope scope : {InstallScope::Machine, InstallScope::User}) {
            test::DeleteKey(Hive(scope), kEntry);
            test::DeleteKey(Hive(scope), "Software\\Settings Test");
            test::DeleteKey(Hive(scope), std::string("Software\\Classes\\") + kProgId);
            test::DeleteKey(Hive(scope), "Software\\Classes\\.zdemo");
            test::RemoveTree(FolderFor(scope));
            PathValue path = ReadPath(scope);
            if (path.text.find(kBefore) == std::string::npos) {
                path.text += (path.text.empty() ? "" : ";") + std::string(kBefore);
                if (path.type == REG_NONE) path.type = REG_SZ;
                WritePath(scope, path);
            }
        }
        test::RemoveTree(kNotes);
        test::MakeFolder(kNotes);
        test::WriteBytes(std::string(kNotes) + "\\prereq.code", std::to_string(code));
    }
};

// A table row's name: its three parts' names.
const auto kTableName = [](const auto& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" + std::get<2>(info.param).name;
};

class ProductSettingsMoveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ProductSettings::Build(); }
    void SetUp() override { ProductSettings::Prepare(0); }
};

class ProductSettingsTest : public ::testing::TestWithParam<std::tuple<ScopeCase, Source, Mode>> {
protected:
    static void SetUpTestSuite() { ProductSettings::Build(); }
    void SetUp() override { ProductSettings::Prepare(0); }
};

TEST_P(ProductSettingsTest, EverySectionIsWrittenAndTheRemovalTakesExactlyItBack)
{
    const auto& [c, source, mode] = GetParam();
    const auto before = SettingsState();
    const PathValue pathBefore = ReadPath(c.scope);
    const std::string folder = FolderFor(c.scope);
    const std::string hive = HiveName(c.scope);
    const bool machine = c.scope == InstallScope::Machine;
    const std::string plain = ProductSettings::SetupOf(source) + mode.switches + " " + c.switches + " /LOG=C:\\settings.log";
    const std::string setup = plain + (mode.person ? "" : " /RUN");
    const Outcome installed = test::Run(setup, mode, ProductSettings::WorkingFolderOf(source), machine, true);
    ASSERT_EQ(installed.code, 0) << installed.said;
    if (mode.person) EXPECT_EQ(installed.offered, "&Start Settings Test") << "the finished window offers the program";

    const std::string prerequisite = Note("prereq");
    EXPECT_NE(prerequisite.find("/install /quiet /norestart"), std::string::npos) << prerequisite;
    EXPECT_NE(prerequisite.find("\\zelph-prerequisite-"), std::string::npos) << "it ran from a private copy: " << prerequisite;
    EXPECT_FALSE(test::Exists(folder + "\\redist\\prereq.txt")) << "not from the product's folder";

    EXPECT_EQ(test::ExportedValues(hive + "\\Software\\Settings Test")["InstallDir"], folder);
    EXPECT_EQ(test::ExportedValues(hive + "\\Software\\Settings Test")["Edition"], "Test");
    const auto entry = test::ExportedValues(hive + "\\" + kEntry);
    EXPECT_EQ(entry.count("DisplayVersion") ? entry.at("DisplayVersion") : "(none)", "3.1.4") << "the builder's /VERSION";
    EXPECT_EQ(entry.count("Publisher") ? entry.at("Publisher") : "(none)", "Zelph Settings Vendor");

    const PathValue path = ReadPath(c.scope);
    EXPECT_EQ(path.text, pathBefore.text + ";" + folder + "\\bin");
    EXPECT_EQ(path.type, pathBefore.type) << "the PATH keeps its type";

    const std::string classes = "Software\\Classes\\";
    const auto type = DefaultValues(hive + "\\" + classes + kProgId);
    EXPECT_EQ(type.count(classes + kProgId) ? type.at(classes + kProgId) : "(none)", "Zelph Demo Document");
    const std::string command = classes + kProgId + "\\shell\\open\\command";
    EXPECT_EQ(type.count(command) ? type.at(command) : "(none)", "\"" + folder + "\\Demo.exe\" \"%1\"");
    EXPECT_NE(test::ExportedText(hive + "\\" + classes + ".zdemo").find(std::string("\"") + kProgId + "\"=\"\""), std::string::npos)
        << "the extension offers the product";

    const std::string notes = test::ShellFolder("Programs", c.scope) + "\\Settings Test\\Settings Notes.lnk";
    auto fields = test::ShortcutFields(notes);
    EXPECT_EQ(fields["Local path"], folder + "\\Tools\\Notes.exe") << notes;
    EXPECT_EQ(fields["Command line arguments"], "/notes");

    RunByPath("zelphtool /frompath");
    EXPECT_NE(Note("zelphtool").find("/frompath"), std::string::npos) << "started by its name through PATH";
    const std::string letter = std::string(kNotes) + "\\letter.zdemo";
    if (machine) {
        OpenThroughFileType(letter);
    } else {
        // Wine's shell reads file types from every user's classes only, not from a user's own
        // (HKCU\Software\Classes): the command the file type holds is started as Windows' shell
        // would start it.
        std::string open = type.count(command) ? type.at(command) : "";
        open.replace(open.find("%1"), 2, letter);
        test::SetupDriver started(test::OtherProgram{open}, "C:\\");
        started.WaitForExit(std::chrono::seconds(30));
    }
    EXPECT_NE(Note("Demo").find("letter.zdemo"), std::string::npos) << "opened through the file type: " << Note("Demo");
    EXPECT_NE(Note("Demo").find("/welcome"), std::string::npos)
        << "the ticked box or /RUN starts the program at the end: " << test::ReadBytes("C:\\settings.log");

    if (source.oneFile) {
        const Outcome again = test::Run(plain, mode, ProductSettings::WorkingFolderOf(source), machine);
        EXPECT_EQ(Note("Demo").find("/welcome"), Note("Demo").rfind("/welcome")) << "a box left alone starts nothing";
        EXPECT_EQ(again.code, 0) << again.said;
        EXPECT_EQ(ReadPath(c.scope), path) << "a second installation adds no second entry";
    }

    const char* value = mode.removalSwitches ? "UninstallString" : "QuietUninstallString";
    const Outcome removed =
        test::Run(test::RegistryText(Hive(c.scope), kEntry, value) + " " + (mode.removalSwitches ? mode.removalSwitches : ""), mode);
    EXPECT_EQ(removed.code, 0) << removed.said;
    EXPECT_TRUE(test::WaitUntil([&] { return !test::Exists(folder); }));
    EXPECT_EQ(SettingsState(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, ProductSettingsTest,
                         ::testing::Combine(::testing::ValuesIn(kScopes), ::testing::ValuesIn(test::kSources),
                                            ::testing::ValuesIn(test::kModes)),
                         kTableName);

// A product moved by /DIR takes its settings along: they name the new folder, the old PATH entry
// goes, and the removal afterwards leaves the machine as it was.
TEST_F(ProductSettingsMoveTest, TheSettingsFollowTheProductToItsNewFolder)
{
    const auto before = SettingsState();
    const PathValue pathBefore = ReadPath(InstallScope::Machine);
    const Mode& quiet = test::kModes[2];
    ASSERT_EQ(test::Run(ProductSettings::SetupOf({"OneFile", true}) + quiet.switches + " /DRIVE=D", quiet).code, 0);
    const Outcome moved = test::Run(ProductSettings::SetupOf({"OneFile", true}) + quiet.switches + " \"/DIR=E:\\Moved\\Settings Test\"", quiet);
    ASSERT_EQ(moved.code, 0) << moved.said;
    EXPECT_TRUE(test::WaitUntil([] { return !test::Exists(FolderFor(InstallScope::Machine)); })) << "the old copy goes";
    const std::string folder = "E:\\Moved\\Settings Test";
    EXPECT_EQ(test::ExportedValues("HKLM\\Software\\Settings Test")["InstallDir"], folder);
    EXPECT_EQ(ReadPath(InstallScope::Machine).text, pathBefore.text + ";" + folder + "\\bin") << "the old entry went";
    const auto type = DefaultValues(std::string("HKLM\\Software\\Classes\\") + kProgId);
    const std::string command = std::string("Software\\Classes\\") + kProgId + "\\shell\\open\\command";
    EXPECT_EQ(type.count(command) ? type.at(command) : "(none)", "\"" + folder + "\\Demo.exe\" \"%1\"");
    const Outcome removed = test::Run(test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "QuietUninstallString"), quiet);
    EXPECT_EQ(removed.code, 0) << removed.said;
    EXPECT_TRUE(test::WaitUntil([&] { return !test::Exists(folder); }));
    EXPECT_EQ(SettingsState(), before);
    test::RemoveTree("E:\\Moved");
}

// A failure after the settings were written (a shortcut that cannot be written, the last of
// them) takes everything back: the registry, PATH, the shell folders are as they were.
class SettingsFailureTest : public ::testing::TestWithParam<std::tuple<ScopeCase, Source, Mode>> {
protected:
    static void SetUpTestSuite() { ProductSettings::Build(); }
    void SetUp() override { ProductSettings::Prepare(0); }
    void TearDown() override { test::RemoveTree(group_); }

    const std::string group_ = test::ShellFolder("Programs", std::get<0>(GetParam()).scope) + "\\Settings Test";
};

TEST_P(SettingsFailureTest, TakesBackEverythingItWrote)
{
    const auto& [c, source, mode] = GetParam();
    test::MakeFolder(group_);
    // Where the second shortcut must go: a folder that holds a file, which nothing replaces.
    test::MakeFolder(group_ + "\\Settings Notes.lnk");
    test::WriteBytes(group_ + "\\Settings Notes.lnk\\kept.txt", "kept");
    const auto before = SettingsState();
    const bool machine = c.scope == InstallScope::Machine;
    const Outcome installed = test::Run(ProductSettings::SetupOf(source) + mode.switches + " " + c.switches + " /LOG=C:\\failed.log",
                                        mode, ProductSettings::WorkingFolderOf(source), machine);
    EXPECT_EQ(installed.code, mode.person ? 0 : 4) << installed.said;
    EXPECT_NE(installed.said.find("Settings Notes.lnk"), std::string::npos) << "the failure names the path: " << installed.said;
    EXPECT_FALSE(test::Exists(FolderFor(c.scope)));
    EXPECT_EQ(SettingsState(), before) << test::ReadBytes("C:\\failed.log");
}

INSTANTIATE_TEST_SUITE_P(Table, SettingsFailureTest,
                         ::testing::Combine(::testing::ValuesIn(kScopes), ::testing::ValuesIn(test::kSources),
                                            ::testing::ValuesIn(test::kModes)),
                         kTableName);

// What the prerequisite's exit code makes of the installation: 3010 and 1641 go on and end with
// the restart's code; any other code stops it before anything is written.
struct PrerequisiteCase {
    const char* name;
    int code;
    bool installs;
};
const PrerequisiteCase kPrerequisites[] = {{"Failed", 5, false}, {"RestartRequired", 3010, true}};
void PrintTo(const PrerequisiteCase& c, std::ostream* out) { *out << c.name; }

class PrerequisiteTest : public ::testing::TestWithParam<std::tuple<PrerequisiteCase, Source, Mode>> {
protected:
    static void SetUpTestSuite() { ProductSettings::Build(); }
};

TEST_P(PrerequisiteTest, ItsExitCodeDecidesWhetherTheInstallationGoesOn)
{
    const auto& [c, source, mode] = GetParam();
    ProductSettings::Prepare(c.code);
    const auto before = SettingsState();
    const Outcome installed = test::Run(ProductSettings::SetupOf(source) + mode.switches + " /DRIVE=D", mode,
                                        ProductSettings::WorkingFolderOf(source));
    EXPECT_NE(Note("prereq").find("/install /quiet /norestart"), std::string::npos);
    if (!c.installs) {
        // The windows said it in a box; unattended, the code says it.
        EXPECT_EQ(installed.code, mode.person ? 0 : 4) << installed.said;
        EXPECT_NE(installed.said.find("prereq.exe ended with exit code 5. Nothing was installed."), std::string::npos)
            << installed.said;
        EXPECT_FALSE(test::Exists(FolderFor(InstallScope::Machine)));
        EXPECT_EQ(SettingsState(), before) << "nothing was written";
        return;
    }
    EXPECT_EQ(installed.code, 3010) << installed.said;
    EXPECT_TRUE(test::Exists(FolderFor(InstallScope::Machine) + "\\Demo.exe"));
    const Outcome removed = test::Run(test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, "QuietUninstallString"), test::kModes[2]);
    EXPECT_EQ(removed.code, 0) << removed.said;
    EXPECT_TRUE(test::WaitUntil([&] { return !test::Exists(FolderFor(InstallScope::Machine)); }));
    EXPECT_EQ(SettingsState(), before);
}

INSTANTIATE_TEST_SUITE_P(Table, PrerequisiteTest,
                         ::testing::Combine(::testing::ValuesIn(kPrerequisites), ::testing::ValuesIn(test::kSources),
                                            ::testing::ValuesIn(test::kModes)),
                         kTableName);
// 1641 (the prerequisite restarts Windows itself) is decided as 3010 is: one row.
INSTANTIATE_TEST_SUITE_P(RestartStarted, PrerequisiteTest,
                         ::testing::Values(std::make_tuple(PrerequisiteCase{"RestartStarted", 1641, true}, test::kSources[1],
                                                           test::kModes[2])),
                         [](const auto&) { return std::string("Folder_VerySilent"); });

}  // namespace
}  // namespace zelph
