// Allocation of the basic HMI record (HMI_DATA): one allocator family of its
// own, distinct from the extended record's, so that neither release function
// can take the other's record.
#pragma once

#include <cstdint>
#include <new>
#include <string_view>

#include "src/quibmedia/qunbclMedia.h"

namespace hmibasic {

// A NUL-terminated copy; null when memory cannot be had.
char* CopyText(std::string_view text);
void FreeText(char* text);

// `count` zero-filled items (count > 0); null when memory cannot be had.
template <class Item>
Item* NewItems(uint32_t count)
{
    return new (std::nothrow) Item[count]();
}

template <class Item>
void FreeItems(Item* items)
{
    delete[] items;
}

HMI_DATA* NewRecord();

// Frees what one item holds (not the item): 0, or 8 at a count that
// disagrees with its array below it.
uint32_t ReleaseItem(HMI_PRINT_QUALITY& quality);
uint32_t ReleaseItem(HMI_PRINT_PURPOSE& purpose);
uint32_t ReleaseItem(HMI_BORDERLESS_PRINT& borderless);
uint32_t ReleaseItem(HMI_PRINT_COLOR_MODE& mode);

// Frees everything below the record and, when every count matched its
// array, the record itself: 0. A count without its array or an array
// without its count stops the release there with 8, leaving the record;
// what was freed before is null with count 0, so a mended record can be
// released again.
uint32_t Release(HMI_DATA* record);

}  // namespace hmibasic
