/*
 * Runs one printer request and returns chosen values of the answer as an array of IString, each
 * tagged with the mask bits of its table row. The texts are first gathered in a map keyed by mask,
 * which gives both the ascending order and the array size. The array belongs to the caller, who
 * hands it back to ReleaseTaggedTexts with its count.
 */
#include "src/quibprint/tagged_texts.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "src/morlet/morlet_mng.h"
#include "src/quibprint/print_sequences.h"
#include "src/shared/comlib_log.h"
#include "src/shared/export_guard.h"

uint32_t GetTaggedTexts(const PrinterConnectInfo* connect, int32_t operationId, const TaggedElement* table,
                        size_t tableSize, uint32_t mask[2], IString** out, uint32_t* count,
                        const char* exportName)
{
    if (connect == nullptr || mask == nullptr || out == nullptr || count == nullptr) {
        COMLIB_LOG('e', resultcode::kNullArgument, "%s: invalid parameter.", exportName);
        return resultcode::kNullArgument;
    }
    const core::ExportTrace trace(exportName);
    trace.Started();
    CResponseFilter filter;
    // A failed request returns before the outputs are cleared, so mask, array pointer and count
    // keep the caller's values.
    if (uint32_t run = RunPrintRequest(connect, operationId, &filter); run != 0) {
        COMLIB_LOG('e', run, "failed to communicate with printer.");
        return trace.End(run);
    }
    // mask[1] holds the upper half: {1, 2} becomes 0x0000000200000001.
    const uint64_t wanted = (static_cast<uint64_t>(mask[1]) << 32) | mask[0];
    std::map<uint64_t, std::string> found;
    for (size_t i = 0; i < tableSize; ++i) {
        const char* text = filter.GetElementValue(table[i].element);
        // One shared bit is enough to select a row. When two rows have the same mask, the later
        // one with a text replaces the earlier.
        if ((table[i].mask & wanted) != 0 && text != nullptr) found[table[i].mask] = text;
    }

    // The request has been saved in `wanted`, so the mask can now be cleared; all later failures
    // return empty outputs.
    mask[0] = 0;
    mask[1] = 0;
    *out = nullptr;
    *count = 0;
    if (found.empty()) return trace.End(resultcode::kValueMissing);

    auto* array = static_cast<IString*>(std::calloc(found.size(), sizeof(IString)));
    if (array == nullptr) return trace.End(resultcode::kNoMemory);
    uint32_t filled = 0;
    uint64_t returned = 0;
    for (const auto& [bits, text] : found) {
        array[filled].value = strdup(text.c_str());
        // Only the first `filled` entries own a text, so that is the count to release.
        if (array[filled].value == nullptr) {
            ReleaseTaggedTexts(array, filled);
            return trace.End(resultcode::kNoMemory);
        }
        array[filled].maskLow = static_cast<uint32_t>(bits);
        array[filled].maskHigh = static_cast<uint32_t>(bits >> 32);
        // Collects the whole mask of each returned row, which may include bits the caller did not
        // ask for.
        returned |= bits;
        ++filled;
    }
    mask[0] = static_cast<uint32_t>(returned);
    mask[1] = static_cast<uint32_t>(returned >> 32);
    *out = array;
    *count = filled;
    return trace.End(0);
}

uint32_t ReleaseTaggedTexts(IString* array, uint32_t count)
{
    if (array == nullptr) return 0;
    for (uint32_t i = 0; i < count; ++i) std::free(array[i].value);
    std::free(array);
    return 0;
}
