/*
 * Turns the job elements of a printer's answer into id lists and JOB_DETAIL records, and decides
 * when a wait for given jobs may end. A job is known by its jobID, and an element without one is
 * skipped. fetchJobDetail adds to the caller's list, so one call for queued and one for completed
 * jobs merge by id; tables of names and offsets drive the queued fields. ExtractValueText writes
 * the comma-separated ids in the form JobIdListContainsAll splits, and ExtractValueNumber supplies
 * the code that ends the wait for an unknown id.
 */
#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "platform/profile.h"
#include "src/morlet/morlet_mng.h"
#include "src/quibprint/print_filters.h"
#include "src/quibprint/value_accessors.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace {

constexpr const char* kQueuedJob = "ulvo:jobinfo";
constexpr const char* kCompletedJob = "ulvo:jobcompletion_info";

// A text row of JOB_DETAIL: element name, field, capacity in UTF-16 units.
struct TextRow {
    const char* name;
    size_t offset;
    // Must fit the field: a UTF-16 unit takes at most 3 bytes in UTF-8, which is why the copies
    // sized with sizeof divide by 3. Too large a value would let a copy run past the field.
    size_t units;
};

#define JOB_TEXT(name, field, units) {name, offsetof(JOB_DETAIL, field), units}

// Read from the job element, in the record's order.
const TextRow kJobTextRows[] = {
    JOB_TEXT("ulvo:jobname", jobname, 256),
    JOB_TEXT("ulvo:username", username, 129),
    JOB_TEXT("ulvo:computername", computername, 65),
    JOB_TEXT("ulvo:job_description", job_description, 65),
    JOB_TEXT("ulvo:inputbin", inputbin, 32),
    JOB_TEXT("ulvo:papertype", papertype, 128),
    JOB_TEXT("ulvo:custom_papertype", custom_papertype, 128),
    JOB_TEXT("ulvo:hostselected_paper_type", hostselected_paper_type, 128),
    JOB_TEXT("ulvo:papersize", papersize, 128),
    JOB_TEXT("ulvo:paper_orient", paper_orient, 32),
    JOB_TEXT("ulvo:printquality", printquality, 32),
    JOB_TEXT("ulvo:print_purpose", print_purpose, 32),
    JOB_TEXT("ulvo:jobprogress", jobprogress, 32),
    JOB_TEXT("ulvo:sheet_status", sheet_status, 32),
    JOB_TEXT("ulvo:print_start_datetime", print_start_datetime, 32),
    JOB_TEXT("ulvo:inputbin_logical_name", inputbin_logical_name, 32),
};

// Read from the job's "ulvo:jobprogress_detail".
const TextRow kProgressTextRows[] = {
    JOB_TEXT("ulvo:state", state, 32),
    JOB_TEXT("ulvo:reason", reason, 64),
};

#undef JOB_TEXT

struct NumberRow {
    const char* name;
    // setQueuedJobDetail copies a uint32_t to this offset, so each field listed below must be 32
    // bits wide.
    size_t offset;
};

const NumberRow kJobNumberRows[] = {
    {"ulvo:impression_num", offsetof(JOB_DETAIL, impression_num)},
    {"ulvo:jobcopies", offsetof(JOB_DETAIL, jobcopies)},
    {"ulvo:job_datasize", offsetof(JOB_DETAIL, job_datasize)},
    {"ulvo:papersize_custom_width", offsetof(JOB_DETAIL, papersize_custom_width)},
    {"ulvo:papersize_custom_height", offsetof(JOB_DETAIL, papersize_custom_height)},
    {"ulvo:complete_impression", offsetof(JOB_DETAIL, complete_impression)},
    {"ulvo:estimate_time_page", offsetof(JOB_DETAIL, estimate_time_page)},
};

char* Field(JOB_DETAIL* record, size_t offset)
{
    return reinterpret_cast<char*>(record) + offset;
}

bool CopyJobId(JOB_DETAIL* record, const char* id)
{
    if (!CopyToUnits(record->jobID, sizeof record->jobID / 3, id)) {
        COMLIB_LOG('e', 0, "failed to copy string.");
        return false;
    }
    return true;
}

}  // namespace

