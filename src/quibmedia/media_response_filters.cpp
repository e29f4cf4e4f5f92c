/*
 * Turns the printer's answers, once a filter holds them as parsed documents, into records, numbers
 * and texts for the caller. A get method looks its elements up, through CollectElements across the
 * documents or through a single-value lookup, and copies what it found, so it has to run after the
 * exchange has filled the filter. Record arrays come zeroed from calloc, which lets a half-filled
 * one go to its release function at the end of the file. Code 10 means that the wanted data is
 * absent, but the codes for a missing argument (1 or 6) and for failed memory (1 or 7) differ
 * between filters.
 */
#include "src/quibmedia/media_response_filters.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/profile.h"
#include "platform/text.h"
#include "src/morlet/morlet_mng.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace {

constexpr const char* kNotFound = "not found";

// A malloc'd copy; null when memory runs out.
char* CopyText(const char* text)
{
    // A missing value becomes an empty text, so a null result can be read by callers as failed
    // memory and nothing else. The copy is released with free.
    return strdup(text != nullptr ? text : "");
}

// The value of the first element of that name in the node's subtree.
const char* FirstElementValue(const transport_node_t* node, const char* name)
{
    NodeRefs found = CollectElementNodesByName(node, name);
    // Null means that the element is absent; an element that is there without a value gives an
    // empty text. Callers depend on this difference, for example to tell a missing status from an
    // empty one.
    if (found.empty()) return nullptr;
    return found.front()->value != nullptr ? found.front()->value : "";
}

// The value of the node's attribute of that name: the first hit of the
// element search, which looks at the node's attributes first.
const char* AttributeValue(const transport_node_t* node, const char* name)
{
    NodeRefs found = CollectElementsByName(node, name);
    if (found.empty()) return nullptr;
    return found.front()->value != nullptr ? found.front()->value : "";
}

// The texts of one record: each slot gets a copy of its value, or an empty
// text. False when memory runs out.
bool FillTexts(char** const* slots, const char* const* values, size_t count)
{
    // Stops at the first failed copy and leaves the earlier slots filled. The caller's record was
    // zeroed, so the remaining slots are null and the whole record can still be released.
    for (size_t i = 0; i < count; ++i) {
        *slots[i] = CopyText(values[i]);
        if (*slots[i] == nullptr) return false;
    }
    return true;
}

}  // namespace

uint32_t CountSupportDataFormatElements(const transport_node_t* node)
{
    // Counts the whole subtree, so one parameter that holds several format lists contributes each
    // of them.
    return static_cast<uint32_t>(CollectElementNodesByName(node, "ulvo:support_data_format").size());
}

// Compares the size the printer announced with the bytes that really arrived: announced "1024"
// with 1000 received gives 8, with 1024 received 0.
uint32_t CheckAnnouncedDataSize(CResponseFilter& filter, uint32_t received)
{
    const char* announced = filter.GetElementValue("ulvo:datasize");
    // The announcement is optional: without it there is nothing to compare, and the data is
    // accepted.
    if (announced == nullptr) return 0;
    uint32_t size = 0;
    // A text that is not a number counts as a mismatch too, so it ends in the same code 8.
    if (admbase::string10_to_uint32(announced, 10, &size) && size == received) return 0;
    COMLIB_LOG('e', 8, "received data does not match its announced size (announced = %s, received = %u)",
               announced, received);
    return 8;
}

// ---------------------------------------------------------------- CMediaResponseFilter

CMediaResponseFilter::~CMediaResponseFilter() = default;

// Appends the matches to `out` in document and parameter order without clearing it first. The
// entries are node pointers, not copies, so texts that must outlive the response have to be
// copied.
int CMediaResponseFilter::CollectElements(const char* name, NodeRefs& out)
{
    if (name == nullptr) name = GetResultElementName();
    const uint32_t count = GetResponseCount();
    // No response at all is kept apart from a response without the element; the job completion
    // filter gives different codes for the two.
    if (count == 0) return kNoResponse;
    size_t found = 0;
    // Main documents only; a filter that holds none has no response here.
    for (uint32_t d = 0; d < count; ++d) {
        const cmdspec_t* document = GetResponseNode(d);
        // A document without parameters is skipped, not an error; if no other document has a
        // match, the result is kElementNotFound.
        if (document == nullptr || document->params == nullptr) continue;
        for (uint32_t i = 0; i < document->paramCount; ++i) {
            NodeRefs nodes = CollectElementNodesByName(&document->params[i], name);
            found += nodes.size();
            out.insert(out.end(), nodes.begin(), nodes.end());
        }
    }
    COMLIB_LOG('d', 0, "element %s : num = %u", name, static_cast<unsigned>(found));
    return found > 0 ? kElementFound : kElementNotFound;
}

