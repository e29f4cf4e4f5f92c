/*
 * Turns the elements of a printer's response into the lists of a CAPABILITY_INFO record, or into
 * the values of a PAPERSIZE_VALUE for one paper size or input bin. The record getters choose
 * element, attribute and target field and leave the parsing to shared list and pair readers; only
 * the paper size getter can also filter by bin. The single-value getters all go through
 * get_value_by_attribute, which leaves the matching text in the work record, and ReadPair,
 * ReadMargins and ReadRange then cut numbers out of that text. The filter must have received the
 * response before a getter is called, and 0 means success throughout.
 */
#include <set>
#include <string>
#include <vector>

#include "platform/profile.h"
#include "src/morlet/morlet_mng.h"
#include "src/quibprint/print_filters.h"
#include "src/quibprint/value_accessors.h"
#include "src/shared/comlib_log.h"

namespace {

// The text must not be null. The length test comes first, so "roll" does not match "roll_" (4
// characters against 5), while "ROLL_1" does.
bool StartsWithNoCase(const char* text, std::string_view prefix)
{
    std::string_view view(text);
    return view.size() >= prefix.size() && platform::EqualsNoCase(view.substr(0, prefix.size()), prefix);
}

}  // namespace

// The null check has to come before the address of the record's field is formed. The list reader's
// code is returned unchanged for the caller to interpret.
uint32_t CResponsePrintGetCapabilityFilter::get_inputbin(CAPABILITY_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    return get_value_list("ulvo:inputbin", ',', &record->inputBins);
}

uint32_t CResponsePrintGetCapabilityFilter::get_physicalinputbin(CAPABILITY_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    return get_value_list("ulvo:physicalinputbin", ',', &record->physicalInputBins);
}

uint32_t CResponsePrintGetCapabilityFilter::get_inputbin_logical_name(CAPABILITY_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    return get_attribute_value_pairs("ulvo:inputbin_logical_name", "inputbin", &record->inputBinLogicalNames,
                                     &record->inputBinLogicalNameCount, true);
}

// Reads the same element as the input bin names; only the attribute "physicalinputbin" tells the
// two sets of pairs apart.
uint32_t CResponsePrintGetCapabilityFilter::get_physicalinputbin_logical_name(CAPABILITY_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    return get_attribute_value_pairs("ulvo:inputbin_logical_name", "physicalinputbin",
                                     &record->physicalInputBinLogicalNames,
                                     &record->physicalInputBinLogicalNameCount, true);
}

uint32_t CResponsePrintGetCapabilityFilter::get_inputbinid(CAPABILITY_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    return get_attribute_value_pairs("ulvo:inputbinid", "inputbin", &record->inputBinIds, &record->inputBinIdCount,
                                     true);
}

// Unlike the logical names, the physical bin ids have an element of their own as well as their own
// attribute.
uint32_t CResponsePrintGetCapabilityFilter::get_physicalinputbinid(CAPABILITY_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    return get_attribute_value_pairs("ulvo:physicalinputbinid", "physicalinputbin", &record->physicalInputBinIds,
                                     &record->physicalInputBinIdCount, true);
}

uint32_t CResponsePrintGetCapabilityFilter::get_roll_media_width(CAPABILITY_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    return get_value_list("ulvo:roll_media_width", ',', &record->rollMediaWidths);
}

