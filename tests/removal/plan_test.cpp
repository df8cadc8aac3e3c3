// The one path checker, the install record and the removal plan: what may be removed, and what
// is refused even in a record whose hash is right.
#include <gtest/gtest.h>

#include "engine/core/path_rules.h"
#include "engine/platform/record_writer.h"
#include "engine/platform/sha256.h"
#include "engine/removal/plan.h"
#include "engine/text/language.h"
#include "tests/support.h"

namespace zelph {
namespace {

// The refused lines as the log says them.
std::vector<std::string> InEnglish(const std::vector<Message>& refused)
{
    std::vector<std::string> said;
    // The plan keeps its refusals as messages without a language; they become text only here, so
    // the tests compare the English wording.
    for (const Message& line : refused) said.push_back(English().Say(line));
    return said;
}

// One question to IsInside and the answer it must give.
struct InsideCase {
    const char* path;
    const char* folder;
    bool inside;
};

// Adds nothing of its own; it only gives the parameterised test its case type.
class InsideTest : public ::testing::TestWithParam<InsideCase> {};

TEST_P(InsideTest, ComparesWholeComponentsWithoutRegardToCase)
{
    EXPECT_EQ(IsInside(GetParam().path, GetParam().folder), GetParam().inside);
}

// The folder itself counts as inside, with or without a backslash at its end. My Toolbox begins
// with the same letters as My Tool but is another component. Paths with .., with a character
// Windows forbids, on a network share or without a drive are outside even where the text matches,
// because only plain full paths are compared.
INSTANTIATE_TEST_SUITE_P(
    Paths, InsideTest,
    ::testing::Values(InsideCase{"D:\\My Tool\\App.exe", "D:\\My Tool", true},
                      InsideCase{"d:\\my tool\\data\\x.txt", "D:\\My Tool", true},
                      InsideCase{"D:\\My Tool", "D:\\My Tool", true},
                      InsideCase{"D:\\My Tool", "D:\\My Tool\\", true},
                      InsideCase{"D:\\My Toolbox\\App.exe", "D:\\My Tool", false},
                      InsideCase{"D:\\My Tool\\..\\Windows\\x.dll", "D:\\My Tool", false},
                      InsideCase{"D:\\Other\\x", "D:\\My Tool", false},
                      InsideCase{"E:\\My Tool\\x", "D:\\My Tool", false},
                      InsideCase{"\\\\server\\share\\My Tool\\x", "\\\\server\\share\\My Tool", false},
                      InsideCase{"D:\\My Tool\\a|b", "D:\\My Tool", false},
                      InsideCase{"My Tool\\x", "My Tool", false}));

TEST(Sha256, MatchesTheStandardsOwnExamples)
{
    // FIPS 180-2, appendix B.
    EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

TEST(Record, LinesReadBackAsWrittenOnceEach)
{
    const std::vector<RecordLine> lines = {{RecordKind::Folder, "D:\\My Tool"},
                                           {RecordKind::File, "D:\\My Tool\\App.exe"},
                                           {RecordKind::Replaced, "D:\\My Tool\\Café.txt"},
                                           {RecordKind::Shortcut, "C:\\Desktop\\My Tool.lnk"},
                                           {RecordKind::Group, "C:\\Programs\\My Tool"},
                                           {RecordKind::Key, "HKLM\\SOFTWARE\\X"}};
    std::string text;
    for (const RecordLine& line : lines) text += RecordText(line) + "\r\n";
    // Twelve lines go in and six come out: a repeated line is dropped and the first order is kept.
    EXPECT_EQ(ParseRecord(text + text), lines) << "a second installation's lines merge";
    // Lines that cannot be read are kept whole, tab included, and marked Unknown instead of being
    // skipped, so the plan can refuse them by their own text. The second line has no tab and
    // therefore no kind.
    EXPECT_EQ(ParseRecord("rm -rf\tD:\\\r\nD:\\x\r\n"),
              (std::vector<RecordLine>{{RecordKind::Unknown, "rm -rf\tD:\\"}, {RecordKind::Unknown, "D:\\x"}}));
}

class RecordWriterTest : public ::testing::Test {
protected:
    // The writer's lines go to this file beside the record, which takes the record's own name only
    // on Close.
    static constexpr char kWorking[] = "Install Record.txt.zelph-new";
    static constexpr char kMark[] = "\xEF\xBB\xBF";  // UTF-8's, which every record starts with
    std::string Record() const { return test::ReadBytes(folder / kRecordName); }
    std::string Working() const { return test::ReadBytes(folder / kWorking); }
    test::ScratchFolder folder{"D:\\install"};
};

TEST_F(RecordWriterTest, WaitsForItsFolderThenWritesEachLineAsItIsSaid)
{
    RecordWriter writer;
    // Said before the folder is known: the line has to wait in the writer and come first once Open
    // names the folder.
    writer.Add(RecordKind::Shortcut, "C:\\Desktop\\My Tool.lnk");
    // An empty hash means that no earlier record is trusted, as in a first installation.
    writer.Open(folder.Path(), "");
    EXPECT_EQ(Working(), kMark + std::string("shortcut\tC:\\Desktop\\My Tool.lnk\r\n"));
    writer.Add(RecordKind::File, "D:\\install\\App.exe");
    EXPECT_EQ(Working(), kMark + std::string("shortcut\tC:\\Desktop\\My Tool.lnk\r\nfile\tD:\\install\\App.exe\r\n"))
        << "on disk beside the record before it is closed";
    EXPECT_FALSE(test::Exists(folder / kRecordName)) << "no record the entry does not name";
    const std::string hash = writer.Close();
    // The hash covers the file as it lies on disk, the mark at its start included; a hash of the
    // lines alone would not match later.
    EXPECT_EQ(hash, Sha256Hex(Record()));
    EXPECT_EQ(Record(), kMark + std::string("shortcut\tC:\\Desktop\\My Tool.lnk\r\nfile\tD:\\install\\App.exe\r\n"));
    EXPECT_FALSE(test::Exists(folder / kWorking)) << "put in place whole";
}

// A killed run's writer said its lines, sealed them and never closed: its working record and its
// seal stay.
// The next run takes on what the seal vouches for, and nothing that somebody else put there.
TEST_F(RecordWriterTest, TakesOnOnlyWhatAKilledRunWroteAsItsSealSays)
{
    const std::string old = "file\tD:\\install\\Old.exe\r\n";
    // Taken over the bytes written below, which have no mark at their start; the trusted hash is
    // about the file as found, not as it will be rewritten.
    const std::string trusted = Sha256Hex(old);
    const std::string data = "folder\tD:\\install\\Data\r\n";
    const std::string planted = "folder\tC:\\elsewhere\r\n";
    const std::string added = "file\tD:\\install\\New.exe\r\n";
    // The states differ in who wrote the working record: a run alone, somebody else alone, or a
    // run whose file was then replaced or added to.
    enum class Left { KilledRun, PlantedOnly, KilledRunReplaced, KilledRunAddedTo };
    const struct {
        const char* name;
        std::string trusted;  // the hash the entry keeps
        Left left;            // the working record the next run finds
        std::string record;   // the record after the next run
    } cases[] = {
        {"a killed run that carried on the trusted record", trusted, Left::KilledRun, old + data + added},
        {"a killed first installation", "", Left::KilledRun, data + added},
        {"a working record planted, no run's", trusted, Left::PlantedOnly, old + added},
        {"a planted first installation", "", Left::PlantedOnly, added},
        {"a killed run's working record replaced", trusted, Left::KilledRunReplaced, old + added},
        {"a line added after the killed run's", trusted, Left::KilledRunAddedTo, old + data + added},
    };
    for (const auto& c : cases) {
        test::RemoveTree((folder / kWorking));
        if (c.trusted.empty()) test::RemoveTree(folder / kRecordName);
        else test::WriteBytes(folder / kRecordName, old);
        if (c.left == Left::PlantedOnly) {
            // Begins exactly as a run's own file would, with the mark and the trusted lines, so
            // its content gives no hint that it was planted. Only the seal can tell.
            test::WriteBytes(folder / kWorking, kMark + (c.trusted.empty() ? "" : old) + planted);
        } else {
            // Leaving this block destroys the writer without Close, which leaves the disk as a
            // killed run does.
            RecordWriter killed;
            killed.Open(folder.Path(), c.trusted);
            killed.Add(RecordKind::Folder, "D:\\install\\Data");
            killed.Seal();  // as the run does before its copy; lines of the last moments may wait
        }
        // Replaced as a whole, the file no longer matches the seal. The next run falls back to the
        // trusted record, so the data line is lost and the record is old plus added.
        if (c.left == Left::KilledRunReplaced) test::WriteBytes(folder / kWorking, kMark + old + planted);
        // Here the sealed part is still intact at the front of the file. It is taken on and what
        // follows is cut off, which gives old, data and added without the planted line.
        if (c.left == Left::KilledRunAddedTo) test::WriteBytes(folder / kWorking, Working() + planted);
        RecordWriter next;
        next.Open(folder.Path(), c.trusted);
        next.Add(RecordKind::File, "D:\\install\\New.exe");
        next.Close();
        // The planted folder appears in no expected record: a line taken on by mistake could later
        // be removed as part of the installation.
        EXPECT_EQ(Record(), kMark + c.record) << c.name;
    }
}

TEST_F(RecordWriterTest, KeepsAnEarlierRecordOnlyWhenItsHashIsTrusted)
{
    test::WriteBytes(folder / kRecordName, "file\tD:\\install\\Old.exe\r\n");
    // Valid for the record as it is now; the first Close below changes the file and so makes this
    // hash out of date.
    const std::string trusted = Sha256Hex(Record());
    RecordWriter again;
    again.Open(folder.Path(), trusted);
    again.Add(RecordKind::File, "D:\\install\\New.exe");
    again.Close();
    EXPECT_EQ(Record(), kMark + std::string("file\tD:\\install\\Old.exe\r\nfile\tD:\\install\\New.exe\r\n"));

    RecordWriter fresh;
    fresh.Open(folder.Path(), trusted);  // the record changed since: not to be carried on
    fresh.Close();
    // Nothing of the untrusted record is carried on: a writer that adds no line leaves just the
    // mark.
    EXPECT_EQ(Record(), kMark);
}

// Records written before the program was Unicode hold their paths in the system's code page
// (1252 under the tests' Wine): read as such, and carried on in UTF-8.
TEST_F(RecordWriterTest, CarriesOnARecordInTheSystemCodePageInUtf8)
{
    // In code page 1252 the bytes E9 and FC are é and ü. Alone they are no valid UTF-8, and the
    // file has no mark.
    const std::string old = "file\tD:\\install\\Caf\xe9 \xfc.txt\r\n";
    test::WriteBytes(folder / kRecordName, old);
    EXPECT_EQ(ParseRecord(old), (std::vector<RecordLine>{{RecordKind::File, "D:\\install\\Café ü.txt"}}));
    RecordWriter again;
    // The hash is checked against the old bytes, before they are converted; afterwards the record
    // holds other bytes and needs the new hash that Close returns.
    again.Open(folder.Path(), Sha256Hex(old));
    again.Add(RecordKind::File, "D:\\install\\日本語.txt");
    again.Close();
    // The result is one encoding throughout: the old names are converted, and the added one could
    // not be written in code page 1252.
    EXPECT_EQ(Record(), kMark + std::string("file\tD:\\install\\Café ü.txt\r\nfile\tD:\\install\\日本語.txt\r\n"));
}

RemovalScope Scope()
{
    // An installation on D: with its entry under HKLM and one user's shortcuts. The tests copy it
    // and change what they need; product stays unset except where settings are tested.
    RemovalScope scope;
    scope.root = "D:\\My Tool";
    scope.key = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My Tool";
    scope.shortcuts = {ShortcutPlacesIn("C:\\users\\me\\Desktop", "C:\\users\\me\\Programs", "My Tool", "My Tool.lnk")};
    scope.windows = "C:\\windows";
    scope.uninstaller = "D:\\My Tool\\Unset.exe";
    return scope;
}

// A plan made without a log: what it refuses is in the plan itself.
RemovalPlan Plan(const std::vector<RecordLine>& lines, const RemovalScope& scope)
{
    RunLog noLog;
    return PlanRemoval(lines, scope, noLog);
}

TEST(RemovalPlan, RemovesOnlyWithinTheInstallationsFoldersAndItsShortcuts)
{
    // The lines mix what an installation writes with what somebody could add to its record. Each
    // refused line breaks one rule, so the list of refusals below shows the rules one by one.
    const std::string record =
        "folder\tD:\\My Tool\r\n"
        "folder\tD:\\My Tool\\Data\r\n"
        "folder\tD:\\Shared\r\n"
        "folder\tD:\\\r\n"
        "folder\tE:\\Elsewhere\r\n"
        "folder\tD:\\My Tool\\..\\Windows\r\n"
        "file\tD:\\My Tool\\Unset.exe\r\n"
        "file\tD:\\My Tool\\App.exe\r\n"
        "replaced\tD:\\My Tool\\Data\\Readme.txt\r\n"
        "file\tD:\\Shared\\Common.dll\r\n"
        "file\tD:\\Other\\Notes.txt\r\n"
        "file\tC:\\windows\\system32\\evil.dll\r\n"
        "shortcut\tC:\\users\\me\\Desktop\\My Tool.lnk\r\n"
        "shortcut\tC:\\users\\me\\Desktop\\Other.lnk\r\n"
        "group\tC:\\users\\me\\Programs\\My Tool\r\n"
        "shortcut\tC:\\users\\me\\Programs\\My Tool\\My Tool.lnk\r\n"
        "key\tHKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other\r\n"
        "key\tHKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My Tool\r\n"
        "del C:\\\r\n";
    const RemovalPlan plan = Plan(ParseRecord(record), Scope());
    // Common.dll may go because D:\Shared is itself a recorded folder on the installation's drive,
    // while Notes.txt has no such folder line. Unset.exe is in neither list: the scope names it as
    // the uninstaller, which is removed separately and last.
    EXPECT_EQ(plan.files, (std::vector<std::string>{
                              "D:\\My Tool\\App.exe", "D:\\My Tool\\Data\\Readme.txt",
                              "D:\\Shared\\Common.dll", "C:\\users\\me\\Desktop\\My Tool.lnk",
                              "C:\\users\\me\\Programs\\My Tool\\My Tool.lnk"}));
    // A folder can be removed only when it is empty, so a folder inside another has to come before
    // it.
    EXPECT_EQ(plan.folders, (std::vector<std::string>{"C:\\users\\me\\Programs\\My Tool",
                                                      "D:\\My Tool\\Data", "D:\\Shared"}))
        << "deepest first; the installation folder itself goes last, after the uninstaller";
    // Set by the key line that equals the scope's own key; the line for Other is refused below and
    // does not count.
    EXPECT_TRUE(plan.removeEntry);
    // A drive root has to be refused as a folder: accepted, it would make each file on D: lie
    // inside a recorded folder. The last line is refused in its own words, since it has no kind.
    EXPECT_EQ(InEnglish(plan.refused), (std::vector<std::string>{
                                "folder\tD:\\ (is a drive root)",
                                "folder\tE:\\Elsewhere (is on another drive)",
                                "folder\tD:\\My Tool\\..\\Windows (is not a plain full path)",
                                "file\tD:\\Other\\Notes.txt (lies outside the installation's folders)",
                                "file\tC:\\windows\\system32\\evil.dll (lies in the Windows folder)",
                                "shortcut\tC:\\users\\me\\Desktop\\Other.lnk (is not one of the product's two shortcuts)",
                                "key\tHKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other (is not this product's uninstall entry)",
                                "del C:\\ (is not a line of an install record)"}));
}

// What Setup.inf wrote is taken back only where it is the product's own: its values key, a ProgID
// of its name, the ProgID it offered for an extension, a PATH entry of a folder inside its own,
// all in its scope's hive; and another shortcut only directly in its group.
TEST(RemovalPlan, TakesBackOnlyTheProductsOwnSettings)
{
    RemovalScope scope = Scope();
    // The settings rules compare with this name. In a ProgID it stands without its blank, so My
    // Tool owns MyTool.mydoc.
    scope.product = "My Tool";
    // Most kinds come as a pair: one line that is the product's own and one that names something
    // shared, such as txtfile or the system's own PATH entry.
    const std::string record =
        "values\tHKLM\\Software\\My Tool\r\n"
        "values\tHKLM\\Software\\Microsoft\r\n"
        "values\tHKCU\\Software\\My Tool\r\n"
        "file-type\tHKLM\\Software\\Classes\\MyTool.mydoc\r\n"
        "file-type\tHKLM\\Software\\Classes\\txtfile\r\n"
        "file-type\tHKLM\\Software\\Classes\\MyTool.mydoc\\shell\r\n"
        "open-with\tHKLM\\Software\\Classes\\.mydoc\\OpenWithProgids\\MyTool.mydoc\r\n"
        "open-with\tHKLM\\Software\\Classes\\.txt\\OpenWithProgids\\txtfile\r\n"
        "path\tHKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment|D:\\My Tool\\bin\r\n"
        "path\tHKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment|C:\\windows\\system32\r\n"
        "path\tHKCU\\Environment|D:\\My Tool\\bin\r\n"
        "shortcut\tC:\\users\\me\\Programs\\My Tool\\My Notes.lnk\r\n"
        "shortcut\tC:\\users\\me\\Programs\\My Tool\\Deep\\My Notes.lnk\r\n"
        "shortcut\tC:\\users\\me\\Programs\\My Tool\\notes.txt\r\n";
    const RemovalPlan plan = Plan(ParseRecord(record), scope);
    std::vector<std::string> settings;
    for (const RecordLine& line : plan.settings) settings.push_back(line.path);
    // All four lie under HKLM, the hive of the scope's key. The HKCU lines name the same product
    // and the same folder and are still refused, as they belong to a user's installation.
    EXPECT_EQ(settings, (std::vector<std::string>{
                            "HKLM\\Software\\My Tool", "HKLM\\Software\\Classes\\MyTool.mydoc",
                            "HKLM\\Software\\Classes\\.mydoc\\OpenWithProgids\\MyTool.mydoc",
                            "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment|D:\\My Tool\\bin"}));
    // The name is free inside the group, but the file must be a .lnk directly in it: Deep\My
    // Notes.lnk and notes.txt are both refused below.
    EXPECT_EQ(plan.files, (std::vector<std::string>{"C:\\users\\me\\Programs\\My Tool\\My Notes.lnk"}));
    const std::string notOwn = " (is not one of the product's own settings)";
    // The key shell is refused although it lies below an accepted ProgID: a line has to name the
    // ProgID itself, not something under it.
    EXPECT_EQ(InEnglish(plan.refused), (std::vector<std::string>{
                                "values\tHKLM\\Software\\Microsoft" + notOwn,
                                "values\tHKCU\\Software\\My Tool" + notOwn,
                                "file-type\tHKLM\\Software\\Classes\\txtfile" + notOwn,
                                "file-type\tHKLM\\Software\\Classes\\MyTool.mydoc\\shell" + notOwn,
                                "open-with\tHKLM\\Software\\Classes\\.txt\\OpenWithProgids\\txtfile" + notOwn,
                                "path\tHKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment|C:\\windows\\system32" + notOwn,
                                "path\tHKCU\\Environment|D:\\My Tool\\bin" + notOwn,
                                "shortcut\tC:\\users\\me\\Programs\\My Tool\\Deep\\My Notes.lnk (is not one of the product's two shortcuts)",
                                "shortcut\tC:\\users\\me\\Programs\\My Tool\\notes.txt (is not one of the product's two shortcuts)"}));
}

TEST(RemovalPlan, NeverTouchesTheWindowsFolderOnTheInstallationsDrive)
{
    RemovalScope scope = Scope();
    // On C: the rule about other drives no longer refuses these lines, so only the rule about the
    // Windows folder is left to do it.
    scope.root = "C:\\My Tool";
    scope.uninstaller = "C:\\My Tool\\Unset.exe";
    const RemovalPlan plan = Plan(
        ParseRecord("folder\tC:\\windows\r\nfolder\tC:\\WINDOWS\\Fonts\\Mine\r\n"
                    "file\tC:\\windows\\Fonts\\Mine\\a.ttf\r\n"),
        scope);
    EXPECT_TRUE(plan.files.empty());
    EXPECT_TRUE(plan.folders.empty());
    // C:\WINDOWS is recognised whatever its case. The file is refused for itself too: that the
    // record names its folder does not help, since that folder was refused.
    EXPECT_EQ(InEnglish(plan.refused), (std::vector<std::string>{
                                "folder\tC:\\windows (is the Windows folder or lies in it)",
                                "folder\tC:\\WINDOWS\\Fonts\\Mine (is the Windows folder or lies in it)",
                                "file\tC:\\windows\\Fonts\\Mine\\a.ttf (lies in the Windows folder)"}));
}

// Every user's installation removes its shortcuts from every user's folders, and those that
// installations made before put in the removing administrator's own; a user's own installation
// only its user's.
TEST(ShortcutScope, EveryUsersInstallationAlsoReachesTheAdministratorsOwnFolders)
{
    TRegistry registry;
    // Read from the registry of the machine the test runs on, so the user's own paths are compared
    // with each other and not with fixed text.
    const std::vector<ShortcutPlaces> machine = ShortcutScope(registry, InstallScope::Machine, "My Tool");
    ASSERT_EQ(machine.size(), 2u);
    EXPECT_EQ(machine[0].desktopLink, "C:\\users\\Public\\Desktop\\My Tool.lnk");
    EXPECT_NE(machine[1].desktopLink.find("\\users\\"), std::string::npos);
    // The second place must be a different desktop; were both the same, shortcuts made by earlier
    // installations would never be looked for.
    EXPECT_NE(machine[1].desktopLink, machine[0].desktopLink);
    const std::vector<ShortcutPlaces> user = ShortcutScope(registry, InstallScope::User, "My Tool");
    ASSERT_EQ(user.size(), 1u);
    // The single place of a user's installation is the second one of the machine's, so both come
    // from the same user's folders.
    EXPECT_EQ(user[0].desktopLink, machine[1].desktopLink);

    RemovalScope scope = Scope();
    scope.shortcuts = machine;
    const RemovalPlan plan = Plan(ParseRecord("shortcut\t" + machine[0].desktopLink + "\r\nshortcut\t" + machine[1].groupLink +
                                              "\r\ngroup\t" + machine[1].group + "\r\nshortcut\tC:\\users\\other\\Desktop\\My Tool.lnk\r\n"),
                                  scope);
    // One link comes from each place: the shared desktop and the administrator's own group. A
    // shortcut is therefore checked against all places of the scope, not just the first.
    EXPECT_EQ(plan.files, (std::vector<std::string>{machine[0].desktopLink, machine[1].groupLink}));
    EXPECT_EQ(plan.folders, std::vector<std::string>{machine[1].group});
    EXPECT_EQ(plan.refused.size(), 1u) << "another account's desktop is no place of the scope";
}

}  // namespace
}  // namespace zelph
