/*
 * Translates the printer's answer, a tree of transport nodes held by the response filter, into the
 * codes and C records used by the maintenance exports. Whether the printer accepted the request is
 * settled first, and GetJobExecState reads a job's state only after an OK. Words from the printer
 * go through lookup tables with a fallback value for unknown ones. Capability records are
 * allocated with calloc and strdup and pass to the caller, who returns them through
 * FreeTestPrintCaps.
 */
#include "src/quibmaintenance/maintenance_filters.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/profile.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace {

// Passing a null pointer for %s is undefined, so log lines show a placeholder instead.
const char* Shown(const char* text)
{
    return text != nullptr ? text : "(null)";
}

struct TextCode {
    const char* text;
    int code;
};

// Texts compared ignoring case; `fallback` when none matches.
int LookUpNoCase(const TextCode* table, size_t size, const char* text, int fallback)
{
    // A missing text is treated like an unknown one, so callers can pass a node's value unchecked.
    if (text == nullptr) return fallback;
    for (size_t i = 0; i < size; ++i) {
        if (platform::EqualsNoCase(text, table[i].text)) return table[i].code;
    }
    return fallback;
}

// The codes start at 10 and so stay clear of kMaintenanceOk (0) and kMaintenanceUnknown (2).
// MapPrinterResponse passes on only some of them, so a new entry needs a decision there too.
const TextCode kResponseDetails[] = {
    {"DeviceUseOtherJob", 10}, {"ParameterError", 11}, {"NotSupportService", 12}, {"NotSupportOperation", 13},
    {"AlreadyStart", 14},      {"NotStart", 15},       {"IllegalJobID", 16},      {"IllegalOperation", 17},
    {"DataSizeOver", 18},      {"Initializing", 19},   {"Suspended", 20},
};

// Used by ProgressTextToCode alone. It mixes progress and completion words and has its own
// numbers, apart from the kState values in the two tables below.
const TextCode kJobProgressCodeTable[] = {
    {"processing", 10}, {"stopped", 12}, {"canceling", 11}, {"busying", 13},
    {"success", 0},     {"error", 1},    {"cancelled", 2},
};

// Kept apart from the completion words, so that "success" inside a progress element counts as an
// illegal value rather than as a finished job.
const TextCode kProgressStates[] = {
    {"processing", kStateProcessing},
    {"stopped", kStateStopped},
    {"canceling", kStateCanceling},
    {"busying", kStateBusying},
};

const TextCode kCompletionStates[] = {
    {"success", kStateSuccess},
    {"error", kStateError},
    {"cancelled", kStateCancelled},
    {"warning", kStateWarning},
};

constexpr int kMaintenanceOk = 0;
constexpr int kMaintenanceUnknown = 2;

}  // namespace

// The order of the rows carries no meaning, because both lookups search by content. The numbers 1
// to 19 each occur once; 0 must stay unused, since TestPrintTypeNumber returns it for an unknown
// name.
const TestPrintType MaintenanceTestPrintTypeTable[19] = {
    {1, "nozzle_check"},     {2, "auto_registration"},
    {4, "manual_registration"}, {5, "simple_auto_registration"},
    {16, "pth"},             {17, "lf_correction"},
    {18, "half_auto_registration"}, {6, "regi_check"},
    {7, "medium_setting_list"}, {3, "auto_registration_detail"},
    {8, "status"},           {9, "job_log"},
    {10, "menu_map"},        {11, "service_print"},
    {12, "calibration"},     {13, "lf_adjust"},
    {14, "auto_distinction"}, {15, "calibration_target"},
    {19, "lf_adjust_2"},
};

// Returns a pointer into the constant table, which the caller must not free, or null for a number
// outside it.
const char* TestPrintTypeName(int number)
{
    for (const TestPrintType& type : MaintenanceTestPrintTypeTable) {
        if (type.number == number) return type.name;
    }
    return nullptr;
}

// The name must match in case as well, unlike the printer words that go through LookUpNoCase. Null
// and unknown names both give 0.
int TestPrintTypeNumber(const char* name)
{
    if (name == nullptr) return 0;
    for (const TestPrintType& type : MaintenanceTestPrintTypeTable) {
        if (std::strcmp(type.name, name) == 0) return type.number;
    }
    return 0;
}

