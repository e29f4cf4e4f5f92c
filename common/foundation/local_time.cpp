/*
 * Breaks a wall time into local calendar fields and formats them as one line, which is empty when
 * the conversion fails.
 */
#include "common/foundation/local_time.h"

#include <cstdio>

std::optional<std::tm> LocalTimeOf(platform::Clock::WallTime time)
{
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    return local;
}

std::string LocalTimeLine(platform::Clock::WallTime time)
{
    const auto local = LocalTimeOf(time);
    if (!local) return {};
    char text[64];
    // tm counts years from 1900 and months from 0, so 125 and 2 print as 2025-3.
    std::snprintf(text, sizeof text, "%d-%d-%d-%d-%d-%d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
                  local->tm_hour, local->tm_min, local->tm_sec);
    return text;
}
