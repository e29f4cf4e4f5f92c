#pragma once

// The media library's response filters: each `get` turns what the printer
// answered to one media exchange into what the export hands out (a number,
// a text, a record array, the application data, or the answer as XML).
// Results are library result codes; no filter keeps anything from a failed
// `get`. Element and attribute names are matched ignoring case.

#include <cstdint>
#include <string>

#include "src/quibmedia/qunbclMedia.h"
#include "src/ulvoseq/response_filter.h"

// Element nodes named "ulvo:support_data_format" in the node's subtree, the
// node itself included; 0 for a null node.
uint32_t CountSupportDataFormatElements(const transport_node_t* node);

// Compares the "ulvo:datasize" the answer announces with the bytes that
// arrived: 0 when they agree or nothing is announced, 8 (logged) when the
// announcement is no number or differs.
uint32_t CheckAnnouncedDataSize(CResponseFilter& filter, uint32_t received);

class CMediaResponseFilter : public CResponseFilter {
public:
    ~CMediaResponseFilter() override;
    // For each main document and each of its top-level nodes, the element
    // nodes of that name in the node's subtree (null name: "ulvo:response").
    // 30084 when any was found, 43 when none, 7600123 without a response.
    virtual int CollectElements(const char* name, NodeRefs& out);
};

class CMediaCalibrationInfoFilter : public CMediaResponseFilter {
public:
    ~CMediaCalibrationInfoFilter() override;
    // 0; 1 null argument or a failed copy; 7 no memory; 8 a level that is
    // no number; 10 no "ulvo:calibration_info". The array is freed with
    // ReleaseCalibrationInfo.
    virtual uint32_t get(CALIBRATION_INFO** out, int32_t* count);
};

class CMediaJobCompletionFilter : public CMediaResponseFilter {
public:
    ~CMediaJobCompletionFilter() override;
    // The completion status text of the job with that description (and,
    // when given, that job id). 0; 1 no response; 6 null argument; 10 no
    // such job; 11 the job has no status.
    virtual uint32_t get(const char* jobDescription, std::string& status, const char* jobId = nullptr);
};

class CMediaCapMediaInfoFilter : public CMediaResponseFilter {
public:
    ~CMediaCapMediaInfoFilter() override;
    // 0; 1 no memory; 6 null argument; 10 no "ulvo:media_info". The array
    // is freed with ReleaseCapMediaInfo.
    virtual uint32_t get(capmediainfo** out, uint32_t* count);
};

class CMediaCalibrationGroupFilter : public CResponseFilter {
public:
    ~CMediaCalibrationGroupFilter() override;
    // "ulvo:calibration_group" as a decimal number. 0; 1 null argument or
    // no number; 10 missing; 11 empty.
    virtual uint32_t get(uint32_t* value);
};

class CMediaConversionGroupFilter : public CResponseFilter {
public:
    ~CMediaConversionGroupFilter() override;
    // "ulvo:media_conversion_group" as a decimal number. 0; 1 no number;
    // 6 null argument; 10 missing; 11 empty.
    virtual uint32_t get(uint32_t* value);
};

class CMediaMitFormatVersionFilter : public CResponseFilter {
public:
    ~CMediaMitFormatVersionFilter() override;
    // The text of "ulvo:mit_format_version" into buffer, whose capacity in
    // UTF-16 units *size gives (it holds kMediaTextUnitBytes bytes per
    // unit). 0; 1 copy failure; 6 null argument; 9 too small, with the
    // units needed in *size; 10 missing; 11 empty.
    virtual uint32_t get(char* buffer, uint32_t* size);
};

class CMediaPopHeaderFilter : public CResponseFilter {
public:
    ~CMediaPopHeaderFilter() override;
    // The first document as XML text (malloc; the caller frees it; not
    // NUL-terminated in `size`, though a NUL follows). 0; 1 null argument
    // or no memory; 8 no response; the transport's mapped code.
    virtual uint32_t get(char** out, uint32_t* size);
};

class CMediaOperationFormatFilter : public CResponseFilter {
public:
    ~CMediaOperationFormatFilter() override;
    // One record per top-level node of the first document that lists data
    // kinds in "ulvo:support_data_format", in order. 0; 1 null argument;
    // 7 no memory; 10 none listed. Freed with
    // ReleaseAvailableOperationFormat.
    virtual uint32_t get(OPERATION_FORMAT** out, uint32_t* count);
};

class CMediaApplicationDataFilter : public CResponseFilter, public CResponseWriter {
public:
    ~CMediaApplicationDataFilter() override;
    // The application data of all main documents, joined in document order
    // (malloc; the caller frees it). 0; 1 null argument or no memory; 8 no
    // response, or data that the answer announces but does not hold;
    // 10 no data.
    virtual uint32_t get(char** out, uint32_t* size);
};

// Bytes of UTF-8 a text buffer holds per UTF-16 unit of its capacity.
inline constexpr uint32_t kMediaTextUnitBytes = 3;

// Frees the records of the record exports (also used on failure paths).
void FreeCalibrationInfo(CALIBRATION_INFO* array, uint32_t count);
void FreeCapMediaInfo(capmediainfo* array, uint32_t count);
void FreeOperationFormats(OPERATION_FORMAT* array, uint32_t count);
