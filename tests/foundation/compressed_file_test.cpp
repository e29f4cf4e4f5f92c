/*
 * Checks the LZ decoder with streams whose right output is known, and then ReadCompressedFile with
 * whole files. The streams are byte lists written by hand, StreamBuilder calls that append one
 * code each, or the work of the test encoder. The size of the output buffer tells the decoder how
 * many bytes are due, so the same stream can be complete for one size and too short for another.
 * The file tests put a header before such a stream and look at the return code and at what the
 * target holds afterwards.
 */
#include "common/foundation/compressed_file.h"

#include <random>

#include <gtest/gtest.h>

#include "tests/foundation/lz_stream_builder.h"
#include "tests/support/test_support.h"

namespace {

using lztest::StreamBuilder;

struct Decoded {
    LzStatus status;
    std::string bytes;
};

// The buffer is zeroed first, so places the decoder leaves alone show up as \0 in the result; the
// cases with distance 0 rest on this. The whole buffer is returned whatever the status is.
Decoded Decode(const std::vector<uint8_t>& stream, size_t size)
{
    std::vector<uint8_t> out(size, 0);
    const LzStatus status = DecompressLz(stream, out);
    return {status, std::string(out.begin(), out.end())};
}

TEST(DecompressLz, HandAssembledStreamsShowTheBitAndByteOrder)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        size_t size;
        std::string expected;
    };
    // In the overlapping case 0x25 reads from the low end as 1, then 0 1 0, then 0 1. The last
    // pair has its low bit first and so means 2, which gives 3 + 2 = 5 bytes from 1 back.
    const Case cases[] = {
        // The flag word comes before the first literal; its bits are used
        // from the low end.
        {"literals", {0xFF, 0xFF, 'A', 'B', 'C'}, 3, "ABC"},
        // 1, 1 (two literals), 0 0 0 (two bytes, near) = word 0x0003.
        {"short near match", {0x03, 0x00, 'a', 'b', 0x02}, 4, "abab"},
        // 1 (literal), 0 1 0 (long, near), m = 2 (5 bytes) = word 0x0025;
        // the match overlaps what it makes.
        {"overlapping long match", {0x25, 0x00, 'a', 0x01}, 6, "aaaaaa"},
        // A two-byte code with distance 0 ends the stream; the rest stays 0.
        {"end code", {0x01, 0x00, 'a', 0x00, 'z'}, 4, std::string("a\0\0\0", 4)},
        {"nothing due", {}, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = Decode(c.stream, c.size);
        EXPECT_EQ(decoded.bytes, c.expected);
    }
    // The loop above compares bytes only. Here three of the four bytes are still due, and distance
    // 0 must be told apart from a full output by its status.
    EXPECT_EQ(Decode({0x01, 0x00, 'a', 0x00}, 4).status, LzStatus::EndCode);
    EXPECT_EQ(Decode({0xFF, 0xFF, 'A', 'B', 'C'}, 3).status, LzStatus::Complete);
}

