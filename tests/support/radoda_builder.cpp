/*
 * Builds RADODA bytes in memory: EveryCondition fills the keys, maps and names of a Radoda, and
 * Bytes lays them out as one string. Each table is appended at the current end, and its start is
 * written back into the head through PutWord. In what EveryCondition makes, group and name index
 * are the same number, so a key leads through its map record straight to its name.
 */
#include "tests/support/radoda_builder.h"

namespace radodafixture {

namespace {

constexpr std::uint32_t kPurposeWords[3] = {0x04842C00, 0x04442C00, 0x04C42C00};
constexpr std::uint32_t kQualityWords[5] = {0x00010000, 0x0000C000, 0x00008000, 0x00004000, 0x00000000};

}  // namespace

void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value)
{
    // A gap between the old end and `offset` is filled with zero bytes, not with 0xEE.
    if (bytes.size() < offset + 4) bytes.resize(offset + 4, '\0');
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t ConditionKey(int purposeColumn, int qualityIndex)
{
    // Purpose 0 with quality 1 gives 0x04842C00 | 0x0000C000 | 0x11 = 0x0484EC11. The indexes are
    // not checked: callers keep them within 0 to 2 and 0 to 4.
    return kPurposeWords[purposeColumn] | kQualityWords[qualityIndex] | 0x10 | 0x1;
}

Radoda EveryCondition(std::string (*name)(int purposeColumn, int qualityIndex))
{
    Radoda file;
    for (int purpose = 0; purpose < 3; ++purpose) {
        for (int quality = 0; quality < 5; ++quality) {
            // Taken before the name is added, so numbers start at 1: purpose 1 with quality 2 gets
            // 5 + 2 + 1 = 8.
            const auto group = static_cast<std::uint32_t>(file.names.size() + 1);
            file.keys.emplace_back(ConditionKey(purpose, quality), group);
            file.maps.emplace_back(group, group);
            file.names.push_back(name(purpose, quality));
        }
    }
    return file;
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
        // The index word ends at byte 12 of the record, so mapRecord must be at least 12 for the
        // records to keep that length.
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
        // A name of 64 bytes or more fills its record without a terminator; a shorter one gets a
        // zero byte, then filler.
        if (record.size() < 64) record.push_back('\0');
        record.resize(64, '\xEE');
        b += record;
    }
    return b;
}

}  // namespace radodafixture