// ---------------------------------------------------------------- calibration info

CMediaCalibrationInfoFilter::~CMediaCalibrationInfoFilter() = default;

// Builds one record per calibration element. On failure the array is released here and neither
// output is written.
uint32_t CMediaCalibrationInfoFilter::get(CALIBRATION_INFO** out, int32_t* count)
{
    if (out == nullptr || count == nullptr) return 1;
    NodeRefs items;
    if (CollectElements("ulvo:calibration_info", items) != kElementFound) return 10;
    // The zeroed memory matters twice: a level that is missing stays 0, and text slots not yet
    // reached are null when the array is released early.
    auto* array = static_cast<CALIBRATION_INFO*>(std::calloc(items.size(), sizeof(CALIBRATION_INFO)));
    if (array == nullptr) return 7;

    uint32_t result = 0;
    for (uint32_t i = 0; i < items.size() && result == 0; ++i) {
        const transport_node_t* item = items[i];
        CALIBRATION_INFO& record = array[i];
        // A missing value is logged as an error but does not end the loop; FillTexts later stores
        // it as an empty text.
        auto read = [&](const char* name, bool attribute) -> const char* {
            const char* value = attribute ? AttributeValue(item, name) : FirstElementValue(item, name);
            if (value != nullptr)
                COMLIB_LOG('d', 0, "(%u)%s = %s", i, name, value);
            else
                COMLIB_LOG('e', 10, "(%u)%s = %s", i, name, kNotFound);
            return value;
        };
        const char* latest = read("ulvo:latest_datetime", false);
        const char* levelText = read("ulvo:level", false);
        // An absent or empty level is accepted and leaves 0. A text that is there but cannot be
        // converted rejects the whole answer with 8, not just this record.
        if (levelText != nullptr && *levelText != '\0' &&
            !admbase::string10_to_uint32(levelText, 10, &record.level)) {
            result = 8;
            break;
        }
        const char* type = read("type", true);
        const char* executed = nullptr;
        const char* applied = nullptr;
        const char* customPaperType = nullptr;
        // The type decides which media element is read. "Common" in any case gives type 0 with
        // executed_media; any other type, or none, gives type 1 with applied_media and
        // custom_papertype. The fields of the other branch end up as empty texts.
        if (type != nullptr && platform::EqualsNoCase(type, "common")) {
            record.type = 0;
            executed = read("ulvo:executed_media", false);
        } else {
            record.type = 1;
            applied = read("ulvo:applied_media", false);
            customPaperType = read("custom_papertype", true);
        }
        // Slots and values are paired by position, so both lists must keep the same order and
        // match the count given to FillTexts.
        char** const slots[] = {&record.custom_papertype, &record.executed_media, &record.applied_media,
                                &record.latest_datetime};
        const char* const values[] = {customPaperType, executed, applied, latest};
        if (!FillTexts(slots, values, 4)) result = 7;
    }
    if (result != 0) {
        // Passing the full item count is right even after an early stop, because the records not
        // reached hold null pointers, which free ignores.
        FreeCalibrationInfo(array, static_cast<uint32_t>(items.size()));
        return result;
    }
    *out = array;
    *count = static_cast<int32_t>(items.size());
    return 0;
}

// ---------------------------------------------------------------- job completion

CMediaJobCompletionFilter::~CMediaJobCompletionFilter() = default;

// Searches for the first item that belongs to the given job and hands out its status text. Code 10
// covers both no items and no item of this job, 1 means no response, and 11 an item without a
// status element.
uint32_t CMediaJobCompletionFilter::get(const char* jobDescription, std::string& status, const char* jobId)
{
    if (jobDescription == nullptr) return 6;
    NodeRefs items;
    const int found = CollectElements("ulvo:jobcompletion_info", items);
    if (found == kElementNotFound) {
        COMLIB_LOG('d', 0, "%s = %s", "ulvo:jobcompletion_info", kNotFound);
        return 10;
    }
    if (found != kElementFound) return 1;
    for (const transport_node_t* item : items) {
        const char* description = FirstElementValue(item, "ulvo:job_description");
        if (description == nullptr || !platform::EqualsNoCase(description, jobDescription)) continue;
        // An item naming another job is an earlier attempt's of the run.
        const char* id = jobId != nullptr ? AttributeValue(item, "jobID") : nullptr;
        // An item that carries no job ID is still accepted on its description alone. With jobId
        // "8", an item with ID "7" and the same description is passed over and the search goes on.
        if (id != nullptr && std::strcmp(id, jobId) != 0) continue;
        COMLIB_LOG('d', 0, "%s = %s", "ulvo:job_description", description);
        const char* text = FirstElementValue(item, "ulvo:jobcompletion_status");
        // The search ends at the matching item even when its status is missing; later items are
        // not tried.
        if (text == nullptr) return 11;
        status = text;
        COMLIB_LOG('d', 0, "%s = %s", "ulvo:jobcompletion_status", text);
        return 0;
    }
    COMLIB_LOG('d', 0, "%s = %s", "ulvo:jobcompletion_status", kNotFound);
    return 10;
}

