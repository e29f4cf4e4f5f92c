#pragma once

// Public interface of libqunicdl: CGATS measurement files, colour
// conversion and measurement charts. Every function returns 0 on success or a
// result code of its area; no exception leaves the library. Texts and paths
// are UTF-8.

#include <stddef.h>
#include <stdint.h>

#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

// One spectral reflectance set: values at start, start + step, ..., end (nm).
// The value count is (end - start) / step + 1, 0 when step is 0.
typedef struct SPECTROREF_DATA {
    uint16_t start;
    uint16_t end;
    uint16_t step;
    double* data;
} SPECTROREF_DATA;

// The measuring instrument and its conditions.
typedef struct SENSOR_INFO {
    char instrument[32];          // zero-terminated, at most 31 characters
    unsigned char backing;        // 0 unknown, 1 white, 2 black
    unsigned char temperature;
    unsigned char humidity;
    unsigned char illumination;   // 0..11: A, C, D50, D65, F2, F7, F11, F12, D75, D55, F8, F10
    unsigned char observer_angle; // 0 = 2 degrees, 1 = 10 degrees
    unsigned char filter;         // 0 No, 1 UVcut
} SENSOR_INFO;

// Result codes of the CGATS instance.
enum {
    VRXCDL_CGATS_OK = 0,
    VRXCDL_CGATS_UNEXPECTED = 101,
    VRXCDL_CGATS_MALFORMED = 102,
    VRXCDL_CGATS_NOTHING_TO_WRITE = 103,
    VRXCDL_CGATS_CANNOT_OPEN = 104,
    VRXCDL_CGATS_OUT_OF_RANGE = 105,
    VRXCDL_CGATS_ALREADY_READ = 106,
    VRXCDL_CGATS_BAD_ARGUMENT = 107,
    VRXCDL_CGATS_NO_MEMORY = 108,
    VRXCDL_CGATS_CHANNEL_MISMATCH = 109,
};

// Colour kinds, the bits of a kind mask.
enum {
    VRXCDL_KIND_RGB = 1,
    VRXCDL_KIND_CMYK = 2,
    VRXCDL_KIND_LAB = 4,
    VRXCDL_KIND_XYZ = 8,
    VRXCDL_KIND_SPECTRAL = 16,
    VRXCDL_KIND_CMYK_ALPHA = 32,
};

// --- CGATS instance -------------------------------------------------------
// A getter given a buffer treats a given *count as the buffer's capacity in
// sets: a smaller capacity than the sets held gives 108 and copies nothing.

TVL_C_EXPORT void* VRXCDL_CreateCGATSInstance(void);
TVL_C_EXPORT void VRXCDL_DeleteCGATSInstance(void* handle);

TVL_C_EXPORT uint32_t VRXCDL_ReadCGATS(void* handle, const char* path, uint32_t kindMask);
TVL_C_EXPORT uint32_t VRXCDL_WriteCGATS(void* handle, const char* path);
// separator: 0 comma, 1 tab
TVL_C_EXPORT uint32_t VRXCDL_WriteText(void* handle, const char* path, uint32_t separator);

TVL_C_EXPORT uint32_t VRXCDL_SetLAB(void* handle, const double* lab, uint32_t count);
TVL_C_EXPORT uint32_t VRXCDL_SetRGB(void* handle, const double* rgb, uint32_t count);
TVL_C_EXPORT uint32_t VRXCDL_SetXYZ(void* handle, const double* xyz, uint32_t count);
TVL_C_EXPORT uint32_t VRXCDL_SetCMYK(void* handle, const double* cmyk, uint32_t count);
TVL_C_EXPORT uint32_t VRXCDL_SetCMYK_ALPHA(void* handle, const double* values, uint16_t channels,
                                           uint32_t count);
TVL_C_EXPORT uint32_t VRXCDL_SetSpectroRef(void* handle, const SPECTROREF_DATA* sets, uint32_t count);
TVL_C_EXPORT uint32_t VRXCDL_SetSensorInfo(void* handle, SENSOR_INFO sensor);