TEST(DecompressLz, EveryCodeFormDecodes)
{
    struct Case {
        const char* name;
        StreamBuilder stream;
        size_t size;
        std::string expected;
    };
    auto literals = [](const std::string& text) {
        StreamBuilder builder;
        for (char c : text) builder.Literal(static_cast<uint8_t>(c));
        return builder;
    };
    // The first case asks for 20 bytes: both length fields hold their largest value, 3, and an
    // extra byte holds 20 - 9 = 11. With the two literals that makes 22.
    const Case cases[] = {
        {"long near, 9 + X bytes", literals("ab").Long(2, 9 + 11, false), 22, "ababababababababababab"},
        {"long near, 6 to 8 bytes", literals("abc").Long(3, 7, false), 10, "abcabcabca"},
        {"long near distance 0 copies the byte in place", literals("a").Long(0, 3, false), 4,
         std::string("a\0\0\0", 4)},
        // With one byte due, a 0 after the first 0 starts a long code too,
        // which stops when the output is full.
        {"long code with one byte due", literals("a").Long(1, 3, false, 0), 2, "aa"},
        {"long code cut by the output size", literals("ab").Long(2, 9 + 100, false), 5, "ababa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = Decode(c.stream.Bytes(), c.size);
        // A code may ask for more than is due and still end as Complete: the last case asks for
        // 109 bytes where 3 are left.
        EXPECT_EQ(decoded.status, LzStatus::Complete);
        EXPECT_EQ(decoded.bytes, c.expected);
    }
}

TEST(DecompressLz, FarCodesReachTheirWholeRange)
{
    // 8447 literal bytes, then copies from the far ends of each range.
    std::mt19937 random(7);
    // 8447 is the farthest distance a code can name, so this many bytes must come first. Random
    // bytes make a copy from a wrong distance show up in the comparison.
    std::vector<uint8_t> data(8447);
    for (auto& byte : data) byte = static_cast<uint8_t>(random());
    StreamBuilder stream;
    for (uint8_t byte : data) stream.Literal(byte);
    std::vector<uint8_t> expected = data;
    // Works byte by byte on the growing vector, as a reference that shares no code with the
    // decoder.
    auto copy = [&](size_t distance, size_t length) {
        for (size_t i = 0; i < length; ++i) expected.push_back(expected[expected.size() - distance]);
    };
    // 2303 and 256 are the ends of the short far range: 2303 / 256 - 1 = 7 fills the three high
    // bits and the low byte is 255, while 256 gives 0 and 0.
    stream.ShortFar(2303);
    copy(2303, 2);
    stream.ShortFar(256);
    copy(256, 2);
    // Below 6 bytes the high part of the distance has four bits: (4351 - 256) / 256 = 15. From 6
    // bytes on it has five, and 8447 gives 31.
    stream.Long(4351, 5, true);
    copy(4351, 5);
    stream.Long(8447, 8, true);
    copy(8447, 8);
    // 264 is the longest match: 264 - 9 = 255 fills the length byte.
    stream.Long(8447, 264, true);
    copy(8447, 264);
    stream.Long(256, 9, true);
    copy(256, 9);

    std::vector<uint8_t> out(expected.size(), 0);
    ASSERT_EQ(DecompressLz(stream.Bytes(), out), LzStatus::Complete);
    EXPECT_EQ(out, expected);
}

TEST(DecompressLz, RoundTripsWhatTheTestEncoderMakes)
{
    std::mt19937 random(11);
    std::vector<uint8_t> data;
    const std::string words[] = {"media ", "calibration ", "pattern ", "0x9B01 ", "ink "};
    while (data.size() < 12000) {
        switch (random() % 4) {
        case 0: data.push_back(static_cast<uint8_t>(random())); break;
        case 1: {
            const std::string& word = words[random() % 5];
            data.insert(data.end(), word.begin(), word.end());
            break;
        }
        // Runs reach 299 bytes, more than the 264 one code can carry, so some need several codes.
        case 2: data.insert(data.end(), random() % 300, static_cast<uint8_t>(random())); break;
        default:
            // Above 9000 bytes the subtraction cannot wrap: `from` is at least 9001 - 1 - 7999 =
            // 1001. When `from` lies near the end, the copy also reads bytes it has just added.
            if (data.size() > 9000) {
                const size_t from = data.size() - 1 - random() % 8000;
                for (size_t i = 0; i < 40; ++i) data.push_back(data[from + i]);
            }
        }
    }
    const auto stream = lztest::Compress(data);
    // A literal costs nine bits, so a stream of literals alone would be larger than the data; this
    // shows that matches were used.
    EXPECT_LT(stream.size(), data.size());
    std::vector<uint8_t> out(data.size(), 0);
    ASSERT_EQ(DecompressLz(stream, out), LzStatus::Complete);
    EXPECT_EQ(out, data);
}

TEST(DecompressLz, HostileStreamsAreRefusedWithinTheirBounds)
{
    struct Case {
        const char* name;
        StreamBuilder stream;
        size_t size;
        LzStatus status;
    };
    // The return type is deduced without the reference, so a copy of the builder leaves the lambda
    // and not a reference to the dead temporary.
    auto literal = [] { return StreamBuilder().Literal('a'); };
    StreamBuilder halfWord;
    halfWord.Byte(0x01);
    // Three 0 bits select a short near match, whose distance byte then never comes.
    StreamBuilder noDistance;
    noDistance.Bits(0, 1);
    noDistance.Bits(0, 1);
    noDistance.Bits(0, 1);
    // Each distance case has one byte of output before its match, so any distance above 1 points
    // before the start. The sizes leave room for the match: 1 + 264 fits in 300.
    const Case cases[] = {
        {"short near before the start", literal().ShortNear(2), 3, LzStatus::BadDistance},
        {"short far before the start", literal().ShortFar(256), 3, LzStatus::BadDistance},
        {"long near before the start", literal().Long(200, 3, false), 4, LzStatus::BadDistance},
        {"long far before the start", literal().Long(8447, 264, true), 300, LzStatus::BadDistance},
        {"no stream at all", StreamBuilder(), 1, LzStatus::InputTooShort},
        {"half a word", halfWord, 1, LzStatus::InputTooShort},
        {"literal without its byte", StreamBuilder().Bits(1, 1), 1, LzStatus::InputTooShort},
        {"match without its distance", noDistance, 4, LzStatus::InputTooShort},
        {"stream ends before the output is full", literal().Literal('b'), 3, LzStatus::InputTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The output is exactly as large as asked, so AddressSanitizer sees
        // any write or read outside it.
        auto out = std::make_unique<uint8_t[]>(c.size);
        // Spare capacity could hide a read past the last byte, so the vector is asked to give it
        // up.
        std::vector<uint8_t> stream = c.stream.Bytes();
        stream.shrink_to_fit();
        EXPECT_EQ(DecompressLz(stream, std::span(out.get(), c.size)), c.status);
    }
}

class ReadCompressedFileTest : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return (dir / name).string(); }
    testsupport::TempDir dir;
};

