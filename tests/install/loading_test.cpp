/*
 * Checks how a medium's lists are loaded into the window and the run, and how the space they need
 * is weighed against the chosen drive. LoadManifest reads through the run's source, fills the
 * FakeView that SetForm points to and leaves totals and names in the Installation. Several tests
 * break one file of the sample medium and then look at what was already filled in, which pins the
 * order of the loading steps. The free space tests skip the loading and set the drive and the
 * total size themselves.
 */
#include "engine/install/loading.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/install/free_space.h"
#include "engine/install/install.h"
#include "engine/platform/file_services.h"
#include "tests/fake_view.h"
#include "tests/medium_run.h"
#include "tests/support.h"

namespace zelph {
namespace {

using Rows = std::vector<std::string>;

class ManifestTest : public test::MediumRun {
protected:
    // Each test gets a fresh sample medium, so it may overwrite or delete files of it freely.
    void SetUp() override { test::WriteSampleMedium(medium.Path()); }

    // Loads the medium as the window's show handler does; returns the message of a failure.
    std::string Load()
    {
        // An empty string means that the load went through, which is why the tests compare the
        // result with "".
        return test::WhatRaised<SetupError>([this] { LoadManifest(run); });
    }
};

// An upgrade says what it upgrades: the installed version, or where it is when it shows none.
TEST_F(ManifestTest, AnUpgradeSaysWhatItUpgrades)
{
    run.Earlier = EarlierInstallation{"D:\\My Tool", "1.5"};
    ASSERT_EQ(Load(), "");
    EXPECT_EQ(view.title, "My Tool Setup (upgrades the installed 1.5)");
    // With no version to show, the title falls back to the folder. The second load uses the same
    // run and view, so it also shows that the title is replaced and not added to.
    run.Earlier->version.clear();
    ASSERT_EQ(Load(), "");
    EXPECT_EQ(view.title, "My Tool Setup (upgrades the installed D:\\My Tool)");
}

TEST_F(ManifestTest, CompleteLoad)
{
    view.drive = 'D';
    ASSERT_EQ(Load(), "");
    EXPECT_EQ(run.SourceDir, "D:\\medium");
    EXPECT_EQ(view.lists[ListId::License], (Rows{"Licence line 1", "Licence line 2"}));
    EXPECT_EQ(view.logo, "Logo.bmp");
    EXPECT_EQ(view.logoBytes, test::ReadBytes(medium / "Logo.bmp"));
    EXPECT_EQ(view.lists[ListId::FileNames], (Rows{"My Tool\\App.exe", "My Tool\\Data\\Readme.txt"}));
    EXPECT_EQ(view.lists[ListId::SourceFiles], (Rows{"files\\App.exe", "files\\Readme.txt"}));
    EXPECT_EQ(view.lists[ListId::Folders], (Rows{"My Tool", "My Tool\\Data"}));
    EXPECT_EQ(view.checks, (std::vector<bool>{true, true}));
    EXPECT_EQ(run.ProductName, "My Tool");
    EXPECT_EQ(run.LinkName, "My Tool.lnk");
    EXPECT_EQ(view.title, "My Tool Setup");
    // App.exe has 1500 bytes and Readme.txt 999. The caption divides the sum of 2499 by 1000 and
    // drops the rest, which gives 2.
    EXPECT_EQ(run.TotalSize, 2499);
    EXPECT_EQ(view.captions[LabelId::InstallSize], "2  kilo bytes");
    EXPECT_EQ(view.captions[LabelId::Label2], "Space Required.");
    // The free space depends on the machine, so the test asks just for some text.
    EXPECT_NE(view.captions[LabelId::DiskSize], "");
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(view.top, 105);
    EXPECT_EQ(view.left, 182);
    EXPECT_TRUE(view.focused && view.focus == FocusTarget::Install);
    // No uninstall entry for the product exists here; FindsAnEarlierInstallation covers the other
    // case.
    EXPECT_EQ(run.InstallRoot, "");
}

TEST_F(ManifestTest, TotalBelowOneThousandShowsZeroKilobytes)
{
    // 600 + 399 = 999 bytes, the largest total that still shows as 0, because the division by 1000
    // does not round up.
    test::WriteBytes(medium / "files\\App.exe", std::string(600, 'A'));
    test::WriteBytes(medium / "files\\Readme.txt", std::string(399, 'R'));
    ASSERT_EQ(Load(), "");
    EXPECT_EQ(view.captions[LabelId::InstallSize], "0  kilo bytes");
}

TEST_F(ManifestTest, RowsSharingASourceCountEachTime)
{
    test::WriteBytes(medium / "Target.inf", "a\nb\nc\n");
    test::WriteBytes(medium / "Source.inf", "files\\App.exe\nfiles\\App.exe\nfiles\\Readme.txt\n");
    ASSERT_EQ(Load(), "");
    // App.exe is named by two rows and is copied to two targets, so its 1500 bytes count twice:
    // 3999 in all.
    EXPECT_EQ(run.TotalSize, 1500 + 1500 + 999);
}

TEST_F(ManifestTest, MediumAtADriveRootIsReadFromTheRoot)
{
    const std::vector<std::string> files = {"License.txt", "Logo.bmp", "Target.inf",
                                            "Source.inf", "Folders.inf"};
    for (const std::string& name : files) test::WriteBytes("D:\\" + name, test::ReadBytes(medium / name));
    test::WriteBytes("D:\\License.txt", "Licence at the root\r\n");
    test::WriteBytes("D:\\Source.inf", "medium\\files\\App.exe\r\nmedium\\files\\Readme.txt\r\n");
    std::string failure;
    const FolderSource root("D:\\");
    Installation atRoot(root);
    atRoot.SetForm = &view;
    // The failure is kept and checked later, so that the copies at the root of D: are deleted
    // first and do not remain there for other tests.
    try {
        LoadManifest(atRoot);
    } catch (const SetupError& error) {
        failure = error.what();
    }
    for (const std::string& name : files) DeleteFileA(("D:\\" + name).c_str());
    EXPECT_EQ(failure, "");
    EXPECT_EQ(atRoot.SourceDir, "D:\\");
    EXPECT_EQ(view.logoBytes, test::ReadBytes(medium / "Logo.bmp"));
    // This text differs from the licence in D:\medium, so it proves which of the two files was
    // read.
    EXPECT_EQ(view.lists[ListId::License], (Rows{"Licence at the root"}));
    EXPECT_EQ(atRoot.TotalSize, 2499);
}

// Pins the order of loading: the window's position and the licence come before the logo, the file
// lists and the title after it. What was filled in before the failure stays in the window.
TEST_F(ManifestTest, MissingLogoStopsAfterTheLicence)
{
    DeleteFileA((medium / "Logo.bmp").c_str());
    EXPECT_EQ(Load(), "Cannot open file D:\\medium\\Logo.bmp");
    EXPECT_EQ(view.lists[ListId::License].size(), 2u);
    EXPECT_EQ(view.RowCount(ListId::FileNames), 0u);
    EXPECT_EQ(view.title, "");
    EXPECT_EQ(view.top, 105);
}

// Refused with the reason the medium check gives, before the product's name is taken.
TEST_F(ManifestTest, EmptyFoldersListIsRefusedAsTheCheckRefusesIt)
{
    test::WriteBytes(medium / "Folders.inf", "");
    EXPECT_EQ(Load(), "This medium cannot be installed: Folders.inf is empty: its first row must name the product's folder");
    // The label is already set when the refusal comes while the title is not, so the check falls
    // between these two steps.
    EXPECT_EQ(view.captions[LabelId::Label2], "Space Required.");
    EXPECT_EQ(view.title, "");
}

TEST_F(ManifestTest, ShortSourceListIsRefusedAsTheCheckRefusesIt)
{
    // Three targets against the sample's two sources. The lists are compared before the first row
    // is sized, so the three rows are shown but stay unchecked and the total stays 0.
    test::WriteBytes(medium / "Target.inf", "a\nb\nc\n");
    EXPECT_EQ(Load(), "This medium cannot be installed: Source.inf has 2 rows, fewer than the 3 of Target.inf");
    EXPECT_EQ(view.checks, (std::vector<bool>{false, false, false})) << "no row is checked";
    EXPECT_EQ(run.TotalSize, 0);
    EXPECT_EQ(view.title, "");
    EXPECT_EQ(view.captions.count(LabelId::InstallSize), 0u);
}

TEST_F(ManifestTest, MissingSourceIsCheckedButNotCounted)
{
    test::WriteBytes(medium / "Target.inf", "a\nb\nc\n");
    test::WriteBytes(medium / "Source.inf", "files\\App.exe\nfiles\\Gone.txt\nfiles\\Readme.txt\n");
    EXPECT_EQ(Load(), "File not found");
    // A row is checked before its source is sized. The second row therefore has its check although
    // its file is missing, the third is never reached, and the total holds just the first row's
    // 1500 bytes.
    EXPECT_EQ(view.checks, (std::vector<bool>{true, true, false}));
    EXPECT_EQ(run.TotalSize, 1500);
}

TEST_F(ManifestTest, FindsAnEarlierInstallation)
{
    TRegistry& registry = view.Registry();
    // The root must be chosen before the key is created, as key paths are taken relative to it.
    registry.SetRootKey(RootKey::LocalMachine);
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\My Tool";
    registry.CreateKey(key);
    ASSERT_TRUE(registry.OpenKey(key));
    registry.WriteString("DisplayName", "My Tool");
    registry.CloseKey();
    ASSERT_EQ(Load(), "");
    EXPECT_EQ(run.InstallRoot, "My Tool");
    // Removed again because other tests, CompleteLoad among them, expect to find no earlier
    // installation.
    registry.DeleteKey(key);
}

// Sets by hand the two things these functions need from a load: the window to write to and the
// product's name, which the warning quotes.
class FreeSpaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        run.SetForm = &view;
        run.ProductName = "My Tool";
    }
    test::FakeView view;
    const FolderSource source{"D:\\medium"};
    Installation run{source};
};

