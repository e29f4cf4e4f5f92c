/*
 * Turns a block of bytes into LZW codes packed most significant bit first. Each encode call starts
 * with a Clear and an empty string table, extends the current string while the table knows it, and
 * otherwise writes its code and stores the longer string. The hash table outlives the call, and
 * its generation number decides which slots count as filled.
 */
#include "src/cdl/libs/libwedgecreate/lzw_coder.h"

namespace cdl {

namespace {

constexpr uint16_t kClear = 256;
constexpr uint16_t kEndOfInformation = 257;
constexpr uint16_t kFirstCode = 258;
constexpr size_t kTableSize = 8192;  // twice the codes, for short probe runs

class bit_writer {
public:
    explicit bit_writer(std::vector<uint8_t>& out) : out_(out) {}
    void put(uint32_t code, int width)
    {
        accumulator_ = accumulator_ << width | code;
        bits_ += width;
        while (bits_ >= 8) {
            bits_ -= 8;
            out_.push_back(static_cast<uint8_t>(accumulator_ >> bits_));
        }
        // Keeps just the unwritten bits, at most 7, so adding a 12-bit code cannot overflow the
        // accumulator.
        accumulator_ &= (1u << bits_) - 1;
    }
    // The last byte's remaining low bits are 0.
    void flush()
    {
        if (bits_ > 0) out_.push_back(static_cast<uint8_t>(accumulator_ << (8 - bits_)));
        bits_ = 0;
    }

private:
    std::vector<uint8_t>& out_;
    uint32_t accumulator_ = 0;
    int bits_ = 0;
};

}  // namespace

lzw_coder::lzw_coder() : table_(kTableSize, slot{0, 0, 0}) {}

// Empties the table without touching it: slots of an older generation read as free.
void lzw_coder::reset() { ++generation_; }

int lzw_coder::find(uint32_t key) const
{
    size_t at = (key * 2654435761u) & (kTableSize - 1);
    // A free slot ends the search; at most 3838 strings are stored before a reset, so one exists.
    for (;;) {
        const slot& s = table_[at];
        if (s.generation != generation_) return -1;
        if (s.key == key) return s.code;
        at = (at + 1) & (kTableSize - 1);
    }
}

void lzw_coder::add(uint32_t key, uint16_t code)
{
    size_t at = (key * 2654435761u) & (kTableSize - 1);
    while (table_[at].generation == generation_) at = (at + 1) & (kTableSize - 1);
    table_[at] = slot{key, generation_, code};
}

void lzw_coder::encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    out.clear();
    out.reserve(size / 2 + 16);
    bit_writer writer(out);
    reset();
    int width = 9;
    uint32_t next = kFirstCode;
    int32_t w = -1;  // the code of the current string, -1 when empty
    writer.put(kClear, width);
    for (size_t i = 0; i < size; ++i) {
        const uint8_t c = data[i];
        if (w < 0) {
            w = c;
            continue;
        }
        // For "aaa", the second byte writes 97 and stores "aa" as 258; the third finds it, leaving
        // 258 to write.
        const uint32_t key = static_cast<uint32_t>(w) << 8 | c;
        const int known = find(key);
        if (known >= 0) {
            w = known;
            continue;
        }
        writer.put(static_cast<uint32_t>(w), width);
        add(key, static_cast<uint16_t>(next));
        ++next;
        w = c;
        if (next == (1u << width)) {
            if (width == 12) {
                // The pending byte goes out first, because the Clear drops the current string.
                writer.put(c, 12);
                writer.put(kClear, 12);
                reset();
                width = 9;
                next = kFirstCode;
                w = -1;
            } else {
                ++width;
            }
        }
    }
    if (w >= 0) writer.put(static_cast<uint32_t>(w), width);
    // Empty input gives just Clear and this code: 80 40 40 in hex.
    writer.put(kEndOfInformation, width);
    writer.flush();
}

}  // namespace cdl
