// Picking a base media by weight or thickness, and the media that some
// printer models treat apart.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "common/media_presenter/media_presenter.h"

namespace {

constexpr CMitData::MitParamId kParamMediaId = CMitData::MitParamId(0);
constexpr CMitData::MitParamId kParamWeight = CMitData::MitParamId(19);

// Media that may be carried between the two model groups.
constexpr std::string_view kCarriedModelsOne[] = {"9B0D", "9B0E"};
constexpr std::string_view kCarriedModelsTwo[] = {"9B15", "9B16"};
constexpr std::string_view kCarriedMediaIds[] = {
    "00000000-0000-0000-0000-000000000044", "00000000-0000-0000-0000-00000000012F",
    "00000000-0000-0000-0000-00000000001E", "00000000-0000-0000-0000-0000000000F6",
    "00000000-0000-0000-0000-000000000138", "00000000-0000-0000-0000-0000000000D7",
    "00000000-0000-0000-0000-0000000000F1", "00000000-0000-0000-0000-000000000164",
    "00000000-0000-0000-0000-000000000111", "00000000-0000-0000-0000-000000000156",
    "00000000-0000-0000-0000-000000000157",
};

// The calibration media that two models treat apart from every other.
constexpr std::string_view kSpecialCalibrationModels[] = {"9B01", "9B02"};
constexpr std::string_view kSpecialCalibrationMediaId = "00000000-0000-0000-0000-000000004028";

template <size_t N>
bool IsOneOf(std::string_view text, const std::string_view (&list)[N])
{
    // The comparison is exact and case-sensitive, so an ID written with lower-case hex digits does
    // not match the upper-case entries of the lists.
    for (std::string_view entry : list) {
        if (entry == text) return true;
    }
    return false;
}

// A media's GUID text: MIT parameters 0 and 2 hold it bare, media keys carry
// it behind the key prefix.
std::string_view MediaGuid(std::string_view idOrKey)
{
    const std::string_view prefix = kMediaKeyPrefix;
    // A text shorter than the prefix is fine here: substr then yields the shorter text, which
    // differs from the prefix, and the input comes back whole. The result is a view into the
    // caller's characters, so it must not outlive the string passed in.
    if (idOrKey.substr(0, prefix.size()) == prefix) idOrKey.remove_prefix(prefix.size());
    return idOrKey;
}

// The leading decimal integer as the C runtime's atoi reads it, held to the
// 32-bit range.
int64_t LeadingInteger(const std::string& text)
{
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    // Text too long even for 64 bits arrives here as the limit strtoll returns, so it is clamped
    // as well. "120g" gives 120, "abc" gives 0 and "3000000000" gives 2147483647.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return value;
}

}  // namespace

bool IsMediaKeyInList(const std::string& text, const std::vector<std::string>* list, size_t count)
{
    if (text.empty() || list == nullptr || count == 0) return false;
    // At most the first count entries are compared. The second bound keeps a count larger than the
    // list from reading past its end.
    for (size_t i = 0; i < count && i < list->size(); ++i) {
        if ((*list)[i] == text) return true;
    }
    return false;
}

// Linear search for the smallest distance between a candidate's weight parameter and the target.
// The result code must be checked before out is used: a candidate whose weight is missing or empty
// ends the whole search, and by then out already names some candidate.
uint32_t CMediaPresenter::SearchMediaIdByWeight(int32_t targetWeight, std::string& out,
                                                const std::vector<std::string>& candidates) const
{
    if (candidates.empty()) return kMediaResultNoSearchValue;
    out = candidates.front();
    // 64 bits: the distances of 32-bit weights do not fit 32 bits.
    int64_t best = INT32_MAX;
    for (const std::string& key : candidates) {
        std::string text;
        if (PullMitParam(key, kParamWeight, text) != kMediaResultOk || text.empty()) return kMediaResultNoSearchValue;
        const int64_t weight = LeadingInteger(text);
        // The strict comparison leaves a tie with the earlier candidate, so the order of the list
        // matters. For target 100 and weights 90 and 110, both are 10 away and the 90 stays.
        if (std::llabs(weight - targetWeight) < std::llabs(best - targetWeight)) {
            best = weight;
            out = key;
        }
    }
    return kMediaResultOk;
}

uint32_t CMediaPresenter::SearchMediaIdByNearestValue(double targetThickness, std::string& out,
                                                      const std::vector<std::string>& candidates) const
{
    if (candidates.empty()) return kMediaResultNoSearchValue;
    out = candidates.front();
    // The largest double is farther from an ordinary target than a real thickness, so the first
    // candidate read replaces it.
    double best = std::numeric_limits<double>::max();
    for (const std::string& key : candidates) {
        std::string text;
        if (PullMitParam(key, CMitData::MEDIA_THICKNESS, text) != kMediaResultOk || text.empty()) {
            return kMediaResultNoSearchValue;
        }
        // Text that does not begin with a number reads as 0.0 and competes as that thickness; only
        // empty text ends the search.
        const double thickness = std::strtod(text.c_str(), nullptr);
        if (std::fabs(best - targetThickness) > std::fabs(thickness - targetThickness)) {
            best = thickness;
            out = key;
        }
    }
    return kMediaResultOk;
}

bool CMediaPresenter::IsSpecialMediaForModel(const std::string& otherUsbProductId, const std::string& mediaId) const
{
    if (otherUsbProductId.empty() || mediaId.empty()) return false;
    // The two models must come from opposite groups. "9B0D" with "9B15" qualifies in either
    // direction, while "9B0D" with "9B0E" does not.
    const bool oneToTwo = IsOneOf(otherUsbProductId, kCarriedModelsOne) && IsOneOf(usbProductId_, kCarriedModelsTwo);
    const bool twoToOne = IsOneOf(otherUsbProductId, kCarriedModelsTwo) && IsOneOf(usbProductId_, kCarriedModelsOne);
    return (oneToTwo || twoToOne) && IsOneOf(MediaGuid(mediaId), kCarriedMediaIds);
}

bool CMediaPresenter::IsSpecialCalibrationMedia(const std::string& key) const
{
    if (key.empty() || !IsOneOf(usbProductId_, kSpecialCalibrationModels)) return false;
    bool custom = false;
    if (CheckCustomMedia(key, custom) != kMediaResultOk) return false;
    std::string id;
    // A custom media is judged by the base media it was made from, since its own ID would not
    // match the constant. A failed lookup counts as not special.
    if (PullMitParam(key, custom ? CMitData::BASE_MEDIA_ID : kParamMediaId, id) != kMediaResultOk) return false;
    return MediaGuid(id) == kSpecialCalibrationMediaId;
}
