#include "engine/install/copy.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

#include "engine/core/errors.h"
#include "engine/formats/record.h"
#include "engine/install/copy_pipeline.h"
#include "engine/install/install.h"
#include "engine/platform/file_services.h"
#include "engine/platform/sha256.h"
#include "tests/fake_view.h"
#include "tests/medium_run.h"
#include "tests/support.h"

namespace zelph {
namespace {

using Rows = std::vector<std::string>;

std::string RandomBytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

// A medium in D:\medium whose files go to drive E (or another drive the test picks).
class CopyTest : public test::MediumRun {
protected:
    void SetUp() override
    {
        run.ProductName = "My Tool";
        view.drive = 'E';
        view.lists[ListId::Folders] = {"Product", "Product\\Data"};
        test::RemoveTree("E:\\Product");
    }
    void TearDown() override { test::RemoveTree("E:\\Product"); }

    // Lists each source file as Product\<name>, all checked, and totals them.
    void List(const std::vector<std::pair<std::string, std::string>>& files)
    {
        for (const auto& [name, bytes] : files) {
            test::WriteBytes(medium / name, bytes);
            view.lists[ListId::FileNames].push_back("Product\\" + name);
            view.lists[ListId::SourceFiles].push_back(name);
            view.checks.push_back(true);
            run.TotalSize += static_cast<std::int64_t>(bytes.size());
        }
    }

