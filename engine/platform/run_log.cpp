/*
 * Writes the install log as UTF-8 text with a mark at its start. Open continues a named file and
 * OpenNew makes one under an unused name; either fills file_, which Note then adds lines to.
 * OpenAskedLog picks between the two.
 */
#include "engine/platform/run_log.h"

#include <windows.h>

#include <cstdio>

#include "engine/text/text_encoding.h"

namespace zelph {

void RunLog::Open(const std::string& path)
{
    file_.emplace(File::Append(path));
    // Only an empty file gets the mark; in a continued log it would land in the middle of the
    // text.
    if (file_->Size() == 0) file_->WriteAll(kUtf8Mark.data(), kUtf8Mark.size());
}

std::string TodaysDate()
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char date[16];
    std::snprintf(date, sizeof date, "%04u%02u%02u", now.wYear, now.wMonth, now.wDay);
    return date;
}

std::string RunLog::OpenNew(const std::string& folder, const std::string& title)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    char stamp[32];
    // The time is written with hyphens because Windows file names cannot hold colons. It is taken
    // once, so only the number changes between tries.
    std::snprintf(stamp, sizeof stamp, " %04d-%02d-%02d %02d-%02d-%02d #", now.wYear, now.wMonth, now.wDay,
                  now.wHour, now.wMinute, now.wSecond);
    for (int number = 1;; ++number) {
        char suffix[16];
        // Three digits are a minimum: 1 gives "001" and 1000 gives "1000".
        std::snprintf(suffix, sizeof suffix, "%03d.txt", number);
        const std::string path = folder + "\\" + title + stamp + suffix;
        std::optional<File> made = File::CreateNew(path);
        if (!made) continue;
        file_.emplace(std::move(*made));
        file_->WriteAll(kUtf8Mark.data(), kUtf8Mark.size());
        return path;
    }
}

void RunLog::Note(const std::string& text)
{
    if (!file_) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    char time[32];
    std::snprintf(time, sizeof time, "%04d-%02d-%02d %02d:%02d:%02d.%03d  ", now.wYear,
                  now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    const std::string line = time + text + "\r\n";
    file_->Write(line.data(), line.size());
}

std::string OpenAskedLog(RunLog& log, const std::string& named, const std::string& title)
{
    if (named.empty()) return log.OpenNew(TemporaryFolder(), title);
    log.Open(named);
    return named;
}

std::string StampText(PackedStamp stamp)
{
    if (stamp == kNoStamp) return "(none)";
    // From the top: 7 bits of years since 1980, 4 of month, 5 of day, 5 of hour, 6 of minute and 5
    // of seconds halved. A seconds field of 15 prints as 30, so odd seconds cannot appear.
    const auto packed = static_cast<std::uint32_t>(stamp);
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (packed >> 25),
                  packed >> 21 & 15, packed >> 16 & 31, packed >> 11 & 31, packed >> 5 & 63,
                  (packed & 31) * 2);
    return text;
}

}  // namespace zelph
