/*
 * Builds and tears down the tree of arrays and texts under a basic HMI record. Teardown runs depth
 * first: the overload for one level passes each child to the overload for the next, down to the
 * quality level, which owns a single text. Below the record, a level's pointer and count are reset
 * once its array is freed, so the two keep agreeing.
 */
#include "src/quibmedia/hmi_basic_record.h"

#include <cstring>

namespace hmibasic {

namespace {

// Frees the items of one level after their own content; 8 when the count
// and the array disagree.
template <class Item, class ReleaseChild>
uint32_t ReleaseLevel(Item& item, ReleaseChild releaseChild)
{
    if ((item.count == 0) != (item.items == nullptr)) return 8;
    for (uint32_t i = 0; i < item.count; ++i) {
        // Leaving here keeps this array and its count, so the child that reported 8 can still be
        // reached from the record.
        if (uint32_t result = releaseChild(item.items[i]); result != 0) return result;
    }
    FreeItems(item.items);
    item.items = nullptr;
    item.count = 0;
    return 0;
}

}  // namespace

uint32_t ReleaseItem(HMI_PRINT_QUALITY& quality)
{
    FreeText(quality.output_icc);
    quality.output_icc = nullptr;
    return 0;
}

uint32_t ReleaseItem(HMI_PRINT_PURPOSE& purpose)
{
    return ReleaseLevel(purpose, [](HMI_PRINT_QUALITY& quality) { return ReleaseItem(quality); });
}

uint32_t ReleaseItem(HMI_BORDERLESS_PRINT& borderless)
{
    return ReleaseLevel(borderless, [](HMI_PRINT_PURPOSE& purpose) { return ReleaseItem(purpose); });
}

uint32_t ReleaseItem(HMI_PRINT_COLOR_MODE& mode)
{
    return ReleaseLevel(mode, [](HMI_BORDERLESS_PRINT& borderless) { return ReleaseItem(borderless); });
}

char* CopyText(std::string_view text)
{
    // The extra byte holds the terminator. An empty text still gets one byte, so null can only
    // mean that memory ran out.
    char* copy = new (std::nothrow) char[text.size() + 1];
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

void FreeText(char* text)
{
    delete[] text;
}

HMI_DATA* NewRecord()
{
    return new (std::nothrow) HMI_DATA();
}

uint32_t Release(HMI_DATA* record)
{
    FreeText(record->format_version);
    record->format_version = nullptr;
    FreeText(record->default_input_bin);
    record->default_input_bin = nullptr;
    // Only the pointer is tested here, so an array with count 0 is freed too. Slots that an
    // interrupted read left null are harmless, because delete[] accepts null.
    if (record->input_bins != nullptr) {
        for (uint32_t i = 0; i < record->input_bin_count; ++i) FreeText(record->input_bins[i]);
        FreeItems(record->input_bins);
        record->input_bins = nullptr;
        record->input_bin_count = 0;
    }

    if ((record->color_mode_count == 0) != (record->color_mode_items == nullptr)) return 8;
    for (uint32_t i = 0; i < record->color_mode_count; ++i) {
        if (uint32_t result = ReleaseItem(record->color_mode_items[i]); result != 0) return result;
    }
    FreeItems(record->color_mode_items);
    delete record;
    return 0;
}

}  // namespace hmibasic
