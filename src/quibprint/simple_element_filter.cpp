/*
 * Looks up named elements in a retrieved answer and copies their texts into heap arrays that
 * belong to the caller's record. One lookup gathers the matching elements as text and attribute
 * pairs; the others split a single element's text at a separator. Arrays are attached to the
 * record, zeroed and with their count, before the texts are copied. A copy that fails halfway
 * therefore leaves a record that the two free functions can still release.
 */
#include <cstdlib>
#include <cstring>

#include "src/morlet/morlet_mng.h"
#include "src/quibprint/print_filters.h"
#include "src/quibprint/value_accessors.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace {

// Keeps a null pointer out of a "%s" log argument.
const char* Shown(const char* text)
{
    return text != nullptr ? text : "(null)";
}

// An element that names one thing by its single attribute.
bool HasSingleAttribute(const transport_node_t* element, const char* attributeName)
{
    // The pointer and the count are tested before entry 0 is read. An element with two attributes
    // is refused even when one of them has the wanted name.
    return element->attributes != nullptr && element->attributeCount == 1 && element->attributes[0].name != nullptr &&
           std::strcmp(element->attributes[0].name, attributeName) == 0;
}

}  // namespace

// Takes both fields by reference and resets them, so a second call does nothing. Entries that were
// never filled hold null, which free accepts.
void FreeBinValues(BIN_VALUE*& values, uint32_t& count)
{
    if (values != nullptr) {
        for (uint32_t i = 0; i < count; ++i) {
            std::free(values[i].value);
            std::free(values[i].bin);
        }
        std::free(values);
    }
    values = nullptr;
    count = 0;
}

void FreeStringList(STRING_LIST& list)
{
    if (list.items != nullptr) {
        for (uint32_t i = 0; i < list.count; ++i) std::free(list.items[i]);
        std::free(list.items);
    }
    list.items = nullptr;
    list.count = 0;
}

// Pairs stay in the record even when the result is non-zero. Take two elements, "Plain" for bin
// "Tray1" and one without text for "Tray2": the lenient call returns kValueEmpty with count 2 and
// a null second value, while the strict call stops at the second with kNullArgument. An array
// already in *out is not freed here, so the field must be empty on entry.
uint32_t CSimpleElementFilter::get_attribute_value_pairs(const char* elementName, const char* attributeName,
                                                         BIN_VALUE** out, uint32_t* count, bool strict)
{
    if (elementName == nullptr || attributeName == nullptr || out == nullptr || count == nullptr)
        return resultcode::kFailure;
    NodeRefs kept;
    for (const transport_node_t* element : collectResponseNodes(this, elementName)) {
        if (HasSingleAttribute(element, attributeName)) kept.push_back(element);
    }
    *count = 0;
    COMLIB_LOG('i', 0, "element %s : attribute %s pair num = %u", elementName, attributeName,
               static_cast<unsigned>(kept.size()));
    if (kept.empty()) return resultcode::kValueMissing;

    // Zeroed memory matters: entries not reached after an early return must read as null when the
    // record is released.
    auto* values = static_cast<BIN_VALUE*>(std::calloc(kept.size(), sizeof(BIN_VALUE)));
    if (values == nullptr) return resultcode::kNoMemory;
    *out = values;
    *count = static_cast<uint32_t>(kept.size());

    bool blank = false;
    for (uint32_t i = 0; i < kept.size(); ++i) {
        const transport_node_t* element = kept[i];
        if (element->value != nullptr) {
            values[i].value = strdup(element->value);
            if (values[i].value == nullptr) {
                COMLIB_LOG('e', 0, "_ustrdup() failed. pSrc[%s]", element->value);
                return resultcode::kNoMemory;
            }
            COMLIB_LOG('i', 0, "(%u)%s = %s", i, elementName, values[i].value);
        } else {
            COMLIB_LOG('e', 0, "(%u)%s = %s", i, elementName, "(null)");
            if (strict) return resultcode::kNullArgument;
        }
        if (element->value == nullptr || element->value[0] == '\0') blank = true;

        const int code = copyNodeValue(attributeName, element, &values[i].bin, kAttributeMode);
        COMLIB_LOG(code == kQuimorOk ? 'i' : 'e', static_cast<uint32_t>(code), "(%u)%s = %s", i, attributeName,
                   Shown(values[i].bin));
        // An empty attribute marks the result blank even in strict mode. Other errors end a strict
        // call, but a lenient one skips them without marking it blank; running out of memory ends
        // both.
        if (code == kQuimorEmpty) {
            blank = true;
        } else if (code != kQuimorOk && (strict || code == kQuimorNoMemory)) {
            return MapQuimorErrorCode(code);
        }
    }
    return blank ? resultcode::kValueEmpty : 0;
}

namespace {

// Copies the items into a list the record owns (already emptied).
uint32_t FillStringList(const std::vector<std::string>& items, STRING_LIST* out)
{
    // The old list must already be released, because items is overwritten.
    if (items.empty()) return resultcode::kUnexpectedResponse;
    out->items = static_cast<char**>(std::calloc(items.size(), sizeof(char*)));
    if (out->items == nullptr) return resultcode::kNoMemory;
    // Set before the copies, so that a release after a failed strdup covers the whole array and
    // skips its null entries.
    out->count = static_cast<uint32_t>(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        out->items[i] = strdup(items[i].c_str());
        if (out->items[i] == nullptr) {
            COMLIB_LOG('e', 0, "_ustrdup() failed. pSrc[%s]", items[i].c_str());
            return resultcode::kNoMemory;
        }
    }
    // Only the first item decides: {"", "A4"} returns kValueEmpty with both items stored, while
    // {"A4", ""} returns 0.
    return items.front().empty() ? resultcode::kValueEmpty : 0;
}

}  // namespace

uint32_t CSimpleElementFilter::get_value_list(const char* elementName, char separator, STRING_LIST* out)
{
    if (out == nullptr) return resultcode::kNullArgument;
    if (elementName == nullptr || separator == '\0') return resultcode::kFailure;
    const char* text = GetElementValue(elementName);
    if (text == nullptr) {
        COMLIB_LOG('i', 0, "%s = not found", elementName);
        return resultcode::kValueMissing;
    }
    COMLIB_LOG('i', 0, "%s = %s", elementName, text);
    std::vector<std::string> items;
    admbase::SplitString(text, separator, items);
    // Released only once the element is found, so an absent element leaves the previous list in
    // place.
    FreeStringList(*out);
    return FillStringList(items, out);
}

uint32_t CSimpleElementFilter::split_value(const char* elementName, const char* attributeName,
                                           const char* attributeValue, char separator, std::vector<std::string>* out)
{
    if (out == nullptr) return resultcode::kFailure;
    // Cleared before the lookup, so an absent element leaves an empty vector. Unlike
    // get_value_list, an empty first item is not reported.
    out->clear();
    const char* text = GetElementValue(elementName, attributeName, attributeValue);
    if (text == nullptr) return resultcode::kValueMissing;
    admbase::SplitString(text, separator, *out);
    return out->empty() ? resultcode::kUnexpectedResponse : 0;
}

// Used by the capability filter to hand its own list over.
uint32_t CopyStringList(const std::vector<std::string>& items, STRING_LIST* out)
{
    // The old list goes even when there is nothing to copy; the record then holds an empty list.
    FreeStringList(*out);
    return FillStringList(items, out);
}
