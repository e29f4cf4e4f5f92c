/*
 * Walks an extended record from the top down and frees the children of a level before the array
 * that holds them. Colour modes lead to borderless prints, then print purposes, quality lists and
 * single qualities, with SweepItems doing the shared step. Memory goes back through std::free,
 * which matches the malloc and calloc of the reader. Since pointers and counts are reset, a second
 * sweep finds nothing to do, and a partly filled record is fine as long as its rest is zeroed.
 */
#include "src/quibmedia/hmi_sweeper.h"

#include <cstdlib>

namespace {

// Sweeps each item of a level, frees the array and empties the level.
template <class Level, class SweepChild>
void SweepItems(Level& level, SweepChild sweepChild)
{
    if (level.items != nullptr) {
        for (uint32_t i = 0; i < level.count; ++i) sweepChild(&level.items[i]);
    }
    std::free(level.items);
    level.items = nullptr;
    level.count = 0;
}

}  // namespace

void CHmiSweeper::SweepHmiDataEx(HMI_DATA_EX* record)
{
    if (record == nullptr) return;
    std::free(record->format_version);
    record->format_version = nullptr;
    std::free(record->medium_category);
    record->medium_category = nullptr;
    SweepStringList(&record->input_bins);
    SweepStringList(&record->unsupported_paper_sizes);
    SweepStringList(&record->recommended_paper_sizes);
    SweepStringList(&record->bk_ink_types);
    // The same steps as SweepItems, spelled out because these fields are not called items and
    // count.
    if (record->color_mode_items != nullptr) {
        for (uint32_t i = 0; i < record->color_mode_count; ++i) SweepPrintColorModeEx(&record->color_mode_items[i]);
    }
    std::free(record->color_mode_items);
    record->color_mode_items = nullptr;
    record->color_mode_count = 0;
}

void CHmiSweeper::SweepPrintColorModeEx(HMI_PRINT_COLOR_MODE_EX* item)
{
    if (item == nullptr) return;
    // Capturing this keeps the call virtual, so an override in a derived class is used for nested
    // items too.
    SweepItems(*item, [this](auto* child) { SweepBorderlessPrintEx(child); });
}

void CHmiSweeper::SweepBorderlessPrintEx(HMI_BORDERLESS_PRINT_EX* item)
{
    if (item == nullptr) return;
    SweepItems(*item, [this](auto* child) { SweepPrintPurposeEx(child); });
}

void CHmiSweeper::SweepPrintPurposeEx(HMI_PRINT_PURPOSE_EX* item)
{
    if (item == nullptr) return;
    SweepStringList(&item->cartridges);
    SweepStringList(&item->duplex_prints);
    SweepStringList(&item->app_postcard_media);
    SweepStringList(&item->hagaki_auto_duplex_modes);
    SweepPrintQualityList(&item->quality_rgb);
    SweepPrintQualityList(&item->quality_cmyk_4dlut);
    SweepPrintQualityList(&item->quality_cmyk_1dlut);
    SweepPrintQualityList(&item->quality_index);
}

void CHmiSweeper::SweepPrintQualityList(HMI_PRINT_QUALITY_LIST* list)
{
    if (list == nullptr) return;
    SweepItems(*list, [this](HMI_PRINT_QUALITY_EX* item) { SweepPrintQualityEx(item); });
}

void CHmiSweeper::SweepPrintQualityEx(HMI_PRINT_QUALITY_EX* item)
{
    if (item == nullptr) return;
    std::free(item->output_icc);
    item->output_icc = nullptr;
    std::free(item->filter_and_position);
    item->filter_and_position = nullptr;
}

void CHmiSweeper::SweepStringList(HMI_STRING_LIST* list)
{
    if (list == nullptr) return;
    if (list->items != nullptr) {
        // A null entry is harmless here, as std::free ignores it.
        for (uint32_t i = 0; i < list->count; ++i) std::free(list->items[i]);
    }
    std::free(list->items);
    list->items = nullptr;
    // It pointed at one of the strings just freed, so it must not survive them.
    list->default_item = nullptr;
    list->count = 0;
}
