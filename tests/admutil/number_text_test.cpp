#include "src/admutil/number_text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using admutil::NumberResult;

TEST(NumberTextTest, StringToIntTable)
{
    struct Case {
        int base;
        unsigned kind;
        const char* text;
        NumberResult result;
        int64_t value;  // as the kind's type reads it
    };
    const Case cases[] = {
        {10, 2, " 65535 ", NumberResult::Stored, 65535},
        {10, 2, "65536", NumberResult::NotANumber, 0},
        {16, 4, "0x1F", NumberResult::Stored, 31},
        {16, 4, "1f", NumberResult::Stored, 31},
        {16, 2, "1", NumberResult::BadParameter, 0},
        {16, 8, "1", NumberResult::BadParameter, 0},
        {16, 0x1002, "1", NumberResult::BadParameter, 0},
        {10, 4, "-1", NumberResult::NotANumber, 0},
        {10, 4, "+7", NumberResult::Stored, 7},
        {10, 4, "4294967295", NumberResult::Stored, 4294967295},
        {10, 4, "4294967296", NumberResult::NotANumber, 0},
        {10, 0x1004, "-1", NumberResult::Stored, -1},
        {10, 0x1004, "2147483648", NumberResult::NotANumber, 0},
        {10, 0x1004, "-2147483648", NumberResult::Stored, -2147483648LL},
        {16, 0x1004, "-0x80000000", NumberResult::Stored, -2147483648LL},
        {16, 0x1004, "FFFFFFFF", NumberResult::NotANumber, 0},
        {10, 0x1002, "-32768", NumberResult::Stored, -32768},
        {10, 0x1002, "32768", NumberResult::NotANumber, 0},
        {10, 8, "18446744073709551615", NumberResult::Stored, -1},
        {10, 8, "18446744073709551616", NumberResult::NotANumber, 0},
        {10, 0x1008, "-9223372036854775808", NumberResult::Stored, INT64_MIN},
        {10, 0x1008, "9223372036854775808", NumberResult::NotANumber, 0},
        {10, 4, "12abc", NumberResult::NotANumber, 0},
        {10, 0x1004, "12abc", NumberResult::NotANumber, 0},
        {10, 8, "12abc", NumberResult::NotANumber, 0},
        {10, 4, "", NumberResult::NotANumber, 0},
        {10, 4, "   ", NumberResult::NotANumber, 0},
        {10, 4, "1 2", NumberResult::NotANumber, 0},
        {10, 4, "0x10", NumberResult::NotANumber, 0},
        {8, 4, "1", NumberResult::BadParameter, 0},
        {10, 3, "1", NumberResult::BadParameter, 0},
        {10, 0x1001, "1", NumberResult::BadParameter, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " base " + std::to_string(c.base) + " kind " + std::to_string(c.kind));
        unsigned char out[8];
        std::memset(out, 0xAA, sizeof out);
        ASSERT_EQ(admutil::StringToInt(c.base, c.kind, c.text, out), c.result);
        const unsigned width = c.kind & 0xFFF;
        if (c.result != NumberResult::Stored) {
            // Nothing is written on failure.
            for (unsigned char byte : out) EXPECT_EQ(byte, 0xAA);
            continue;
        }
        auto read = [&out]<class T>(T) {
            T value;
            std::memcpy(&value, out, sizeof value);
            return static_cast<int64_t>(value);
        };
        const bool isSigned = (c.kind & 0x1000) != 0;
        int64_t value = 0;
        if (width == 2) value = isSigned ? read(int16_t{}) : read(uint16_t{});
        if (width == 4) value = isSigned ? read(int32_t{}) : read(uint32_t{});
        if (width == 8) value = read(int64_t{});
        EXPECT_EQ(value, c.value);
        // Only the kind's width is written.
        for (unsigned i = width; i < 8; ++i) EXPECT_EQ(out[i], 0xAA);
    }
}

TEST(NumberTextTest, ArgumentErrorsComeBeforeTheText)
{
    int32_t out = 0;
    EXPECT_EQ(admutil::StringToInt(10, 4, nullptr, &out), NumberResult::NotANumber);
    EXPECT_EQ(admutil::StringToInt(16, 2, nullptr, &out), NumberResult::BadParameter);
    EXPECT_EQ(admutil::StringToInt(10, 4, "1", nullptr), NumberResult::BadParameter);
}

}  // namespace