// With manualBinsOnly, sizes are narrowed to those a manual bin can feed, but only when the
// printer also has a roll bin. Suppose bin b1 is named "manual_1" and b2 "roll_1": a size
// available in "b1,b2" is listed, one available only in "b2" is dropped. Without a roll bin all
// sizes are listed.
uint32_t CResponsePrintGetCapabilityFilter::get_papersize(CAPABILITY_INFO* record, bool manualBinsOnly)
{
    if (record == nullptr) return resultcode::kNullArgument;
    if (!manualBinsOnly) return get_value_list("ulvo:papersize", ',', &record->paperSizes);

    std::vector<std::string> sizes;
    if (uint32_t split = split_value("ulvo:papersize", nullptr, nullptr, ',', &sizes); split != 0) return split;
    std::vector<std::string> bins;
    if (uint32_t split = split_value("ulvo:inputbin", nullptr, nullptr, ',', &bins); split != 0) return split;

    std::set<std::string> manualBins;
    bool rollBin = false;
    for (const std::string& bin : bins) {
        const char* logical = GetElementValue("ulvo:inputbin_logical_name", "inputbin", bin.c_str());
        // A bin without a logical name counts as neither manual nor roll.
        if (logical == nullptr) continue;
        if (StartsWithNoCase(logical, "manual_")) manualBins.insert(bin);
        if (StartsWithNoCase(logical, "roll_")) rollBin = true;
    }

    std::vector<std::string> listed;
    if (!rollBin) {
        listed = sizes;
    } else {
        // Keeps the printer's order of sizes. If there is a roll bin but no manual one, nothing
        // matches and the list stays empty.
        for (const std::string& size : sizes) {
            std::vector<std::string> available;
            // One size whose bins cannot be read fails the whole call, and the record's size list
            // has not been touched by then.
            if (uint32_t split = split_value("ulvo:availableinputbin", "papersize", size.c_str(), ',', &available);
                split != 0)
                return split;
            for (const std::string& bin : available) {
                if (manualBins.count(bin) != 0) {
                    listed.push_back(size);
                    // One manual bin is enough; going on would list the size again for each
                    // further match.
                    break;
                }
            }
        }
    }
    return CopyStringList(listed, &record->paperSizes);
}

// Reads all pairs of the element and takes the first whose attribute equals key exactly, case
// included. On a miss the work record keeps its old texts, so callers must check the result before
// using them.
uint32_t CResponsePrintGetCapabilityFilter::get_value_by_attribute(const char* key, const char* elementName,
                                                                   const char* attributeName, PAPERSIZE_VALUE* work)
{
    if (key == nullptr || elementName == nullptr || attributeName == nullptr || work == nullptr) {
        COMLIB_LOG('e', 0, "Invalid parameter.");
        return resultcode::kFailure;
    }
    BIN_VALUE* pairs = nullptr;
    uint32_t count = 0;
    uint32_t result = get_attribute_value_pairs(elementName, attributeName, &pairs, &count, true);
    // An empty element is treated like one without the key: both end as kValueMissing. Other
    // failures pass through unchanged.
    if (result == 0 || result == resultcode::kValueEmpty) {
        result = resultcode::kValueMissing;
        for (uint32_t i = 0; i < count && pairs != nullptr; ++i) {
            if (pairs[i].bin != nullptr && std::string_view(pairs[i].bin) == key) {
                // Both texts must be taken over before the pairs are freed below. A pair without a
                // value still counts as found and gives an empty text.
                work->attributeText = pairs[i].bin;
                work->elementText = pairs[i].value != nullptr ? pairs[i].value : "";
                result = 0;
                break;
            }
        }
    }
    FreeBinValues(pairs, count);
    return result;
}

// Splits a text such as "210,297" into pair[0] = 210 and pair[1] = 297. Each step runs only if the
// one before succeeded, so a null work is turned away by the lookup before it is dereferenced. If
// the second number fails, pair[0] has already been overwritten.
uint32_t CResponsePrintGetCapabilityFilter::ReadPair(const char* paperSize, const char* elementName,
                                                     PAPERSIZE_VALUE* work)
{
    uint32_t result = get_value_by_attribute(paperSize, elementName, "papersize", work);
    if (result == 0) result = separateUnsignedValue(work->elementText.c_str(), ',', 0, &work->pair[0]);
    if (result == 0) result = separateUnsignedValue(work->elementText.c_str(), ',', 1, &work->pair[1]);
    return result;
}

