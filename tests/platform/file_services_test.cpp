/*
 * Runs the file functions against real files in a scratch folder on D: and compares both what they
 * return and what they leave on disk. Failures are judged by their text: MessageOf performs one
 * call on one path and hands back what the raised EInOutError says, so a test spells out the exact
 * message. Functions that answer with true or false are checked for a quiet false instead.
 * Contents and write times are set up and read back through the test helpers, not through the code
 * under test. The free space test needs no folder but relies on D: being mapped and Q: not.
 */
#include "engine/platform/file_services.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "tests/support.h"

namespace zelph {
namespace {

struct MessageCase {
    unsigned long code;
    const char* message;
};

class InOutMessageTest : public ::testing::TestWithParam<MessageCase> {};

TEST_P(InOutMessageTest, FollowsTheSystemCode)
{
    EXPECT_STREQ(EInOutError(GetParam().code).what(), GetParam().message);
}

// A code without wording of its own falls back to "I/O error" and its decimal number, as 112 and
// 32 do here. 112 must not borrow the "Disk full" of 101.
INSTANTIATE_TEST_SUITE_P(Codes, InOutMessageTest,
                         ::testing::Values(MessageCase{2, "File not found"},
                                           MessageCase{3, "Invalid filename"},
                                           MessageCase{4, "Too many open files"},
                                           MessageCase{5, "File access denied"},
                                           MessageCase{100, "Read beyond end of file"},
                                           MessageCase{101, "Disk full"},
                                           MessageCase{106, "Invalid numeric input"},
                                           MessageCase{112, "I/O error 112"},
                                           MessageCase{32, "I/O error 32"}));

class FileServicesTest : public ::testing::Test {
protected:
    test::ScratchFolder folder{"D:\\files"};
};

// The action is a plain function pointer, so the lambdas passed in may capture nothing and get the
// path as their argument. An empty text becomes "no error", which makes a call that unexpectedly
// succeeds readable in the failed comparison.
std::string MessageOf(void (*action)(const std::string&), const std::string& path)
{
    const std::string said = test::WhatRaised<EInOutError>([&] { action(path); });
    return said.empty() ? "no error" : said;
}

TEST_F(FileServicesTest, OpenFailuresCarryTheSystemMessage)
{
    auto open = [](const std::string& path) { File::OpenRead(path); };
    auto create = [](const std::string& path) { File::Create(path); };
    EXPECT_EQ(MessageOf(open, folder / "missing.txt"), "File not found");
    // A missing folder on the way is told apart from a missing file: this is the message of code
    // 3, not of code 2.
    EXPECT_EQ(MessageOf(open, folder / "no\\such\\file.txt"), "Invalid filename");
    EXPECT_EQ(MessageOf(create, folder / "no\\such\\file.txt"), "Invalid filename");
}

TEST_F(FileServicesTest, CreateTruncatesAndReadEndsWithZero)
{
    // The old contents are longer than the new ones: 12 bytes against 3. A Create that merely
    // overwrote the start would leave a size of 12 below.
    test::WriteBytes(folder / "a.bin", "old contents");
    File out = File::Create(folder / "a.bin");
    EXPECT_EQ(out.Write("new", 3), 3u);
    out.Close();

    File in = File::OpenRead(folder / "a.bin");
    EXPECT_EQ(in.Size(), 3);
    char buffer[16];
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 3u);
    // Reading at the end is no error; it returns 0, which is how a copying loop knows to stop.
    EXPECT_EQ(in.Read(buffer, sizeof buffer), 0u);
    in.Close();
}

TEST_F(FileServicesTest, OpenForReadingLetsOthersWrite)
{
    test::WriteBytes(folder / "shared.txt", "x");
    File in = File::OpenRead(folder / "shared.txt");
    // The reader is still open here, so this write succeeds only if OpenRead shares the file for
    // writing.
    EXPECT_NO_THROW(test::WriteBytes(folder / "shared.txt", "y"));
}

TEST_F(FileServicesTest, StampIsCarriedCutToAnEvenSecond)
{
    test::WriteBytes(folder / "source.txt", "s");
    test::WriteBytes(folder / "copy.txt", "c");
    // The second is odd on purpose: the packed stamp counts in steps of two, so 31 is stored as 15
    // and comes back as 30.
    test::SetLocalWriteTime(folder / "source.txt", 2021, 6, 15, 13, 45, 31);
    const PackedStamp stamp = File::OpenRead(folder / "source.txt").Stamp();
    // 2021-06-15: years since 1980 = 41, month 6, day 15; 13:45:30 as seconds / 2 = 15.
    EXPECT_EQ(static_cast<std::uint32_t>(stamp), (41u << 25 | 6u << 21 | 15u << 16) |
                                                     (13u << 11 | 45u << 5 | 15u));
    File copy = File::Create(folder / "copy.txt");
    copy.SetStamp(stamp);
    // The time is read after closing, since the stamp has to survive the end of the handle that
    // set it.
    copy.Close();
    EXPECT_EQ(test::LocalWriteTime(folder / "copy.txt"), "2021-06-15 13:45:30");
}

TEST_F(FileServicesTest, UnreadableStampChangesNothing)
{
    test::WriteBytes(folder / "old.txt", "o");
    // The packed year counts from 1980, so 1975 cannot be expressed. Stamp then answers kNoStamp
    // instead of raising or wrapping round.
    test::SetLocalWriteTime(folder / "old.txt", 1975, 1, 1, 0, 0, 0);
    EXPECT_EQ(File::OpenRead(folder / "old.txt").Stamp(), kNoStamp);

    test::WriteBytes(folder / "copy.txt", "c");
    test::SetLocalWriteTime(folder / "copy.txt", 2001, 2, 3, 4, 5, 6);
    // Opened with OpenRead because Create would empty the file and give it a new write time,
    // hiding whether SetStamp left the old one alone.
    File copy = File::OpenRead(folder / "copy.txt");
    copy.SetStamp(kNoStamp);
    copy.Close();
    EXPECT_EQ(test::LocalWriteTime(folder / "copy.txt"), "2001-02-03 04:05:06");
}

TEST_F(FileServicesTest, ExistsOnlyForFiles)
{
    test::WriteBytes(folder / "file", "");
    EXPECT_TRUE(FileExists(folder / "file"));
    EXPECT_FALSE(FileExists(folder.Path()));
    EXPECT_FALSE(FileExists(folder / "missing"));
    EXPECT_TRUE(DeleteFileAt(folder / "file"));
    // Deleting a file that is gone answers false and raises nothing.
    EXPECT_FALSE(DeleteFileAt(folder / "file"));
}

TEST_F(FileServicesTest, CreatesOneFolderLevelAtATime)
{
    EXPECT_FALSE(CreateDirectoryAt(folder / "a\\b"));
    EXPECT_TRUE(CreateDirectoryAt(folder / "a"));
    // A folder that already exists gives the same false as a missing parent, so the result alone
    // does not tell a caller which it was.
    EXPECT_FALSE(CreateDirectoryAt(folder / "a"));
    EXPECT_TRUE(CreateDirectoryAt(folder / "a\\b"));
    EXPECT_TRUE(test::IsFolder(folder / "a\\b"));
}

TEST_F(FileServicesTest, CurrentDirectoryEndsInBackslashOnlyAtARoot)
{
    {
        test::WorkingDirectory inFolder(folder.Path());
        EXPECT_EQ(CurrentDirectory(), "D:\\files");
    }
    test::WorkingDirectory atRoot("D:\\");
    EXPECT_EQ(CurrentDirectory(), "D:\\");
}

TEST_F(FileServicesTest, SizeIsSixtyFourBitAndAFolderIsRefused)
{
    // The size is made by moving the end of the file, without writing data. 5,000,000,000 does not
    // fit in 32 bits: cut to them it would read 705,032,704.
    const std::string big = folder / "big.bin";
    HANDLE file = CreateFileA(big.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    LARGE_INTEGER end;
    end.QuadPart = 5'000'000'000LL;
    SetFilePointerEx(file, end, nullptr, FILE_BEGIN);
    SetEndOfFile(file);
    CloseHandle(file);
    EXPECT_EQ(FileSize(big), 5'000'000'000LL);
    EXPECT_EQ(File::OpenRead(big).Size(), 5'000'000'000LL);
    EXPECT_EQ(MessageOf([](const std::string& p) { FileSize(p); }, folder.Path()),
              "File access denied");
    EXPECT_EQ(MessageOf([](const std::string& p) { FileSize(p); }, folder / "none"),
              "File not found");
}

TEST_F(FileServicesTest, PathsLongerThanTheSystemTakesAreRefused)
{
    // Windows takes paths of at most 32,767 characters, so 40,000 is too long in any form. Calls
    // that raise report code 206; those that answer true or false just say false.
    const std::string path = folder / std::string(40000, 'x');
    auto create = [](const std::string& p) { File::Create(p); };
    auto size = [](const std::string& p) { FileSize(p); };
    EXPECT_EQ(MessageOf(create, path), "I/O error 206");
    EXPECT_EQ(MessageOf(size, path), "I/O error 206");
    EXPECT_FALSE(CreateDirectoryAt(path));
    EXPECT_FALSE(FileExists(path));
}

TEST_F(FileServicesTest, RenameWhileOpenReplacesTheFileThere)
{
    test::WriteBytes(folder / "target é", "old");
    File file = File::Create(folder / "new");
    file.Write("new", 3);
    // The handle is still open and the target exists, so the rename has to replace it in one call.
    // The é checks that the new name keeps its non-ASCII letters.
    file.RenameTo(folder / "target é");
    file.Close();
    EXPECT_EQ(test::ReadBytes(folder / "target é"), "new");
    EXPECT_FALSE(test::Exists(folder / "new"));
    File other = File::Create(folder / "other");
    EXPECT_THROW(other.RenameTo(folder / "no\\such\\folder"), EInOutError);
}

TEST(FreeSpace, AnswersForMappedDrivesOnly)
{
    EXPECT_GT(FreeSpace(4), 0);   // D:, a scratch folder
    EXPECT_EQ(FreeSpace(17), -1);  // Q: is not mapped
    // Drives count from A: as 1, so 26 is the last. 0 and 27 lie just outside and give the same -1
    // as an unmapped drive; 0 does not mean the current one.
    EXPECT_EQ(FreeSpace(0), -1);
    EXPECT_EQ(FreeSpace(27), -1);
}

}  // namespace
}  // namespace zelph