// A null or unknown text gives 99, a number that no row of the table uses.
int ProgressTextToCode(const char* text)
{
    return LookUpNoCase(kJobProgressCodeTable, std::size(kJobProgressCodeTable), text, 99);
}

// Narrows the filter's codes to those the exports may return. Codes 10, 11, 16, 19 and 20 pass
// unchanged; any other detail, such as 15 for "NotStart", is logged and becomes a general error.
int MapPrinterResponse(int code)
{
    switch (code) {
    case 0: return PM_RESPONSE_OK;
    // 2 is kMaintenanceUnknown, so an answer without a known result counts as no response, not as
    // an error.
    case 2: return PM_RESPONSE_NONE;
    case 3: return PM_RESPONSE_ERROR;
    case 10:
    case 11:
    case 16:
    case 19:
    case 20: return code;
    default:
        COMLIB_LOG('e', 0, "Illegal printerResponse [%d]", code);
        return PM_RESPONSE_ERROR;
    }
}

// States that say nothing about the job itself, such as kStateNotFound and kStateNotEvaluated,
// fall to the default and become PM_JOB_UNKNOWN.
int MapJobExecStatus(int state)
{
    switch (state) {
    case kStateSuccess: return PM_JOB_SUCCESS;
    case kStateError: return PM_JOB_ERROR;
    case kStateCancelled: return PM_JOB_CANCELLED;
    case kStateWarning: return PM_JOB_WARNING;
    case kStateProcessing: return PM_JOB_PROCESSING;
    case kStateCanceling: return PM_JOB_CANCELING;
    case kStateStopped: return PM_JOB_STOPPED;
    case kStateBusying: return PM_JOB_BUSYING;
    case kStateIllegal: return PM_JOB_ILLEGAL;
    default: return PM_JOB_UNKNOWN;
    }
}

// ---- CMaintenanceBaseFilter ----

int CMaintenanceBaseFilter::GetMaintenanceResponseCode(int* code)
{
    if (code == nullptr) return 1;
    // A return of 0 means that *code is usable, not that the printer agreed: an NG answer with a
    // known detail also returns 0. Callers must check *code as well.
    switch (GetResponseResult()) {
    case kResponseOk:
        *code = kMaintenanceOk;
        return 0;
    case kResponseNg: {
        const char* detail = GetResponseDetail();
        *code = LookUpNoCase(kResponseDetails, std::size(kResponseDetails), detail, kMaintenanceUnknown);
        // A missing detail and an unknown one both end here, with code 2 and a return of 1.
        if (*code != kMaintenanceUnknown) return 0;
        COMLIB_LOG('e', 0, "Illegal responce. [%s]", Shown(detail));
        return 1;
    }
    default: *code = kMaintenanceUnknown; return 1;
    }
}

// ---- CMaintenanceProgressFilter ----

int CMaintenanceProgressFilter::GetJobProgressText(std::string& text)
{
    // Cleared first, so that each failure below leaves an empty text and not an old one.
    text.clear();
    const transport_node_t* job = nullptr;
    // No job ID is asked for here, unlike in StateOf, which looks for the element of one
    // particular job.
    if (FindElement(&job, "ulvo:jobinfo", nullptr, nullptr) != kElementFound) return 1;
    const transport_node_t* progress = nullptr;
    if (FindMatchingElement(job, &progress, "ulvo:jobprogress", nullptr, nullptr) != kElementFound ||
        progress == nullptr || progress->value == nullptr)
        return 1;
    text = progress->value;
    return 0;
}

// ---- CMaintenanceProgAndCompFilter ----

namespace {

// The state of `jobId` in the job element of that kind.
int StateOf(CResponseFilter& filter, const char* jobElement, const char* jobId, const char* stateElement,
            const TextCode* states, size_t stateCount)
{
    const transport_node_t* job = nullptr;
    // Not found is kept apart from illegal: GetJobExecState goes on to the completion element only
    // when the progress element gave kStateNotFound.
    if (jobId == nullptr || filter.FindElement(&job, jobElement, "jobID", jobId) != kElementFound) return kStateNotFound;
    NodeRefs found = CollectElementsByName(job, stateElement);
    if (found.empty()) return kStateNotFound;
    // Only the first matching element counts. A word outside the given table gives kStateIllegal,
    // which is logged.
    const int state = LookUpNoCase(states, stateCount, found.front()->value, kStateIllegal);
    if (state == kStateIllegal) COMLIB_LOG('e', 0, "Illegal value. [%s]", Shown(found.front()->value));
    return state;
}

}  // namespace