// ---------------------------------------------------------------- capability media information

CMediaCapMediaInfoFilter::~CMediaCapMediaInfoFilter() = default;

// Works like the calibration filter but with other codes: 6 for a missing argument and 1 when
// memory runs out.
uint32_t CMediaCapMediaInfoFilter::get(capmediainfo** out, uint32_t* count)
{
    if (out == nullptr || count == nullptr) return 6;
    NodeRefs items;
    if (CollectElements("ulvo:media_info", items) != kElementFound) {
        COMLIB_LOG('d', 0, "%s = %s", "ulvo:media_info", kNotFound);
        return 10;
    }
    auto* array = static_cast<capmediainfo*>(std::calloc(items.size(), sizeof(capmediainfo)));
    if (array == nullptr) return 1;
    for (uint32_t i = 0; i < items.size(); ++i) {
        const transport_node_t* item = items[i];
        capmediainfo& record = array[i];
        // Each row ties a name to its slot; the flag picks the attribute search or the element
        // search. A new text field needs a row here and a matching free in FreeCapMediaInfo.
        struct Field {
            const char* name;
            bool attribute;
            char** slot;
        };
        const Field fields[] = {
            {"papertype", true, &record.papertype},
            {"custom_papertype", true, &record.custom_papertype},
            {"ulvo:calibration_support", false, &record.calibration_support},
            {"ulvo:target_datetime", false, &record.target_datetime},
            {"ulvo:ink_rank", false, &record.ink_rank},
        };
        for (const Field& field : fields) {
            const char* value = field.attribute ? AttributeValue(item, field.name) : FirstElementValue(item, field.name);
            if (value != nullptr) COMLIB_LOG('d', 0, "(%u)%s = %s", i, field.name, value);
            *field.slot = CopyText(value);
            // Null here can only mean failed memory, since an absent value was copied as an empty
            // text.
            if (*field.slot == nullptr) {
                FreeCapMediaInfo(array, static_cast<uint32_t>(items.size()));
                return 1;
            }
        }
    }
    *out = array;
    *count = static_cast<uint32_t>(items.size());
    return 0;
}

// ---------------------------------------------------------------- single values

CMediaCalibrationGroupFilter::~CMediaCalibrationGroupFilter() = default;

// Gives 10 for an absent element, 11 for an empty one and 1 for a text that is no number; `*value`
// is written on success alone.
uint32_t CMediaCalibrationGroupFilter::get(uint32_t* value)
{
    constexpr const char* kName = "ulvo:calibration_group";
    if (value == nullptr) return 1;
    const char* text = GetElementValue(kName);
    if (text == nullptr) {
        COMLIB_LOG('d', 0, "%s = %s", kName, kNotFound);
        return 10;
    }
    if (*text == '\0') return 11;
    COMLIB_LOG('d', 0, "%s = %s", kName, text);
    uint32_t number = 0;
    if (!admbase::string10_to_uint32(text, 10, &number)) return 1;
    *value = number;
    return 0;
}

CMediaConversionGroupFilter::~CMediaConversionGroupFilter() = default;

// Same steps as the calibration group, except that a missing argument gives 6 and each failure is
// logged as an error.
uint32_t CMediaConversionGroupFilter::get(uint32_t* value)
{
    constexpr const char* kName = "ulvo:media_conversion_group";
    if (value == nullptr) {
        COMLIB_LOG('e', 6, "invalid parameter.");
        return 6;
    }
    const char* text = GetElementValue(kName);
    if (text == nullptr) {
        COMLIB_LOG('e', 10, "[%s] is not found.", kName);
        return 10;
    }
    if (*text == '\0') {
        COMLIB_LOG('e', 11, "value of [%s] is empty.", kName);
        return 11;
    }
    uint32_t number = 0;
    if (!admbase::string10_to_uint32(text, 10, &number)) {
        COMLIB_LOG('e', 1, "admbase::string10_to_uint32() failed.");
        return 1;
    }
    *value = number;
    return 0;
}

