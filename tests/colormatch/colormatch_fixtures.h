#pragma once

// Lists and gamuts for the colour-matching engine tests.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/ccmatch/ccmatch.h"
#include "common/ccmatch/gamut_grid.h"
#include "tests/support/radoda_builder.h"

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


// RADODA files and their words (tests/support, shared with the demo set).
using radodafixture::PutWord;
using radodafixture::Radoda;

}  // namespace cmtest
