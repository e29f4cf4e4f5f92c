#include "src/ulvogen/row_encoders.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace ulvogen {

size_t EncodePackBits(const uint8_t* row, size_t n, uint8_t* out)
{
    uint8_t* o = out;
    const auto literal = [&](size_t start, size_t count) {
        while (count > 0) {
            const size_t take = std::min<size_t>(count, 128);
            *o++ = static_cast<uint8_t>(take - 1);
            std::memcpy(o, row + start, take);
            o += take;
            start += take;
            count -= take;
        }
    };
    const auto repeat = [&](uint8_t value, size_t count) {
        *o++ = static_cast<uint8_t>(1 - static_cast<int>(count));
        *o++ = value;
    };
    // Writes the pending bytes [start, end): a trailing run of three or more
    // becomes a repeat packet, the rest a literal packet.
    const auto flush = [&](size_t start, size_t runStart, size_t end) {
        if (end - runStart >= 3) {
            literal(start, runStart - start);
            repeat(row[runStart], end - runStart);
        } else {
            literal(start, end - start);
        }
    };

    size_t pendingStart = 0;
    size_t pendingCount = 0;
    size_t runStart = 0;
    for (size_t i = 0; i < n; ++i) {
        if (pendingCount == 0) {
            pendingStart = runStart = i;
        } else if (row[i] != row[i - 1]) {
            if (i - runStart >= 3) {
                flush(pendingStart, runStart, i);
                pendingStart = i;
                pendingCount = 0;
            }
            runStart = i;
        }
        ++pendingCount;
        if (pendingCount == 128) {
            flush(pendingStart, runStart, i + 1);
            pendingCount = 0;
        }
    }
    if (pendingCount > 0) flush(pendingStart, runStart, n);
    return static_cast<size_t>(o - out);
}

bool EncodeSeedRow(const uint8_t* seed, const uint8_t* row, size_t length, uint8_t* out,
                   size_t capacity, size_t& written)
{
    size_t o = 0;
    const auto seedAt = [&](size_t i) { return seed != nullptr ? seed[i] : uint8_t{0}; };
    size_t offset = 0;
    size_t i = 0;
    while (i < length) {
        if (row[i] == seedAt(i)) {
            ++offset;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < length && row[end] != seedAt(end)) ++end;
        bool first = true;
        while (i < end) {
            const size_t count = std::min<size_t>(8, end - i);
            const size_t thisOffset = first ? offset : 0;
            size_t extra = thisOffset >= 31 ? (thisOffset - 31) / 255 + 1 : 0;
            if (o + 1 + extra + count > capacity) return false;
            out[o++] = static_cast<uint8_t>((count - 1) << 5 | std::min<size_t>(thisOffset, 31));
            if (thisOffset >= 31) {
                size_t rest = thisOffset - 31;
                while (rest >= 255) {
                    out[o++] = 255;
                    rest -= 255;
                }
                out[o++] = static_cast<uint8_t>(rest);
            }
            std::memcpy(out + o, row + i, count);
            o += count;
            i += count;
            first = false;
        }
        offset = 0;
    }
    written = o;
    return true;
}