TEST_F(ReadCompressedFileTest, ExpandsIntoANewTarget)
{
    // Two literals and four bytes from 2 back give the six bytes that the header states.
    testsupport::WriteFile(dir / "in", StreamBuilder().Literal('h').Literal('i').Long(2, 4, false).File(6));
    ASSERT_EQ(ReadCompressedFile(Path("in"), Path("out")), 0);
    EXPECT_EQ(testsupport::ReadFile(dir / "out"), "hihihi");

    // Eight bytes with size 0: an empty target.
    testsupport::WriteFile(dir / "empty", StreamBuilder().File(0));
    // The target still holds "hihihi" here, so an empty result also shows that old content is
    // replaced.
    ASSERT_EQ(ReadCompressedFile(Path("empty"), Path("out")), 0);
    EXPECT_TRUE(std::filesystem::exists(dir / "out"));
    EXPECT_EQ(testsupport::ReadFile(dir / "out"), "");
}

TEST_F(ReadCompressedFileTest, AnyFailureGives14AndLeavesTheTargetAsItWas)
{
    struct Case {
        const char* name;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"missing source", std::nullopt},
        {"empty source", ""},
        {"short header", std::string("TVLZ\0\0\0", 7)},
        {"stream ends early", StreamBuilder().Literal('a').File(10)},
        {"distance before the start", StreamBuilder().Literal('a').ShortNear(9).File(3)},
        {"size above the cap", StreamBuilder().Literal('a').File(kMaxExpandedSize + 1)},
        {"size of 4 GiB", StreamBuilder().File(0xFFFFFFFFu)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the missing-source case could find a file from an earlier run of the loop.
        std::filesystem::remove(dir / "in");
        if (c.file) testsupport::WriteFile(dir / "in", *c.file);
        testsupport::WriteFile(dir / "out", "previous");
        EXPECT_EQ(ReadCompressedFile(Path("in"), Path("out")), kReadCompressedFileFailed);
        EXPECT_EQ(testsupport::ReadFile(dir / "out"), "previous");
    }
    // A target that cannot be created.
    testsupport::WriteFile(dir / "in", StreamBuilder().Literal('a').File(1));
    // The source is valid, so only the missing parent folder can make this fail.
    EXPECT_EQ(ReadCompressedFile(Path("in"), Path("no-such-folder/out")), kReadCompressedFileFailed);
}

}  // namespace
