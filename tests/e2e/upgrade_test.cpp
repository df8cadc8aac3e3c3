// Version after version, as a vendor ships them and a fleet or a person installs them: three
// versions of a generated product whose program carries a version resource, each built by
// MakeMedium into a loose medium and a one-file setup. Each row stages an installation, runs a
// setup of another (or the same) version from either kind of setup in every mode, and judges the
// installed tree by bytes and stamps against the version it must be, the entry, the record and the
// exit code.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/sha256.h"
#include "tests/e2e/run_modes.h"
#include "tests/e2e/setup_driver.h"
#include "tests/support.h"

namespace zelph {
namespace {

using test::Mode;
using test::Outcome;
using test::Source;

constexpr char kProduct[] = "Upgrade Test";
constexpr char kEntry[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Upgrade Test";
constexpr char kBuilt[] = "D:\\versions";
constexpr char kOnD[] = "D:\\Upgrade Test";
constexpr char kProgramFiles[] = "C:\\Program Files\\Upgrade Test";
constexpr char kOnE[] = "E:\\Apps\\Upgrade Test";
// What the installation writes besides the product's files.
const std::vector<std::string> kOwnFiles{"Unset.exe", "Install Record.txt"};

// What each version holds: 2.0 changes the program and the licence, drops docs\readme.txt, adds
// docs\changes.txt and renames plugins\ to addons\; 3.0 changes the program and the changes.
struct Version {
    const char* number;
    int month;  // its files' stamps: the first of this month, 10:00
    std::vector<std::pair<std::string, std::string>> files;
};

const Version kVersions[] = {
    {"1.0", 1, {{"docs\\readme.txt", "read me, 1.0"}, {"plugins\\a.dll", "plug-in a"}, {"licence.txt", "licence 1.0"}}},
    {"2.0", 2, {{"docs\\changes.txt", "changes, 2.0"}, {"addons\\a.dll", "plug-in a"}, {"licence.txt", "licence 2.0"}}},
    {"3.0", 3, {{"docs\\changes.txt", "changes, 3.0"}, {"addons\\a.dll", "plug-in a"}, {"licence.txt", "licence 2.0"}}},
};

std::string ProductOf(const std::string& version)
{
    return std::string(kBuilt) + "\\" + version + "\\" + kProduct;
}

// Makes a folder and the ones above it that are missing.
void MakeFolders(const std::string& path)
{
    const std::size_t cut = path.find_last_of('\\');
    if (cut != std::string::npos && cut > 2 && !test::Exists(path.substr(0, cut))) MakeFolders(path.substr(0, cut));
    if (!test::Exists(path)) test::MakeFolder(path);
}

void Build(const Version& version)
{
    const std::string product = ProductOf(version.number);
    MakeFolders(product);
    std::vector<std::pair<std::string, std::string>> files = version.files;
    files.emplace_back("Upgrade.exe", test::ReadBytes(test::BuildFolder() + "\\tests\\Versioned-" + version.number + ".exe"));
    for (const auto& [name, bytes] : files) {
        const std::string path = product + "\\" + name;
        MakeFolders(path.substr(0, path.find_last_of('\\')));
        test::WriteBytes(path, bytes);
        test::SetLocalWriteTime(path, 2026, version.month, 1, 10, 0, 0);
    }
    const std::string at = std::string(kBuilt) + "\\" + version.number;
    std::string output;
    ASSERT_EQ(test::RunMakeMedium("\"" + product + "\" \"" + at + "\\medium\" /PROGRAM=Upgrade.exe \"/ONEFILE=" + at +
                                      "\\Upgrade Test Setup.exe\" /QUIET",
                                  output),
              0)
        << output;
}

std::string SetupCommand(const char* version, const Source& source, const Mode& mode, const std::string& switches = "")
{
    const std::string at = std::string(kBuilt) + "\\" + version;
    const std::string setup = source.oneFile ? at + "\\Upgrade Test Setup.exe" : at + "\\medium\\Setup.exe";
    return "\"" + setup + "\" " + mode.switches + " " + switches;
}

std::string WorkingFolder(const char* version, const Source& source)
{
    return source.oneFile ? "C:\\" : std::string(kBuilt) + "\\" + version + "\\medium";
}

// A setup of `version` as the mode says, with `switches`; a person keeps the place the window
// shows, as a person upgrading does.
Outcome Setup(const char* version, const Source& source, const Mode& mode, const std::string& switches = "")
{
    return test::Run(SetupCommand(version, source, mode, switches), mode, WorkingFolder(version, source), false);
}

// What an administrator stages before the run: a quiet installation of a version.
void Staged(const char* version, const std::string& switches = "/DRIVE=D")
{
    const Outcome outcome = Setup(version, {"Folder", false}, test::kModes[2], switches);
    ASSERT_EQ(outcome.code, 0) << outcome.said;
}

std::string Entry(const char* name)
{
    return test::RegistryText(HKEY_LOCAL_MACHINE, kEntry, name);
}

// The installed folder holds exactly `version`, bytes and stamps, and the entry says so.
void ExpectExactly(const std::string& folder, const char* version)
{
    EXPECT_EQ(test::TreeOf(folder, kOwnFiles), test::TreeOf(ProductOf(version))) << folder << " is not " << version;
    EXPECT_EQ(Entry("DisplayVersion"), version);
    EXPECT_EQ(Entry("InstallLocation"), folder);
    const std::string record = test::ReadBytes(folder + "\\Install Record.txt");
    EXPECT_EQ(Sha256Hex(record), Entry("InstallRecordSHA256")) << "the entry vouches for the record";
}

// Both shortcuts start the program in `folder`.
void ExpectShortcutsTo(const std::string& folder)
{
    for (const std::string& link : {test::ShellFolder("Desktop") + "\\Upgrade Test.lnk",
                                    test::ShellFolder("Programs") + "\\Upgrade Test\\Upgrade Test.lnk"})
        EXPECT_EQ(test::ShortcutFields(link)["Local path"], folder + "\\Upgrade.exe") << link;
}

void ExpectNoLeftovers(const std::string& folder)
{
    for (const std::string& line : test::TreeOf(folder))
        EXPECT_EQ(line.find(".zelph-"), std::string::npos) << line;
}

int RemoveQuietly()
{
    const Outcome outcome = test::Run(Entry("QuietUninstallString"), test::kModes[2]);
    return outcome.code;
}

// Who a row is run by: a person at the windows, a run that proceeds by itself, or both.
enum class By { Everyone, Unattended, Person };

struct Row {
    const char* name;
    By by;
    std::function<void(const Source&, const Mode&)> run;
};

std::vector<Row> Rows()
{
    return {
        {"PlainUpgrade", By::Everyone,
         [](const Source& source, const Mode& mode) {
             Staged("1.0");
             test::WriteBytes(std::string(kOnD) + "\\docs\\readme.txt", "the user's notes");  // 2.0 drops it
             test::WriteBytes(std::string(kOnD) + "\\docs\\mine.txt", "the user's own");
             const Outcome outcome = Setup("2.0", source, mode);
             EXPECT_EQ(outcome.code, 0) << outcome.said;
             EXPECT_EQ(test::TreeOf(kOnD, {"Unset.exe", "Install Record.txt", "docs\\readme.txt", "docs\\mine.txt"}),
                       test::TreeOf(ProductOf("2.0")));
             EXPECT_EQ(test::ReadBytes(std::string(kOnD) + "\\docs\\readme.txt"), "the user's notes");
             EXPECT_EQ(test::ReadBytes(std::string(kOnD) + "\\docs\\mine.txt"), "the user's own");
             EXPECT_FALSE(test::Exists(std::string(kOnD) + "\\plugins")) << "1.0's folder went with its file";
             EXPECT_EQ(Entry("DisplayVersion"), "2.0");
             ExpectNoLeftovers(kOnD);
             // The removal takes what the installations put there, the user's own file stays.
             EXPECT_EQ(RemoveQuietly(), 0);
             const auto onlyTheUsersFile = [] {
                 const std::vector<std::string> tree = test::TreeOf(kOnD);
                 return tree.size() == 2 && tree[0] == "docs\\" && tree[1].starts_with("docs\\mine.txt ");
             };
             EXPECT_TRUE(test::WaitUntil(onlyTheUsersFile)) << testing::PrintToString(test::TreeOf(kOnD));
             EXPECT_EQ(Entry("DisplayName"), "(missing)");
         }},
        {"UpgradeInProgramFiles", By::Everyone,
         [](const Source& source, const Mode& mode) {
             Staged("1.0", std::string("\"/DIR=") + kProgramFiles + "\"");
             const Outcome outcome = Setup("2.0", source, mode);
             EXPECT_EQ(outcome.code, 0) << outcome.said;
             ExpectExactly(kProgramFiles, "2.0");
             EXPECT_FALSE(test::Exists(kOnD));
             EXPECT_FALSE(test::Exists("C:\\Upgrade Test"));
         }},
        {"UpgradeOnAnotherDrive", By::Everyone,
         [](const Source& source, const Mode& mode) {
             Staged("1.0", std::string("\"/DIR=") + kOnE + "\"");
             const Outcome outcome = Setup("2.0", source, mode);
             EXPECT_EQ(outcome.code, 0) << outcome.said;
             ExpectExactly(kOnE, "2.0");
             EXPECT_FALSE(test::Exists("C:\\Upgrade Test"));
         }},
        {"MoveByDir", By::Unattended,
         [](const Source& source, const Mode& mode) {
             Staged("1.0");
             const Outcome outcome = Setup("2.0", source, mode, std::string("\"/DIR=") + kProgramFiles + "\"");
             EXPECT_EQ(outcome.code, 0) << outcome.said;
             ExpectExactly(kProgramFiles, "2.0");
             ExpectShortcutsTo(kProgramFiles);
             EXPECT_TRUE(test::WaitUntil([] { return !test::Exists(kOnD); })) << "the earlier installation went";
         }},
        {"MoveByPickingADrive", By::Person,
         [](const Source& source, const Mode& mode) {
             Staged("1.0", std::string("\"/DIR=") + kOnE + "\"");
             const Outcome outcome = test::Run(SetupCommand("2.0", source, mode), mode, WorkingFolder("2.0", source));
             EXPECT_EQ(outcome.code, 0) << outcome.said;
             ExpectExactly(kOnD, "2.0");
             ExpectShortcutsTo(kOnD);
             EXPECT_FALSE(test::Exists("E:\\Apps")) << "the earlier installation went, with the folder it made above it";
         }},
        {"RepairKeepsTheRecord", By::Everyone,
         [](const Source& source, const Mode& mode) {
             Staged("2.0");
             const std::string record = test::ReadBytes(std::string(kOnD) + "\\Install Record.txt");
             DeleteFileA((std::string(kOnD) + "\\docs\\changes.txt").c_str());
             test::WriteBytes(std::string(kOnD) + "\\licence.txt", "changed by somebody");
             const Outcome outcome = Setup("2.0", source, mode);
             EXPECT_EQ(outcome.code, 0) << outcome.said;
             ExpectExactly(kOnD, "2.0");
             EXPECT_EQ(test::ReadBytes(std::string(kOnD) + "\\Install Record.txt"), record) << "the same lines";
         }},
        {"DowngradeRefused", By::Everyone,
         [](const Source& source, const Mode& mode) {
             Staged("3.0");
             const std::vector<std::string> three = test::TreeOf(kOnD);
             const Outcome outcome = Setup("2.0", source, mode);
             EXPECT_EQ(outcome.code, mode.person ? 0 : 1638) << outcome.said;
             EXPECT_NE(outcome.said.find("Upgrade Test 3.0 is installed, which is newer than 2.0 on this medium."),
                       std::string::npos)
                 << outcome.said;
             EXPECT_EQ(test::TreeOf(kOnD), three) << "nothing was written";
             EXPECT_EQ(Entry("DisplayVersion"), "3.0");
         }},
        {"DowngradeAllowed", By::Everyone,
         [](const Source& source, const Mode& mode) {
             Staged("3.0");
             const Outcome outcome = Setup("2.0", source, mode, "/ALLOWDOWNGRADE");
             EXPECT_EQ(outcome.code, 0) << outcome.said;
             ExpectExactly(kOnD, "2.0");
         }},
        {"OverTheRunningProgram", By::Unattended,
         [](const Source& source, const Mode& mode) {
             Staged("1.0");
             test::SetupDriver program(test::OtherProgram{std::string("\"") + kOnD + "\\Upgrade.exe\""}, kOnD);
             ASSERT_TRUE(test::WaitUntil([] {
                 return CreateFileA((std::string(kOnD) + "\\Upgrade.exe").c_str(), GENERIC_WRITE, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr) == INVALID_HANDLE_VALUE;
             })) << "the program holds its file";
             const Outcome outcome = Setup("2.0", source, mode, "/NOCLOSEAPPLICATIONS");
             EXPECT_EQ(outcome.code, 3010) << outcome.said;
             EXPECT_EQ(Entry("DisplayVersion"), "2.0") << "the entry describes what the restart finishes";
             program.Kill();
             const Outcome restart = test::Run("wineboot.exe -r", test::kModes[2]);
             ASSERT_EQ(restart.code, 0);
             ExpectExactly(kOnD, "2.0");
             ExpectNoLeftovers(kOnD);
         }},
    };
}

class UpgradeTest : public ::testing::TestWithParam<std::tuple<Row, Source, Mode>> {
protected:
    static void SetUpTestSuite()
    {
        test::RemoveTree(kBuilt);
        for (const Version& version : kVersions) Build(version);
    }
    void SetUp() override { Clean(); }
    void TearDown() override { Clean(); }

    static void Clean()
    {
        for (const char* path : {kOnD, kProgramFiles, "E:\\Apps", "C:\\Upgrade Test"}) test::RemoveTree(path);
        test::DeleteKey(HKEY_LOCAL_MACHINE, kEntry);
        test::RemoveTree(test::ShellFolder("Programs") + "\\" + kProduct);
        DeleteFileA((test::ShellFolder("Desktop") + "\\" + kProduct + ".lnk").c_str());
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                           "PendingFileRenameOperations");
    }
};

TEST_P(UpgradeTest, EndsAsTheVersionItMustBe)
{
    const auto& [row, source, mode] = GetParam();
    row.run(source, mode);
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

std::vector<std::tuple<Row, Source, Mode>> Cases()
{
    std::vector<std::tuple<Row, Source, Mode>> cases;
    for (const Row& row : Rows())
        for (const Source& source : test::kSources)
            for (const Mode& mode : test::kModes)
                if (row.by == By::Everyone || (row.by == By::Person) == mode.person) cases.emplace_back(row, source, mode);
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Rows, UpgradeTest, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name + "_" +
           std::get<2>(info.param).name;
});

}  // namespace
}  // namespace zelph