// The number is the letter's place in the run's DriveLetters, counted from 1. The table holds
// capitals only, so a small 'd' is not found and gets 3, the number of C, and not 4.
TEST_F(FreeSpaceTest, DrivesAreNumberedFromA)
{
    EXPECT_EQ(DriveNumber(run, 'A'), 1);
    EXPECT_EQ(DriveNumber(run, 'C'), 3);
    EXPECT_EQ(DriveNumber(run, 'D'), 4);
    EXPECT_EQ(DriveNumber(run, 'Z'), 26);
    EXPECT_EQ(DriveNumber(run, 'd'), 3);  // not in the table: counts as C
    EXPECT_EQ(DriveNumber(run, '?'), 3);
}

TEST_F(FreeSpaceTest, ShowsMegabytes)
{
    view.drive = 'D';
    ShowFreeSpace(run);
    // Makes sure that the drive really answered; a failed query gives -1, and the caption would
    // then say 0.
    ASSERT_GT(run.FreeSpace, 0);
    EXPECT_EQ(view.captions[LabelId::DiskSize],
              std::to_string(run.FreeSpace / 1000000) + "  mega bytes");
    EXPECT_TRUE(view.messages.empty());
}

// The 1 MiB drive S: (where the harness could mount one) has a free space nothing else changes.
TEST_F(FreeSpaceTest, EqualSizesFitAndOneByteMoreWarns)
{
    view.drive = 'S';
    const std::int64_t free = FreeSpace(DriveNumber(run, 'S'));
    if (free < 0) GTEST_SKIP() << "no small drive here";
    // A total equal to the free space must still fit, so the warning needs a strictly larger
    // total. A 1 MiB drive has 1048576 bytes at most, which shows as 1 when divided by 1000000.
    run.TotalSize = free;
    ShowFreeSpace(run);
    EXPECT_EQ(view.captions[LabelId::DiskSize], "1  mega bytes");
    EXPECT_TRUE(view.messages.empty());
    run.TotalSize = free + 1;
    ShowFreeSpace(run);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].first, MessageKind::Warning);
    EXPECT_EQ(view.messages[0].second,
              "Not enough \"Disk Space\" to install My Tool. Please select another drive!");
}

