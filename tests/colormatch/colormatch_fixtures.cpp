#include "tests/colormatch/colormatch_fixtures.h"

#include "tests/support/srgb_lab.h"

namespace cmtest {

LabList ListFrom(int n, const std::function<Lab(int r, int g, int b)>& f)
{
    LabList list;
    for (int r = 0; r < n; ++r)
        for (int g = 0; g < n; ++g)
            for (int b = 0; b < n; ++b)
                list.push_back(f(ccmatch::NodeByte(n, r), ccmatch::NodeByte(n, g), ccmatch::NodeByte(n, b)));
    return list;
}

LabList SrgbList(int n, float chromaScale)
{
    const std::vector<float> lab = testsupport::SrgbLabGrid(n);
    LabList list(lab.size() / 3);
    for (std::size_t i = 0; i < list.size(); ++i)
        list[i] = {lab[i * 3], lab[i * 3 + 1] * chromaScale, lab[i * 3 + 2] * chromaScale};
    return list;
}

LabList BoxList(int n, Lab low, Lab high)
{
    return ListFrom(n, [&](int r, int g, int b) {
        return Lab{low.L + (high.L - low.L) * static_cast<float>(r) / 255.0f,
                   low.a + (high.a - low.a) * static_cast<float>(g) / 255.0f,
                   low.b + (high.b - low.b) * static_cast<float>(b) / 255.0f};
    });
}

Gamut::Gamut(const LabList& list)
{
    for (const Lab& c : list) points.insert(points.end(), {c.L, c.a, c.b});
    record.count = static_cast<std::uint32_t>(list.size());
    record.lpGamutData = points.data();
}

Gamut::Gamut(const Gamut& other) : points(other.points), record(other.record)
{
    record.lpGamutData = points.data();
}

Table::Table() : values(4096 * 3, 0xABCD)
{
    record.count = 4096;
    record.entries = values.data();
}

}  // namespace cmtest
