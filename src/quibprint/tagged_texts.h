#pragma once

// Selected single values of a status or capability answer as tagged texts,
// chosen by a 64-bit mask over a fixed table of elements.

#include <cstddef>
#include <cstdint>

#include "src/quibprint/qunbclPrint.h"

struct TaggedElement {
    uint64_t mask;
    const char* element;
};

// Runs the query (0 GetCapability, 1 GetStatus) and hands out the texts of
// the requested elements that the answer holds, in ascending mask order;
// the mask comes back as the elements returned. 10 when none is present.
uint32_t GetTaggedTexts(const PrinterConnectInfo* connect, int32_t operationId, const TaggedElement* table,
                        size_t tableSize, uint32_t mask[2], IString** out, uint32_t* count,
                        const char* exportName);

uint32_t ReleaseTaggedTexts(IString* array, uint32_t count);