// The same caption as ShowFreeSpace, but without the comparison: once the files are copied, the
// total is already on the drive and must not be held against what is left.
TEST_F(FreeSpaceTest, SpaceLeftAfterInstallingNeverWarns)
{
    view.drive = 'D';
    run.TotalSize = 5'000'000'000'000'000LL;
    ShowSpaceLeft(run);
    EXPECT_EQ(view.captions[LabelId::DiskSize], std::to_string(run.FreeSpace / 1000000) + "  mega bytes");
    EXPECT_TRUE(view.messages.empty());
}

TEST_F(FreeSpaceTest, DriveThatCannotBeQueriedShowsZeroAndWarns)
{
    view.drive = 'Q';
    ShowFreeSpace(run);
    // The failed query is kept as -1. Integer division by 1000000 turns it into 0 for the caption,
    // and it is smaller even than the total of 0 that the run starts with, hence the warning.
    EXPECT_EQ(run.FreeSpace, -1);
    EXPECT_EQ(view.captions[LabelId::DiskSize], "0  mega bytes");
    EXPECT_EQ(view.messages.size(), 1u);
}

// Cut to 32 bits, this total would be 937459712, less than 1 GB, and could seem to fit. The
// warning shows that the full 64 bits are compared.
TEST_F(FreeSpaceTest, SizesBeyondThirtyTwoBitsCompareCorrectly)
{
    view.drive = 'D';
    run.TotalSize = 5'000'000'000'000'000LL;  // 5 EB, more than any disk
    ShowFreeSpace(run);
    EXPECT_EQ(view.messages.size(), 1u);
}

}  // namespace
}  // namespace zelph
