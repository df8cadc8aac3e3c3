/*
 * Writes time-stamped lines to a log that Open must start first, since Note drops its text while
 * no file is held; StampText separately turns packed file times into text.
 */
#include "engine/system/run_log.h"

#include <windows.h>

#include <cstdio>

#include "engine/system/text_encoding.h"

namespace zelph {

void RunLog::Open(const std::string& path)
{
    file_.emplace(File::Create(path));
    file_->WriteAll(kUtf8Mark.data(), kUtf8Mark.size());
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

std::string StampText(PackedStamp stamp)
{
    if (stamp == kNoStamp) return "(none)";
    const auto packed = static_cast<std::uint32_t>(stamp);
    char text[32];
    // From the top bit down: 7 bits of years since 1980, 4 month, 5 day, 5 hour, 6 minute, 5 of
    // two-second units. 0x58A34A41 gives 2024-05-03 09:18:02.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (packed >> 25),
                  packed >> 21 & 15, packed >> 16 & 31, packed >> 11 & 31, packed >> 5 & 63,
                  (packed & 31) * 2);
    return text;
}

}  // namespace zelph
