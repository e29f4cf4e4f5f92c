/*
 * Copies the values of a printer's status answer from the filter's element tree into a
 * STATUS_INFO. The getters for details, markers and input bins follow one path: find the section,
 * collect its entries, allocate one zeroed record per entry, then fill the records with the
 * tolerant readers until a read fails. get_status takes a single text, and the two paper type
 * getters hand their work to get_attribute_value_pairs. Each getter writes different fields of the
 * record, and results are 0 or a resultcode value.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/morlet/morlet_mng.h"
#include "src/quibprint/print_filters.h"
#include "src/quibprint/value_accessors.h"
#include "src/shared/comlib_log.h"

namespace {

// The element's own text is not considered: one that has a value but no children and no attributes
// still counts as blank.
bool IsBlank(const transport_node_t* element)
{
    return element->childCount == 0 && element->attributeCount == 0;
}

// The section element of a list part ("ulvo:marker_info" and the like).
uint32_t FindSection(CResponseFilter* filter, const char* name, const transport_node_t** out)
{
    const int found = filter->FindElement(out, name, nullptr, nullptr);
    // An absent section is logged as information, the other cases below as errors. Callers can't
    // tell absent from blank by the result, since both give kValueMissing.
    if (found == kElementNotFound) {
        COMLIB_LOG('i', 0, "%s = %s", name, "not found");
        return resultcode::kValueMissing;
    }
    // The pointer is tested along with the code because IsBlank dereferences it next.
    if (found != kElementFound || *out == nullptr) {
        COMLIB_LOG('e', 0, "%s = %s", name, "unknown err");
        return resultcode::kFailure;
    }
    if (IsBlank(*out)) {
        COMLIB_LOG('e', 0, "%s is blank", name);
        return resultcode::kValueMissing;
    }
    return 0;
}

// The entries of a section: its descendants named `itemName`.
uint32_t CollectItems(const transport_node_t* section, const char* itemName, NodeRefs& items)
{
    items = CollectElementNodesByName(section, itemName);
    // Lets callers go on only with at least one entry. Their allocation is then never for zero
    // records, for which calloc may return null and look like a lack of memory.
    if (items.empty()) {
        COMLIB_LOG('e', 0, "%s = %s", itemName, "not found");
        return resultcode::kValueMissing;
    }
    return 0;
}

// Allocates `count` zeroed records.
template <class T>
T* AllocateRecords(size_t count)
{
    // The zeroing is relied on: the text readers free what a field holds before storing a new
    // pointer, and records not reached after a failure must read as null and 0. No constructor
    // runs, so T has to be a plain C type, and the block is released with free.
    return static_cast<T*>(std::calloc(count, sizeof(T)));
}

// Text of the first descendant element so named, empty when there is none.
std::string FirstDescendantText(const transport_node_t* element, const char* name)
{
    NodeRefs found = CollectElementNodesByName(element, name);
    // Only the first match counts, so a first element without text gives an empty string even when
    // a later one has text.
    if (found.empty() || found.front()->value == nullptr) return {};
    return found.front()->value;
}

// Gives one detail record its array of color texts. An item without additional info or without
// colors is a success that leaves the array null and the count 0; `index` only serves the log.
uint32_t FillColors(uint32_t index, const transport_node_t* item, STATUS_DETAIL& detail)
{
    NodeRefs infos = CollectElementNodesByName(item, "ulvo:additional_info");
    COMLIB_LOG('i', 0, "(%u)%s num = %d", index, "ulvo:additional_info", static_cast<int>(infos.size()));
    if (infos.empty()) return 0;
    // Colors are taken from the first additional_info element alone; further ones are counted in
    // the log but not searched.
    NodeRefs colors = CollectElementNodesByName(infos.front(), "ulvo:color");
    COMLIB_LOG('i', 0, "(%u)%s num = %d", index, "ulvo:color", static_cast<int>(colors.size()));
    if (colors.empty()) return 0;
    detail.colors = AllocateRecords<char*>(colors.size());
    if (detail.colors == nullptr) return resultcode::kNoMemory;
    // Set only after the allocation has succeeded, so a nonzero count implies an array. If a
    // strdup below fails, the count still covers all slots and the unfilled ones are null.
    detail.colorCount = static_cast<uint32_t>(colors.size());
    for (size_t i = 0; i < colors.size(); ++i) {
        // A color without text keeps its slot as null, so whoever walks the array must test each
        // pointer.
        if (colors[i]->value == nullptr) continue;
        detail.colors[i] = strdup(colors[i]->value);
        if (detail.colors[i] == nullptr) return resultcode::kNoMemory;
    }
    return 0;
}

}  // namespace

uint32_t CResponsePrintGetStatusFilter::get_status(STATUS_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    const char* status = GetElementValue("ulvo:status");
    // A missing status is an unexpected response here, whereas a missing list section gives
    // kValueMissing.
    if (status == nullptr) {
        COMLIB_LOG('i', 0, "%s = %s", "ulvo:status", "not found");
        return resultcode::kUnexpectedResponse;
    }
    COMLIB_LOG('i', 0, "%s = %s", "ulvo:status", status);
    if (status[0] == '\0') return resultcode::kValueEmpty;
    // Copying before freeing keeps the earlier status in the record when memory runs out. The old
    // pointer must be null or malloc'ed.
    char* copy = strdup(status);
    if (copy == nullptr) return resultcode::kNoMemory;
    std::free(record->status);
    record->status = copy;
    return 0;
}

uint32_t CResponsePrintGetStatusFilter::get_status_detail_list(STATUS_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    const transport_node_t* section = nullptr;
    // On an absent or blank section the function returns before the record is touched, so count
    // and array keep the values they had.
    if (uint32_t found = FindSection(this, "ulvo:status_detail_list", &section); found != 0) return found;
    NodeRefs items;
    if (uint32_t collected = CollectItems(section, "ulvo:item", items); collected != 0) return collected;

    record->statusDetailCount = static_cast<uint32_t>(items.size());
    record->statusDetails = AllocateRecords<STATUS_DETAIL>(items.size());
    if (record->statusDetails == nullptr) {
        // Count and pointer are kept in step: no array, no entries.
        record->statusDetailCount = 0;
        return resultcode::kNoMemory;
    }
    for (uint32_t i = 0; i < items.size(); ++i) {
        const transport_node_t* item = items[i];
        STATUS_DETAIL& detail = record->statusDetails[i];
        // From here each read runs only while `result` is 0, so the first hard failure decides the
        // returned code. Absent or empty values are no failure; they leave a null or empty text,
        // or a 0.
        uint32_t result = ReadTextTolerant("ulvo:summary", item, &detail.summary, kElementMode);
        // The id is looked up in attribute mode, unlike the other values, which are child
        // elements.
        if (result == 0) result = ReadNumberTolerant("id", item, &detail.id, kUnsignedDecimal, kAttributeMode);
        // Severity and error code are read in base 16, so a text of "10" is stored as 16; id and
        // suffix code are decimal.
        if (result == 0)
            result = ReadNumberTolerant("ulvo:severity", item, &detail.severity, kUnsignedHex, kElementMode);
        if (result == 0)
            result = ReadNumberTolerant("ulvo:error_code", item, &detail.errorCode, kUnsignedHex, kElementMode);
        if (result == 0)
            result = ReadNumberTolerant("ulvo:suffix_code", item, &detail.suffixCode, kUnsignedDecimal, kElementMode);
        if (result == 0) result = FillColors(i, item, detail);
        // The array stays in the record with its full count. Earlier entries are filled, this one
        // partly, and the later ones are still zeroed, so a release that walks the whole count
        // meets only valid or null pointers.
        if (result != 0) return result;
    }
    return 0;
}

// Fills one MARKER_INFO per ink element, with the same handling of absent sections and failed
// reads as the status details.
uint32_t CResponsePrintGetStatusFilter::get_marker_info(STATUS_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    const transport_node_t* section = nullptr;
    if (uint32_t found = FindSection(this, "ulvo:marker_info", &section); found != 0) return found;
    NodeRefs inks;
    if (uint32_t collected = CollectItems(section, "ulvo:ink", inks); collected != 0) return collected;

    record->markerCount = static_cast<uint32_t>(inks.size());
    record->markers = AllocateRecords<MARKER_INFO>(inks.size());
    if (record->markers == nullptr) {
        record->markerCount = 0;
        return resultcode::kNoMemory;
    }
    for (uint32_t i = 0; i < inks.size(); ++i) {
        const transport_node_t* ink = inks[i];
        MARKER_INFO& marker = record->markers[i];
        // The number reader writes through a uint32_t pointer, so the signed level goes through
        // this local first.
        uint32_t level = 0;
        uint32_t result = ReadTextTolerant("ulvo:model", ink, &marker.model, kElementMode);
        if (result == 0) result = ReadTextTolerant("ulvo:color", ink, &marker.color, kElementMode);
        if (result == 0) result = ReadTextTolerant("ulvo:icon", ink, &marker.icon, kElementMode);
        if (result == 0) result = ReadTextTolerant("vxn:tca", ink, &marker.tca, kElementMode);
        if (result == 0)
            result = ReadNumberTolerant("ulvo:capacity", ink, &marker.capacity, kUnsignedDecimal, kElementMode);
        if (result == 0) result = ReadNumberTolerant("ulvo:level", ink, &level, kSignedDecimal, kElementMode);
        // The reader stores signed numbers as two's complement, and the cast brings the sign back:
        // "-1" arrives as 0xFFFFFFFF and becomes -1.
        marker.level = static_cast<int32_t>(level);
        if (result == 0) result = ReadNumberTolerant("ulvo:order", ink, &marker.order, kUnsignedDecimal, kElementMode);
        if (result != 0) return result;
    }
    return 0;
}

uint32_t CResponsePrintGetStatusFilter::get_currentpapertype(STATUS_INFO* record)
{
    // Must precede the call, which takes the addresses of two fields of the record.
    if (record == nullptr) return resultcode::kNullArgument;
    return get_attribute_value_pairs("ulvo:currentpapertype", "physicalinputbin", &record->currentPaperTypes,
                                     &record->currentPaperTypeCount, false);
}

// Fills one INPUTBIN_STATUS per item; the bin name is an attribute of the item, the other values
// are elements below it.
uint32_t CResponsePrintGetStatusFilter::get_inputbin_status(STATUS_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    const transport_node_t* section = nullptr;
    if (uint32_t found = FindSection(this, "ulvo:inputbin_status", &section); found != 0) return found;
    NodeRefs items;
    if (uint32_t collected = CollectItems(section, "ulvo:item", items); collected != 0) return collected;

    record->inputBinStatusCount = static_cast<uint32_t>(items.size());
    record->inputBinStatuses = AllocateRecords<INPUTBIN_STATUS>(items.size());
    if (record->inputBinStatuses == nullptr) {
        record->inputBinStatusCount = 0;
        return resultcode::kNoMemory;
    }
    for (uint32_t i = 0; i < items.size(); ++i) {
        const transport_node_t* item = items[i];
        INPUTBIN_STATUS& status = record->inputBinStatuses[i];
        if (uint32_t result = ReadTextTolerant("physicalinputbin", item, &status.bin, kAttributeMode); result != 0)
            return result;

        // Two texts in one buffer: detection, NUL, position, NUL, NUL.
        const std::string detection = FirstDescendantText(item, "ulvo:detection");
        const std::string position = FirstDescendantText(item, "ulvo:position");
        // The 3 covers the NUL between the texts and the two at the end. With "ab" and "c" the
        // size is 2 + 1 + 3 = 6 and the bytes are a, b, NUL, c, NUL, NUL.
        const size_t size = detection.size() + position.size() + 3;
        status.detectionPosition = static_cast<char*>(std::calloc(size, 1));
        if (status.detectionPosition == nullptr) {
            COMLIB_LOG('e', 0, "memory shortage.");
            return resultcode::kNoMemory;
        }
        // Only the characters are copied; the NULs come from calloc. An absent detection leaves a
        // NUL at offset 0 with the position text at offset 1, so a reader finds the second text by
        // skipping the first one's terminator.
        std::memcpy(status.detectionPosition, detection.data(), detection.size());
        std::memcpy(status.detectionPosition + detection.size() + 1, position.data(), position.size());

        uint32_t percent = 0;
        uint32_t length = 0;
        uint32_t result = ReadTextTolerant("ulvo:detected_orientation", item, &status.detectedOrientation, kElementMode);
        if (result == 0)
            result = ReadNumberTolerant("ulvo:linger_percent", item, &percent, kSignedDecimal, kElementMode);
        if (result == 0) result = ReadNumberTolerant("ulvo:linger_length", item, &length, kSignedDecimal, kElementMode);
        // Both casts restore the sign of values held as two's complement. They run before the
        // result check, so after a failure the fields hold what was read so far, or 0.
        status.lingerPercent = static_cast<int32_t>(percent);
        status.lingerLength = static_cast<int32_t>(length);
        if (result != 0) return result;
    }
    return 0;
}

// Same shape as get_currentpapertype with its own element name and output fields, so one record
// can hold both lists.
uint32_t CResponsePrintGetStatusFilter::get_current_custom_papertype(STATUS_INFO* record)
{
    if (record == nullptr) return resultcode::kNullArgument;
    return get_attribute_value_pairs("ulvo:current_custom_papertype", "physicalinputbin",
                                     &record->currentCustomPaperTypes, &record->currentCustomPaperTypeCount, false);
}
