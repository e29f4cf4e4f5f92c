/*
 * Turns elements and attributes of a response tree into malloc'ed texts and 32-bit numbers. The
 * lookups report kQuimor codes; the tolerant readers sit on top of them, turn absent and empty
 * values into success and translate the remaining codes through MapQuimorErrorCode. All number
 * reading, including that of separated lists, ends in string10_to_int32, which checks the range.
 * The functions keep no state between calls.
 */
#include "src/quibprint/value_accessors.h"

#include <cstdlib>
#include <cstring>
#include <type_traits>
#include <vector>

#include "platform/text.h"
#include "src/morlet/morlet_mng.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace {

// Stands in for null in log calls, since passing null for %s is undefined.
const char* Shown(const char* text)
{
    return text != nullptr ? text : "(null)";
}

// The node a key names under an element, or null.
const transport_node_t* FindKeyNode(const char* key, const transport_node_t* element, bool attributeMode)
{
    // When several nodes match, the first one collected is used.
    NodeRefs nodes = attributeMode ? CollectElementsByName(element, key) : CollectElementNodesByName(element, key);
    return nodes.empty() ? nullptr : nodes.front();
}

}  // namespace

// Translates accessor codes to library results. Code 1 has no name in the enum but maps to kBusy;
// a code not listed is logged and becomes kFailure.
uint32_t MapQuimorErrorCode(int code)
{
    switch (code) {
    case kQuimorOk: return 0;
    case 1: return resultcode::kBusy;
    case kQuimorNoMemory: return resultcode::kNoMemory;
    case kQuimorNotFound: return resultcode::kValueMissing;
    case kQuimorMalformed: return resultcode::kUnexpectedResponse;
    case kQuimorBadArgument: return resultcode::kNullArgument;
    case kQuimorEmpty: return resultcode::kValueEmpty;
    default:
        COMLIB_LOG('e', static_cast<uint32_t>(code), "Illegal quimorErrorCode. [%d]", code);
        return resultcode::kFailure;
    }
}

