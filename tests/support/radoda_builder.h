#pragma once

// RADODA files (a media's print condition -> LUT file names) written byte by
// byte: for the colour-matching tests and the demo media set, whose custom
// media carry one as a printer's media do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace radodafixture {

// A little-endian word at `offset`, growing the bytes as needed.
void PutWord(std::string& bytes, std::size_t offset, std::uint32_t value);

// A 48-byte head, then the key, map and name tables, each a 16-byte table
// head (count first) and its records. Unread bytes are 0xEE.
struct Radoda {
    std::uint32_t version = 0x20000;
    std::uint32_t mapRecord = 64;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;  // key, group
    std::vector<std::pair<std::uint32_t, std::uint32_t>> maps;  // group, name index (from 1)
    std::vector<std::string> names;                              // raw 64-byte records

    std::string Bytes() const;
};

// The key of a print condition: purpose column 0 photo, 1 CAD, 2
// fluorescence; quality index 0 (finest) to 4.
std::uint32_t ConditionKey(int purposeColumn, int qualityIndex);

// One LUT file per purpose column and quality index, named by `name`.
Radoda EveryCondition(std::string (*name)(int purposeColumn, int qualityIndex));

}  // namespace radodafixture