CMediaMitFormatVersionFilter::~CMediaMitFormatVersionFilter() = default;

// On entry `*size` is the capacity in UTF-16 units, not bytes, with the terminator included. It
// changes only with code 9, when it becomes the capacity needed.
uint32_t CMediaMitFormatVersionFilter::get(char* buffer, uint32_t* size)
{
    constexpr const char* kName = "ulvo:mit_format_version";
    if (buffer == nullptr || size == nullptr) return 6;
    const char* text = GetElementValue(kName);
    if (text == nullptr) {
        COMLIB_LOG('d', 0, "%s = %s", kName, kNotFound);
        return 10;
    }
    if (*text == '\0') return 11;
    const size_t units = platform::Utf16Length(text);
    // Equality is too small as well, because the terminator needs a unit: "1.20" has 4 units, so a
    // size of 4 gives 9 and asks for 5, while 5 is enough.
    if (units >= *size) {
        *size = static_cast<uint32_t>(units + 1);
        return 9;
    }
    // Fewer units than the capacity, so the bytes fit: at most three per unit.
    std::memcpy(buffer, text, std::strlen(text) + 1);
    COMLIB_LOG('d', 0, "%s = %s", kName, text);
    return 0;
}

// ---------------------------------------------------------------- POP header

CMediaPopHeaderFilter::~CMediaPopHeaderFilter() = default;

// Writes the first response document back out as XML text. The caller receives a malloc'd buffer;
// `*size` leaves out the closing NUL.
uint32_t CMediaPopHeaderFilter::get(char** out, uint32_t* size)
{
    if (out == nullptr || size == nullptr) return 1;
    const cmdspec_t* document = GetResponseCount() > 0 ? GetResponseNode(0) : nullptr;
    if (document == nullptr) return 8;
    // The header's text is written once into a buffer as large as the
    // previous header's with room to grow, which a printer's next answer
    // nearly always fits; only a larger one is written again, into a buffer
    // of the size the first pass reported.
    static std::atomic<uint32_t> lastSize{0};
    // The remembered length is just a size hint shared by all calls, so relaxed order is enough: a
    // stale value costs at most a second pass or some spare memory.
    const uint32_t previous = lastSize.load(std::memory_order_relaxed);
    // The first call starts with 4096 bytes; after a header of 8000 bytes the next one gets 8000 +
    // 2000 + 4096 = 14096.
    uint32_t capacity = previous + previous / 4 + 4096;
    for (int pass = 0; pass < 2; ++pass) {
        // One byte more than the text, so that it always ends in a NUL.
        char* text = static_cast<char*>(std::malloc(static_cast<size_t>(capacity) + 1));
        if (text == nullptr) return 1;
        uint32_t written = 0;
        const int code = CMorletMng::CreateXMLfromCmdSpec(document, text, capacity, &written, nullptr, 0);
        if (code == 0) {
            // The cap keeps the NUL inside the buffer, whose last byte was set aside for it.
            const uint32_t length = written <= capacity ? written : capacity;
            text[length] = '\0';
            lastSize.store(length, std::memory_order_relaxed);
            *out = text;
            *size = length;
            return 0;
        }
        std::free(text);
        // A failure other than a buffer too small for the text.
        if (written <= capacity) return MapMorletErrorCode(code);
        // With a capacity of 4096 and 9000 reported, the second pass gets 9000 bytes plus the NUL.
        // If that is again too small, the loop ends and the result is 1.
        capacity = written;
    }
    return 1;
}

// ---------------------------------------------------------------- operation formats

CMediaOperationFormatFilter::~CMediaOperationFormatFilter() = default;

