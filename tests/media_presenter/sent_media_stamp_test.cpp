/*
 * Checks the checksum text recorded for a sent medium and the time stamped on the POP database.
 * The text is the byte sum plus an addend from 1 to 99 derived from the seconds, modulo 65536, as
 * four capital hexadecimal digits.
 */
#include "common/media_presenter/sent_media_stamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

uint32_t Parse(const std::string& text) { return static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 16)); }

TEST(SentMediaStamp, RecordedChecksumExceedsTheByteSumByOneToNinetyNine)
{
    struct Case {
        uint16_t sum;
        uint32_t seconds;
    };
    const Case cases[] = {{0, 0}, {0x1234, 1'700'000'000}, {65535, 1'700'000'001}, {65500, 42}, {100, 0xFFFFFFFFu}};
    for (const Case& c : cases) {
        const std::string text = SentMediaChecksumText(c.sum, c.seconds);
        ASSERT_EQ(text.size(), 4u) << text;
        EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF"), std::string::npos) << text;
        // Adding 65536 first keeps the difference from going below zero after a wrap: sum 65500
        // with addend 50 gives 000E, and 14 + 65536 - 65500 is 50 again.
        const uint32_t excess = (Parse(text) + 65536u - c.sum) % 65536u;
        EXPECT_GE(excess, 1u) << c.sum << " " << c.seconds;
        EXPECT_LE(excess, 99u) << c.sum << " " << c.seconds;
        EXPECT_EQ(excess, 1u + ChecksumAddendSeed(c.seconds) % 99u);
    }
    // The wrap: a sum of 65535 lands between 0000 and 0062.
    EXPECT_LE(Parse(SentMediaChecksumText(65535, 7)), 0x62u);
}

TEST(SentMediaStamp, OneSecondGivesOneAddendAndTheClockGivesTheTime)
{
    EXPECT_EQ(SentMediaChecksumText(500, 1'700'000'000), SentMediaChecksumText(500, 1'700'000'000));
    bool differs = false;
    // Neighbouring seconds may share an addend, so one differing second out of ten is enough.
    for (uint32_t s = 1'700'000'000; s < 1'700'000'010 && !differs; ++s)
        differs = ChecksumAddendSeed(s) % 99 != ChecksumAddendSeed(1'700'000'000) % 99;
    EXPECT_TRUE(differs);

    // The time needs 33 bits; the stamp keeps the low 32.
    platform::ManualClock clock(platform::Clock::WallTime{std::chrono::seconds{0x1'2345'6789LL}});
    EXPECT_EQ(PopDbTimeNow(clock), 0x2345'6789u);
}

}  // namespace
