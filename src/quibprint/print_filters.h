#pragma once

// The print library's response filters: they walk a status, capability or
// job answer and copy texts and numbers into the records the exports hand
// out. Results are library result codes.

#include <cstdint>
#include <string>
#include <vector>

#include "src/quibprint/qunbclPrint.h"
#include "src/ulvoseq/response_filter.h"

class CSimpleElementFilter : public CResponseFilter {
public:
    // Every element so named that has exactly one attribute, named
    // attributeName, as (text, attribute value). 10 when there is none, 11
    // when a text or bin is empty or a text absent; strict fails on an
    // element without text (6) or without a readable bin.
    virtual uint32_t get_attribute_value_pairs(const char* elementName, const char* attributeName, BIN_VALUE** out,
                                               uint32_t* count, bool strict);
    // The first element so named, split into the list: 10 absent, 11 first
    // item empty.
    virtual uint32_t get_value_list(const char* elementName, char separator, STRING_LIST* out);
    // The first element so named (with that attribute value, when given),
    // split: 10 absent.
    virtual uint32_t split_value(const char* elementName, const char* attributeName, const char* attributeValue,
                                 char separator, std::vector<std::string>* out);
};

class CResponsePrintGetStatusFilter : public CSimpleElementFilter {
public:
    virtual uint32_t get_status(STATUS_INFO* record);
    virtual uint32_t get_status_detail_list(STATUS_INFO* record);
    virtual uint32_t get_marker_info(STATUS_INFO* record);
    virtual uint32_t get_currentpapertype(STATUS_INFO* record);
    virtual uint32_t get_inputbin_status(STATUS_INFO* record);
    virtual uint32_t get_current_custom_papertype(STATUS_INFO* record);
};

// Work record of the paper-size lookups.
struct PAPERSIZE_VALUE {
    std::string attributeText;
    std::string elementText;
    uint32_t pair[2] = {0, 0};
    uint32_t customWidth[2] = {0, 0};
    uint32_t customHeight[2] = {0, 0};
    int32_t margins[4] = {0, 0, 0, 0};
};

class CResponsePrintGetCapabilityFilter : public CSimpleElementFilter {
public:
    virtual uint32_t get_inputbin(CAPABILITY_INFO* record);
    virtual uint32_t get_physicalinputbin(CAPABILITY_INFO* record);
    virtual uint32_t get_inputbin_logical_name(CAPABILITY_INFO* record);
    virtual uint32_t get_physicalinputbin_logical_name(CAPABILITY_INFO* record);
    virtual uint32_t get_inputbinid(CAPABILITY_INFO* record);
    virtual uint32_t get_physicalinputbinid(CAPABILITY_INFO* record);
    virtual uint32_t get_roll_media_width(CAPABILITY_INFO* record);
    // manualBinsOnly: with a roll bin, only the sizes a manual bin takes.
    virtual uint32_t get_papersize(CAPABILITY_INFO* record, bool manualBinsOnly);
    virtual uint32_t get_value_by_attribute(const char* key, const char* elementName, const char* attributeName,
                                            PAPERSIZE_VALUE* work);
    virtual uint32_t get_papersize_size(const char* paperSize, PAPERSIZE_VALUE* work);
    virtual uint32_t get_printarea_border(const char* paperSize, PAPERSIZE_VALUE* work);
    virtual uint32_t get_printarea_borderless(const char* paperSize, PAPERSIZE_VALUE* work);
    virtual uint32_t get_printarea_duplex(const char* paperSize, PAPERSIZE_VALUE* work);
    virtual uint32_t get_margin_border(const char* paperSize, PAPERSIZE_VALUE* work);
    virtual uint32_t get_margin_borderless(const char* paperSize, PAPERSIZE_VALUE* work);
    virtual uint32_t get_papersize_custom_width(const char* inputBin, PAPERSIZE_VALUE* work);
    virtual uint32_t get_papersize_custom_height(const char* inputBin, PAPERSIZE_VALUE* work);
    virtual uint32_t get_availableinputbin(const char* paperSize, PAPERSIZE_VALUE* work);

private:
    uint32_t ReadPair(const char* paperSize, const char* elementName, PAPERSIZE_VALUE* work);
    uint32_t ReadMargins(const char* paperSize, const char* elementName, PAPERSIZE_VALUE* work);
    uint32_t ReadRange(const char* inputBin, const char* elementName, uint32_t (&range)[2], PAPERSIZE_VALUE* work);
};

class CJobIdListFilter : public CResponseFilter {
public:
    // The ids of the queued jobs into the slots: 9 (count = the number of
    // ids, nothing copied) when they do not fit.
    virtual uint32_t fetchJobIdList(char (*slots)[PP_JOB_ID_SIZE], uint32_t* count);
};

class CJobDetailFilter : public CResponseFilter {
public:
    // The ids of every job the answer names, sorted and joined with ",".
    uint32_t ExtractValueText(std::string& out) override;
    // kJobUnknownToPrinter when the answer says that the printer holds a
    // job it was asked about in neither its queue nor its history, else 0.
    int ExtractValueNumber(const char* text) override;
    // Adds to or updates `list` from the queued or the completed jobs.
    virtual uint32_t fetchJobDetail(std::vector<JOB_DETAIL>* list, bool queued);
    virtual uint32_t setQueuedJobDetail(const transport_node_t* element, const char* id, JOB_DETAIL* record);
    virtual uint32_t setCompletedJobDetail(const transport_node_t* element, const char* id, JOB_DETAIL* record);
    // The text of `name` under `element` into a field of `units` UTF-16
    // units; true also when there is none (the field stays as it was).
    virtual bool nodeValueOf(const transport_node_t* element, const char* name, char* destination, size_t units);
};

// Frees what the filters put into the records' arrays.
void FreeBinValues(BIN_VALUE*& values, uint32_t& count);
void FreeStringList(STRING_LIST& list);
// Replaces the list's items by copies of `items`: 8 when there are none, 11
// when the first is empty, 7 when memory runs out.
uint32_t CopyStringList(const std::vector<std::string>& items, STRING_LIST* out);

// The requested job ids of PPGetJobDetail, for the wait on its answer.
struct JobListTestContext {
    const char (*ids)[PP_JOB_ID_SIZE];
    uint32_t count;
};

// The wait value of an answer in which the printer says that it does not
// know a job it was asked about.
inline constexpr int kJobUnknownToPrinter = 1;

// 1 when every requested id occurs (exactly) in the comma-separated list,
// or when `value` is kJobUnknownToPrinter: a job the printer does not know
// never comes, however long the wait.
int JobIdListContainsAll(const char* list, int value, void* context);