namespace {

struct Code {
    uint32_t bits;
    int length;
};

// "1", the class code of the difference and its extra bits, by the
// difference as an unsigned byte. -128 (0x80) has no code.
std::array<Code, 256> MakeLiteralCodes()
{
    static constexpr Code kClassCodes[8] = {{0b101, 3}, {0b01, 2},    {0b00, 2},    {0b111, 3},
                                            {0b100, 3}, {0b1101, 4}, {0b11001, 5}, {0b11000, 5}};
    std::array<Code, 256> codes{};
    for (int byte = 0; byte < 256; ++byte) {
        const int delta = byte < 128 ? byte : byte - 256;
        if (delta == -128) continue;
        const int magnitude = delta < 0 ? -delta : delta;
        int cls = 0;
        while ((1 << cls) <= magnitude) ++cls;
        const uint32_t extra = static_cast<uint32_t>(delta >= 0 ? delta : delta + (1 << cls) - 1);
        const Code& classCode = kClassCodes[cls];
        codes[byte] = Code{(1u << classCode.length | classCode.bits) << cls | extra, 1 + classCode.length + cls};
    }
    return codes;
}

const std::array<Code, 256> kLiteralCodes = MakeLiteralCodes();

constexpr size_t kMaxRun = 16383;

// A word with the top bit of each byte of x that is zero set; above the
// lowest zero byte a borrow may set more, so only the lowest bit is exact.
inline uint64_t ZeroBytes(uint64_t x)
{
    return (x - 0x0101010101010101u) & ~x & 0x8080808080808080u;
}

// The end of the literals starting at i: the first byte after i that equals
// the byte before it or its seed byte, or n. Eight bytes are compared per
// step: a photograph's rows are long stretches of literals, and a test per
// byte costs more than the coding.
size_t LiteralsEnd(const uint8_t* seed, const uint8_t* row, size_t i, size_t n)
{
    size_t end = i + 1;
    if constexpr (std::endian::native == std::endian::little) {
        while (end + 8 <= n) {
            uint64_t current;
            uint64_t before;
            std::memcpy(&current, row + end, 8);
            std::memcpy(&before, row + end - 1, 8);
            uint64_t stops = ZeroBytes(current ^ before);
            if (seed != nullptr) {
                uint64_t seeded;
                std::memcpy(&seeded, seed + end, 8);
                stops |= ZeroBytes(current ^ seeded);
            }
            if (stops != 0) return end + static_cast<size_t>(__builtin_ctzll(stops)) / 8;
            end += 8;
        }
    }
    while (end < n && row[end] != row[end - 1] && (seed == nullptr || row[end] != seed[end])) ++end;
    return end;
}

// Collects codes most significant bit first in a left-aligned 64-bit word
// and stores all eight bytes of it after every code, moving on by the whole
// bytes it holds: no test per byte. Near the end of the output it falls
// back to storing byte by byte.
class BitSink {
public:
    BitSink(uint8_t* out, size_t capacity) : next_(out), end_(out + capacity) {}

    // Up to 56 bits at once, so that codes joined by the caller cost one
    // store.
    void Put(uint64_t bits, int length)
    {
        accumulator_ |= bits << (64 - fill_ - length);
        fill_ += length;
        if (end_ - next_ < 8) return StoreBytes();
        const uint64_t word = __builtin_bswap64(accumulator_);
        std::memcpy(next_, &word, 8);
        const int whole = fill_ & ~7;
        next_ += whole / 8;
        accumulator_ = whole == 64 ? 0 : accumulator_ << whole;
        fill_ &= 7;
    }

    // Run-length code of 0..127: seven zeros for 0, else k zeros and the
    // k + 1 bits of n, where 2^k <= n < 2^(k+1).
    void PutRunLength(uint32_t n)
    {
        if (n == 0) return Put(0, 7);
        const int k = 31 - __builtin_clz(n);
        Put(n, 2 * k + 1);
    }

    void PutRun(uint32_t tokenBits, int tokenLength, uint32_t count)
    {
        if (count >= 128) {
            Put(0b0001, 4);
            PutRunLength(count / 128);
            count %= 128;
        }
        Put(tokenBits, tokenLength);
        PutRunLength(count);
    }

    // Pads the last byte with zero bits; the bytes written, or -1 when they
    // did not fit.
    int64_t Finish(const uint8_t* out)
    {
        if (fill_ > 0) Put(0, 8 - fill_);
        return overflow_ ? -1 : static_cast<int64_t>(next_ - out);
    }

    bool Overflowed() const { return overflow_; }

private:
    void StoreBytes()
    {
        while (fill_ >= 8) {
            if (next_ == end_) {
                overflow_ = true;
                accumulator_ = 0;
                fill_ = 0;
                return;
            }
            *next_++ = static_cast<uint8_t>(accumulator_ >> 56);
            accumulator_ <<= 8;
            fill_ -= 8;
        }
    }

