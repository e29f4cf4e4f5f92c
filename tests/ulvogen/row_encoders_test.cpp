// Row encoders: the published code vectors, PackBits decoded by libtiff,
// sgrc beside a plain encoder of its own, and the sgrc limits. Full round trips of delta rows and sgrc go through
// the independent decoder in generator_test.cpp.

#include "src/ulvogen/row_encoders.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/ulvogen/ulvogen_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Gives the encoder a buffer of the largest size it may need, then cuts it to the returned length.
// The encoder takes no capacity, so a PackBitsBound that is too small would mean writing past the
// end.
Bytes PackBits(const Bytes& row)
{
    Bytes out(ulvogen::PackBitsBound(row.size()));
    out.resize(ulvogen::EncodePackBits(row.data(), row.size(), out.data()));
    return out;
}

// The header is a signed byte. From 0 up, n means n + 1 literal bytes follow; below 0, the next
// byte is repeated 1 - n times. 0xFE is -2 and so three copies. The 200 bytes become 0x81 (-127,
// 128 copies) and 0xB9 (-71, 72 copies). The pair would take four bytes either way, as a run or as
// a literal, and the vector pins the literal.
TEST(PackBitsTest, KnownVectors)
{
    const Bytes twoHundred(200, 0x41);
    struct Case {
        const char* name;
        Bytes row;
        Bytes expected;
    } cases[] = {
        {"pair stays literal", {0x00, 0x00, 0x01}, {0x02, 0x00, 0x00, 0x01}},
        {"three make a run", {0x00, 0x00, 0x00, 0x01}, {0xFE, 0x00, 0x00, 0x01}},
        {"run of 200 splits at 128", twoHundred, {0x81, 0x41, 0xB9, 0x41}},
        {"literal then run", {0x01, 0x02, 0x07, 0x07, 0x07}, {0x01, 0x01, 0x02, 0xFE, 0x07}},
        {"single byte", {0x09}, {0x00, 0x09}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PackBits(c.row), c.expected) << c.name;
    }
}

TEST(PackBitsTest, LongLiteralsSplitAt128)
{
    Bytes row(300);
    // Neighbours differ by 7 or 8, also after wrapping, so no run can form and all 300 bytes have
    // to be literals, in blocks of 128, 128 and 44.
    for (size_t i = 0; i < row.size(); ++i) row[i] = static_cast<uint8_t>(i * 7 + i / 3);
    const Bytes encoded = PackBits(row);
    // The first full block is one header and 128 bytes, 129 in all. The check also guards the read
    // of encoded[0] below.
    ASSERT_GE(encoded.size(), 129u);
    EXPECT_EQ(encoded[0], 127);  // 128 literal bytes first, never header -128
    EXPECT_LE(encoded.size(), ulvogen::PackBitsBound(row.size()));
}

// Rows encoded by us, stored as raw PackBits strips and decoded by libtiff.
TEST(PackBitsTest, LibtiffDecodesEncodedRows)
{
    testsupport::TempDir dir;
    const auto file = dir / "packbits.tif";
    constexpr uint32_t kWidth = 700;
    constexpr uint32_t kHeight = 40;
    std::mt19937 random(7);
    std::vector<Bytes> rows;
    for (uint32_t y = 0; y < kHeight; ++y) {
        Bytes row(kWidth);
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Mixed runs of every length and literal stretches.
            const uint32_t kind = (x / (y + 1)) % 3;
            // Row y repeats a pattern of y + 1 equal bytes followed by 2 * (y + 1) random ones.
            // Row 0 thus has single bytes and row 39 has stretches of 40, so both kinds of block
            // start at many different offsets.
            row[x] = kind == 0 ? static_cast<uint8_t>(y) : static_cast<uint8_t>(random());
        }
        rows.push_back(row);
    }
    TIFF* tiff = TIFFOpen(file.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    // Only tells the reader how the strips are packed. They are written raw below, so libtiff's
    // own PackBits encoder takes no part in the test.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_PACKBITS);
    // One row per strip makes strip y exactly row y, which matches the encoder working on one row
    // at a time.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
    for (uint32_t y = 0; y < kHeight; ++y) {
        Bytes encoded = PackBits(rows[y]);
        ASSERT_GE(TIFFWriteRawStrip(tiff, y, encoded.data(), static_cast<tmsize_t>(encoded.size())), 0);
    }
    // Closing writes the directory of the file, so it has to come before the file is read back.
    TIFFClose(tiff);

    const auto decoded = ulvogen_test::ReadTiff(file);
    for (uint32_t y = 0; y < kHeight; ++y) {
        EXPECT_EQ(Bytes(decoded.Row(y), decoded.Row(y) + kWidth), rows[y]) << "row " << y;
    }
}

