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
// "2.0 large" is 2.0 with 600 small files and a 4 MiB one after them: on the 8 MiB drive T:
// over 1.0 its bytes fit the free space, but its files' pages do not, and the disk fills during the
// copy (in the large file from a loose medium). "2.0 long" has a 48 MiB one, whose copy lasts long enough to be
// killed on the way.
struct Version {
    const char* id;      // its folder below kBuilt
    const char* number;  // the version its program says
    int month;           // its files' stamps: the first of this month, 10:00
    std::vector<std::pair<std::string, std::string>> files;
};

std::vector<std::pair<std::string, std::string>> LargeTwo(std::size_t large_size)
{
    std::vector<std::pair<std::string, std::string>> files{
        {"docs\\changes.txt", "changes, 2.0"}, {"addons\\a.dll", "plug-in a"}, {"licence.txt", "licence 2.0"}};
    for (int i = 0; i < 600; ++i) files.emplace_back("data\\s" + std::to_string(1000 + i) + ".txt", std::string(1, 'a' + i % 26));
    std::string large(large_size, '\0');
    for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>(i >> 12);
    files.emplace_back("data\\zz-large.bin", large);
    return files;
}

const Version kVersions[] = {
    {"1.0", "1.0", 1, {{"docs\\readme.txt", "read me, 1.0"}, {"plugins\\a.dll", "plug-in a"}, {"licence.txt", "licence 1.0"}}},
    {"2.0", "2.0", 2, {{"docs\\changes.txt", "changes, 2.0"}, {"addons\\a.dll", "plug-in a"}, {"licence.txt", "licence 2.0"}}},
    {"3.0", "3.0", 3, {{"docs\\changes.txt", "changes, 3.0"}, {"addons\\a.dll", "plug-in a"}, {"licence.txt", "licence 2.0"}}},
    {"2.0 large", "2.0", 2, LargeTwo(4 << 20)},
    {"2.0 long", "2.0", 2, LargeTwo(48 << 20)},  // a copy long enough to be killed in the middle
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
    const std::string product = ProductOf(version.id);
    MakeFolders(product);
    std::vector<std::pair<std::string, std::string>> files = version.files;
    files.emplace_back("Upgrade.exe", test::ReadBytes(test::BuildFolder() + "\\tests\\Versioned-" + version.number + ".exe"));
    for (const auto& [name, bytes] : files) {
        const std::string path = product + "\\" + name;
        MakeFolders(path.substr(0, path.find_last_of('\\')));
        test::WriteBytes(path, bytes);
        test::SetLocalWriteTime(path, 2026, version.month, 1, 10, 0, 0);
    }
    const std::string at = std::string(kBuilt) + "\\" + version.id;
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

// The installed folder holds exactly `version` (by its id), bytes and stamps, and the entry says so.
void ExpectExactly(const std::string& folder, const std::string& version)
{
    EXPECT_EQ(test::TreeOf(folder, kOwnFiles), test::TreeOf(ProductOf(version))) << folder << " is not " << version;
    EXPECT_EQ(Entry("DisplayVersion"), version.substr(0, 3));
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

// Everything an installation is, to compare: its tree with the record and the uninstaller, its
// shortcuts' bytes, its entry as reg.exe exports it.
constexpr char kOnT[] = "T:\\Upgrade Test";
// The journal of a run under way, in the product's folder.
constexpr char kBackupJournal[] = ".zelph-backup\\Journal.txt";

std::vector<std::string> InstallationAt(const std::string& folder)
{
    std::vector<std::string> state = test::TreeOf(folder);
    for (const std::string& link : {test::ShellFolder("Desktop") + "\\Upgrade Test.lnk",
                                    test::ShellFolder("Programs") + "\\Upgrade Test\\Upgrade Test.lnk"})
        state.push_back(link + (test::Exists(link) ? " " + Sha256Hex(test::ReadBytes(link)) : " (none)"));
    for (const auto& [name, value] : test::ExportedValues(std::string("HKEY_LOCAL_MACHINE\\") + kEntry))
        state.push_back(name + "=" + value);
    return state;
}

// The shell's Desktop folder elsewhere for a scope.
class DesktopOn {
public:
    explicit DesktopOn(const std::string& folder) : before_(test::ShellFolder("Desktop"))
    {
        test::MakeFolder(folder);
        Set(folder);
    }
    ~DesktopOn() { Set(before_); }

private:
    static void Set(const std::string& folder)
    {
        RegSetKeyValueA(HKEY_LOCAL_MACHINE, test::kShellFoldersKey, "Common Desktop", REG_SZ, folder.c_str(),
                        static_cast<DWORD>(folder.size() + 1));
    }
    std::string before_;
};

// A quiet setup of `version`, killed once `reached` holds.
void Killed(const char* version, const Source& source, const Mode& mode, const std::function<bool()>& reached)
{
    test::SetupDriver run(test::OtherProgram{SetupCommand(version, source, mode)}, WorkingFolder(version, source));
    ASSERT_TRUE(test::WaitUntil(reached, std::chrono::seconds(60), std::chrono::milliseconds(1)));
    run.Kill();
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
             if (mode.person) EXPECT_NE(outcome.title.find("Upgrade Test Setup (upgrades the installed 1.0)"), std::string::npos) << outcome.title;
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
        {"DiskFillsDuringTheCopy", By::Everyone,
         [](const Source& source, const Mode& mode) {
             if (!test::Exists("T:\\")) GTEST_SKIP() << "no 8 MiB drive here";
             Staged("1.0", "/DRIVE=T");
             const std::vector<std::string> before = InstallationAt(kOnT);
             const Outcome outcome = Setup("2.0 large", source, mode);
             EXPECT_EQ(outcome.code, mode.person ? 0 : 7) << outcome.said;
             EXPECT_NE(outcome.said.find("Disk full while copying"), std::string::npos) << outcome.said;
             EXPECT_EQ(InstallationAt(kOnT), before) << "1.0 exactly, as it was";
         }},
        {"DiskFullBeforeTheFirstFile", By::Everyone,
         [](const Source& source, const Mode& mode) {
             if (!test::Exists("T:\\")) GTEST_SKIP() << "no 8 MiB drive here";
             Staged("1.0", "/DRIVE=T");
             // Room for 2.0's files by their bytes, not for the uninstaller written before them.
             ULARGE_INTEGER free{};
             ASSERT_TRUE(GetDiskFreeSpaceExA("T:\\", &free, nullptr, nullptr));
             test::WriteBytes("T:\\filler.bin", std::string(free.QuadPart - (512 << 10), 'f'));
             const std::vector<std::string> before = InstallationAt(kOnT);
             const Outcome outcome = Setup("2.0", source, mode);
             EXPECT_EQ(outcome.code, mode.person ? 0 : 7) << outcome.said;
             EXPECT_NE(outcome.said.find("Disk full"), std::string::npos) << outcome.said;
             EXPECT_EQ(InstallationAt(kOnT), before) << "1.0 exactly, as it was";
         }},
        {"DiskFullWhileTheShortcutsAreWritten", By::Everyone,
         [](const Source& source, const Mode& mode) {
             if (!test::Exists("T:\\")) GTEST_SKIP() << "no 8 MiB drive here";
             // The person's desktop lies on T:, which is full when 2.0 writes its shortcut there
             // again (the person had deleted it).
             const DesktopOn desktop("T:\\Desktop");
             Staged("1.0");
             ASSERT_TRUE(DeleteFileA("T:\\Desktop\\Upgrade Test.lnk"));
             const std::vector<std::string> before = InstallationAt(kOnD);
             ULARGE_INTEGER free{};
             ASSERT_TRUE(GetDiskFreeSpaceExA("T:\\", &free, nullptr, nullptr));
             test::WriteBytes("T:\\filler.bin", std::string(free.QuadPart, 'f'));
             const Outcome outcome = Setup("2.0", source, mode);
             EXPECT_EQ(outcome.code, mode.person ? 0 : 7) << outcome.said;
             EXPECT_NE(outcome.said.find(" while writing T:\\Desktop\\Upgrade Test.lnk"), std::string::npos) << outcome.said;
             EXPECT_EQ(InstallationAt(kOnD), before) << "1.0 exactly, as it was";
         }},
        {"KilledInTheMiddleOfAFileThenTheOldVersionAgain", By::Unattended,
         [](const Source& source, const Mode& mode) {
             Staged("1.0");
             const std::vector<std::string> before = InstallationAt(kOnD);
             Killed("2.0 long", source, mode, [] { return test::Exists(std::string(kOnD) + "\\data\\zz-large.bin.zelph-partial"); });
             EXPECT_EQ(Entry("DisplayVersion"), "1.0") << "nothing registered yet";
             // The administrator runs the setup of 1.0 they staged with again: all as it was.
             const Outcome again = Setup("1.0", {"Folder", false}, mode);
             EXPECT_EQ(again.code, 0) << again.said;
             EXPECT_EQ(InstallationAt(kOnD), before);
             ExpectExactly(kOnD, "1.0");
         }},
        {"KilledWhileTheShortcutsAreWrittenThenTheOldVersionAgain", By::Unattended,
         [](const Source& source, const Mode& mode) {
             Staged("1.0");
             const std::vector<std::string> before = InstallationAt(kOnD);
             Killed("2.0 long", source, mode, [] {
                 return test::Exists(std::string(kOnD) + "\\" + kBackupJournal);
             });
             const Outcome again = Setup("1.0", {"Folder", false}, mode);
             EXPECT_EQ(again.code, 0) << again.said;
             EXPECT_EQ(InstallationAt(kOnD), before);
         }},
        {"KilledAfterTheLastFileThenTheNewVersionAgain", By::Unattended,
         [](const Source& source, const Mode& mode) {
             Staged("1.0");
             // The program is the copy's last file: what follows is the record and the entry. It is
             // watched by its stamp, which opens nothing: a look inside would hold the file, and
             // the copy would leave the new one for the restart.
             Killed("2.0 long", source, mode, [] {
                 return test::LocalWriteTime(std::string(kOnD) + "\\Upgrade.exe") == "2026-02-01 10:00:00";
             });
             const Outcome again = Setup("2.0 long", source, mode);
             EXPECT_EQ(again.code, 0) << again.said;
             ExpectExactly(kOnD, "2.0 long");
             ExpectNoLeftovers(kOnD);
         }},
        {"KilledBetweenFilesThenTheNewVersionAgain", By::Unattended,
         [](const Source& source, const Mode& mode) {
             Staged("1.0");
             Killed("2.0 long", source, mode, [] { return test::Exists(std::string(kOnD) + "\\data\\s1300.txt"); });
             const Outcome again = Setup("2.0 long", source, mode);
             EXPECT_EQ(again.code, 0) << again.said;
             ExpectExactly(kOnD, "2.0 long");
             ExpectNoLeftovers(kOnD);
         }},
        {"KilledThenRemoved", By::Unattended,
         [](const Source& source, const Mode& mode) {
             Staged("1.0");
             Killed("2.0 long", source, mode, [] { return test::Exists(std::string(kOnD) + "\\data\\s1100.txt"); });
             EXPECT_EQ(RemoveQuietly(), 0);
             EXPECT_TRUE(test::WaitUntil([] { return !test::Exists(kOnD); })) << testing::PrintToString(test::TreeOf(kOnD));
             EXPECT_EQ(Entry("DisplayName"), "(missing)");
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
        for (const char* path : {kOnD, kProgramFiles, "E:\\Apps", "C:\\Upgrade Test", "T:\\Upgrade Test"}) test::RemoveTree(path);
        DeleteFileA("T:\\filler.bin");
        test::RemoveTree("T:\\Desktop");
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
