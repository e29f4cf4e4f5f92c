#include "common/media_presenter/sent_media_stamp.h"

#include <chrono>
#include <cstdio>
#include <random>

uint32_t PopDbTimeNow(platform::Clock& clock)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(clock.WallNow().time_since_epoch()).count();
    return static_cast<uint32_t>(static_cast<uint64_t>(seconds));
}

uint32_t ChecksumAddendSeed(uint32_t seconds)
{
    // A fixed, portable generator: the same second gives the same draw on
    // every build, which the tests and the recorded checksums rely on.
    std::minstd_rand generator(seconds == 0 ? 1u : seconds);
    return static_cast<uint32_t>(generator());
}

std::string SentMediaChecksumText(uint16_t byteSum, uint32_t seconds)
{
    const uint32_t value = (byteSum + 1u + ChecksumAddendSeed(seconds) % 99u) % 65536u;
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}
