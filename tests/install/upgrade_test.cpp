/*
 * Runs complete setups against drive E: and the real registry to check what an upgrade, a repair
 * and a downgrade leave behind. Medium lays out a version's files and Run installs it, so a test
 * is a chain of such pairs with the user's changes made in between. What links the runs is on the
 * machine: the installed tree, its record and the uninstall entry, which the next Run looks up
 * before it starts. The last tests check that lookup alone, writing the registry entries by hand.
 */
#include "engine/install/upgrade.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/core/path_rules.h"
#include "engine/formats/record.h"
#include "engine/install/install.h"
#include "engine/install/installation.h"
#include "engine/install/loading.h"
#include "engine/platform/file_services.h"
#include "engine/platform/registry.h"
#include "tests/fake_view.h"
#include "tests/sample_medium_fixture.h"
#include "tests/support.h"

namespace zelph {
namespace {

// Whole setup runs of the sample product on E:, one version after the other: each finds the
// installation the one before left, as Setup.exe does, presses Install and closes the window.
class UpgradeTest : public test::SampleMediumTest {
protected:
    // Writes the medium of a version: its files (row, bytes) and its folders.
    void Medium(const std::vector<std::pair<std::string, std::string>>& files, const std::string& folders)
    {
        // The old files go first, so that a later version's medium does not still hold files of
        // the one before.
        test::RemoveTree(medium / "files");
        test::MakeFolder(medium / "files");
        std::string targets, sources;
        // Target.inf and Source.inf are matched row by row: row i of one names where the file
        // goes, row i of the other where it lies on the medium. Sources are simply numbered, so
        // the first file is files\file0 whatever its target is called.
        for (std::size_t i = 0; i < files.size(); ++i) {
            targets += files[i].first + "\r\n";
            const std::string name = "file" + std::to_string(i);
            sources += "files\\" + name + "\r\n";
            test::WriteBytes(medium / ("files\\" + name), files[i].second);
        }
        test::WriteBytes(medium / "Target.inf", targets);
        test::WriteBytes(medium / "Source.inf", sources);
        test::WriteBytes(medium / "Folders.inf", folders);
    }

    // One run; what it raised, in its words ("" when nothing).
    std::string Run(bool allowDowngrade = false)
    {
        const FolderSource source(medium.Path());
        Installation run(source);
        TRegistry registry;
        // The lookup is repeated for every run, as a new Setup process would do it; without it the
        // run would not know of the version already there. Nothing is found on a first run, and
        // Earlier stays empty.
        run.Earlier = FindEarlierInstallation(registry, "My Tool", InstallScope::Machine);
        run.AllowDowngrade = allowDowngrade;
        TInstall install([&](Installation& setupRun) {
            auto view = std::make_unique<test::FakeView>();
            view->drive = 'E';
            // Loading and installing happen while the fake window is shown, which is when a user
            // would press Install. The run is captured by reference, so it has to live until the
            // window is closed.
            view->whileShown = [&](test::FakeView&) {
                LoadManifest(setupRun);
                InstallProduct(setupRun);
            };
            return view;
        });
        return test::WhatRaised<SetupError>([&] { install.Execute(run); });
    }

