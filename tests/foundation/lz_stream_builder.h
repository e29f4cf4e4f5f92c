#pragma once

// Builds compressed streams for the decoder tests: each call appends one
// code, and bit-container words are placed where the decoder will pull them
// (a new word whenever fewer bits are left than the next read takes).

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace lztest {

class StreamBuilder {
public:
    StreamBuilder& Literal(uint8_t byte)
    {
        Bits(1, 1);
        Byte(byte);
        return *this;
    }
    // Two bytes from 1 to 255 back.
    StreamBuilder& ShortNear(uint8_t distance)
    {
        Bits(0, 1).Bits(0, 1).Bits(0, 1);
        Byte(distance);
        return *this;
    }
    // Two bytes from 256 to 2303 back.
    StreamBuilder& ShortFar(unsigned distance)
    {
        Bits(0, 1).Bits(0, 1).Bits(1, 1).Bits(distance / 256 - 1, 3);
        Byte(distance % 256);
        return *this;
    }
    StreamBuilder& End() { return ShortNear(0); }
    // 3 to 264 bytes; near: 0 to 255 back; far: 256 to 4351 back (below 6
    // bytes) or 8447 back. `marker` is the bit after the first 0: 1, or 0
    // where only one output byte is still due.
    StreamBuilder& Long(unsigned distance, unsigned length, bool far, unsigned marker = 1)
    {
        Bits(0, 1).Bits(marker, 1).Bits(far ? 1 : 0, 1);
        if (length < 6) {
            Bits(length - 3, 2);
        } else {
            Bits(3, 2).Bits(std::min(length, 9u) - 6, 2);
        }
        if (far) {
            Bits((distance - 256) / 256, length < 6 ? 4 : 5);
            Byte((distance - 256) % 256);
        } else {
            Byte(distance);
        }
        if (length >= 9) Byte(length - 9);
        return *this;
    }

    StreamBuilder& Bits(unsigned value, int count)
    {
        if (free_.size() < static_cast<size_t>(count)) {
            const size_t at = bytes_.size();
            bytes_.push_back(0);
            bytes_.push_back(0);
            for (int bit = 0; bit < 16; ++bit) free_.emplace_back(at + bit / 8, bit % 8);
        }
        for (int i = 0; i < count; ++i) {
            auto [byte, bit] = free_.front();
            free_.pop_front();
            if ((value >> i) & 1) bytes_[byte] |= static_cast<uint8_t>(1u << bit);
        }
        return *this;
    }
    void Byte(unsigned value) { bytes_.push_back(static_cast<uint8_t>(value)); }

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

    // A whole compressed file: 4 unused bytes, the big-endian size, the stream.
    std::string File(uint32_t size) const
    {
        std::string file = "TVLZ";
        for (int shift = 24; shift >= 0; shift -= 8) file += static_cast<char>(size >> shift);
        file.append(bytes_.begin(), bytes_.end());
        return file;
    }

private:
    std::vector<uint8_t> bytes_;
    std::deque<std::pair<size_t, int>> free_;  // bit places of the pulled words not yet used
};

// A greedy encoder over the builder, using every form of code.
inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& data)
{
    StreamBuilder out;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t bestLength = 0, bestDistance = 0;
        const size_t window = std::min<size_t>(pos, 8447);
        for (size_t distance = 1; distance <= window; ++distance) {
            size_t length = 0;
            while (length < 264 && pos + length < data.size() &&
                   data[pos + length] == data[pos + length - distance])
                ++length;
            if (length > bestLength) {
                bestLength = length;
                bestDistance = distance;
            }
        }
        const bool near = bestDistance <= 255;
        const bool usable = (bestLength == 2 && bestDistance <= 2303) ||
                            (bestLength >= 3 && bestLength < 6 && bestDistance <= 4351) || bestLength >= 6;
        if (!usable) {
            out.Literal(data[pos++]);
            continue;
        }
        if (bestLength == 2) {
            if (near) {
                out.ShortNear(static_cast<uint8_t>(bestDistance));
            } else {
                out.ShortFar(static_cast<unsigned>(bestDistance));
            }
        } else {
            out.Long(static_cast<unsigned>(bestDistance), static_cast<unsigned>(bestLength), !near);
        }
        pos += bestLength;
    }
    return out.Bytes();
}

}  // namespace lztest