    uint8_t* next_;
    uint8_t* const end_;
    uint64_t accumulator_ = 0;
    int fill_ = 0;
    bool overflow_ = false;
};

// One code after the other, byte by byte: the encoding of rows that the
// word-wise encoder below leaves to it (runs that reach kMaxRun, bytes
// without a literal code, output beyond the capacity).
int64_t EncodeSgrcBytewise(uint8_t* out, size_t capacity, const uint8_t* seed, const uint8_t* row, size_t n)
{
    BitSink sink(out, capacity);
    uint8_t previous = 0;
    size_t i = 0;
    if (seed == nullptr) {
        // Without a seed the first byte is a literal, or a single repeat of
        // the initial 0.
        if (row[0] == 0) {
            sink.PutRun(0b001, 3, 1);
        } else {
            if (row[0] == 0x80) return kSgrcUncodable;
            const Code& code = kLiteralCodes[row[0]];
            sink.Put(code.bits, code.length);
            previous = row[0];
        }
        i = 1;
    }
    while (i < n) {
        if (seed != nullptr && row[i] == seed[i]) {
            const size_t limit = std::min(n, i + kMaxRun);
            size_t end = i + 1;
            while (end < limit && row[end] == seed[end]) ++end;
            sink.PutRun(0b01, 2, static_cast<uint32_t>(end - i));
            previous = row[end - 1];
            i = end;
            continue;
        }
        if (row[i] == previous) {
            const size_t limit = std::min(n, i + kMaxRun);
            size_t end = i + 1;
            while (end < limit && row[end] == previous) ++end;
            sink.PutRun(0b001, 3, static_cast<uint32_t>(end - i));
            i = end;
            continue;
        }
        // Literals until a byte matches its seed byte or the byte before;
        // four codes (at most 52 bits) go out at once.
        const size_t end = LiteralsEnd(seed, row, i, n);
        for (; i + 4 <= end; i += 4) {
            const uint8_t d0 = static_cast<uint8_t>(row[i] - previous);
            const uint8_t d1 = static_cast<uint8_t>(row[i + 1] - row[i]);
            const uint8_t d2 = static_cast<uint8_t>(row[i + 2] - row[i + 1]);
            const uint8_t d3 = static_cast<uint8_t>(row[i + 3] - row[i + 2]);
            if ((d0 == 0x80) | (d1 == 0x80) | (d2 == 0x80) | (d3 == 0x80)) return kSgrcUncodable;
            const Code& c0 = kLiteralCodes[d0];
            const Code& c1 = kLiteralCodes[d1];
            const Code& c2 = kLiteralCodes[d2];
            const Code& c3 = kLiteralCodes[d3];
            uint64_t bits = c0.bits;
            bits = bits << c1.length | c1.bits;
            bits = bits << c2.length | c2.bits;
            bits = bits << c3.length | c3.bits;
            sink.Put(bits, c0.length + c1.length + c2.length + c3.length);
            previous = row[i + 3];
        }
        for (; i < end; ++i) {
            const uint8_t difference = static_cast<uint8_t>(row[i] - previous);
            if (difference == 0x80) return kSgrcUncodable;
            const Code& code = kLiteralCodes[difference];
            sink.Put(code.bits, code.length);
            previous = row[i];
        }
        if (sink.Overflowed()) return kSgrcTooLong;
    }
    sink.Put(0, 5);
    const int64_t written = sink.Finish(out);
    return written < 0 ? kSgrcTooLong : written;
}

// The code of each event of the word-wise encoder, by index: [0, 256) a
// literal by its difference, [256, 384) a seed copy and [384, 512) a repeat
// by their count modulo 128 (the prefix of longer ones goes first).
std::array<Code, 512> MakeEventCodes()
{
    std::array<Code, 512> codes{};
    for (int byte = 0; byte < 256; ++byte) codes[byte] = kLiteralCodes[byte];
    for (uint32_t count = 0; count < 128; ++count) {
        const int k = count == 0 ? 0 : 31 - __builtin_clz(count);
        const Code length = count == 0 ? Code{0, 7} : Code{count, 2 * k + 1};
        codes[256 + count] = Code{0b01u << length.length | length.bits, 2 + length.length};
        codes[384 + count] = Code{0b001u << length.length | length.bits, 3 + length.length};
    }
    return codes;
}

const std::array<Code, 512> kEventCodes = MakeEventCodes();

// What 64 bytes of a row are, one bit per byte (bit k for byte k).
struct ByteMasks {
    uint64_t seed = 0;      // equal to the seed byte
    uint64_t previous = 0;  // equal to the byte before (0 before the first)
    uint64_t jump = 0;      // 0x80 away from the byte before: no literal code
    uint8_t difference[64];  // minus the byte before: what a literal codes
};

// `before` is the row one byte back; `seed` may be null.
void CompareBytes(const uint8_t* current, const uint8_t* before, const uint8_t* seed, ByteMasks& masks)
{
#if defined(__SSE2__)
    const __m128i flip = _mm_set1_epi8(static_cast<char>(0x80));
    for (int k = 0; k < 64; k += 16) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(current + k));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(before + k));
        const __m128i difference = _mm_sub_epi8(c, b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(masks.difference + k), difference);
        masks.previous |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, b)))} << k;
        masks.jump |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(difference, flip)))} << k;
        if (seed != nullptr) {
            const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(seed + k));
            masks.seed |= uint64_t{static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, s)))} << k;
        }
    }
