/*
 * Builds the images and gamuts that the tests hand to the library as plain records. Each fixture
 * owns its memory in a vector and exposes a record pointing into it, so the vector must not be
 * resized while the record is in use. GamutFrom fills the 729 nodes from a callback, and FixedL
 * and FixedAB predict what the library returns for a node value.
 */
#include "tests/glissor/glissor_fixtures.h"

#include <cstring>

#include "tests/support/srgb_lab.h"

namespace glissortest {

const std::uint8_t kNodeBytes[9] = {0, 32, 64, 96, 128, 160, 192, 224, 255};

namespace {

struct FormFields {
    int channels, dataType, colorType, bytesPerPixel;
};

FormFields FieldsOf(Form form)
{
    switch (form) {
    case Form::Rgb8: return {3, 0, 1, 3};
    case Form::LabF32: return {3, 2, 3, 12};
    case Form::Map8: return {1, 0, 0, 1};
    case Form::F32: return {1, 2, 0, 4};
    }
    return {};
}

}  // namespace

TestImage::TestImage(Form form, int width, int height, std::uint8_t fill)
{
    const FormFields f = FieldsOf(form);
    const std::size_t bytes = std::size_t(width) * height * f.bytesPerPixel;
    // One spare zeroed word follows the pixels, which memset leaves alone: a 37 x 5 Rgb8 image has
    // 555 bytes and gets 71 words. Snapshot includes that tail, so a write just past the last
    // pixel shows as well.
    storage.assign((bytes + 7) / 8 + 1, 0);
    std::memset(storage.data(), fill, bytes);
    record = {storage.data(), width, height, width * f.bytesPerPixel, f.channels, f.dataType, f.colorType};
}

TestImage::TestImage(const TestImage& other) : storage(other.storage), record(other.record)
{
    // The copied record still points into the other image's storage.
    record.imageData = storage.data();
}

std::string TestImage::Snapshot() const
{
    return std::string(reinterpret_cast<const char*>(storage.data()), storage.size() * 8);
}

TestGamut::TestGamut(std::vector<float> p) : points(std::move(p))
{
    record.count = static_cast<std::uint32_t>(points.size() / 3);
    record.points = points.data();
}

TestGamut::TestGamut(const TestGamut& other) : points(other.points), record(other.record)
{
    record.points = points.data();
}

TestGamut GamutFrom(const std::function<void(int r, int g, int b, float* lab)>& f)
{
    std::vector<float> points(729 * 3);
    for (int i = 0; i < 9; ++i)
        for (int j = 0; j < 9; ++j)
            for (int k = 0; k < 9; ++k)
                f(kNodeBytes[i], kNodeBytes[j], kNodeBytes[k], &points[((i * 9 + j) * 9 + k) * 3]);
    return TestGamut(std::move(points));
}

TestGamut ConstantGamut(float L, float a, float b)
{
    return GamutFrom([&](int, int, int, float* lab) {
        lab[0] = L;
        lab[1] = a;
        lab[2] = b;
    });
}

TestGamut SrgbGamut()
{
    return TestGamut(testsupport::SrgbLabGrid(9));
}

float FixedL(float L)
{
    return static_cast<float>(static_cast<double>(static_cast<std::uint32_t>(L * 1000.0f))) / 1000.0f;
}

float FixedAB(float ab)
{
    // Adding 500 keeps negative values in unsigned range: -2.756 becomes 49724 and returns as
    // about -2.76. Input must not lie below -500.
    return static_cast<float>(static_cast<double>(static_cast<std::uint32_t>((ab + 500.0f) * 100.0f))) / 100.0f - 500.0f;
}

}  // namespace glissortest