NodeRefs collectResponseNodes(CResponseFilter* filter, const char* name)
{
    NodeRefs out;
    if (filter == nullptr || name == nullptr) return out;
    // Only document 0 is searched. Its parameters are walked in order and their matches appended,
    // which keeps document order.
    const cmdspec_t* document = filter->GetResponseNode(0);
    if (document == nullptr || document->params == nullptr) return out;
    for (uint32_t i = 0; i < document->paramCount; ++i) {
        NodeRefs found = CollectElementNodesByName(&document->params[i], name);
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

char* DuplicateText(const char* text)
{
    // strdup must not be given null. The caller frees the copy.
    return text != nullptr ? strdup(text) : nullptr;
}

int copyNodeValue(const char* key, const transport_node_t* element, char** out, bool attributeMode)
{
    if (key == nullptr || element == nullptr || out == nullptr) return kQuimorBadArgument;
    const transport_node_t* node = FindKeyNode(key, element, attributeMode);
    if (node == nullptr) return kQuimorNotFound;
    // A node that exists but has no text is reported as a bad argument, not as absent, so the
    // tolerant readers treat it as a failure.
    if (node->value == nullptr) return kQuimorBadArgument;
    // The copy is made before the old text is freed, so *out stays valid when memory runs out.
    char* copy = strdup(node->value);
    if (copy == nullptr) {
        COMLIB_LOG('e', 0, "_ustrdup() failed. pSrc[%s]", node->value);
        return kQuimorNoMemory;
    }
    std::free(*out);
    *out = copy;
    // An empty value is still stored as an allocated empty string; the code only tells the caller
    // so.
    return copy[0] == '\0' ? kQuimorEmpty : kQuimorOk;
}

int setStringNodeValue(const char* key, const transport_node_t* element, char** out, bool attributeMode)
{
    const int code = copyNodeValue(key, element, out, attributeMode);
    // Absent and empty are left alone: after kQuimorNotFound an earlier text in *out survives and
    // is the one logged below. The other failures drop it, so *out must be null or malloc'ed on
    // entry.
    if (code != kQuimorOk && code != kQuimorNotFound && code != kQuimorEmpty && out != nullptr) {
        std::free(*out);
        *out = nullptr;
    }
    const char* text = out != nullptr && *out != nullptr ? *out : "is NULL";
    COMLIB_LOG('i', static_cast<uint32_t>(code), "%s = %s", Shown(key), text);
    return code;
}

int setNumericalNodeValue(const char* key, const transport_node_t* element, uint32_t* out, int numberType,
                          bool attributeMode)
{
    if (key == nullptr || element == nullptr || out == nullptr) return kQuimorBadArgument;
    const transport_node_t* node = FindKeyNode(key, element, attributeMode);
    if (node == nullptr) {
        COMLIB_LOG('d', 0, "Key is not found. Key[%s]", key);
        return kQuimorNotFound;
    }
    if (node->value == nullptr) return kQuimorBadArgument;
    // Tested before converting so that an empty value can be told from a malformed one.
    if (node->value[0] == '\0') return kQuimorEmpty;
    const char* text = node->value;
    bool converted = false;
    const char* failure = nullptr;
    switch (numberType) {
    case kSignedDecimal: {
        // A local is needed because the signed conversion writes an int32_t. The value is then
        // stored as two's complement, so "-1" leaves 0xFFFFFFFF in *out.
        int32_t value = 0;
        converted = string10_to_int32(text, 10, nullptr, &value);
        if (converted) *out = static_cast<uint32_t>(value);
        failure = "string10_to_int32() failed. keyValue[%s]";
        break;
    }
    case kUnsignedDecimal:
        converted = string10_to_int32(text, 10, out, nullptr);
        failure = "string10_to_uint32() failed. keyValue[%s]";
        break;
    case kSignedHex: {
        int32_t value = 0;
        converted = string10_to_int32(text, 16, nullptr, &value);
        if (converted) *out = static_cast<uint32_t>(value);
        failure = "string16_to_int32() failed. keyValue[%s]";
        break;
    }
    case kUnsignedHex:
        converted = string10_to_int32(text, 16, out, nullptr);
        failure = "string16_to_uint32() failed. keyValue[%s]";
        break;
    default:
        COMLIB_LOG('e', 0, "Illegal dataType. dataType[%d]", numberType);
        // An unknown number type returns here, so `failure` is set whenever the check below is
        // reached.
        return kQuimorBadArgument;
    }
    if (!converted) {
        COMLIB_LOG('e', 0, failure, text);
        return kQuimorMalformed;
    }
    return kQuimorOk;
}

bool string10_to_int32(const char* text, int base, uint32_t* unsignedOut, int32_t* signedOut)
{
    if (text == nullptr) return false;
    // If both outputs are given, the unsigned one wins and the signed one is left unwritten.
    if (unsignedOut != nullptr) return admbase::string10_to_uint32(text, base, unsignedOut);
    if (signedOut == nullptr) return false;
    // Signed numbers are parsed in 64 bits and then range checked, so "2147483648" is refused
    // instead of wrapping. The same holds in base 16, where "80000000" is that number and not a
    // negative one.
    int64_t value = 0;
    if (!admbase::string16_to_uint64(text, base, nullptr, &value)) return false;
    if (value < INT32_MIN || value > INT32_MAX) return false;
    *signedOut = static_cast<int32_t>(value);
    return true;
}

bool string10_to_uint32(const char* text, uint32_t* out)
{
    if (text == nullptr || out == nullptr) return false;
    return string10_to_int32(text, 10, out, nullptr);
}

namespace {

// Converts the item at `index` of the separated text as a decimal number.
template <class T>
uint32_t SeparatedValue(const char* text, char separator, uint32_t index, T* out)
{
    if (text == nullptr || out == nullptr) {
        COMLIB_LOG('e', 0, "Invalid Parameter");
        return resultcode::kNullArgument;
    }
    std::vector<std::string> items;
    admbase::SplitString(text, separator, items);
    // The index starts at 0: for "10,20,30" split on a comma, index 1 gives 20 and index 3 is
    // refused.
    if (index >= items.size()) {
        COMLIB_LOG('e', 0, "Failed to separate value. (%s) %u", text, index);
        return resultcode::kUnexpectedResponse;
    }
    const char* item = items[index].c_str();
    bool converted = false;
    // The output type picks the conversion at compile time, as only the pointer of matching type
    // may be passed.
    if constexpr (std::is_signed_v<T>)
        converted = string10_to_int32(item, 10, nullptr, out);
    else
        converted = string10_to_int32(item, 10, out, nullptr);
    if (!converted) {
        COMLIB_LOG('e', 0, "Failed to string10_to_int32 (%s)", item);
        return resultcode::kUnexpectedResponse;
    }
    return 0;
}

}  // namespace

uint32_t separateUnsignedValue(const char* text, char separator, uint32_t index, uint32_t* out)
{
    return SeparatedValue(text, separator, index, out);
}

uint32_t separateSignedValue(const char* text, char separator, uint32_t index, int32_t* out)
{
    return SeparatedValue(text, separator, index, out);
}

// Cuts at whole characters, so the result may be shorter than `units`. For "a", an emoji and "b"
// with units 2, the emoji would bring the length to 3 and the result is "a".
std::string PrefixByUnits(const std::string& text, size_t units)
{
    if (platform::Utf16Length(text) <= units) return text;
    size_t end = 0;
    // Each round moves `next` past one UTF-8 character: a lead byte and the continuation bytes
    // (10xxxxxx) after it. `end` advances only while the prefix still fits.
    while (end < text.size()) {
        size_t next = end + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        if (platform::Utf16Length(std::string_view(text).substr(0, next)) > units) break;
        end = next;
    }
    return text.substr(0, end);
}

bool CopyToUnits(char* field, size_t units, const std::string& text)
{
    // The comparison is >= because one unit is kept for the terminator: a field of 4 units takes 3
    // characters of one unit each. The byte test bounds the memcpy, terminator included, to the
    // units * 3 bytes the field must have.
    if (platform::Utf16Length(text) >= units || text.size() >= units * 3) return false;
    std::memcpy(field, text.c_str(), text.size() + 1);
    return true;
}

uint32_t ReadNumberTolerant(const char* key, const transport_node_t* element, uint32_t* out, int numberType,
                            bool attributeMode)
{
    const int code = setNumericalNodeValue(key, element, out, numberType, attributeMode);
    // A null `out` gives kQuimorBadArgument, never one of these two codes, so the store below has
    // a valid target.
    if (code == kQuimorNotFound || code == kQuimorEmpty) {
        *out = 0;
        COMLIB_LOG('i', static_cast<uint32_t>(code), "%s = %ld", Shown(key), 0L);
        return 0;
    }
    return code == kQuimorOk ? 0 : MapQuimorErrorCode(code);
}

uint32_t ReadTextTolerant(const char* key, const transport_node_t* element, char** out, bool attributeMode)
{
    const int code = setStringNodeValue(key, element, out, attributeMode);
    // An absent key leaves *out as it was, so a field in a zeroed record stays null.
    if (code == kQuimorOk || code == kQuimorNotFound || code == kQuimorEmpty) return 0;
    return MapQuimorErrorCode(code);
}