// The ids are gathered and counted before the first slot is written. On success *count becomes the
// number of ids, 0 when there are none; when a copy fails it keeps the capacity, though earlier
// slots are already filled.
uint32_t CJobIdListFilter::fetchJobIdList(char (*slots)[PP_JOB_ID_SIZE], uint32_t* count)
{
    if (slots == nullptr || count == nullptr) {
        COMLIB_LOG('e', 0, "Invalid Parameter.");
        return resultcode::kNullArgument;
    }
    std::vector<const char*> ids;
    for (const transport_node_t* job : collectResponseNodes(this, kQueuedJob)) {
        if (const char* id = FindDescendantValue(job, "jobID"); id != nullptr) ids.push_back(id);
    }
    // With 5 ids and room for 3, *count becomes 5 and no slot is written, so the caller can try
    // again with enough room.
    if (ids.size() > *count) {
        *count = static_cast<uint32_t>(ids.size());
        return resultcode::kBufferTooSmall;
    }
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!CopyToUnits(slots[i], PP_JOB_ID_SIZE / 3, ids[i])) {
            COMLIB_LOG('e', 0, "failed to copy string.");
            return resultcode::kFailure;
        }
    }
    *count = static_cast<uint32_t>(ids.size());
    return 0;
}

uint32_t CJobDetailFilter::ExtractValueText(std::string& out)
{
    // The set drops the repeat of an id that is both queued and completed, and sorts the rest as
    // text: ids 9, 7 and 9 give "7,9".
    std::set<std::string> ids;
    for (const char* name : {kQueuedJob, kCompletedJob}) {
        for (const transport_node_t* job : collectResponseNodes(this, name)) {
            if (const char* id = FindDescendantValue(job, "jobID"); id != nullptr) ids.insert(id);
        }
    }
    out.clear();
    for (const std::string& id : ids) {
        if (!out.empty()) out += ',';
        out += id;
    }
    return 0;
}

int CJobDetailFilter::ExtractValueNumber(const char*)
{
    // The printer's word for a job id it does not hold, which it also gives
    // to a test print or a cancel of such a job.
    const char* detail = GetResponseDetail();
    // JobIdListContainsAll takes this code as a reason to stop waiting. Another detail, or none,
    // gives 0.
    return detail != nullptr && std::strcmp(detail, "IllegalJobID") == 0 ? kJobUnknownToPrinter : 0;
}

// Finds or creates one record per job id, ignoring letter case, and fills it by kind. An error
// stops the loop and leaves the records made so far in the list.
uint32_t CJobDetailFilter::fetchJobDetail(std::vector<JOB_DETAIL>* list, bool queued)
{
    if (list == nullptr) {
        COMLIB_LOG('e', 0, "Invalid Parameter.");
        return resultcode::kNullArgument;
    }
    for (const transport_node_t* job : collectResponseNodes(this, queued ? kQueuedJob : kCompletedJob)) {
        const char* id = FindDescendantValue(job, "jobID");
        if (id == nullptr) continue;
        JOB_DETAIL* record = nullptr;
        for (JOB_DETAIL& known : *list) {
            if (platform::EqualsNoCase(known.jobID, id)) {
                record = &known;
                break;
            }
        }
        // A new record starts zeroed, so text the answer lacks reads as empty. Adding one may move
        // the vector's storage, so the pointer is looked up anew for each job and must not be
        // kept.
        if (record == nullptr) record = &list->emplace_back(JOB_DETAIL{});
        const uint32_t result = queued ? setQueuedJobDetail(job, id, record) : setCompletedJobDetail(job, id, record);
        if (result != 0) return result;
    }
    return 0;
}