TVL_C_EXPORT uint32_t VRXCDL_GetLAB(void* handle, double* out, uint32_t* count);
TVL_C_EXPORT uint32_t VRXCDL_GetRGB(void* handle, double* out, uint32_t* count);
TVL_C_EXPORT uint32_t VRXCDL_GetXYZ(void* handle, double* out, uint32_t* count);
TVL_C_EXPORT uint32_t VRXCDL_GetCMYK(void* handle, double* out, uint32_t* count);
TVL_C_EXPORT uint32_t VRXCDL_GetCMYK_ALPHA(void* handle, double* out, uint16_t* channels, uint32_t* count);
// With sets given, a given *valuesPerSet is the capacity of each set's array.
TVL_C_EXPORT uint32_t VRXCDL_GetSpectroRef(void* handle, SPECTROREF_DATA* sets, uint32_t* count,
                                           uint16_t* valuesPerSet);
TVL_C_EXPORT uint32_t VRXCDL_GetInstrumentInfo(void* handle, char* buffer, uint32_t* length);

// --- Spectral conversion and colour differences ---------------------------

enum {
    VRXCDL_CONV_OK = 0,
    VRXCDL_CONV_BAD_ARGUMENT = 302,
    VRXCDL_CONV_NO_MEMORY = 303,
    VRXCDL_CONV_OUT_OF_RANGE = 304,
};

// light: 1 D50, 2 D65, 3 A; percmf: 0 = 2 degree, 1 = 10 degree observer.
// The set must lie within 380..780 nm with start, end and a nonzero step on
// multiples of 10 nm. out receives L*, a*, b* (or X, Y, Z).
TVL_C_EXPORT uint32_t VRXCDL_SpectroRefToLAB(uint32_t light, SPECTROREF_DATA spectro, uint32_t percmf, double* out);
TVL_C_EXPORT uint32_t VRXCDL_SpectroRefToXYZ(uint32_t light, SPECTROREF_DATA spectro, uint32_t percmf, double* out);
// type: 0 CIE76, 1 CIE94, 2 CIEDE2000, 3 CMC(2:1), 4 CMC(1:1); colour 1 is
// the reference.
TVL_C_EXPORT uint32_t VRXCDL_DeltaE(uint32_t type, double L1, double a1, double b1, double L2, double a2, double b2,
                                    double* out);

// --- Spectral data by chart ID --------------------------------------------
// block/length: the instrument's spectral block (big-endian), read only
// within length bytes.

enum {
    VRXCDL_CHARTID_OK = 0,
    VRXCDL_CHARTID_BAD = 402,
    VRXCDL_CHARTID_NO_MEMORY = 403,
};

// With ids null, *count receives the number of charts; else *count must hold
// it and ids receives the chart IDs in block order.
TVL_C_EXPORT uint32_t VRXCDL_GetMChartIDList(const uint8_t* block, size_t length, uint8_t* ids, uint32_t* count);
// Fills *patchCount and *valuesPerPatch (31); with sets given also the sensor
// record and, for each patch, sets[k] (400..700 nm at 10 nm) with its values
// copied into the array sets[k].data points to.
TVL_C_EXPORT uint32_t VRXCDL_GetSpectrorefByMChartID(const uint8_t* block, size_t length, uint8_t chartId,
                                                     SPECTROREF_DATA* sets, uint32_t* patchCount,
                                                     uint32_t* valuesPerPatch, SENSOR_INFO* sensor);

// --- Measurement charts ---------------------------------------------------
// Lengths are in 0.1 mm, the resolution in dots per inch, the margin-line
// width in 1/300 inch; computed values are pixels unless a unit flag asks for
// 0.1 mm.

typedef struct MCHART_SETTING {
    uint32_t patch_count;
    uint32_t page_width;
    uint32_t page_height;
    uint32_t resolution;    // 30..1200
    uint32_t patch_width;
    uint32_t patch_height;
    uint32_t order;         // byte 0 start corner (8 TL, 4 TR, 2 BL, 1 BR), byte 1 first direction (1 down, 2 up, 4 right, 8 left)
    uint32_t margin_line;   // at most 60
} MCHART_SETTING;

typedef struct MCHART_MARGIN {
    uint16_t left;
    uint16_t top;
    uint16_t right;
    uint16_t bottom;
} MCHART_MARGIN;

// One page of a chart.
typedef struct WEDGE_DATA {
    uint32_t patch_count;
    uint32_t columns;
    uint32_t rows;
    uint32_t width;
    uint32_t height;
    uint32_t pattern_x;
    uint32_t pattern_y;
    uint32_t resolution;
    uint32_t patch_width;
    uint32_t patch_height;
    uint32_t bar_x;
    uint32_t bar_y;
    unsigned char corner;
    unsigned char direction;
} WEDGE_DATA;