#else
    for (int k = 0; k < 64; ++k) {
        masks.difference[k] = static_cast<uint8_t>(current[k] - before[k]);
        masks.previous |= uint64_t{current[k] == before[k]} << k;
        masks.jump |= uint64_t{masks.difference[k] == 0x80} << k;
        if (seed != nullptr) masks.seed |= uint64_t{current[k] == seed[k]} << k;
    }
#endif
}

// The token every byte of a 64-byte word belongs to.
struct WordTokens {
    uint64_t copy = 0;     // seed copies
    uint64_t repeat = 0;   // repeats of the byte before
    uint64_t literal = 0;  // literals
    uint64_t jump = 0;     // bytes without a literal code
    const uint8_t* difference = nullptr;  // each byte minus the byte before
};

// Splits a row into its tokens 64 bytes at a time, the way the byte-wise
// encoder parses it: a byte equal to its seed starts a copy, else one equal
// to the byte before starts a repeat, else it is a literal; a token goes on
// while its own test holds. Bytes that pass both tests thus belong to the
// token before them, or start a copy.
class TokenSplitter {
public:
    TokenSplitter(const uint8_t* seed, const uint8_t* row, size_t n) : seed_(seed), row_(row), n_(n) {}

    // The tokens of a word; their differences stay valid until the next
    // word but one.
    WordTokens Word(size_t word)
    {
        const size_t start = word * 64;
        if (start >= n_) return {};
        ByteMasks& masks = masks_[word % 2];
        masks.seed = masks.previous = masks.jump = 0;
        uint64_t valid = ~uint64_t{0};
        if (start > 0 && start + 64 <= n_) {
            CompareBytes(row_ + start, row_ + start - 1, seed_ != nullptr ? seed_ + start : nullptr, masks);
        } else {
            // The first and the last word from copies, so that nothing
            // outside the row is read.
            uint8_t current[64] = {};
            uint8_t before[64] = {};
            uint8_t seed[64] = {};
            const size_t count = std::min<size_t>(64, n_ - start);
            std::memcpy(current, row_ + start, count);
            if (start > 0) {
                std::memcpy(before, row_ + start - 1, count);
            } else if (count > 1) {
                std::memcpy(before + 1, row_, count - 1);
            }
            if (seed_ != nullptr) std::memcpy(seed, seed_ + start, count);
            CompareBytes(current, before, seed_ != nullptr ? seed : nullptr, masks);
            if (count < 64) valid = (uint64_t{1} << count) - 1;
        }
        const uint64_t s = masks.seed & valid;
        const uint64_t p = masks.previous & valid;
        // Among bytes equal to the byte before, those that also equal their
        // seed and precede the first one that does not, in each stretch,
        // carry on a copy (or start one); the others are repeats. Adding
        // the lowest bit of such a stretch clears the stretch.
        const uint64_t both = p & s;
        const uint64_t stretchStarts = p & ~(p << 1 | carryPrevious_);
        const uint64_t lowest = both & (stretchStarts | carryCopy_);
        const uint64_t copyInStretch = both & ~(both + lowest);
        WordTokens tokens;
        tokens.repeat = p & ~copyInStretch;
        tokens.copy = s & ~tokens.repeat;
        tokens.literal = valid & ~(s | p);
        tokens.jump = masks.jump & valid;
        tokens.difference = masks.difference;
        carryPrevious_ = p >> 63;
        carryCopy_ = copyInStretch >> 63;
        return tokens;
    }

private:
    const uint8_t* seed_;
    const uint8_t* row_;
    size_t n_;
    uint64_t carryPrevious_ = 0;
    uint64_t carryCopy_ = 0;
    ByteMasks masks_[2];
};

}  // namespace