uint32_t CJobDetailFilter::setQueuedJobDetail(const transport_node_t* element, const char* id, JOB_DETAIL* record)
{
    if (element == nullptr || id == nullptr || record == nullptr) {
        COMLIB_LOG('e', 0, "Invalid Parameter.");
        return resultcode::kNullArgument;
    }
    if (!CopyJobId(record, id)) return resultcode::kFailure;
    const transport_node_t* progress = nullptr;
    // The pointer goes back to null unless the element was found, and the state and reason rows
    // are then skipped.
    if (FindMatchingElement(element, &progress, "ulvo:jobprogress_detail", nullptr, nullptr) != kElementFound)
        progress = nullptr;

    for (const TextRow& row : kJobTextRows) {
        if (!nodeValueOf(element, row.name, Field(record, row.offset), row.units)) {
            COMLIB_LOG('e', 0, "nodeValueOf() failed. [%s]", row.name);
            return resultcode::kFailure;
        }
    }
    if (progress != nullptr) {
        for (const TextRow& row : kProgressTextRows) {
            if (!nodeValueOf(progress, row.name, Field(record, row.offset), row.units)) {
                COMLIB_LOG('e', 0, "nodeValueOf() failed. [%s]", row.name);
                return resultcode::kFailure;
            }
        }
    }
    for (const NumberRow& row : kJobNumberRows) {
        // Starting at 0 gives the field a defined value even if the reader reports success without
        // setting one. memcpy is used below because the field is known only by its offset.
        uint32_t value = 0;
        const uint32_t result = ReadNumberTolerant(row.name, element, &value, kUnsignedDecimal, kElementMode);
        if (result != 0) {
            COMLIB_LOG('e', result, "setNumericalNodeValue() failed. [%s]", row.name);
            return result;
        }
        std::memcpy(Field(record, row.offset), &value, sizeof value);
    }
    return 0;
}

uint32_t CJobDetailFilter::setCompletedJobDetail(const transport_node_t* element, const char* id, JOB_DETAIL* record)
{
    if (element == nullptr || id == nullptr || record == nullptr) {
        COMLIB_LOG('e', 0, "Invalid Parameter.");
        return resultcode::kNullArgument;
    }
    if (!CopyJobId(record, id)) return resultcode::kFailure;
    // Writes the same field as the queued "ulvo:jobprogress" row, so for a job already in the list
    // the completion status replaces that text while the other details stay.
    if (!nodeValueOf(element, "ulvo:jobcompletion_status", record->jobprogress, sizeof record->jobprogress / 3)) {
        COMLIB_LOG('e', 0, "nodeValueOf() failed. [%s]", "ulvo:jobcompletion_status");
        return resultcode::kFailure;
    }
    return 0;
}

// True means that no copy failed, not that a value was found: a missing element or a null value
// leaves the destination as it was.
bool CJobDetailFilter::nodeValueOf(const transport_node_t* element, const char* name, char* destination, size_t units)
{
    if (element == nullptr || name == nullptr || destination == nullptr || units == 0) {
        COMLIB_LOG('e', 0, "Invalid Parameter.");
        return false;
    }
    const transport_node_t* node = nullptr;
    if (FindMatchingElement(element, &node, name, nullptr, nullptr) != kElementFound || node == nullptr ||
        node->value == nullptr)
        return true;
    if (!CopyToUnits(destination, units, node->value)) {
        COMLIB_LOG('e', 0, "failed to copy string.");
        return false;
    }
    return true;
}

// Returns 1 when the wait may end and 0 when it must go on; null arguments also give 0.
int JobIdListContainsAll(const char* list, int value, void* context)
{
    const auto* test = static_cast<const JobListTestContext*>(context);
    if (list == nullptr || test == nullptr || test->ids == nullptr) {
        COMLIB_LOG('e', 0, "Invalid Parameter.");
        return 0;
    }
    // An id unknown to the printer may never show up in the list, so that code ends the wait
    // without looking at the ids.
    if (test->count == 0 || value == kJobUnknownToPrinter) return 1;
    std::vector<std::string> items;
    admbase::SplitString(list, ',', items);
    for (uint32_t i = 0; i < test->count; ++i) {
        const std::string_view wanted(test->ids[i], strnlen(test->ids[i], PP_JOB_ID_SIZE));
        bool found = false;
        for (const std::string& item : items) {
            // Whole items are compared, with letter case: "12" does not match in "112,5", where a
            // plain substring search would find it.
            if (item == wanted) {
                found = true;
                break;
            }
        }
        if (!found) return 0;
    }
    return 1;
}