// A band of lines of one page: page index from 0, first line counted from
// the top of the page including the top margin, line count.
typedef struct BAND_REQUEST {
    uint32_t page;
    uint32_t first_line;
    uint32_t line_count;
} BAND_REQUEST;

enum {
    VRXCDL_CHART_OK = 0,
    VRXCDL_CHART_NO_LAYOUT = 202,
    VRXCDL_CHART_NO_COLOURS = 203,
    VRXCDL_CHART_RESOLUTION = 204,
    VRXCDL_CHART_DRAWING = 205,
    VRXCDL_CHART_BAD_ARGUMENT = 206,
    VRXCDL_CHART_NO_MEMORY = 207,
    VRXCDL_CHART_FILE_OPEN = 208,
    VRXCDL_CHART_FILE_WRITE = 209,
    VRXCDL_CHART_CHANNELS = 210,
    VRXCDL_CHART_BAD_BAND = 211,
};

TVL_C_EXPORT void* VRXCDL_CreateMChartInstance(void);
TVL_C_EXPORT void VRXCDL_DeleteMChartInstance(void* handle);
TVL_C_EXPORT uint32_t VRXCDL_SetMChartSetting(void* handle, MCHART_SETTING setting);
TVL_C_EXPORT uint32_t VRXCDL_SetMChartData_RGB(void* handle, const double rgb[][3], uint32_t count);
TVL_C_EXPORT uint32_t VRXCDL_SetMChartData_CMYK(void* handle, const double cmyk[][4], uint32_t count);
// values: count rows of `channels` percentages.
TVL_C_EXPORT uint32_t VRXCDL_SetMChartData_CMYK_ALPHA(void* handle, const double* values, uint32_t channels,
                                                      uint32_t count);
// out: one record per page of the last chart made; unit 1 gives width and
// height in 0.1 mm.
TVL_C_EXPORT uint32_t VRXCDL_GetMChartData(void* handle, WEDGE_DATA* out, uint32_t unit);
TVL_C_EXPORT uint32_t VRXCDL_GetPageSize(void* handle, uint32_t page, uint64_t* size);
TVL_C_EXPORT uint32_t VRXCDL_GetPatchWCountByWidth(void* handle, uint32_t pageWidth, uint32_t patchWidth,
                                                   uint32_t resolution, uint32_t* perRow);
TVL_C_EXPORT uint32_t VRXCDL_CalcTiffWidthInfo(void* handle, uint32_t pageWidth, uint32_t patchWidth,
                                               uint32_t resolution, uint32_t unit, WEDGE_DATA* out);
TVL_C_EXPORT uint32_t VRXCDL_CalcTiffHeightInfo(void* handle, uint32_t pageHeight, uint32_t patchHeight,
                                                uint32_t patchCount, uint32_t perRow, uint32_t resolution,
                                                uint32_t unit, unsigned char bar, uint32_t* pages, WEDGE_DATA* out);
TVL_C_EXPORT uint32_t VRXCDL_CalcTiffInfoEx(void* handle, MCHART_SETTING setting, uint32_t unit, uint32_t bar,
                                            uint32_t* pages, WEDGE_DATA* out, const MCHART_MARGIN* margins);
// All pages as uncompressed TIFF images one after another; a null buffer
// asks for the total size and the page count.
TVL_C_EXPORT uint32_t VRXCDL_CreateTiff_M(void* handle, unsigned char* buffer, uint64_t* size, uint32_t* pages,
                                          uint32_t bar);
// One TIFF file per page, named prefix + page number (from 0) + ".tif";
// compression 0 none, 1 LZW, 2 LZW with horizontal differencing.
TVL_C_EXPORT uint32_t VRXCDL_CreateTiffEx(void* handle, const char* prefix, uint32_t* pages, uint32_t bar,
                                          const MCHART_MARGIN* margins, uint32_t compression);
// A band of raw lines of one page; a null buffer asks for its size.
TVL_C_EXPORT uint32_t VRXCDL_CreateChartToBuffer(void* handle, uint32_t bar, const MCHART_MARGIN* margins,
                                                 const BAND_REQUEST* band, unsigned char* buffer, uint32_t* bytes);

#ifdef __cplusplus
}
#endif
