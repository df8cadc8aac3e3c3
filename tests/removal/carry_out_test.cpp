/*
 * Carries out a removal plan on real files, folders and a registry key and checks the report of
 * it. CarryOut works through the plan first and sorts what it met into removed, scheduled, stayed
 * and failed; RemoveUninstallerAndFolder then takes the uninstaller, the record and the folder.
 * The second step can be called again once whatever kept the folder has gone. The fixture prepares
 * one example of each outcome but failure.
 */
#include "engine/removal/carry_out.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/formats/record.h"
#include "tests/support.h"

namespace zelph {
namespace {

constexpr char kKey[] = "SOFTWARE\\Zelph Tests\\Carried Out";

// An installation in E:\Carried with a file, one gone already, one a program holds, an empty
// folder and one the user put a file in, and its entry.
class CarryOutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::MakeFolder(root / "Empty");
        test::MakeFolder(root / "Data");
        test::WriteBytes(root / "App.exe", "app");
        test::WriteBytes(root / "Held.dll", "held");
        test::WriteBytes(root / "Data\\Mine.txt", "the user's");
        // The uninstaller and the record lie in the folder but not in the plan: CarryOut neither
        // removes them nor lists them as staying.
        test::WriteBytes(root / "Unset.exe", "uninstaller");
        test::WriteBytes(root / kRecordName, "record");
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
        RegCloseKey(key);
        // A share mode of 0 lets nobody else open the file, for deleting either, as long as this
        // handle is open. That is what forces the removal at the next restart.
        held = CreateFileA((root / "Held.dll").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(held, INVALID_HANDLE_VALUE);
        // Gone.txt is never created; it stands for a file the user deleted before.
        plan.files = {root / "App.exe", root / "Gone.txt", root / "Held.dll"};
        plan.folders = {root / "Data", root / "Empty"};
        plan.removeEntry = true;
        installation.key = kKey;
    }
    void TearDown() override
    {
        CloseHandle(held);
        test::DeleteKey(HKEY_LOCAL_MACHINE, kKey);
        // A deletion scheduled by the test would otherwise outlast it and be carried out at the
        // next restart. The value is one list for the whole system and is removed whole.
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Control\\Session Manager",
                           "PendingFileRenameOperations");
    }

    test::ScratchFolder root{"E:\\Carried"};
    HANDLE held = INVALID_HANDLE_VALUE;
    RemovalPlan plan;
    InstalledEntry installation;
    TRegistry registry;
    RunLog log;
};

TEST_F(CarryOutTest, RemovesWhatItMaySchedulesWhatIsHeldAndListsWhatStays)
{
    std::vector<std::size_t> steps;
    const RemovalReport report = CarryOut(plan, installation, registry,
                                          [&](std::size_t done, std::size_t total) {
                                              // Three files, two folders and the entry make 6
                                              // steps; a file that is gone or held counts as a
                                              // step like the others.
                                              EXPECT_EQ(total, 6u);
                                              steps.push_back(done);
                                          },
                                          log);
    EXPECT_EQ(steps, (std::vector<std::size_t>{1, 2, 3, 4, 5, 6}));
    // Gone.txt is in none of the lists: a file that is already missing is neither removed nor a
    // failure.
    EXPECT_EQ(report.removed, (std::vector<std::string>{root / "App.exe", root / "Empty"}));
    EXPECT_EQ(report.scheduled, (std::vector<std::string>{root / "Held.dll"}));
    // What stays is named by the file that keeps the folder, not by the folder Data itself.
    EXPECT_EQ(report.stayed, (std::vector<std::string>{root / "Data\\Mine.txt"}));
    EXPECT_TRUE(report.failed.empty());
    EXPECT_TRUE(report.entryRemoved);
    HKEY key;
    EXPECT_NE(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), 0) << "the entry went";
    EXPECT_NE(test::PendingAtRestart().find(root / "Held.dll"), std::string::npos);
    EXPECT_EQ(test::ReadBytes(root / "Data\\Mine.txt"), "the user's");
}

// The uninstaller and the record go last, and the folder with them once nothing else is in it.
TEST_F(CarryOutTest, TheUninstallerTheRecordAndThenTheFolderGoLast)
{
    CloseHandle(held);
    // Marks the handle as closed, so that TearDown does not pass on a number which may belong to
    // another handle by then.
    held = INVALID_HANDLE_VALUE;
    RemovalReport report = CarryOut(plan, installation, registry, [](std::size_t, std::size_t) {}, log);
    RemovalScope scope;
    scope.root = root.Path();
    scope.uninstaller = root / "Unset.exe";
    // False speaks of the folder only: the uninstaller and the record are gone after this call all
    // the same.
    EXPECT_FALSE(RemoveUninstallerAndFolder(scope, report, log)) << "the user's file keeps the folder";
    EXPECT_FALSE(test::Exists(root / "Unset.exe"));
    EXPECT_FALSE(test::Exists(root / kRecordName));
    EXPECT_EQ(Leftovers(root.Path(), ""), (std::vector<std::string>{root / "Data\\Mine.txt"}));
    DeleteFileA((root / "Data\\Mine.txt").c_str());
    RemoveDirectoryA((root / "Data").c_str());
    // The uninstaller no longer exists at this second call, which must not keep the folder from
    // going.
    EXPECT_TRUE(RemoveUninstallerAndFolder(scope, report, log));
    EXPECT_FALSE(test::Exists(root.Path()));
}

}  // namespace
}  // namespace zelph
