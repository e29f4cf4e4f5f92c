#pragma once

// Reads the print purposes and the output bins with their ids out of the
// print service's raw capability document, held in memory.

#include <cstddef>

#include "common/model/printer_capability_data.h"
#include "common/xml_access/xmlpxd_lib.h"

inline constexpr int kPrintCapabilityOk = 0;
inline constexpr int kPrintCapabilityFailed = 17;

class CPrintCapabilityParser {
public:
    CPrintCapabilityParser() = default;
    CPrintCapabilityParser(const CPrintCapabilityParser&) = delete;
    CPrintCapabilityParser& operator=(const CPrintCapabilityParser&) = delete;
    virtual ~CPrintCapabilityParser();

    // 0 when the document (`length` bytes of `text`) has a parameter set
    // under its first "ulvo:contents" (without one: under its root), else 17 (also for a null result, a
    // missing XML library or text that does not parse). From the first
    // parameter set: a non-empty "ulvo:print_purpose" list replaces the
    // result's print purposes; each name of the "ulvo:outputbin" list whose
    // "ulvo:outputbinid" can be read is added to the output bins (a name
    // already there keeps its id). Element names are compared without case.
    int Parse(const char* text, size_t length, ConnectorCapabilityLists* result);

private:
    CXmlpxdLib xml_;
};
