#pragma once

// Walking a media's HMI tree: shared by the engine's sources, not part of
// its interface.

#include <algorithm>
#include <cstdint>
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

// Visits the borderless items of the tree in the order the queries walk it:
// the listed colour modes and then the common one, within each its listed
// borderless items and then the common one; items that do not exist are
// skipped. `visit` (colour-mode id, borderless item) returns false to stop.
template <class Visit>
void ForEachBorderless(const CHmiData& hmi, Visit visit)
{
    for (int32_t modeId : WithCommon(hmi.GetColorModeIds(), 2)) {
        const CHmiInfoBase* mode = ColorMode(hmi, modeId);
        if (mode == nullptr) continue;
        for (int32_t borderlessId : WithCommon(mode->GetAllowedChildIds(), 2)) {
            const CHmiInfoBase* borderless = Child(*mode, borderlessId);
            if (borderless != nullptr && !visit(modeId, *borderless)) return;
        }
    }
}

}  // namespace hmitree