int CMaintenanceProgAndCompFilter::GetJobProgressState(const char* jobId)
{
    return StateOf(*this, "ulvo:jobinfo", jobId, "ulvo:jobprogress", kProgressStates, std::size(kProgressStates));
}

int CMaintenanceProgAndCompFilter::GetJobCompletionState(const char* jobId)
{
    return StateOf(*this, "ulvo:jobcompletion_info", jobId, "ulvo:jobcompletion_status", kCompletionStates,
                   std::size(kCompletionStates));
}

// Progress is tried before completion. A job that is absent from "ulvo:jobinfo" but has "success"
// in its "ulvo:jobcompletion_info" yields kStateSuccess with code 0. Null outputs give 6 and
// nothing is written.
int CMaintenanceProgAndCompFilter::GetJobExecState(const char* jobId, int* code, int* state)
{
    if (code == nullptr || state == nullptr) return 6;
    int result = GetMaintenanceResponseCode(code);
    // An NG answer with a known detail leaves here with 0 and the detail in *code, and the job
    // elements are not read.
    if (result != 0 || *code != kMaintenanceOk) {
        *state = kStateNotEvaluated;
        return result;
    }
    *state = GetJobProgressState(jobId);
    // Any progress state, even an illegal one, ends the search here.
    if (*state != kStateNotFound) return result;
    result = GetMaintenanceResponseCode(code);
    *state = result == 0 && *code == kMaintenanceOk ? GetJobCompletionState(jobId) : kStateNotEvaluated;
    return result;
}

// ---- CMaintenanceCapabilityFilter ----

void FreeTestPrintCaps(TESTPRINT_CAP* list, int count)
{
    // Works on partly filled lists too: the array was zeroed at allocation, and free ignores null
    // pointers. The count must be the one the list was allocated with.
    if (list == nullptr) return;
    for (int i = 0; i < count; ++i) {
        std::free(list[i].papertype);
        std::free(list[i].custom_papertype);
        std::free(list[i].inputbin);
        std::free(list[i].papersize);
    }
    std::free(list);
}

namespace {

bool NameIs(const transport_node_t& node, const char* name)
{
    return node.name != nullptr && std::strcmp(node.name, name) == 0;
}

// Fills one record from a "ulvo:type" element; false when a copy fails.
bool FillTestPrintCap(const transport_node_t& type, TESTPRINT_CAP& record)
{
    NodeRefs value = CollectElementsByName(&type, "value");
    // Without a value the type stays 0 from the zeroed record; an unknown name also gives 0 but is
    // logged. Neither makes the record fail.
    if (!value.empty() && value.front()->value != nullptr) {
        record.type = TestPrintTypeNumber(value.front()->value);
        if (record.type == 0) COMLIB_LOG('e', 0, "Illegal typeStr. [%s]", value.front()->value);
    }
    struct TextField {
        const char* name;
        char** target;
    };
    const TextField texts[] = {{"ulvo:papertype", &record.papertype},
                               {"ulvo:custom_papertype", &record.custom_papertype},
                               {"ulvo:inputbin", &record.inputbin},
                               {"ulvo:papersize", &record.papersize}};
    struct NumberField {
        const char* name;
        uint32_t* target;
    };
    const NumberField numbers[] = {{"ulvo:papernum", &record.papernum}, {"ulvo:id", &record.id}};
    // Only direct children are looked at, each compared with both field tables; names found in
    // neither are ignored.
    for (uint32_t i = 0; type.children != nullptr && i < type.childCount; ++i) {
        const transport_node_t& child = type.children[i];
        for (const TextField& field : texts) {
            if (!NameIs(child, field.name) || child.value == nullptr) continue;
            // A repeated element replaces the earlier text, so the old copy is freed first and the
            // last one wins.
            std::free(*field.target);
            *field.target = strdup(child.value);
            // The field is null at this point, so the caller can still hand the whole list to
            // FreeTestPrintCaps.
            if (*field.target == nullptr) {
                COMLIB_LOG('e', 0, "ppDest is NULL.");
                return false;
            }
        }
        for (const NumberField& field : numbers) {
            if (!NameIs(child, field.name)) continue;
            // A number that cannot be read is only logged; the record and the rest of the list are
            // kept.
            if (!admbase::string10_to_uint32(child.value, 10, field.target))
                COMLIB_LOG('e', 0, "failed to string10_to_uint32. (%s)", Shown(child.value));
        }
    }
    return true;
}

}  // namespace

