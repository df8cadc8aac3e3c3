/*
 * Checks the install record's tab-separated lines, written by RecordText and read back by
 * ParseRecord, and how MergedRecord folds the lines of repeated runs into one per path.
 */
#include "engine/formats/record.h"

#include <gtest/gtest.h>

namespace zelph {
namespace {

// Size, time stamp and a hash of 64 hex digits; the stamp is written in decimal, as 1512792064.
const FileFacts kApp{1500, 0x5A2B6000, std::string(64, 'a')};

TEST(RecordLines, AFileCarriesItsFactsAndAnOlderLineReadsWithout)
{
    const RecordLine app{RecordKind::File, "E:\\My Tool\\App.exe", kApp};
    const std::string text = RecordText(app);
    EXPECT_EQ(text, "file\tE:\\My Tool\\App.exe\t1500\t1512792064\t" + std::string(64, 'a'));
    EXPECT_EQ(ParseRecord(text + "\r\n"), std::vector<RecordLine>{app});
    // An empty hash is written as "-" and must read back as empty.
    const RecordLine large{RecordKind::File, "E:\\My Tool\\Large.bin", FileFacts{9 << 20, 7, ""}};
    EXPECT_EQ(RecordText(large), "file\tE:\\My Tool\\Large.bin\t9437184\t7\t-") << "too large to hash as it passed";
    EXPECT_EQ(ParseRecord(RecordText(large)), std::vector<RecordLine>{large});
    EXPECT_EQ(ParseRecord("replaced\tE:\\My Tool\\Old.txt\r\n"),
              (std::vector<RecordLine>{{RecordKind::Replaced, "E:\\My Tool\\Old.txt"}}));
}

// Facts that are not all there, or not sound, make no line a removal could act on.
TEST(RecordLines, AFileWithBrokenFactsIsNoLine)
{
    const std::string hash(64, 'b');
    // In turn: no hash, a size that is no number, a negative size, a hash one digit short, a hash
    // in capitals, a folder with facts, and a stamp beyond 32 bits.
    for (const std::string& row : std::vector<std::string>{"file\tE:\\a\t12\t7", "file\tE:\\a\tx\t7\t" + hash, "file\tE:\\a\t-1\t7\t" + hash,
                                  "file\tE:\\a\t12\t7\t" + std::string(63, 'b'), "file\tE:\\a\t12\t7\t" + std::string(64, 'B'),
                                  "folder\tE:\\a\t12\t7\t" + hash, "file\tE:\\a\t12\t99999999999\t" + hash}) {
        const std::vector<RecordLine> lines = ParseRecord(row + "\r\n");
        ASSERT_EQ(lines.size(), 1u) << row;
        EXPECT_EQ(lines[0].kind, RecordKind::Unknown) << row;
        // The whole row is kept as the path, without its line end.
        EXPECT_EQ(lines[0].path, row);
    }
}

TEST(MergedRecord, EachPathOnceWhereItCameFirstWithItsLatestFacts)
{
    const FileFacts newer{1600, 0x5A2C0000, std::string(64, 'c')};
    const std::vector<RecordLine> lines{
        {RecordKind::Folder, "E:\\My Tool"},
        {RecordKind::File, "E:\\My Tool\\App.exe", kApp},
        {RecordKind::File, "E:\\My Tool\\Gone.txt", kApp},
        {RecordKind::Key, "HKLM\\Uninstall\\My Tool"},
        // a second run over the first: the same things again, one of them replaced
        {RecordKind::Replaced, "E:\\MY TOOL\\app.exe", newer},
        {RecordKind::Shortcut, "C:\\Desktop\\My Tool.lnk"},
        {RecordKind::Key, "HKLM\\Uninstall\\My Tool"},
    };
    // Paths match whatever their letter case. App.exe keeps its first place, spelling and kind but
    // takes the newer facts, Gone.txt is dropped by the second argument, and the repeated key
    // appears once, so seven lines become four.
    EXPECT_EQ(MergedRecord(lines, {"e:\\my tool\\gone.txt"}),
              (std::vector<RecordLine>{{RecordKind::Folder, "E:\\My Tool"},
                                       {RecordKind::File, "E:\\My Tool\\App.exe", newer},
                                       {RecordKind::Key, "HKLM\\Uninstall\\My Tool"},
                                       {RecordKind::Shortcut, "C:\\Desktop\\My Tool.lnk"}}));
}

TEST(MergedRecord, ALaterLineWithoutFactsKeepsTheEarlierOnes)
{
    const std::vector<RecordLine> lines{{RecordKind::File, "E:\\a", kApp}, {RecordKind::Replaced, "E:\\a"}};
    // The kind stays File as well, although the later line says Replaced.
    EXPECT_EQ(MergedRecord(lines, {}), (std::vector<RecordLine>{{RecordKind::File, "E:\\a", kApp}}));
}

}  // namespace
}  // namespace zelph
