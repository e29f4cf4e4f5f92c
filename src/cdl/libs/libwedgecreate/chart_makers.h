#pragma once

// The chart makers: all pages as TIFF images in memory, one TIFF file per
// page, or a band of raw lines. Each runs under the instance's lock.

#include <cstdint>

#include "src/cdl/libs/libwedgecreate/chartimage.h"

namespace cdl {

uint32_t createtiff(chartimage& chart, uint8_t* buffer, uint64_t* size, uint32_t* pages, uint32_t bar);
uint32_t createtiff_to_file(chartimage& chart, const char* prefix, uint32_t* pages, uint32_t bar,
                            const MCHART_MARGIN* margins, uint32_t compression);
uint32_t createchart_to_buffer(chartimage& chart, uint32_t bar, const MCHART_MARGIN* margins,
                               const BAND_REQUEST* band, uint8_t* buffer, uint32_t* bytes);

}  // namespace cdl
