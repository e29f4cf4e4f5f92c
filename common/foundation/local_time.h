#pragma once

// Local-time texts that the program's own text logs write.

#include <optional>
#include <string>
#include <ctime>

#include "platform/clock.h"

// The wall time broken down in the machine's time zone; nullopt when the
// time cannot be converted.
std::optional<std::tm> LocalTimeOf(platform::Clock::WallTime time);

// "2025-3-7-9-5-12": local year, month, day, hour, minute, second without
// leading zeros, the line that dates a block of a text log.
std::string LocalTimeLine(platform::Clock::WallTime time);
