#include "tests/colormatch/colormatch_fixtures.h"

#include "tests/support/srgb_lab.h"

namespace cmtest {

void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>(value >> (8 * i));
}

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

std::string Radoda::Bytes() const
{
    std::string b(48, '\xEE');
    PutWord(b, 20, version);
    const std::size_t keyTable = b.size();
    PutWord(b, 36, static_cast<std::uint32_t>(keyTable));
    b.resize(keyTable + 16, '\xEE');
    PutWord(b, keyTable, static_cast<std::uint32_t>(keys.size()));
    for (const auto& [key, group] : keys) {
        PutWord(b, b.size(), key);
        PutWord(b, b.size(), group);
    }
    const std::size_t mapTable = b.size();
    PutWord(b, 40, static_cast<std::uint32_t>(mapTable));
    b.resize(mapTable + 16, '\xEE');
    PutWord(b, mapTable, static_cast<std::uint32_t>(maps.size()));
    for (const auto& [group, index] : maps) {
        const std::size_t at = b.size();
        b.resize(at + mapRecord, '\xEE');
        PutWord(b, at, group);
        PutWord(b, at + 8, index);
    }
    const std::size_t nameTable = b.size();
    PutWord(b, 32, static_cast<std::uint32_t>(nameTable));
    b.resize(nameTable + 16, '\xEE');
    PutWord(b, nameTable, static_cast<std::uint32_t>(names.size()));
    for (const std::string& name : names) {
        std::string record = name.substr(0, 64);
        if (record.size() < 64) record.push_back('\0');
        record.resize(64, '\xEE');
        b += record;
    }
    return b;
}

}  // namespace cmtest
