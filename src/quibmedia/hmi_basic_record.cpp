#include "src/quibmedia/hmi_basic_record.h"

#include <cstring>

namespace hmibasic {

namespace {

template <class Item>
bool Consistent(const Item& item)
{
    return (item.count == 0) == (item.items == nullptr);
}

uint32_t ReleasePurpose(HMI_PRINT_PURPOSE& purpose)
{
    if (!Consistent(purpose)) return 8;
    for (uint32_t i = 0; i < purpose.count; ++i) {
        FreeText(purpose.items[i].output_icc);
        purpose.items[i].output_icc = nullptr;
    }
    FreeItems(purpose.items);
    purpose.items = nullptr;
    purpose.count = 0;
    return 0;
}

uint32_t ReleaseBorderless(HMI_BORDERLESS_PRINT& borderless)
{
    if (!Consistent(borderless)) return 8;
    for (uint32_t i = 0; i < borderless.count; ++i) {
        if (uint32_t result = ReleasePurpose(borderless.items[i]); result != 0) return result;
    }
    FreeItems(borderless.items);
    borderless.items = nullptr;
    borderless.count = 0;
    return 0;
}

uint32_t ReleaseColorMode(HMI_PRINT_COLOR_MODE& mode)
{
    if (!Consistent(mode)) return 8;
    for (uint32_t i = 0; i < mode.count; ++i) {
        if (uint32_t result = ReleaseBorderless(mode.items[i]); result != 0) return result;
    }
    FreeItems(mode.items);
    mode.items = nullptr;
    mode.count = 0;
    return 0;
}

}  // namespace

char* CopyText(std::string_view text)
{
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
    if (record->input_bins != nullptr) {
        for (uint32_t i = 0; i < record->input_bin_count; ++i) FreeText(record->input_bins[i]);
        FreeItems(record->input_bins);
        record->input_bins = nullptr;
        record->input_bin_count = 0;
    }

    if ((record->color_mode_count == 0) != (record->color_mode_items == nullptr)) return 8;
    for (uint32_t i = 0; i < record->color_mode_count; ++i) {
        if (uint32_t result = ReleaseColorMode(record->color_mode_items[i]); result != 0) return result;
    }
    FreeItems(record->color_mode_items);
    delete record;
    return 0;
}

}  // namespace hmibasic
