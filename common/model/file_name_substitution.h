#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// File-name keys of media packages are stored under substituted names: each
// character of one 64-symbol alphabet is replaced by the symbol at the same
// place of a second alphabet, a permutation of the first, so the stored name
// can be mapped back. Every writer and reader of such names uses this pair.
inline constexpr std::string_view kSubstitutionSourceAlphabet =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-_";
inline constexpr std::string_view kSubstitutionStoredAlphabet =
    "He_Mj4Ro9WtEbyJg1Ol6TqBYvGd-Li3Qn8VsDaxIf0Nk5SpAXuFczKh2Pm7UrCZw";

// Writes the stored form of the `length` bytes of `src` into `dst` (the
// caller's buffer of length + 1 bytes; the caller writes the terminating
// zero). Bytes outside the alphabet are copied unchanged. 0 on success, 1
// when `length` is 0 or a pointer is null.
int SubstituteChars(size_t length, const char* src, char* dst);

// The inverse: every byte that the substitution produces is mapped back,
// any other byte is kept.
std::string RestoreSubstitutedChars(std::string_view stored);
