#include "engine/removal/backup.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "engine/platform/environment.h"
#include "engine/platform/registry.h"
#include "tests/support.h"

namespace zelph {
namespace {

constexpr char kKey[] = "SOFTWARE\\Zelph Tests\\Backup";
// A key with a PATH of its own, as the environment holds one.
constexpr char kEnvironment[] = "HKLM\\SOFTWARE\\Zelph Tests\\Backup Environment";

// A product's folder with two files, one in a folder of its own, and an entry with two values;
// a run that replaces the one, removes the other and its folder, writes over a shortcut outside
// and rewrites the entry.
class BackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MakeFolder(root.Path() + "\\Docs");
        test::WriteBytes(root / "App.exe", "app 1.0");
        test::SetLocalWriteTime(root / "App.exe", 2026, 1, 2, 3, 4, 5);
        test::WriteBytes(root / "Docs\\Old.txt", "old");
        test::WriteBytes(outside / "Product.lnk", "the old shortcut");
        test::SetLocalWriteTime(outside / "Product.lnk", 2026, 1, 2, 3, 4, 7);
        test::DeleteKey(HKEY_LOCAL_MACHINE, kKey);
        RestoreKey(kEnvironment, std::vector<RegistryValue>{StringValue("Path", "C:\\a;C:\\b", true)});
        RestoreKey(kKey, std::vector<RegistryValue>{{"DisplayVersion", REG_SZ, std::string("1\0.\0" "0\0\0\0", 8)},
                                                           {"NoModify", REG_DWORD, std::string("\1\0\0\0", 4)}});
        before = State();
    }
    void TearDown() override
    {
        test::DeleteKey(HKEY_LOCAL_MACHINE, kKey);
        RestoreKey(kEnvironment, std::nullopt);
    }

    std::vector<std::string> State() const
    {
        std::vector<std::string> state = test::TreeOf(root.Path(), {kBackupFolder});
        for (const std::string& line : test::TreeOf(outside.Path())) state.push_back("outside " + line);
        for (const RegistryValue& value : KeyValues(kKey).value_or(std::vector<RegistryValue>{}))
            state.push_back("value " + value.name + " " + std::to_string(value.type) + " " + std::to_string(value.data.size()));
        for (const RegistryValue& value : KeyValues(kEnvironment).value_or(std::vector<RegistryValue>{}))
            state.push_back("environment " + value.name + " " + std::to_string(value.type) + " " + TextOf(value));
        return state;
    }

    // What a run does, each step kept first.
    void Change(Backup& backup)
    {
        backup.Begin(root.Path());
        backup.RecordKept(0);
        ASSERT_TRUE(backup.MoveAside(root / "App.exe"));
        test::WriteBytes(root / "App.exe", "app 2.0");
        ASSERT_TRUE(backup.MoveAside(root / "Docs\\Old.txt"));
        backup.FolderRemoved(root / "Docs");
        ASSERT_TRUE(RemoveDirectoryA((root / "Docs").c_str()));
        backup.CopyAside(outside / "Product.lnk");
        test::WriteBytes(outside / "Product.lnk", "the new shortcut");
        backup.KeepEntry(kKey);
        RestoreKey(kKey, std::vector<RegistryValue>{{"DisplayVersion", REG_SZ, std::string("2\0\0\0", 4)}});
        backup.WillAddToPath(kEnvironment, root / "bin");
        ASSERT_TRUE(AddToPath(kEnvironment, root / "bin"));
        backup.WillAddValue(kEnvironment, "Offered");
        WriteValue(kEnvironment, StringValue("Offered", ""));
        EXPECT_FALSE(backup.MoveAside(root / "Missing.txt")) << "nothing there to keep";
        ASSERT_NE(State(), before);
    }

    test::ScratchFolder root{"E:\\Backup Product"};
    test::ScratchFolder outside{"E:\\Backup Desktop"};
    std::vector<std::string> before;
    RunLog log;
};

TEST_F(BackupTest, RestorePutsEverythingBackAndLeavesNoBackup)
{
    Backup backup;
    Change(backup);
    backup.Restore(log);
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(test::Exists(root / kBackupFolder));
    EXPECT_FALSE(backup.Begun());
}

// A completed run whose journal could not be deleted (a scanner held it) is no interrupted one:
// nothing it did is taken back.
TEST_F(BackupTest, AJournalOfACompletedRunThatStayedTakesNothingBack)
{
    Backup backup;
    Change(backup);
    const std::vector<std::string> after = State();
    backup.Discard(log);
    // What the completed run's journal says at its end, left where it was.
    test::MakeFolder(root / kBackupFolder);
    test::WriteBytes(root / (std::string(kBackupFolder) + "\\" + kJournalName),
                     "begun\t0\r\nnew\t" + root / "App.exe" + "\r\ndone\r\n");
    EXPECT_TRUE(RecoverInterruptedRun(root.Path(), log));
    EXPECT_EQ(State(), after);
    EXPECT_FALSE(test::Exists(root / kBackupFolder));
}

TEST_F(BackupTest, DiscardKeepsTheNewStateAndRemovesTheBackup)
{
    Backup backup;
    Change(backup);
    const std::vector<std::string> after = State();
    backup.Discard(log);
    EXPECT_EQ(State(), after);
    EXPECT_FALSE(test::Exists(root / kBackupFolder));
    EXPECT_FALSE(RecoverInterruptedRun(root.Path(), log)) << "a finished run leaves no journal";
}

// A run that ends without a word (killed, the power gone) leaves its journal; the next run puts
// everything back from it before it starts.
TEST_F(BackupTest, AnInterruptedRunIsTakenBackByTheNextOne)
{
    {
        auto backup = std::make_unique<Backup>();
        Change(*backup);
    }
    ASSERT_TRUE(test::Exists(root / (std::string(kBackupFolder) + "\\" + kJournalName)));
    EXPECT_TRUE(RecoverInterruptedRun(root.Path(), log));
    EXPECT_EQ(State(), before);
    EXPECT_FALSE(test::Exists(root / kBackupFolder));
    EXPECT_FALSE(RecoverInterruptedRun(root.Path(), log));
}

// What the run added to PATH goes alone: an entry another program added meanwhile stays.
TEST_F(BackupTest, ThePathEntryGoesAloneWhateverElseChangedThePath)
{
    {
        auto backup = std::make_unique<Backup>();
        Change(*backup);
    }
    AddToPath(kEnvironment, "C:\\Later");
    EXPECT_TRUE(RecoverInterruptedRun(root.Path(), log));
    EXPECT_EQ(TextOf(*ValueOf(kEnvironment, "Path")), "C:\\a;C:\\b;C:\\Later");
    EXPECT_FALSE(ValueOf(kEnvironment, "Offered"));
}

// Killed between its journal line and the step itself: the step never came, and nothing is put
// back for it.
TEST_F(BackupTest, AStepTheJournalNamesButThatNeverCameChangesNothing)
{
    {
        Backup backup;
        backup.Begin(root.Path());
        backup.RecordKept(0);
    }
    test::WriteBytes(root / (std::string(kBackupFolder) + "\\" + kJournalName),
                     "begun\t0\r\nmoved\t" + root / "App.exe" + "\t1\r\n");
    EXPECT_TRUE(RecoverInterruptedRun(root.Path(), log));
    EXPECT_EQ(State(), before);
}

}  // namespace
}  // namespace zelph