// Builds the list of test prints from the children of "ulvo:TestPrint". Returns 1 for null
// arguments, 10 when the element is missing and 7 when memory runs out; on these *count is not
// written, so callers should rely on it only after 0.
int CMaintenanceCapabilityFilter::findFirstNode(TESTPRINT_CAP** list, int* count)
{
    if (list == nullptr || count == nullptr) return 1;
    const transport_node_t* testPrint = nullptr;
    if (FindElement(&testPrint, "ulvo:TestPrint", nullptr, nullptr) != kElementFound || testPrint == nullptr) {
        COMLIB_LOG('e', 0, "findFirstNode() not found. [%s]", "ulvo:TestPrint");
        return 10;
    }
    const uint32_t n = testPrint->children != nullptr ? testPrint->childCount : 0;
    // At least one record is allocated, because calloc for zero elements may return null and would
    // look like a lack of memory. An empty element thus gives a valid list with a count of 0.
    auto* records = static_cast<TESTPRINT_CAP*>(std::calloc(n > 0 ? n : 1, sizeof(TESTPRINT_CAP)));
    if (records == nullptr) {
        COMLIB_LOG('e', 0, "new TESTPRINT_CAP failed.");
        return 7;
    }
    *list = records;
    for (uint32_t i = 0; i < n; ++i) {
        const transport_node_t& child = testPrint->children[i];
        // Each record keeps the index of its child. With three children of which the second has
        // another name, the count is 3 and records[1] stays zeroed, with type 0.
        if (!NameIs(child, "ulvo:type")) continue;
        if (!FillTestPrintCap(child, records[i])) {
            // Frees all n records, including those not reached yet, which are still zero.
            FreeTestPrintCaps(records, static_cast<int>(n));
            *list = nullptr;
            return 7;
        }
    }
    *count = static_cast<int>(n);
    return 0;
}

int CMaintenanceCapabilityFilter::getMismatchMode(std::string* text)
{
    if (text == nullptr) {
        COMLIB_LOG('e', 0, "CMaintenanceCapabilityFilter::getMismatchMode received NULL.");
        return 1;
    }
    const char* value = GetElementValue("ulvo:mismatch_mode");
    // The caller's text is left unchanged when the element is missing.
    if (value == nullptr) return 10;
    *text = value;
    return 0;
}

int CMaintenanceCapabilityFilter::getEndjobResponseType(int connectionType, int* type)
{
    if (type == nullptr) {
        COMLIB_LOG('e', 0, "CMaintenanceCapabilityFilter::getEndjobResponseType received NULL.");
        return 1;
    }
    *type = 0;
    // Each port type other than the two USB ones is looked up as a network connection.
    const char* transport = connectionType == PORT_TYPE_USB || connectionType == PORT_TYPE_USB_2 ? "usb" : "network0";
    const transport_node_t* response = nullptr;
    // A printer that does not state its end-of-job behaviour is no error: the call returns 0 and
    // the type stays 0.
    if (FindElement(&response, "vxn:EndJobResponse", nullptr, nullptr) != kElementFound) return 0;
    const transport_node_t* answer = nullptr;
    if (FindMatchingElement(response, &answer, "ulvo:type", "transport", transport) != kElementFound ||
        answer == nullptr || answer->value == nullptr)
        return 0;
    // Only this word, in any case, gives 1; any other answer keeps 0.
    if (platform::EqualsNoCase(answer->value, "after_completion")) *type = 1;
    return 0;
}