// In a command byte the top three bits hold the number of changed bytes less one, and the low five
// the offset from the end of the previous change. An offset of 31 or more continues in extra bytes
// until one is below 255. Offset 40 is thus 31 + 9, and 286 is 31 + 255 + 0. 0xE2 is 111 00010:
// eight bytes at offset 2. The ninth changed byte follows directly, hence 0x00 with offset 0.
TEST(SeedRowTest, KnownVectors)
{
    Bytes seed(64, 0x10);
    Bytes changedAt40 = seed;
    changedAt40[40] = 0x99;
    Bytes changedAt31 = seed;
    changedAt31[31] = 0x77;
    Bytes nineChanged = seed;
    for (int i = 2; i < 11; ++i) nineChanged[i] = static_cast<uint8_t>(i);
    Bytes farChange(600, 0x10);
    farChange[31 + 255] = 0x01;

    struct Case {
        const char* name;
        // A reference, and the last row binds it to a temporary. That holds only because
        // brace-initializing an aggregate extends the temporary's life to that of cases; with a
        // constructor in Case the reference would dangle.
        const Bytes& seed;
        Bytes row;
        Bytes expected;
    } cases[] = {
        {"equal row gives nothing", seed, seed, {}},
        {"one byte at offset 40", seed, changedAt40, {0x1F, 9, 0x99}},
        {"offset exactly 31 writes an extra 0", seed, changedAt31, {0x1F, 0, 0x77}},
        {"nine bytes: eight, then one without offset", seed, nineChanged,
         {0xE2, 2, 3, 4, 5, 6, 7, 8, 9, 0x00, 10}},
        {"offset 286 takes a 255 and a 0", Bytes(600, 0x10), farChange, {0x1F, 255, 0, 0x01}},
    };
    for (const auto& c : cases) {
        Bytes out(c.row.size() * 2 + 8);
        size_t written = 0;
        // An equal row returns true with nothing written, so success has to be read from the
        // return value and not from the length.
        ASSERT_TRUE(ulvogen::EncodeSeedRow(c.seed.data(), c.row.data(), c.row.size(), out.data(),
                                           out.size(), written))
            << c.name;
        out.resize(written);
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

TEST(SeedRowTest, FailsWhenOverCapacityAndTakesZerosWithoutSeed)
{
    const Bytes row{0, 0, 5, 0};
    Bytes out(16);
    size_t written = 0;
    // Without a seed the row is compared with zeros. Two zeros are skipped, the 5 is one change at
    // offset 2, giving 0x02 and 5, and the last zero matches and adds nothing.
    ASSERT_TRUE(ulvogen::EncodeSeedRow(nullptr, row.data(), row.size(), out.data(), out.size(), written));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(written)), (Bytes{0x02, 5}));

    const Bytes noisy{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Ten changed bytes need two commands, 1 + 8 and 1 + 2, so 12 bytes against a capacity of 10.
    // The buffer itself has 16, so the limit tested is the one passed in.
    EXPECT_FALSE(ulvogen::EncodeSeedRow(nullptr, noisy.data(), noisy.size(), out.data(), noisy.size(), written));
}

// Encodes into a buffer with room to spare, as the longest token for one byte is a 13-bit literal,
// and trims it to the encoded length. On an error code the buffer keeps its full size, so callers
// check the result before they look at the bytes.
int64_t Sgrc(const Bytes* seed, const Bytes& row, Bytes& out)
{
    out.assign(row.size() * 2 + 64, 0);
    const int64_t length = ulvogen::EncodeSgrc(out.data(), out.size(), seed ? seed->data() : nullptr,
                                               row.data(), static_cast<int64_t>(row.size()));
    if (length >= 0) out.resize(static_cast<size_t>(length));
    return length;
}

// Codes are packed from the high bit of each byte down, and the last byte is filled up with zeros.
// The single zero takes 3 + 1 + 5 = 9 bits and therefore two bytes.
TEST(SgrcTest, KnownVectors)
{
    const Bytes seed{0x10, 0x20, 0x30};
    struct Case {
        const char* name;
        const Bytes* seed;
        Bytes row;
        Bytes expected;
    } cases[] = {
        // repeat 001, count 1 "1", end 00000
        {"single zero without seed", nullptr, {0x00}, {0x30, 0x00}},
        // literal 1, class 3 "111", extra 101, end
        {"literal +5", nullptr, {0x05}, {0xFA, 0x00}},
        // copy 01, count 3 "011", end
        {"copy of a whole row", &seed, seed, {0x58, 0x00}},
        // literal -1: 1, class 1 "01", extra 0; then repeat 001 count 1 "1"; end
        {"literal -1 then a repeat", nullptr, {0xFF, 0xFF}, {0xA3, 0x00}},
    };
    for (const auto& c : cases) {
        Bytes out;
        ASSERT_GE(Sgrc(c.seed, c.row, out), 0) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

// sgrc written out plainly, one bit and one token at a time: the encoder
// under test must produce the same bytes from its word-wise parse.
class PlainSgrc {
public:
    // The encoded row, or nothing when a byte has no literal code.
    std::optional<Bytes> Encode(const Bytes* seed, const Bytes& row)
    {
        // One object encodes many rows, so output and bit position are cleared at the start, also
        // after a row that was given up halfway.
        bytes_.clear();
        fill_ = 0;
        uint8_t previous = 0;
        size_t i = 0;
        // Without a seed the first byte stands alone, ahead of the loop. A zero counts as a repeat
        // of the assumed previous value 0, but only with count 1, even if more zeros follow; they
        // start a run of their own. The row must not be empty, as row[0] is read at once.
        if (seed == nullptr) {
            if (row[0] == 0) {
                Run(0b001, 3, 1);
            } else if (!Literal(row[0], previous)) {
                return std::nullopt;
            }
            i = 1;
        }
        // Counts matching bytes from a position on, up to 16383 = 127 * 128 + 127, the largest
        // value Run can write. A longer stretch goes out as several tokens.
        const auto runLength = [&](size_t from, auto matches) {
            size_t end = from;
            while (end < row.size() && end - from < 16383 && matches(end)) ++end;
            return end - from;
        };
        while (i < row.size()) {
            // The seed is tried before the previous byte, so a byte that matches both is coded as
            // a copy. The encoder under test has to choose the same way or its bytes will differ.
            if (seed != nullptr && row[i] == (*seed)[i]) {
                const size_t count = runLength(i, [&](size_t j) { return row[j] == (*seed)[j]; });
                Run(0b01, 2, count);
                i += count;
                // The next literal or repeat refers to the last byte of the copy. After a repeat
                // no update is needed, since its bytes all equal previous.
                previous = row[i - 1];
            } else if (row[i] == previous) {
                const size_t count = runLength(i, [&](size_t j) { return row[j] == previous; });
                Run(0b001, 3, count);
                i += count;
            } else if (!Literal(row[i++], previous)) {
                return std::nullopt;
            }
        }
        Put(0, 5);
        return bytes_;
    }

private:
    // Appends the low bits of a value, highest first. fill_ counts the bits used in the last byte;
    // at 0 a new zero byte is started, so bits left over at the end of the row are already zero.
    void Put(uint32_t bits, int length)
    {
        for (int bit = length - 1; bit >= 0; --bit) {
            if (fill_ == 0) bytes_.push_back(0);
            if ((bits >> bit) & 1) bytes_.back() |= static_cast<uint8_t>(0x80 >> fill_);
            fill_ = (fill_ + 1) % 8;
        }
    }
    // Writes n with k leading zeros, where k is the position of its top bit, so a reader can tell
    // the length from the zeros. 3 becomes 011 and 43 becomes 00000101011. Values from 1 to 127
    // have at most six leading zeros, which leaves seven zeros free to stand for 0.
    void Count(size_t n)
    {
        int k = 0;
        while ((size_t{2} << k) <= n) ++k;
        if (n == 0) return Put(0, 7);
        Put(static_cast<uint32_t>(n), 2 * k + 1);
    }
    void Run(uint32_t token, int tokenLength, size_t count)
    {
        // Splits long counts: 299 is written as the prefix with 2, then the token with 43. For an
        // exact multiple such as 256 the second part is the code for 0. The cap in runLength keeps
        // count / 128 at 127 or less.
        if (count >= 128) {
            Put(0b0001, 4);
            Count(count / 128);
        }
        Put(token, tokenLength);
        Count(count % 128);
    }
    bool Literal(uint8_t byte, uint8_t& previous)
    {
        // The difference is taken modulo 256 and read as signed, so going from 0xFF to 0x05 is +6
        // and not -250.
        const int delta = static_cast<int8_t>(static_cast<uint8_t>(byte - previous));
        // The classes reach only up to a magnitude of 127. previous is left as it was, and Encode
        // gives up the row.
        if (delta == -128) return false;
        static constexpr uint32_t kClassBits[8] = {0b101, 0b01, 0b00, 0b111, 0b100, 0b1101, 0b11001, 0b11000};
        static constexpr int kClassLengths[8] = {3, 2, 2, 3, 3, 4, 5, 5};
        const int magnitude = delta < 0 ? -delta : delta;
        // cls becomes the number of bits in the magnitude: 1 for 1, 3 for 5, 7 for 127. Encode
        // sends equal bytes as repeats, so the difference here is not 0.
        int cls = 0;
        while ((1 << cls) <= magnitude) ++cls;
        Put(1, 1);
        Put(kClassBits[cls], kClassLengths[cls]);
        // The extra bits carry the sign. A positive value is written as it is, with its top bit
        // set; a negative one is shifted by 2^cls - 1, which clears that bit. In class 3, +5 is
        // 101 and -5 is 010.
        Put(static_cast<uint32_t>(delta >= 0 ? delta : delta + (1 << cls) - 1), cls);
        previous = byte;
        return true;
    }

    Bytes bytes_;
    int fill_ = 0;
};

// Rows whose tokens cross the 64-byte words the encoder parses in: bytes
// that match both their seed and the byte before, runs of every length
// (past 128 and past the 16383 a run can hold), jumps without a literal
// code, lengths around the word size.
TEST(SgrcTest, MatchesAPlainEncoderOnRowsOfEveryShape)
{
    // The fixed seed makes a failing row come back in the next run. The order of shapes and
    // lengths is part of that, because they all draw from this one generator.
    std::mt19937 random(11);
    const auto pick = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
    struct Shape {
        const char* name;
        std::function<void(Bytes& row, Bytes& seed)> make;
    };
    const std::vector<Shape> shapes = {
        {"photo noise", [&](Bytes& row, Bytes& seed) {
             for (size_t i = 0; i < row.size(); ++i) {
                 row[i] = static_cast<uint8_t>(100 + i / 50 + pick(8));
                 seed[i] = static_cast<uint8_t>(100 + i / 50 + pick(8));
             }
         }},
        {"two values", [&](Bytes& row, Bytes& seed) {
             for (size_t i = 0; i < row.size(); ++i) {
                 row[i] = static_cast<uint8_t>(7 + pick(2));
                 // Three in four seed bytes copy the row and the others match half the time by
                 // chance, so copies and repeats of the same value keep competing.
                 seed[i] = pick(4) != 0 ? row[i] : static_cast<uint8_t>(7 + pick(2));
             }
         }},
        {"stretches that match both", [&](Bytes& row, Bytes& seed) {
             const uint32_t stretch = 1 + pick(90);
             for (size_t i = 0; i < row.size(); ++i) {
                 row[i] = static_cast<uint8_t>((i / stretch) % 3 == 0 ? 0x40 : pick(256));
                 // The seed changes over every stretch + 5 bytes and the row every stretch bytes,
                 // so the two boundaries drift apart and copies end inside repeats as well as at
                 // their edges.
                 seed[i] = (i / (stretch + 5)) % 2 == 0 ? row[i] : static_cast<uint8_t>(pick(256));
             }
         }},
        {"jumps of -128", [&](Bytes& row, Bytes& seed) {
             for (size_t i = 0; i < row.size(); ++i) {
                 // Adding 0x80 to the byte before gives the one jump that has no literal code. A
                 // third of the seed bytes equal the row, so some of these jumps are covered by a
                 // copy, and short rows may hold none at all.
                 row[i] = pick(97) == 0 ? static_cast<uint8_t>(0x80 + (i > 0 ? row[i - 1] : 0)) : uint8_t{0x22};
                 seed[i] = pick(3) == 0 ? row[i] : uint8_t{0x23};
             }
         }},
        {"long runs", [&](Bytes& row, Bytes& seed) {
             for (size_t i = 0; i < row.size(); ++i) {
                 // At length 40000 each half is 20000 bytes, more than one run can hold, so runs
                 // have to be split. The seed byte 1 equals neither 0 nor 0xFF and breaks the
                 // copies at random places.
                 row[i] = i < row.size() / 2 ? 0 : 0xFF;
                 seed[i] = pick(500) == 0 ? 1 : row[i];
             }
         }},
    };
    const size_t lengths[] = {1, 2, 3, 63, 64, 65, 127, 128, 129, 200, 1000, 16383 + 70, 40000};
    PlainSgrc plain;
    for (const Shape& shape : shapes) {
        for (size_t length : lengths) {
            Bytes row(length);
            Bytes seed(length);
            shape.make(row, seed);
            // The casts give both entries one type; a bare nullptr beside a pointer would keep the
            // list from being deduced.
            for (const Bytes* withSeed : {static_cast<const Bytes*>(nullptr), static_cast<const Bytes*>(&seed)}) {
                const auto expected = plain.Encode(withSeed, row);
                Bytes out;
                const int64_t result = Sgrc(withSeed, row, out);
                const std::string what = std::string(shape.name) + ", " + std::to_string(length) + " bytes" +
                                         (withSeed != nullptr ? ", seeded" : "");
                // A row without a code must be refused by both encoders. The plain one decides
                // which outcome is right, so no shape needs to know whether it made such a jump.
                if (!expected) {
                    EXPECT_EQ(result, ulvogen::kSgrcUncodable) << what;
                } else {
                    ASSERT_GE(result, 0) << what;
                    EXPECT_EQ(out, *expected) << what;
                }
            }
        }
    }
}

// The first six calls each break one argument and expect a different code: no output, no row,
// output in the same place as the row, output in the same place as the seed, no bytes, and a row
// of 120001 bytes.
TEST(SgrcTest, RejectsBadArgumentsAndUncodableRows)
{
    Bytes row(8, 1);
    Bytes out(64);
    EXPECT_EQ(ulvogen::EncodeSgrc(nullptr, 64, nullptr, row.data(), 8), -1);
    EXPECT_EQ(ulvogen::EncodeSgrc(out.data(), 64, nullptr, nullptr, 8), -2);
    EXPECT_EQ(ulvogen::EncodeSgrc(row.data(), 64, nullptr, row.data(), 8), -3);
    EXPECT_EQ(ulvogen::EncodeSgrc(out.data(), 64, out.data(), row.data(), 8), -4);
    EXPECT_EQ(ulvogen::EncodeSgrc(out.data(), 64, nullptr, row.data(), 0), -5);
    Bytes wide(120001, 0);
    Bytes wideOut(16);
    EXPECT_EQ(ulvogen::EncodeSgrc(wideOut.data(), 16, nullptr, wide.data(), 120001), -6);

    // A jump of -128 between neighbours has no literal code.
    EXPECT_EQ(Sgrc(nullptr, Bytes{0x10, 0x90}, out), ulvogen::kSgrcUncodable);
    // The first byte is measured against 0, so 0x80 is already a jump of -128.
    EXPECT_EQ(Sgrc(nullptr, Bytes{0x80}, out), ulvogen::kSgrcUncodable);
    // ...unless the seed already holds the byte.
    const Bytes seed{0x11, 0x90};
    EXPECT_GT(Sgrc(&seed, Bytes{0x10, 0x90}, out), 0);

    // Output beyond the capacity is reported, never written.
    Bytes noisy(100);
    // Neighbours differ by +37 or -83, so after the first zero each byte is a literal of 12 or 13
    // bits. The first four bytes take 4 + 3 * 12 = 40 bits, already more than the 32 that fit in a
    // capacity of 4.
    for (size_t i = 0; i < noisy.size(); ++i) noisy[i] = static_cast<uint8_t>(i * 37 % 120);
    // The buffer is longer than the capacity passed in, so a write beyond the limit would change
    // the marker at index 4 rather than foreign memory.
    Bytes small(10, 0xEE);
    EXPECT_EQ(ulvogen::EncodeSgrc(small.data(), 4, nullptr, noisy.data(), 100), ulvogen::kSgrcTooLong);
    EXPECT_EQ(small[4], 0xEE);
}

TEST(SgrcTest, LongRunsUseThePrefix)
{
    // A repeat of 300 zeros: the initial zero is a repeat of 1 without seed,
    // then 299 = 2 * 128 + 43 as prefix 0001 "010" and repeat 001 "0101011".
    Bytes row(300, 0);
    // The codes add up to 4 + 7 + 14 + 5 = 30 bits, so four bytes with two padding zeros.
    Bytes out;
    ASSERT_GE(Sgrc(nullptr, row, out), 0);
    // 001 1 | 0001 010 | 001 00000 101011 | 00000
    EXPECT_EQ(out, (Bytes{0x31, 0x44, 0x15, 0x80}));
}

}  // namespace