    // The copy as Install runs it; its way back ends with it, as a whole run's does.
    std::string Install()
    {
        const std::string raised = test::WhatRaised<SetupError>([this] {
            CreateFolders(run);
            CopyFiles(run);
        });
        run.Back.Discard(run.Log);
        return raised;
    }
};

TEST_F(CopyTest, CreatesTheFoldersParentFirst)
{
    CreateFolders(run);
    EXPECT_EQ(run.InstallDrive, "E:\\");
    EXPECT_EQ(run.InstallRoot, "E:\\Product");
    EXPECT_TRUE(test::IsFolder("E:\\Product\\Data"));
    EXPECT_NO_THROW(CreateFolders(run)) << "existing folders are fine";
}

TEST_F(CopyTest, CopiesEveryCheckedFileWithItsStampAndFinishes)
{
    List({{"App.exe", RandomBytes(3'000'000, 1)}, {"Readme.txt", "read me"}});
    test::SetLocalWriteTime(medium / "App.exe", 2020, 2, 29, 23, 59, 59);
    ASSERT_EQ(Install(), "");
    EXPECT_EQ(test::ReadBytes("E:\\Product\\App.exe"), test::ReadBytes(medium / "App.exe"));
    EXPECT_EQ(test::ReadBytes("E:\\Product\\Readme.txt"), "read me");
    EXPECT_EQ(test::LocalWriteTime("E:\\Product\\App.exe"), "2020-02-29 23:59:58");
    EXPECT_EQ(test::FolderNames("E:\\Product"), (Rows{"App.exe", "Data", "Readme.txt"}));
    EXPECT_EQ(view.captions[LabelId::Label2], "My Tool Installation Finished.");
    EXPECT_EQ(view.captions[LabelId::InstallSize], "");
    EXPECT_NE(view.captions[LabelId::DiskSize], "");
    EXPECT_EQ(view.gaugePos, 0);
    EXPECT_TRUE(view.focused && view.focus == FocusTarget::Cancle);
    EXPECT_GT(view.responsiveCalls, 0);
}

struct GaugeCase {
    std::size_t size;
    std::size_t blocks;  // 151-byte blocks read, the final empty read included
    std::size_t moves;   // the gauge moves at least this often on the way
};

class GaugeTest : public CopyTest, public ::testing::WithParamInterface<GaugeCase> {};

TEST_P(GaugeTest, CountsEveryBlockReadAndOnlyMovesForward)
{
    List({{"file.bin", RandomBytes(GetParam().size, 7)}});
    run.TotalSize = 10'000'000;  // a wide gauge, so no step is held at the maximum
    ASSERT_EQ(Install(), "");
    // The last move is the reset to 0 once the copy is done.
    const std::vector<std::int64_t>& moves = view.gaugeSteps;
    ASSERT_GE(moves.size(), GetParam().moves + 1);
    EXPECT_EQ(moves.back(), 0);
    EXPECT_EQ(moves[moves.size() - 2], static_cast<std::int64_t>(151 * GetParam().blocks));
    for (std::size_t i = 0; i + 1 < moves.size(); ++i) {
        EXPECT_EQ(moves[i] % 151, 0) << i;
        if (i > 0) {
            EXPECT_GT(moves[i], moves[i - 1]) << i;
        }
    }
    EXPECT_EQ(test::ReadBytes("E:\\Product\\file.bin").size(), GetParam().size);
}

INSTANTIATE_TEST_SUITE_P(Sizes, GaugeTest,
                         ::testing::Values(GaugeCase{0, 1, 1}, GaugeCase{302, 3, 2},
                                           GaugeCase{303, 4, 2}, GaugeCase{151, 2, 2},
                                           // copied ahead, across 1 MiB reads: 6945 blocks
                                           GaugeCase{(1 << 20) + 10, 6946, 2},
                                           // streamed: the gauge moves with each 1 MiB read
                                           GaugeCase{9'437'500, 62'501, 10}));

TEST_F(CopyTest, GaugeCountsAllListedBytesAndStopsAtItsMaximum)
{
    List({{"a.bin", std::string(1000, 'a')}});
    ASSERT_EQ(Install(), "");
    EXPECT_EQ(view.gaugeMax, 1000);
    EXPECT_EQ(view.gaugeSteps[view.gaugeSteps.size() - 2], 1000);
}

TEST_F(CopyTest, UncheckedRowsAreSkipped)
{
    List({{"a.txt", "a"}, {"b.txt", "b"}});
    view.checks[0] = false;
    ASSERT_EQ(Install(), "");
    EXPECT_EQ(test::FolderNames("E:\\Product"), (Rows{"Data", "b.txt"}));
}

TEST_F(CopyTest, ExistingDestinationIsOverwrittenAndInstallCanRunAgain)
{
    List({{"a.txt", "new contents"}});
    CreateFolders(run);
    test::WriteBytes("E:\\Product\\a.txt", "an older and longer file");
    ASSERT_EQ(Install(), "");
    ASSERT_EQ(Install(), "");
    EXPECT_EQ(test::ReadBytes("E:\\Product\\a.txt"), "new contents");
    EXPECT_EQ(test::FolderNames("E:\\Product"), (Rows{"Data", "a.txt"}));
}

TEST_F(CopyTest, RecordTellsReplacedFilesFromNewOnes)
{
    List({{"old.txt", "new contents"}, {"new.txt", "fresh"}, {"third.txt", "new"}});
    view.lists[ListId::FileNames][2] = "Product\\Data\\Old.txt";
    CreateFolders(run);
    test::WriteBytes("E:\\Product\\old.txt", "older");
    test::WriteBytes("E:\\Product\\Data\\OLD.TXT", "older, in other letters");
    run.Record.Open("E:\\Product", "");
    ASSERT_EQ(Install(), "");
    run.Record.Close();
    // Each file with what it was when it was put there: what an upgrade compares it with.
    const auto file = [&](RecordKind kind, const std::string& name, const std::string& bytes) {
        return RecordLine{kind, "E:\\Product\\" + name,
                          FileFacts{static_cast<std::int64_t>(bytes.size()),
                                    File::OpenRead("E:\\Product\\" + name).Stamp(), Sha256Hex(bytes)}};
    };
    const std::string record = test::ReadBytes("E:\\Product\\Install Record.txt");
    EXPECT_TRUE(record.starts_with("\xEF\xBB\xBF")) << "UTF-8";
    EXPECT_EQ(ParseRecord(record), (std::vector<RecordLine>{{RecordKind::Folder, "E:\\Product"},
                                                            {RecordKind::Folder, "E:\\Product\\Data"},
                                                            file(RecordKind::Replaced, "old.txt", "new contents"),
                                                            file(RecordKind::File, "new.txt", "fresh"),
                                                            file(RecordKind::Replaced, "Data\\Old.txt", "new")}));
    EXPECT_EQ(test::ReadBytes("E:\\Product\\Data\\OLD.TXT"), "new");
}

// The hash is taken as the bytes pass, on every way of the copy: a small file copied ahead, and
// every file of a medium read in order; not of a file too large to hash.
TEST_F(CopyTest, RecordsEachFilesHashOnEveryWayOfTheCopy)
{
    std::string large(9 << 20, '\0');
    for (std::size_t i = 0; i < large.size(); i += 4093) large[i] = static_cast<char>(i);
    List({{"small.txt", "small"}, {"large.bin", large}, {"empty.txt", ""}});
    CreateFolders(run);
    struct Unwatched : CopyProgress {
        void BytesRead(std::int64_t, std::int64_t) override {}
        void EmptyRead() override {}
        void Waiting() override {}
    } progress;
    struct InOrder : FolderSource {
        using FolderSource::FolderSource;
        bool ReadsInOrder() const override { return true; }
    };
    const std::vector<CopyItem> items{{"small.txt", "E:\\Product\\small.txt"},
                                      {"large.bin", "E:\\Product\\large.bin"},
                                      {"empty.txt", "E:\\Product\\empty.txt"}};
    // The large one is known by its size and stamp: hashing costs more than copying it.
    const std::vector<std::string> expected{Sha256Hex("small"), "", Sha256Hex("")};
    const InOrder inOrder(medium.Path());
    for (const MediumSource* from : std::initializer_list<const MediumSource*>{&source, &inOrder}) {
        std::vector<std::string> hashes;
        CopyInOrder(*from, items, progress, [&](const PlacedFile& placed) { hashes.push_back(placed.sha256); });
        EXPECT_EQ(hashes, expected) << (from == &source ? "read as it comes" : "read in order");
    }
}

TEST_F(CopyTest, MissingSourceStopsTheCopyThere)
{
    List({{"a.txt", "a"}, {"b.txt", "b"}, {"c.txt", "c"}});
    DeleteFileA((medium / "b.txt").c_str());
    EXPECT_EQ(Install(), "File not found while copying D:\\medium\\b.txt to E:\\Product\\b.txt");
    EXPECT_EQ(test::FolderNames("E:\\Product"), (Rows{"Data", "a.txt"}));
    EXPECT_EQ(view.captions.count(LabelId::Label2), 0u);
}

TEST_F(CopyTest, MissingFolderFailsAtTheFile)
{
    List({{"a.txt", "a"}});
    view.lists[ListId::FileNames][0] = "Elsewhere\\a.txt";
    EXPECT_EQ(Install(), "Invalid filename while copying D:\\medium\\a.txt to E:\\Elsewhere\\a.txt");
}

TEST_F(CopyTest, ReadOnlyDestinationIsRefusedAndKept)
{
    List({{"a.txt", "new"}});
    CreateFolders(run);
    test::WriteBytes("E:\\Product\\a.txt", "old");
    SetFileAttributesA("E:\\Product\\a.txt", FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(Install(), "File access denied while copying D:\\medium\\a.txt to E:\\Product\\a.txt");
    SetFileAttributesA("E:\\Product\\a.txt", FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(test::ReadBytes("E:\\Product\\a.txt"), "old");
    EXPECT_EQ(test::FolderNames("E:\\Product"), (Rows{"Data", "a.txt"}));
}

// A file a program holds open (share mode none) cannot be replaced now: the new one waits
// beside it, whole and stamped, and the system moves it over the old one at the next restart;
// the copy goes on with the rest.
TEST_F(CopyTest, HeldDestinationIsReplacedAtTheNextRestart)
{
    List({{"a.txt", "new"}, {"b.txt", "after"}});
    test::SetLocalWriteTime(medium / "a.txt", 2021, 3, 4, 5, 6, 8);
    CreateFolders(run);
    test::WriteBytes("E:\\Product\\a.txt", "old");
    HANDLE held = CreateFileA("E:\\Product\\a.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE) << SystemMessage(GetLastError());
    const std::string message = Install();
    CloseHandle(held);
    EXPECT_EQ(message, "");
    EXPECT_EQ(test::ReadBytes("E:\\Product\\a.txt"), "old") << "kept while it is held";
    EXPECT_EQ(test::ReadBytes("E:\\Product\\a.txt.zelph-pending"), "new");
    EXPECT_EQ(test::LocalWriteTime("E:\\Product\\a.txt.zelph-pending"), "2021-03-04 05:06:08");
    EXPECT_EQ(test::ReadBytes("E:\\Product\\b.txt"), "after");
    EXPECT_EQ(run.FilesAtRestart, (Rows{"E:\\Product\\a.txt"}));
    EXPECT_NE(test::PendingAtRestart().find("E:\\Product\\a.txt.zelph-pending\n!\\??\\E:\\Product\\a.txt\n"),
              std::string::npos) << "replace, at the restart";
    EXPECT_EQ(view.messages.size(), 1u);
    EXPECT_NE(view.messages.back().second.find("replaced when Windows restarts"), std::string::npos);
}

// Files up to a few MiB are copied by the threads that run ahead, larger ones stream on the
// copying thread; a full disk must end either way with the older file kept.
class FullDiskTest : public CopyTest, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(FullDiskTest, KeepsTheOlderFileAndLeavesNothingHalfWritten)
{
    if (FreeSpace(19) < 0) GTEST_SKIP() << "no small drive here";
    view.drive = 'S';
    test::RemoveTree("S:\\Product");
    List({{"small.txt", "small"}, {"big.bin", RandomBytes(GetParam(), 3)}, {"after.txt", "after"}});
    CreateFolders(run);
    test::WriteBytes("S:\\Product\\big.bin", "older version");
    const std::string message = Install();
    EXPECT_TRUE(message.starts_with("Disk full while copying ") || message.starts_with("I/O error 112 while copying "))
        << message;
    EXPECT_EQ(test::ReadBytes("S:\\Product\\small.txt"), "small");
    EXPECT_EQ(test::ReadBytes("S:\\Product\\big.bin"), "older version");
    EXPECT_EQ(test::FolderNames("S:\\Product"), (Rows{"Data", "big.bin", "small.txt"}));
    test::RemoveTree("S:\\Product");
}

INSTANTIATE_TEST_SUITE_P(Sizes, FullDiskTest, ::testing::Values(3u << 20, 9u << 20));

// Files are copied side by side, so a later one can take the last of the space before an
// earlier one has its bytes. The copy must still end where a copy of one file after the other
// ends: the system's own copy, file by file, is the judge.
TEST_F(CopyTest, FullDiskEndsWhereAOneByOneCopyEnds)
{
    if (FreeSpace(19) < 0) GTEST_SKIP() << "no small drive here";
    view.drive = 'S';
    test::RemoveTree("S:\\Product");
    const std::vector<std::pair<std::string, std::string>> files{
        {"first.bin", RandomBytes(500 << 10, 1)}, {"second.bin", RandomBytes(600 << 10, 2)},
        {"third.txt", "third"}};
    List(files);
    for (int attempt = 0; attempt < 8; ++attempt) {  // the threads race differently each time
        CreateFolders(run);
        Rows fitted{"Data"};
        for (const auto& [name, bytes] : files) {
            const std::string copy = "S:\\Product\\" + name;
            if (!CopyFileA((medium / name).c_str(), copy.c_str(), FALSE)) {
                DeleteFileA(copy.c_str());
                break;
            }
            fitted.push_back(name);
        }
        ASSERT_LT(fitted.size(), files.size() + 1) << "the small drive took every file";
        for (const auto& [name, bytes] : files) DeleteFileA(("S:\\Product\\" + name).c_str());

        const std::string message = Install();
        EXPECT_TRUE(message.starts_with("Disk full while copying ") || message.starts_with("I/O error 112 while copying "))
        << message;
        std::sort(fitted.begin(), fitted.end());
        EXPECT_EQ(test::FolderNames("S:\\Product"), fitted) << "attempt " << attempt;
        test::RemoveTree("S:\\Product");
    }
}

// Many files in flight at once: a failure in the middle, whichever step meets it, leaves
// exactly the files listed before it, complete, and nothing of those after it.
struct MidwayCase {
    const char* name;
    std::function<HANDLE()> spoil;  // breaks file 120 of 300; a handle to close afterwards, or null
    const char* message;
    bool somethingStandsThere;      // the spoiling put a file or folder at file 120's place
};

class MidwayFailureTest : public CopyTest, public ::testing::WithParamInterface<MidwayCase> {};

TEST_P(MidwayFailureTest, LeavesExactlyTheFilesBeforeIt)
{
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%03d.bin", i);
        // Now and then a large file streams on the copying thread, or one of a few MiB is copied
        // ahead, while small ones go around it.
        const std::size_t size = i % 100 == 7 ? (9 << 20) + 3 : i % 100 == 57 ? (2 << 20) + 5 : 100 + i * 13;
        files.emplace_back(name, RandomBytes(size, i));
    }
    List(files);
    CreateFolders(run);
    HANDLE held = GetParam().spoil();
    const std::string message = Install();
    if (held) CloseHandle(held);
    EXPECT_EQ(message, GetParam().message);
    Rows expected{"Data"};
    for (int i = 0; i < 120; ++i) expected.push_back(files[static_cast<std::size_t>(i)].first);
    if (GetParam().somethingStandsThere) expected.push_back("f120.bin");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::FolderNames("E:\\Product"), expected);
    for (int i = 0; i < 120; ++i)
        ASSERT_EQ(test::ReadBytes("E:\\Product\\" + files[static_cast<std::size_t>(i)].first),
                  files[static_cast<std::size_t>(i)].second) << i;
}

INSTANTIATE_TEST_SUITE_P(
    Steps, MidwayFailureTest,
    ::testing::Values(
        MidwayCase{"SourceGone", [] {
                       DeleteFileA("D:\\medium\\f120.bin");
                       return HANDLE(nullptr);
                   }, "File not found while copying D:\\medium\\f120.bin to E:\\Product\\f120.bin", false},
        MidwayCase{"DestinationIsAFolder", [] {
                       CreateDirectoryA("E:\\Product\\f120.bin", nullptr);
                       return HANDLE(nullptr);
                   }, "File access denied while copying D:\\medium\\f120.bin to E:\\Product\\f120.bin", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CopyTest, TwoRowsForOneDestinationEndWithTheLaterOne)
{
    List({{"a.txt", "first"}, {"b.txt", "second"}});
    view.lists[ListId::FileNames][1] = "Product\\a.txt";
    ASSERT_EQ(Install(), "");
    EXPECT_EQ(test::ReadBytes("E:\\Product\\a.txt"), "second");
    EXPECT_EQ(test::FolderNames("E:\\Product"), (Rows{"Data", "a.txt"}));
}

// A row may name what another row's partial file would be called: each ends as its row says,
// and nothing waits for a restart.
TEST_F(CopyTest, ARowNamedAsAnotherRowsPartialFileIsInstalledAsListed)
{
    List({{"a.txt.zelph-partial", "listed"}, {"a.txt", "a"}});
    ASSERT_EQ(Install(), "");
    EXPECT_EQ(test::ReadBytes("E:\\Product\\a.txt.zelph-partial"), "listed");
    EXPECT_EQ(test::ReadBytes("E:\\Product\\a.txt"), "a");
    EXPECT_EQ(test::FolderNames("E:\\Product"), (Rows{"Data", "a.txt", "a.txt.zelph-partial"}));
    EXPECT_TRUE(run.FilesAtRestart.empty());
}

TEST_F(CopyTest, LeftoverPartialFileOfAnEarlierRunIsReplaced)
{
    List({{"a.txt", "a"}});
    CreateFolders(run);
    test::WriteBytes("E:\\Product\\a.txt.zelph-partial", "left by a killed run");
    ASSERT_EQ(Install(), "");
    EXPECT_EQ(test::FolderNames("E:\\Product"), (Rows{"Data", "a.txt"}));
}

}  // namespace
}  // namespace zelph
