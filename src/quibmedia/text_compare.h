// Comparison of the short ASCII codes and keywords of the media files
// ("unconstrained", language codes, list entries) without regard to case.
#pragma once

#include <string_view>

namespace mediatext {

// ASCII letters fold; every other byte must match exactly.
inline bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto fold = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; };
        if (fold(static_cast<unsigned char>(a[i])) != fold(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

}  // namespace mediatext
