/*
 * Maps names to their stored form and back through two 256-entry tables built at compile time from
 * the same pair of alphabets with the roles swapped. Both directions look up each byte once, so
 * length and positions never change, and bytes outside the alphabet pass through both ways.
 */
#include "common/model/file_name_substitution.h"

#include <array>

namespace {

using ByteMap = std::array<unsigned char, 256>;

// Identity outside the alphabet, `from`[i] -> `to`[i] inside it.
constexpr ByteMap BuildMap(std::string_view from, std::string_view to) {
    ByteMap map{};
    for (size_t i = 0; i < map.size(); ++i) {
        map[i] = static_cast<unsigned char>(i);
    }
    for (size_t i = 0; i < from.size(); ++i) {
        map[static_cast<unsigned char>(from[i])] = static_cast<unsigned char>(to[i]);
    }
    return map;
}

// A repeated symbol would send two characters to one stored byte, and differing symbol sets would
// let a mapped byte collide with one kept unchanged. Either would make the way back ambiguous.
constexpr bool IsPermutation(std::string_view a, std::string_view b) {
    if (a.size() != 64 || b.size() != 64) {
        return false;
    }
    std::array<int, 256> countA{};
    std::array<int, 256> countB{};
    for (size_t i = 0; i < a.size(); ++i) {
        ++countA[static_cast<unsigned char>(a[i])];
        ++countB[static_cast<unsigned char>(b[i])];
    }
    for (size_t i = 0; i < countA.size(); ++i) {
        if (countA[i] > 1 || countA[i] != countB[i]) {
            return false;
        }
    }
    return true;
}

// Only a permutation can be undone byte by byte.
static_assert(IsPermutation(kSubstitutionSourceAlphabet, kSubstitutionStoredAlphabet));

constexpr ByteMap kForward = BuildMap(kSubstitutionSourceAlphabet, kSubstitutionStoredAlphabet);
constexpr ByteMap kBackward = BuildMap(kSubstitutionStoredAlphabet, kSubstitutionSourceAlphabet);

}  // namespace

int SubstituteChars(size_t length, const char* src, char* dst) {
    if (length == 0 || src == nullptr || dst == nullptr) {
        return 1;
    }
    for (size_t i = 0; i < length; ++i) {
        // Each result depends on its own source byte alone: "0H" becomes "HO", and the H just
        // produced is not mapped again. The cast to unsigned char keeps bytes above 127 from
        // becoming negative indexes.
        dst[i] = static_cast<char>(kForward[static_cast<unsigned char>(src[i])]);
    }
    return 0;
}

std::string RestoreSubstitutedChars(std::string_view stored) {
    std::string plain(stored);
    for (char& c : plain) {
        c = static_cast<char>(kBackward[static_cast<unsigned char>(c)]);
    }
    return plain;
}
