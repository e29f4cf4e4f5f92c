/*
 * Converts a file in place through one routine, which reverses its bytes and then maps each
 * through a table; the two directions differ only in the table.
 */
#include "sim/media_package_container.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/atomic_file.h"

namespace demomedia {

namespace {

using Table = std::array<uint8_t, 256>;

// A stand-in permutation of the byte values: an odd multiplier modulo 256
// reaches every value once.
const Table& WritingTable()
{
    static const Table table = [] {
        Table t{};
        // 0 becomes 89, and 1 becomes 167 + 89 = 256, which wraps to 0.
        for (unsigned b = 0; b < 256; ++b) t[b] = static_cast<uint8_t>((b * 167u + 89u) & 0xFFu);
        return t;
    }();
    return table;
}

const Table& ReadingTable()
{
    static const Table table = [] {
        Table t{};
        const Table& writing = WritingTable();
        // Inverts the writing table: entry 89 is 0 and entry 0 is 1.
        for (unsigned b = 0; b < 256; ++b) t[writing[b]] = static_cast<uint8_t>(b);
        return t;
    }();
    return table;
}

bool Transform(const std::filesystem::path& file, const Table& table)
{
    std::optional<std::string> bytes = platform::ReadWholeFile(file);
    if (!bytes || bytes->empty()) return false;
    std::reverse(bytes->begin(), bytes->end());
    // The cast keeps bytes above 127 from becoming negative indexes where char is signed.
    for (char& c : *bytes) c = static_cast<char>(table[static_cast<uint8_t>(c)]);
    return platform::WriteFileAtomically(file, *bytes);
}

}  // namespace

bool WritePackageContainer(const std::filesystem::path& file)
{
    return Transform(file, WritingTable());
}

bool ReadPackageContainer(const std::filesystem::path& file)
{
    return Transform(file, ReadingTable());
}

}  // namespace demomedia
