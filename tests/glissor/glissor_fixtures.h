#pragma once

// Images and gamuts for the tests of libquneGlissor.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "glissor/quneGlissor.h"

namespace glissortest {

enum class Form { Rgb8, LabF32, Map8, F32 };

// An image record with its own pixel storage, filled with `fill` bytes.
struct TestImage {
    TestImage(Form form, int width, int height, std::uint8_t fill = 0xA5);
    TestImage(const TestImage& other);
    TestImage& operator=(const TestImage&) = delete;

    std::uint8_t* Bytes() { return reinterpret_cast<std::uint8_t*>(storage.data()); }
    float* Floats() { return reinterpret_cast<float*>(storage.data()); }
    // The pixel bytes, for "left untouched" comparisons.
    std::string Snapshot() const;

    std::vector<std::uint64_t> storage;
    pqv::PQVImage record;
};

// The 9-node grid positions 0, 32, ..., 224, 255.
extern const std::uint8_t kNodeBytes[9];

// A gamut record with its own points.
struct TestGamut {
    explicit TestGamut(std::vector<float> points);
    TestGamut(const TestGamut& other);
    TestGamut& operator=(const TestGamut&) = delete;

    float* Node(int i, int j, int k) { return &points[((i * 9 + j) * 9 + k) * 3]; }

    std::vector<float> points;
    CC_GAMUT record;
};

// A gamut whose node (i, j, k) holds f(R, G, B) of the node's grid bytes.
TestGamut GamutFrom(const std::function<void(int r, int g, int b, float* lab)>& f);
TestGamut ConstantGamut(float L, float a, float b);
TestGamut SrgbGamut();

// The value the library keeps of a grid value after its fixed-point round
// trip: L to 0.001 and a, b to 0.01, truncated toward zero when scaled.
float FixedL(float L);
float FixedAB(float ab);

}  // namespace glissortest