    static std::string Record() { return test::ReadBytes("E:\\My Tool\\Install Record.txt"); }
    static std::string Versioned(const char* version)
    {
        // The versioned programs lie beside the test program. Their version is what DisplayVersion
        // shows after a run, so App.exe has to be one of them wherever a test compares versions.
        return test::ReadBytes(FolderOf(OwnProgramPath()) + "\\Versioned-" + version + ".exe");
    }
};

TEST_F(UpgradeTest, TheNewVersionReplacesTheOldAndWhatTheUserChangedOrAddedStays)
{
    Medium({{"My Tool\\App.exe", Versioned("1.0")},
            {"My Tool\\Data\\Readme.txt", "read me 1"},
            {"My Tool\\Data\\Notes.txt", "notes 1"},
            {"My Tool\\Plugins\\Plugin.dll", "plug-in 1"},
            {"My Tool\\Old\\Old.txt", "old 1"}},
           "My Tool\r\nMy Tool\\Data\r\nMy Tool\\Plugins\r\nMy Tool\\Old\r\n");
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(test::UninstallValue("DisplayVersion"), "1.0");
    // Two kinds of user change: Notes.txt was installed and is then edited, Mine.txt was never
    // installed. Neither may be lost, though version 2.0 has no Notes.txt and no longer lists the
    // Old folder.
    test::WriteBytes("E:\\My Tool\\Data\\Notes.txt", "notes the user wrote");
    test::WriteBytes("E:\\My Tool\\Old\\Mine.txt", "the user's own");

    Medium({{"My Tool\\App.exe", Versioned("2.0")},
            {"My Tool\\Data\\Readme.txt", "read me 2"},
            {"My Tool\\New.txt", "new in 2"}},
           "My Tool\r\nMy Tool\\Data\r\n");
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(test::UninstallValue("DisplayVersion"), "2.0");
    using Names = std::vector<std::string>;
    // Old survives only because Mine.txt is in it; its own Old.txt was unchanged and went. Plugins
    // held nothing but the installed Plugin.dll, so it goes together with its file.
    EXPECT_EQ(test::FolderNames("E:\\My Tool"), (Names{"App.exe", "Data", "Install Record.txt", "New.txt", "Old", "Unset.exe"}));
    EXPECT_EQ(test::FolderNames("E:\\My Tool\\Data"), (Names{"Notes.txt", "Readme.txt"}));
    EXPECT_EQ(test::FolderNames("E:\\My Tool\\Old"), (Names{"Mine.txt"}));
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\Data\\Notes.txt"), "notes the user wrote");
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\Old\\Mine.txt"), "the user's own");
    EXPECT_FALSE(test::Exists("E:\\My Tool\\Plugins")) << "emptied by the upgrade, so it went";
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\App.exe"), Versioned("2.0"));
    const std::string record = Record();
    // The carriage return after Plugins makes the search match a row that ends there, which is the
    // folder's own row and not that of a file inside it.
    for (const char* gone : {"Plugin.dll", "Old.txt", "My Tool\\Plugins\r"})
        EXPECT_EQ(record.find(gone), std::string::npos) << gone << " is gone, and the record says so:\n" << record;
    EXPECT_NE(record.find("Notes.txt"), std::string::npos) << "a file the installation put there stays its own";
}

// A file too large to hash as it was copied is known by its size and stamp: unchanged, it goes;
// written to since, it stays.
TEST_F(UpgradeTest, ALargeFileIsJudgedByItsSizeAndStamp)
{
    // 9 << 20 is 9437184 bytes, the size the record must show for Gone.bin. Both large files have
    // the same content, so only the stamp set below tells them apart at the upgrade.
    const std::string large(9 << 20, 'L');
    Medium({{"My Tool\\App.exe", Versioned("1.0")}, {"My Tool\\Kept.bin", large}, {"My Tool\\Gone.bin", large}},
           "My Tool\r\n");
    ASSERT_EQ(Run(), "");
    ASSERT_NE(Record().find("Gone.bin\t9437184\t"), std::string::npos) << Record();
    test::SetLocalWriteTime("E:\\My Tool\\Kept.bin", 2030, 1, 1, 0, 0, 0);  // as a program that wrote it would
    Medium({{"My Tool\\App.exe", Versioned("2.0")}}, "My Tool\r\n");
    ASSERT_EQ(Run(), "");
    EXPECT_FALSE(test::Exists("E:\\My Tool\\Gone.bin"));
    EXPECT_TRUE(test::Exists("E:\\My Tool\\Kept.bin"));
}

// Installing the same version again restores what was deleted and leaves the record as it was.
TEST_F(UpgradeTest, TheSameVersionAgainIsARepairWithTheSameRecord)
{
    // Medium is not called here, so the fixture's own sample is installed, with an App.exe of 1500
    // bytes and a Readme.txt of 999 times R.
    ASSERT_EQ(Run(), "");
    const std::string record = Record();
    ASSERT_NE(record.find("App.exe\t1500\t"), std::string::npos) << record;
    DeleteFileW(L"E:\\My Tool\\Data\\Readme.txt");
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(test::ReadBytes("E:\\My Tool\\Data\\Readme.txt"), std::string(999, 'R'));
    EXPECT_EQ(Record(), record);
    // A third run, with nothing to restore, must leave the record byte for byte the same too, so
    // rows do not pile up with repeated installs.
    ASSERT_EQ(Run(), "");
    EXPECT_EQ(Record(), record);
}

TEST_F(UpgradeTest, AnOlderVersionIsRefusedBeforeAnythingIsWrittenUnlessAllowed)
{
    Medium({{"My Tool\\App.exe", Versioned("3.0")}, {"My Tool\\Three.txt", "3"}}, "My Tool\r\n");
    ASSERT_EQ(Run(), "");
    // The whole tree is noted, so that the refused run can be shown to have added, removed or
    // renamed nothing.
    const std::vector<std::string> three = test::TreeOf("E:\\My Tool");
    Medium({{"My Tool\\App.exe", Versioned("2.0")}, {"My Tool\\Two.txt", "2"}}, "My Tool\r\n");
    EXPECT_EQ(Run(), "My Tool 3.0 is installed, which is newer than 2.0 on this medium. Setup does not put an older "
                     "version in the place of a newer one; /ALLOWDOWNGRADE installs it all the same.");
    EXPECT_EQ(test::TreeOf("E:\\My Tool"), three);
    EXPECT_EQ(test::UninstallValue("DisplayVersion"), "3.0");
    // Once allowed, a downgrade works like an upgrade: Three.txt is unchanged and not on the 2.0
    // medium, so it is removed, and Two.txt is added.
    ASSERT_EQ(Run(true), "");
    EXPECT_EQ(test::UninstallValue("DisplayVersion"), "2.0");
    EXPECT_FALSE(test::Exists("E:\\My Tool\\Three.txt")) << "the tree is the older version's";
    EXPECT_TRUE(test::Exists("E:\\My Tool\\Two.txt"));
}

TEST(FindEarlierInstallation, ReadsTheEntryAndIgnoresOneThatNamesNoFolder)
{
    // An entry left by an earlier test would be found here, so it is deleted before the first
    // lookup and again at the end.
    test::DeleteKey(HKEY_LOCAL_MACHINE, test::kMyToolKey);
    TRegistry registry;
    EXPECT_FALSE(FindEarlierInstallation(registry, "My Tool", InstallScope::Machine));
    HKEY key;
    // Writing under HKEY_LOCAL_MACHINE normally needs an elevated process; without it this ASSERT
    // ends the test.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, test::kMyToolKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
    // The size passed for a REG_SZ value counts the terminating zero: 4 for 1.5, 9 for relative,
    // 16 for the full path. The entry is built up step by step, and it counts as an installation
    // only once InstallRoot is a full path.
    RegSetValueExA(key, "DisplayVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.5"), 4);
    EXPECT_FALSE(FindEarlierInstallation(registry, "My Tool", InstallScope::Machine)) << "no folder";
    RegSetValueExA(key, "InstallRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>("relative"), 9);
    EXPECT_FALSE(FindEarlierInstallation(registry, "My Tool", InstallScope::Machine)) << "no full path";
    RegSetValueExA(key, "InstallRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>("E:\\Apps\\My Tool"), 16);
    RegCloseKey(key);
    const auto found = FindEarlierInstallation(registry, "My Tool", InstallScope::Machine);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, "E:\\Apps\\My Tool");
    EXPECT_EQ(found->version, "1.5");
    test::DeleteKey(HKEY_LOCAL_MACHINE, test::kMyToolKey);
}

// Without a scope switch the run takes the installed product's: every user's when both are there.
TEST(FindEarlierInstallation, TakesTheScopeOfTheInstalledProduct)
{
    // An ASSERT that fails in here leaves only the lambda, not the test, and the checks that
    // follow then fail on the absent entry.
    auto entry = [](HKEY hive, const char* folder) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(hive, test::kMyToolKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), 0);
        RegSetValueExA(key, "InstallRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), static_cast<DWORD>(strlen(folder) + 1));
        RegCloseKey(key);
    };
    test::DeleteKey(HKEY_LOCAL_MACHINE, test::kMyToolKey);
    test::DeleteKey(HKEY_CURRENT_USER, test::kMyToolKey);
    entry(HKEY_CURRENT_USER, "C:\\users\\me\\My Tool");
    TRegistry registry;
    auto found = FindEarlierInstallation(registry, "My Tool", std::nullopt);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->scope, InstallScope::User);
    EXPECT_EQ(found->folder, "C:\\users\\me\\My Tool");
    EXPECT_FALSE(FindEarlierInstallation(registry, "My Tool", InstallScope::Machine)) << "another scope is another product";
    // With entries in both hives and no scope given, the machine's wins; asking for User still
    // finds the user's own, so the second entry hides the first without replacing it.
    entry(HKEY_LOCAL_MACHINE, "E:\\My Tool");
    found = FindEarlierInstallation(registry, "My Tool", std::nullopt);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->scope, InstallScope::Machine);
    found = FindEarlierInstallation(registry, "My Tool", InstallScope::User);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->scope, InstallScope::User);
    test::DeleteKey(HKEY_LOCAL_MACHINE, test::kMyToolKey);
    test::DeleteKey(HKEY_CURRENT_USER, test::kMyToolKey);
}

}  // namespace
}  // namespace zelph
