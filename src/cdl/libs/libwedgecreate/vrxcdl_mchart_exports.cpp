// The exported functions of the measurement chart. No exception leaves them.

#include <new>

#include "src/cdl/libs/liblock/tracelog.h"
#include "src/cdl/libs/libwedgecreate/chart_makers.h"
#include "src/cdl/libs/libwedgecreate/chartimage.h"
#include "src/cdl/libs/qunicdl.h"

using cdl::chartimage;

namespace {

// Runs one operation on the instance under its lock; a null handle is 206.
template <class Operation>
uint32_t with_chart(void* handle, const char* name, Operation operation)
{
    // Checked before anything else, since the lock lives inside the object the handle points to.
    if (handle == nullptr) return VRXCDL_CHART_BAD_ARGUMENT;
    auto* chart = static_cast<chartimage*>(handle);
    // Written before the lock is taken, so a thread still waiting for the chart has already logged
    // its entry, and entries of several threads can interleave.
    CDL_TRACE(cdl::trace_info, "%s in", name);
    try {
        // Held until the operation has finished, and released on a return as well as when an
        // exception unwinds, before the handlers below run.
        cdl::lock_scope hold(chart->lock());
        const uint32_t result = operation(*chart);
        // Reached on error codes too, as they are ordinary results. An entry with no matching exit
        // therefore means an exception, or a call still waiting or running.
        CDL_TRACE(cdl::trace_info, "%s out", name);
        return result;
    } catch (const std::bad_alloc&) {
        return VRXCDL_CHART_NO_MEMORY;
    } catch (...) {
        // Whatever else is thrown becomes the drawing error. Nothing is rolled back here, so
        // changes the operation made before the throw stay in the chart.
        return VRXCDL_CHART_DRAWING;
    }
}

}  // namespace

// Gives null when there is no memory for the object; passing that on makes the other calls answer
// with the bad argument code. The caller owns the handle and ends it with
// VRXCDL_DeleteMChartInstance.
void* VRXCDL_CreateMChartInstance(void) { return new (std::nothrow) chartimage(); }

// Takes no lock, because the lock is destroyed with the object: no other call may be using the
// handle or waiting on it. A null handle does nothing.
void VRXCDL_DeleteMChartInstance(void* handle) { delete static_cast<chartimage*>(handle); }

uint32_t VRXCDL_SetMChartSetting(void* handle, MCHART_SETTING setting)
{
    return with_chart(handle, "setchartsetting", [&](chartimage& c) { return c.setchartsetting(setting); });
}

// The three colour setters share one trace name, so the log does not tell which kind of data was
// set.
uint32_t VRXCDL_SetMChartData_RGB(void* handle, const double rgb[][3], uint32_t count)
{
    return with_chart(handle, "setchartdata", [&](chartimage& c) { return c.setchartdata_rgb(rgb, count); });
}

uint32_t VRXCDL_SetMChartData_CMYK(void* handle, const double cmyk[][4], uint32_t count)
{
    return with_chart(handle, "setchartdata", [&](chartimage& c) { return c.setchartdata_cmyk(cmyk, count); });
}

uint32_t VRXCDL_SetMChartData_CMYK_ALPHA(void* handle, const double* values, uint32_t channels, uint32_t count)
{
    return with_chart(handle, "setchartdata",
                      [&](chartimage& c) { return c.setchartdata_cmyk_alpha(values, channels, count); });
}

uint32_t VRXCDL_GetMChartData(void* handle, WEDGE_DATA* out, uint32_t unit)
{
    return with_chart(handle, "getwedgedata", [&](chartimage& c) { return c.getwedgedata(out, unit); });
}

uint32_t VRXCDL_GetPageSize(void* handle, uint32_t page, uint64_t* size)
{
    return with_chart(handle, "getpagesize", [&](chartimage& c) { return c.getpagesize(page, size); });
}

// This and the three calculators after it work from their arguments alone and ignore the chart's
// stored settings. They still need a valid handle, and wait for its lock.
uint32_t VRXCDL_GetPatchWCountByWidth(void* handle, uint32_t pageWidth, uint32_t patchWidth, uint32_t resolution,
                                      uint32_t* perRow)
{
    return with_chart(handle, "gettiffwpatch",
                      [&](chartimage&) { return cdl::gettiffwpatch(pageWidth, patchWidth, resolution, perRow); });
}

uint32_t VRXCDL_CalcTiffWidthInfo(void* handle, uint32_t pageWidth, uint32_t patchWidth, uint32_t resolution,
                                  uint32_t unit, WEDGE_DATA* out)
{
    return with_chart(handle, "gettiffwidthinfo", [&](chartimage&) {
        return cdl::gettiffwidthinfo(pageWidth, patchWidth, resolution, unit, out);
    });
}

uint32_t VRXCDL_CalcTiffHeightInfo(void* handle, uint32_t pageHeight, uint32_t patchHeight, uint32_t patchCount,
                                   uint32_t perRow, uint32_t resolution, uint32_t unit, unsigned char bar,
                                   uint32_t* pages, WEDGE_DATA* out)
{
    return with_chart(handle, "gettiffheightinfo", [&](chartimage&) {
        return cdl::gettiffheightinfo(pageHeight, patchHeight, patchCount, perRow, resolution, unit, bar, pages, out);
    });
}

uint32_t VRXCDL_CalcTiffInfoEx(void* handle, MCHART_SETTING setting, uint32_t unit, uint32_t bar, uint32_t* pages,
                               WEDGE_DATA* out, const MCHART_MARGIN* margins)
{
    return with_chart(handle, "calctiffinfoex",
                      [&](chartimage&) { return cdl::calctiffinfoex(setting, unit, bar, pages, out, margins); });
}

// Takes neither margins nor a compression mode, unlike the two chart functions that follow.
uint32_t VRXCDL_CreateTiff_M(void* handle, unsigned char* buffer, uint64_t* size, uint32_t* pages, uint32_t bar)
{
    return with_chart(handle, "createtiff", [&](chartimage& c) { return cdl::createtiff(c, buffer, size, pages, bar); });
}

uint32_t VRXCDL_CreateTiffEx(void* handle, const char* prefix, uint32_t* pages, uint32_t bar,
                             const MCHART_MARGIN* margins, uint32_t compression)
{
    return with_chart(handle, "createtiff to file", [&](chartimage& c) {
        return cdl::createtiff_to_file(c, prefix, pages, bar, margins, compression);
    });
}

// The lock covers one call. When a chart is fetched in several bands, other threads can change its
// settings or colours in between, so the caller has to keep them steady until the last band.
uint32_t VRXCDL_CreateChartToBuffer(void* handle, uint32_t bar, const MCHART_MARGIN* margins,
                                    const BAND_REQUEST* band, unsigned char* buffer, uint32_t* bytes)
{
    return with_chart(handle, "createtiff_f", [&](chartimage& c) {
        return cdl::createchart_to_buffer(c, bar, margins, band, buffer, bytes);
    });
}