// Tokens are found 64 bytes at a time from bit masks, and each token costs
// one table look-up and one store of bits, without a branch on its kind:
// in a photograph, runs of one or two bytes break the literals every few
// bytes, and a mispredicted branch per token costs more than its code.
int64_t EncodeSgrc(uint8_t* out, size_t capacity, const uint8_t* seed, const uint8_t* row,
                   int64_t length)
{
    if (out == nullptr) return -1;
    if (row == nullptr) return -2;
    if (out == row) return -3;
    if (seed != nullptr && out == seed) return -4;
    if (length < 1) return -5;
    if (length > kSgrcMaxRowLength) return -6;

    const size_t n = static_cast<size_t>(length);
    const size_t words = (n + 63) / 64;
    TokenSplitter splitter(seed, row, n);
    BitSink sink(out, capacity);
    WordTokens current = splitter.Word(0);
    // The last byte of the token before; -1 before the row.
    int64_t last = -1;
    for (size_t word = 0; word < words; ++word) {
        const WordTokens next = splitter.Word(word + 1);
        if ((current.jump & current.literal) != 0) {
            // No token takes more than two bytes per row byte, so with room
            // for that the byte-wise encoder would reach this byte as well.
            return capacity > 2 * n ? kSgrcUncodable : EncodeSgrcBytewise(out, capacity, seed, row, n);
        }
        // A token is written at its last byte: every literal, and each byte
        // that ends a copy or a repeat. Without a seed the first byte is a
        // token of its own.
        const uint64_t copyAfter = current.copy >> 1 | next.copy << 63;
        const uint64_t repeatAfter = current.repeat >> 1 | next.repeat << 63;
        uint64_t ends = current.literal | (current.copy & ~copyAfter) | (current.repeat & ~repeatAfter);
        if (word == 0 && seed == nullptr) ends |= 1;
        const size_t base = word * 64;
        // The code of the token ending at `bit` and its byte count (without
        // the prefix of a run of 128 or more).
        const auto token = [&](int bit, Code& code) {
            const size_t at = base + static_cast<size_t>(bit);
            const int64_t count = static_cast<int64_t>(at) - last;
            last = static_cast<int64_t>(at);
            const uint32_t difference = current.difference[bit];
            const uint32_t run = 256u | static_cast<uint32_t>((current.repeat >> bit) & 1) << 7 |
                                 static_cast<uint32_t>(count & 127);
            const uint32_t literal = 0u - static_cast<uint32_t>((current.literal >> bit) & 1);
            code = kEventCodes[(difference & literal) | (run & ~literal)];
            return count;
        };
        const auto putLong = [&](int64_t count, const Code& code) {
            if (count >= 128) {
                sink.Put(0b0001, 4);
                sink.PutRunLength(static_cast<uint32_t>(count / 128));
            }
            sink.Put(code.bits, code.length);
        };
        // Two tokens per store (16 bits at most each, short of long runs).
        while (ends != 0) {
            const int firstBit = __builtin_ctzll(ends);
            ends &= ends - 1;
            Code first;
            const int64_t firstCount = token(firstBit, first);
            Code second{0, 0};
            int64_t secondCount = 1;
            if (ends != 0) {
                secondCount = token(__builtin_ctzll(ends), second);
                ends &= ends - 1;
            }
            if ((firstCount | secondCount) < 128) [[likely]] {
                sink.Put(uint64_t{first.bits} << second.length | second.bits, first.length + second.length);
                continue;
            }
            if (firstCount >= static_cast<int64_t>(kMaxRun) || secondCount >= static_cast<int64_t>(kMaxRun)) {
                return EncodeSgrcBytewise(out, capacity, seed, row, n);
            }
            putLong(firstCount, first);
            // A word's last token may stand alone: an empty code is no
            // store at all (a shift by the whole accumulator is undefined).
            if (second.length != 0) putLong(secondCount, second);
        }
        if (sink.Overflowed()) return EncodeSgrcBytewise(out, capacity, seed, row, n);
        current = next;
    }
    sink.Put(0, 5);
    const int64_t written = sink.Finish(out);
    return written < 0 ? EncodeSgrcBytewise(out, capacity, seed, row, n) : written;
}

}  // namespace ulvogen