// All four numbers are read into a local array first, so a bad one leaves the margins as they
// were. A text of "1,2,3,4" is stored as 2, 1, 4, 3.
uint32_t CResponsePrintGetCapabilityFilter::ReadMargins(const char* paperSize, const char* elementName,
                                                        PAPERSIZE_VALUE* work)
{
    uint32_t result = get_value_by_attribute(paperSize, elementName, "papersize", work);
    if (result != 0) return result;
    int32_t values[4] = {};
    for (uint32_t i = 0; i < 4; ++i) {
        if (uint32_t read = separateSignedValue(work->elementText.c_str(), ',', i, &values[i]); read != 0) return read;
    }
    // The record keeps the printer's second, first, fourth and third number.
    work->margins[0] = values[1];
    work->margins[1] = values[0];
    work->margins[2] = values[3];
    work->margins[3] = values[2];
    return 0;
}

// Looks up by input bin instead of paper size and splits at a colon: "100:300" gives range[0] =
// 100 and range[1] = 300. The order of the two numbers is not checked.
uint32_t CResponsePrintGetCapabilityFilter::ReadRange(const char* inputBin, const char* elementName,
                                                      uint32_t (&range)[2], PAPERSIZE_VALUE* work)
{
    uint32_t result = get_value_by_attribute(inputBin, elementName, "inputbin", work);
    if (result == 0) result = separateUnsignedValue(work->elementText.c_str(), ':', 0, &range[0]);
    if (result == 0) result = separateUnsignedValue(work->elementText.c_str(), ':', 1, &range[1]);
    return result;
}

// This getter and the three print area getters write to the same work->pair, so a caller has to
// save the numbers before calling the next one with the same work record.
uint32_t CResponsePrintGetCapabilityFilter::get_papersize_size(const char* paperSize, PAPERSIZE_VALUE* work)
{
    return ReadPair(paperSize, "ulvo:papersize_size", work);
}

uint32_t CResponsePrintGetCapabilityFilter::get_printarea_border(const char* paperSize, PAPERSIZE_VALUE* work)
{
    return ReadPair(paperSize, "ulvo:printarea_border", work);
}

uint32_t CResponsePrintGetCapabilityFilter::get_printarea_borderless(const char* paperSize, PAPERSIZE_VALUE* work)
{
    return ReadPair(paperSize, "ulvo:printarea_borderless", work);
}

uint32_t CResponsePrintGetCapabilityFilter::get_printarea_duplex(const char* paperSize, PAPERSIZE_VALUE* work)
{
    return ReadPair(paperSize, "ulvo:printarea_duplex", work);
}

// Shares work->margins with the borderless getter, so the later successful call replaces the
// earlier values.
uint32_t CResponsePrintGetCapabilityFilter::get_margin_border(const char* paperSize, PAPERSIZE_VALUE* work)
{
    return ReadMargins(paperSize, "ulvo:margin_border", work);
}

uint32_t CResponsePrintGetCapabilityFilter::get_margin_borderless(const char* paperSize, PAPERSIZE_VALUE* work)
{
    return ReadMargins(paperSize, "ulvo:margin_borderless", work);
}

uint32_t CResponsePrintGetCapabilityFilter::get_papersize_custom_width(const char* inputBin, PAPERSIZE_VALUE* work)
{
    // Checked here because the range array inside work is bound before the lookup could reject a
    // null.
    if (work == nullptr) return resultcode::kFailure;
    return ReadRange(inputBin, "ulvo:papersize_custom_width", work->customWidth, work);
}

uint32_t CResponsePrintGetCapabilityFilter::get_papersize_custom_height(const char* inputBin, PAPERSIZE_VALUE* work)
{
    if (work == nullptr) return resultcode::kFailure;
    return ReadRange(inputBin, "ulvo:papersize_custom_height", work->customHeight, work);
}

// Leaves the bins in elementText as one unsplit text; get_papersize splits the same element at
// commas itself.
uint32_t CResponsePrintGetCapabilityFilter::get_availableinputbin(const char* paperSize, PAPERSIZE_VALUE* work)
{
    return get_value_by_attribute(paperSize, "ulvo:availableinputbin", "papersize", work);
}
