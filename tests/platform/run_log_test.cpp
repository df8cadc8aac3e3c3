// The run's log: where it is written and what it never writes through.
#include "engine/platform/run_log.h"

#include <windows.h>

#include <regex>

#include <gtest/gtest.h>

#include "engine/core/errors.h"
#include "engine/platform/file_services.h"
#include "engine/text/text_encoding.h"
#include "tests/support.h"

namespace zelph {
namespace {

// The pattern in the first test spells this title out again, so both must change together.
constexpr char kTitle[] = "Zelph Test Log";

// The names a log opened in the next seconds could take, in the form OpenNew gives them.
std::vector<std::string> NamesOfTheNextSeconds(const std::string& folder, int seconds)
{
    std::vector<std::string> names;
    SYSTEMTIME now;
    GetLocalTime(&now);
    FILETIME time;
    SystemTimeToFileTime(&now, &time);
    for (int s = 0; s < seconds; ++s) {
        // Adding seconds to a file time lets the system carry them over: one second after 23:59:59
        // is 00:00:00 of the next day. The time was local from the start and is not converted, so
        // the names stay in local time.
        ULARGE_INTEGER at{{time.dwLowDateTime, time.dwHighDateTime}};
        // File times count in steps of 100 nanoseconds, so a second is 10,000,000 of them.
        at.QuadPart += static_cast<ULONGLONG>(s) * 10'000'000;
        const FILETIME later{at.LowPart, at.HighPart};
        SYSTEMTIME t;
        FileTimeToSystemTime(&later, &t);
        char name[96];
        std::snprintf(name, sizeof name, "%s %04d-%02d-%02d %02d-%02d-%02d #001.txt", kTitle, t.wYear, t.wMonth, t.wDay,
                      t.wHour, t.wMinute, t.wSecond);
        names.push_back(folder + "\\" + name);
    }
    return names;
}

TEST(RunLog, NewLogTakesTheFirstFreeNumberAndLeavesTakenNamesAlone)
{
    test::ScratchFolder folder("D:\\logs");
    // Which second OpenNew will meet is not known beforehand, so #001 is taken for five in a row.
    // The log must be opened within that span to end up as #002.
    const std::vector<std::string> taken = NamesOfTheNextSeconds(folder.Path(), 5);
    for (const std::string& name : taken) test::WriteBytes(name, "somebody's");
    RunLog log;
    const std::string path = log.OpenNew(folder.Path(), kTitle);
    log.Note("first line");
    log.Close();
    EXPECT_TRUE(std::regex_match(path, std::regex(R"(D:\\logs\\Zelph Test Log \d{4}-\d\d-\d\d \d\d-\d\d-\d\d #002\.txt)"))) << path;
    for (const std::string& name : taken) EXPECT_EQ(test::ReadBytes(name), "somebody's") << name;
    EXPECT_NE(test::ReadBytes(path).find("first line\r\n"), std::string::npos);
}

TEST(RunLog, LinesCarryTheTimeAndStopWhenClosed)
{
    test::ScratchFolder folder("D:\\logs");
    const std::string path = folder / "run.log";
    RunLog log;
    // A note without an open log is dropped, not kept for later: the pattern below matches the
    // whole text after the mark and allows a single line.
    log.Note("before it is open");
    log.Open(path);
    log.Note("a step");
    log.Close();
    log.Note("after it is closed");
    const std::string text = test::ReadBytes(path);
    EXPECT_EQ(text.substr(0, 3), "\xEF\xBB\xBF") << "a new log starts with the UTF-8 mark";
    EXPECT_TRUE(std::regex_match(text.substr(3), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}  a step\r\n)"))) << text;
}

TEST(RunLog, NamedLogIsAddedToOnlyWhenItIsAPlainFile)
{
    test::ScratchFolder folder("D:\\logs");
    const std::string plain = folder / "plain.log";
    test::WriteBytes(plain, "kept\r\n");
    RunLog log;
    log.Open(plain);
    log.Note("added");
    log.Close();
    // The file still begins with its old text, so Open neither emptied it nor put a UTF-8 mark in
    // front.
    EXPECT_EQ(test::ReadBytes(plain).substr(0, 6), "kept\r\n");
    EXPECT_NE(test::ReadBytes(plain).find("  added\r\n"), std::string::npos);

    // A second name of somebody else's file is no log of ours: refused, the file untouched.
    const std::string theirs = folder / "theirs.txt";
    const std::string secondName = folder / "second.log";
    test::WriteBytes(theirs, "theirs");
    // A hard link is a second name for the same file, so a line written through second.log would
    // land in theirs.txt. Open has to raise before it writes anything.
    ASSERT_TRUE(CreateHardLinkW(Wide(secondName).c_str(), Wide(theirs).c_str(), nullptr)) << SystemMessage(GetLastError());
    RunLog refused;
    EXPECT_THROW(refused.Open(secondName), ELinkRefused);
    EXPECT_EQ(test::ReadBytes(theirs), "theirs");
}

}  // namespace
}  // namespace zelph
