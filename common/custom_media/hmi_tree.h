#pragma once

// Walking a media's HMI tree: shared by the engine's sources, not part of
// its interface.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/model/hmi_data.h"

namespace hmitree {

// The child of the id, or null.
inline const CHmiInfoBase* Child(const CHmiInfoBase& item, int32_t id)
{
    const auto found = item.GetChildren().find(id);
    return found == item.GetChildren().end() ? nullptr : &found->second;
}

// The colour-mode item of the id, or null.
inline const CHmiInfoBase* ColorMode(const CHmiData& hmi, int32_t id)
{
    const auto found = hmi.GetPrintColorModes().find(id);
    return found == hmi.GetPrintColorModes().end() ? nullptr : &found->second;
}

// The ids to visit at one level: the listed ids followed by the level's
// common id, each once.
inline std::vector<int32_t> WithCommon(const std::vector<int32_t>& ids, int32_t common)
{
    std::vector<int32_t> unique;
    for (int32_t id : ids) {
        if (std::find(unique.begin(), unique.end(), id) == unique.end()) unique.push_back(id);
    }
    if (std::find(unique.begin(), unique.end(), common) == unique.end()) unique.push_back(common);
    return unique;
}

inline bool Contains(const std::vector<int32_t>& ids, int32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Profile file names compared as the driver does, without regard to the
// case of ASCII letters (the import admits no other letters).
inline bool SameProfileName(const std::string& a, const std::string& b)
{
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace hmitree