// Gives one record per parameter that holds a format list: the parameter's name as the operation,
// and the list split at its commas.
uint32_t CMediaOperationFormatFilter::get(OPERATION_FORMAT** out, uint32_t* count)
{
    constexpr const char* kName = "ulvo:support_data_format";
    if (out == nullptr || count == nullptr) return 1;
    const cmdspec_t* document = GetResponseCount() > 0 ? GetResponseNode(0) : nullptr;
    uint32_t lists = 0;
    // A count above 0 also proves that the document and its parameters exist, which is why the
    // filling loop below does not test them again.
    for (uint32_t i = 0; document != nullptr && document->params != nullptr && i < document->paramCount; ++i)
        lists += CountSupportDataFormatElements(&document->params[i]);
    if (lists == 0) {
        COMLIB_LOG('d', 0, "%s not found", kName);
        return 10;
    }
    auto* array = static_cast<OPERATION_FORMAT*>(std::calloc(lists, sizeof(OPERATION_FORMAT)));
    // `filled` must include the record being built, so calls from inside the loop pass filled + 1.
    // With no array, the release does nothing.
    auto fail = [&](uint32_t filled) {
        COMLIB_LOG('e', 7, "fail memory allocation");
        FreeOperationFormats(array, filled);
        *out = nullptr;
        *count = 0;
        return 7u;
    };
    if (array == nullptr) return fail(0);

    // A node that holds several lists gives one record, for its first list,
    // so fewer records than lists may be filled; only filled records are
    // handed out, so a caller never meets an empty one.
    uint32_t filled = 0;
    // If one parameter holds two lists and another holds one, three records are allocated and two
    // are filled and reported.
    for (uint32_t i = 0; i < document->paramCount && filled < lists; ++i) {
        const transport_node_t* node = &document->params[i];
        NodeRefs found = CollectElementNodesByName(node, kName);
        if (found.empty()) continue;
        OPERATION_FORMAT& record = array[filled];
        std::vector<std::string> pieces;
        admbase::SplitString(found.front()->value != nullptr ? found.front()->value : "", ',', pieces);
        // Keeps at least one piece, so an empty list gives one empty format, and calloc is not
        // asked for zero entries, where a null result would look like failed memory.
        if (pieces.empty()) pieces.emplace_back();
        record.operation = CopyText(node->name);
        record.formats = static_cast<char**>(std::calloc(pieces.size(), sizeof(char*)));
        if (record.operation == nullptr || record.formats == nullptr) return fail(filled + 1);
        for (const std::string& piece : pieces) {
            char* text = CopyText(piece.c_str());
            if (text == nullptr) return fail(filled + 1);
            // The count grows only after a successful copy, so a release in mid-loop frees exactly
            // the texts stored so far.
            record.formats[record.formatCount++] = text;
        }
        ++filled;
    }
    *out = array;
    *count = filled;
    return 0;
}

// ---------------------------------------------------------------- application data

CMediaApplicationDataFilter::~CMediaApplicationDataFilter() = default;

// Joins the application data of all responses in their order into one malloc'd buffer. No NUL is
// added, so the caller must go by `*size`.
uint32_t CMediaApplicationDataFilter::get(char** out, uint32_t* size)
{
    if (out == nullptr || size == nullptr) return 1;
    const uint32_t count = GetResponseCount();
    if (count == 0) return 8;
    // The sum is kept in 64 bits so that a total beyond the 32-bit `*size` is noticed and refused
    // with 8 instead of wrapping.
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const cmdspec_t* document = GetResponseNode(i);
        if (document == nullptr || document->appDataSize == 0) continue;
        // Data that is announced but not there cannot be handed out.
        if (document->appData == nullptr) return 8;
        total += document->appDataSize;
    }
    if (total == 0) return 10;
    if (total > UINT32_MAX) return 8;
    char* buffer = static_cast<char*>(std::malloc(total));
    if (buffer == nullptr) return 1;
    size_t offset = 0;
    // Must skip the same documents as the counting loop, or the offsets would not add up to the
    // allocated total. Sizes 300, 0 and 200 give 500 bytes, with the last part copied to offset
    // 300.
    for (uint32_t i = 0; i < count; ++i) {
        const cmdspec_t* document = GetResponseNode(i);
        if (document == nullptr || document->appDataSize == 0) continue;
        std::memcpy(buffer + offset, document->appData, document->appDataSize);
        offset += document->appDataSize;
    }
    *out = buffer;
    *size = static_cast<uint32_t>(total);
    return 0;
}

// ---------------------------------------------------------------- releases

void FreeCalibrationInfo(CALIBRATION_INFO* array, uint32_t count)
{
    if (array == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        std::free(array[i].custom_papertype);
        std::free(array[i].executed_media);
        std::free(array[i].applied_media);
        std::free(array[i].latest_datetime);
    }
    std::free(array);
}

void FreeCapMediaInfo(capmediainfo* array, uint32_t count)
{
    if (array == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        std::free(array[i].papertype);
        std::free(array[i].custom_papertype);
        std::free(array[i].calibration_support);
        std::free(array[i].target_datetime);
        std::free(array[i].ink_rank);
    }
    std::free(array);
}

// Frees the format texts before the table that points to them. A record whose table could not be
// allocated is handled by the null test.
void FreeOperationFormats(OPERATION_FORMAT* array, uint32_t count)
{
    if (array == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) {
        std::free(array[i].operation);
        for (uint32_t k = 0; array[i].formats != nullptr && k < array[i].formatCount; ++k)
            std::free(array[i].formats[k]);
        std::free(array[i].formats);
    }
    std::free(array);
}
