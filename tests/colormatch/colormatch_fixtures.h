#pragma once

// Lists and gamuts for the colour-matching engine tests.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/ccmatch/ccmatch.h"
#include "common/ccmatch/gamut_grid.h"

namespace cmtest {

using ccmatch::Lab;
using ccmatch::LabList;

// A list on the n-node grid whose node holds f(R, G, B) of its bytes.
LabList ListFrom(int n, const std::function<Lab(int r, int g, int b)>& f);

// sRGB through lcms2 at the n-node grid, chroma scaled: a smooth,
// printer-like gamut for scale below 1.
LabList SrgbList(int n, float chromaScale = 1.0f);

// An axis-parallel box: L, a, b each an affine function of one channel.
LabList BoxList(int n, Lab low, Lab high);

struct Gamut {
    explicit Gamut(const LabList& list);
    Gamut(const Gamut& other);
    Gamut& operator=(const Gamut&) = delete;
    std::vector<float> points;
    CC_GAMUT record;
};

struct Table {
    Table();
    std::vector<std::uint16_t> values;
    CC_TBL record;
    std::uint16_t At(int r, int g, int b, int channel) const { return values[((r * 16 + g) * 16 + b) * 3 + channel]; }
};


// A little-endian word at `offset`, growing the bytes as needed.
void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value);

// A RADODA file: a 48-byte head, then the key, map and name tables, each a
// 16-byte table head (count first) and its records. Unread bytes are 0xEE.
struct Radoda {
    std::uint32_t version = 0x20000;
    std::uint32_t mapRecord = 64;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;  // key, group
    std::vector<std::pair<std::uint32_t, std::uint32_t>> maps;  // group, name index
    std::vector<std::string> names;                              // raw 64-byte records

    std::string Bytes() const;
};

}  // namespace cmtest
