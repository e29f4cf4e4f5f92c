#pragma once

// The LZW coder of the chart TIFF files: codes written most significant bit
// first, 9 to 12 bits wide, the width growing when the next code reaches
// 512, 1024 and 2048, and a Clear once it would reach 4096.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cdl {

class lzw_coder {
public:
    lzw_coder();
    // Replaces out with the coded bytes of data.
    void encode(const uint8_t* data, size_t size, std::vector<uint8_t>& out);

private:
    struct slot {
        uint32_t key;
        uint32_t generation;
        uint16_t code;
    };
    int find(uint32_t key) const;
    void add(uint32_t key, uint16_t code);
    void reset();

    std::vector<slot> table_;
    uint32_t generation_ = 0;
};

}  // namespace cdl
