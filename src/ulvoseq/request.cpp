/*
 * Turns a request held as C++ values into the C command spec of the transport. Parameters gather
 * in ordered node lists; at each fill the operation table supplies the name for the current phase
 * and the job-identifier mode, the lists are merged with the bidi and identifier nodes, and the
 * result is copied into a tree of C allocations. The spec's holder frees that tree, but the
 * application data is only lent, so the request has to outlive the use of the spec.
 */
#include "src/ulvoseq/request.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/random.h"
#include "platform/text.h"
#include "src/shared/comlib_log.h"

namespace {

// Rows that repeat one name in all three columns are operations whose name does not depend on the
// phase. The phase still counts for them in BuildParamSet, which adds the bidi node and the job
// parameters in the start phase only.
struct Operation {
    const char* start;
    const char* body;
    const char* end;
    // One of the kJobId values. BuildParamSet derives two things from it: the bidi value and
    // whether the host's number goes into the parameters.
    int jobIdMode;
};

// Index = operation identifier; null rows are identifiers the table lacks.
constexpr std::array<Operation, 27> kOperations = {{
    {"GetCapability", "GetCapability", "GetCapability", kJobIdNone},             // 0
    {"GetStatus", "GetStatus", "GetStatus", kJobIdNone},                         // 1
    {"StartResource", "ReceiveData", "EndResource", kJobIdByPrinter},            // 2
    {"StartJob", "ReceiveData", "EndJob", kJobIdByPrinter},                      // 3
    {"StartJob", "SendData", "EndJob", kJobIdByPrinter},                         // 4
    {"StartJob", "CheckData", "EndJob", kJobIdByPrinter},                        // 5
    {"StartJob", "DeleteData", "EndJob", kJobIdByHost},                          // 6
    {"StartJob", "ModeShift", "EndJob", kJobIdByHost},                           // 7
    {"StartJob", "SendData", "EndJob", kJobIdByHost},                            // 8
    {"StartJob", "SetConfiguration", "EndJob", kJobIdByPrinter},                 // 9
    {"StartJob", "SetJobConfiguration", "EndJob", kJobIdByHost},                 // 10
    {"StartJob", "UpdateData", "EndJob", kJobIdByHost},                          // 11
    {"StartJob", "VendorCmd", "EndJob", kJobIdByHost},                           // 12
    {"CancelJob", "CancelJob", "CancelJob", kJobIdNone},                         // 13
    {"Cleaning", "Cleaning", "Cleaning", kJobIdByPrinter},                       // 14
    {"GetConfiguration", "GetConfiguration", "GetConfiguration", kJobIdNone},    // 15
    {"GetJobIDList", "GetJobIDList", "GetJobIDList", kJobIdNone},                // 16
    {"InstructHeldJob", "InstructHeldJob", "InstructHeldJob", kJobIdNone},       // 17
    {"PowerOff", "PowerOff", "PowerOff", kJobIdNone},                            // 18
    {"PowerOn", "PowerOn", "PowerOn", kJobIdNone},                               // 19
    {"RollerCleaning", "RollerCleaning", "RollerCleaning", kJobIdByPrinter},     // 20
    {"StartJob", "SetConfiguration", "EndJob", kJobIdByPrinter},                 // 21
    {"StartJob", "TestPrint", "EndJob", kJobIdByPrinter},                        // 22
    {"StartResource", "SendData", "EndResource", kJobIdByPrinter},               // 23
    {"SetConfiguration", "SetConfiguration", "SetConfiguration", kJobIdByPrinter},  // 24
    {nullptr, nullptr, nullptr, kJobIdNone},                                     // 25
    {"RemovePaper", "RemovePaper", "RemovePaper", kJobIdNone},                   // 26
}};

// Names kept in this order at the front of a parameter list.
constexpr std::array<const char*, 20> kParamOrder = {
    "ulvo:jobID",          "ulvo:bidi",         "ulvo:poweronmode",     "vxn:wqoperation",
    "vxn:wqmode",          "ulvo:job_description", "ulvo:format",       "ulvo:datasize",
    "ulvo:datawidth",      "ulvo:datalength",   "ulvo:papersize",       "ulvo:papertype",
    "ulvo:custom_papertype", "ulvo:icc_name",   "ulvo:borderlessprint", "vxn:selfPLIagreement",
    "vxn:nextpage",        "ulvo:type",         "ulvo:inkgroup",        "ulvo:inputbin",
};

constexpr const char* kJobIdName = "ulvo:jobID";
constexpr const char* kBidiName = "ulvo:bidi";
constexpr const char* kDescriptionName = "ulvo:job_description";
// Drawn numbers are reduced to 0..99999999, which fit the eight digits of FormatJobId.
constexpr uint32_t kJobIdModulus = 100000000;
// Refused by IsValidJobId, so both the random draw and the increment pass over it.
constexpr uint32_t kReservedJobId = 12345678;
constexpr size_t kMaxNameUnits = 255;  // service and operation: 256 units with the NUL

// Null selects the platform's source. The pointer is atomic, so it can be replaced while another
// thread creates a request.
std::atomic<JobIdRandomSource> g_randomSource{nullptr};

// The pointer is loaded once, so the source tested for null is also the one called, even if it is
// replaced in between. After false the value must not be used; NewJobId then draws again.
bool DrawRandom(uint32_t* value)
{
    if (JobIdRandomSource source = g_randomSource.load()) return source(value);
    return platform::RandomBytesPooled(value, sizeof *value);
}

// Place of a name in kParamOrder, compared with case: "ulvo:bidi" gives 1, "ulvo:format" 6. A name
// without a fixed place gives -1, and InsertParamNode appends it.
int Rank(std::string_view name)
{
    for (size_t i = 0; i < kParamOrder.size(); ++i) {
        if (name == kParamOrder[i]) return static_cast<int>(i);
    }
    return -1;
}

// Pads with zeros to eight digits: 4711 becomes "00004711". The buffer also holds the ten digits
// that a uint32_t can reach.
std::string FormatJobId(uint32_t jobId)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08u", jobId);
    return text;
}

// Refuses a text that does not fit instead of cutting it, and then leaves the field untouched. Two
// limits apply: the bytes of the field with its NUL, and the length in UTF-16 units. A hundred
// characters of three UTF-8 bytes each count 300 for the first and 100 for the second.
template <size_t N>
bool CopyText(char (&field)[N], std::string_view text, size_t maxUnits)
{
    if (text.size() >= N || platform::Utf16Length(text) > maxUnits) return false;
    std::memcpy(field, text.data(), text.size());
    field[text.size()] = '\0';
    return true;
}

// Uses malloc because FreeNodeContent releases the texts with free. An empty text gives a one-byte
// copy, so null means only that memory ran out.
char* DuplicateText(const std::string& text)
{
    auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Declared ahead because BuildChildren and FillTransportNode call each other.
bool FillTransportNode(const node_t& node, transport_node_t& out);

bool BuildChildren(const node_t& node, transport_node_t& out)
{
    const size_t count = node.GetChildCount();
    if (count == 0) return true;
    out.children = static_cast<transport_node_t*>(std::calloc(count, sizeof(transport_node_t)));
    if (out.children == nullptr) return false;
    // Set before the loop: if a child fails, the cleanup has to walk the whole array. calloc left
    // the entries not yet reached with null pointers and zero counts, which FreeTransportNodes
    // accepts.
    out.childCount = static_cast<uint32_t>(count);
    for (size_t i = 0; i < count; ++i) {
        if (!FillTransportNode(*node.GetChild(i), out.children[i])) return false;
    }
    return true;
}

// Attributes use the same struct as elements, but only name and value are filled; flag, children
// and nested attributes stay zero from calloc.
bool BuildAttributes(const node_t& node, transport_node_t& out)
{
    const size_t count = node.GetAttributeCount();
    if (count == 0) return true;
    out.attributes = static_cast<transport_node_t*>(std::calloc(count, sizeof(transport_node_t)));
    if (out.attributes == nullptr) return false;
    out.attributeCount = static_cast<uint32_t>(count);
    for (size_t i = 0; i < count; ++i) {
        // GetAttribute returns copies and walks the map from its start on each call, so the cost
        // of this loop grows with the square of the attribute count.
        auto [key, value] = node.GetAttribute(i);
        out.attributes[i].name = DuplicateText(key);
        out.attributes[i].value = DuplicateText(value);
        if (out.attributes[i].name == nullptr || out.attributes[i].value == nullptr) return false;
    }
    return true;
}

// On failure the node keeps what was built so far, for FreeTransportNodes.
bool FillTransportNode(const node_t& node, transport_node_t& out)
{
    // Both copies are tried before either is checked. If one fails, the other stays in the node
    // and is freed with it.
    out.name = DuplicateText(node.GetName());
    out.value = DuplicateText(node.GetValue());
    out.flag = node.GetFlag() ? 1 : 0;
    if (out.name == nullptr || out.value == nullptr) return false;
    // Stops at the first failure. If the children fail, the attributes remain null with count 0,
    // so the partly built node can still be freed.
    return BuildChildren(node, out) && BuildAttributes(node, out);
}

// Recurses through FreeTransportNodes until it meets null arrays. The node itself is an element of
// its parent's array and is freed with that; the reset at the end leaves no pointer to freed
// memory in it.
void FreeNodeContent(transport_node_t& node)
{
    std::free(node.name);
    std::free(node.value);
    FreeTransportNodes(node.children, node.childCount);
    FreeTransportNodes(node.attributes, node.attributeCount);
    node = transport_node_t{};
}

}  // namespace

// Identifier 3 gives "StartJob", "ReceiveData" and "EndJob" for phases 0, 1 and 2. The view refers
// to a string literal, so it stays valid for the whole run.
std::string_view OperationName(int32_t operationId, int32_t phase)
{
    // The sign is tested before the cast, which would turn a negative identifier into a huge
    // index.
    if (operationId < 0 || static_cast<size_t>(operationId) >= kOperations.size()) return {};
    const Operation& operation = kOperations[static_cast<size_t>(operationId)];
    const char* name = phase == kPhaseBody ? operation.body : phase == kPhaseEnd ? operation.end : operation.start;
    // A null row needs its own case, because a string_view must not be built from a null pointer.
    return name != nullptr ? std::string_view(name) : std::string_view();
}

// Identifiers outside the table count as kJobIdNone, like the null row, so BuildParamSet adds
// neither a bidi node nor a number for them.
int JobIdMode(int32_t operationId)
{
    if (operationId < 0 || static_cast<size_t>(operationId) >= kOperations.size()) return kJobIdNone;
    return kOperations[static_cast<size_t>(operationId)].jobIdMode;
}

// Applies to the whole process, for each later draw. The source has to yield a number that
// IsValidJobId accepts at some point, since NewJobId loops until it gets one.
void SetJobIdRandomSourceForTesting(JobIdRandomSource source)
{
    g_randomSource.store(source);
}

// ---- node_t ----

node_t::node_t(std::string name, std::string value, bool flag)
    : name_(std::move(name)), value_(std::move(value)), flag_(flag)
{
}

void node_t::SetAttribute(std::string_view name, std::string_view value)
{
    if (name.empty()) return;
    attributes_[std::string(name)] = std::string(value);
}

void node_t::SetAttributePair(const std::pair<std::string, std::string>& pair)
{
    SetAttribute(pair.first, pair.second);
}

// Copies the child with its whole subtree, so later changes to the argument do not show up here.
// Adding may move the stored children, which invalidates pointers obtained from GetChild.
void node_t::AddChild(const node_t& child)
{
    children_.push_back(child);
}

const node_t* node_t::GetChild(size_t index) const
{
    return index < children_.size() ? &children_[index] : nullptr;
}

// A map has no access by position, so this steps from the first key. The result is a copy and
// stays valid when the attributes change.
std::pair<std::string, std::string> node_t::GetAttribute(size_t index) const
{
    if (index >= attributes_.size()) return {};
    auto it = attributes_.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    return *it;
}

// ---- parameter lists ----

bool InsertParamNode(NodeList& list, const node_t& node, bool replace, bool allowDuplicates)
{
    // `name` refers into `node`, so `node` must not be an element of `list`: the erase below could
    // destroy it before it is inserted.
    const std::string& name = node.GetName();
    if (name.empty()) return false;
    // With duplicates allowed, `replace` has no effect and the existing entries stay.
    if (!allowDuplicates) {
        auto same = [&](const node_t& entry) { return entry.GetName() == name; };
        if (std::any_of(list.begin(), list.end(), same)) {
            if (!replace) return false;
            list.erase(std::remove_if(list.begin(), list.end(), same), list.end());
        }
    }

    // Taken after the erase, which would have invalidated an earlier iterator. Names with rank -1
    // keep this position and go to the end.
    auto position = list.end();
    const int rank = Rank(name);
    if (rank == 0) {
        position = list.begin();
    } else if (rank > 0) {
        position = list.begin();
        // Searches for the nearest predecessor that is present, from rank - 1 downwards, and
        // inserts right behind it. With "ulvo:jobID" and "ulvo:format" in the list, "ulvo:bidi"
        // (rank 1) finds rank 0 and lands between them. With no predecessor it goes to the front,
        // ahead of unranked names too. As the search starts below the node's own rank, a repeated
        // ranked name lands before its earlier entries.
        for (int before = rank - 1; before >= 0; --before) {
            auto found = std::find_if(list.begin(), list.end(),
                                      [&](const node_t& entry) { return entry.GetName() == kParamOrder[before]; });
            if (found != list.end()) {
                position = found + 1;
                break;
            }
        }
    }
    list.insert(position, node);
    return true;
}

// The outputs are reset first, so a failure leaves null and 0. A result has to be released by
// FreeTransportNodes with the same count.
bool BuildTransportNodes(const NodeList& nodes, transport_node_t** out, uint32_t* count)
{
    *out = nullptr;
    *count = 0;
    if (nodes.empty()) return true;
    auto* array = static_cast<transport_node_t*>(std::calloc(nodes.size(), sizeof(transport_node_t)));
    if (array == nullptr) return false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (!FillTransportNode(nodes[i], array[i])) {
            // Passes the full count although only part of the array is filled; the zeroed rest has
            // nothing to free.
            FreeTransportNodes(array, static_cast<uint32_t>(nodes.size()));
            return false;
        }
    }
    *out = array;
    *count = static_cast<uint32_t>(nodes.size());
    return true;
}

// Frees each node's content and then the array, calling itself through FreeNodeContent for nested
// arrays. `count` must be the one the array was allocated with.
void FreeTransportNodes(transport_node_t* nodes, uint32_t count)
{
    if (nodes == nullptr) return;
    for (uint32_t i = 0; i < count; ++i) FreeNodeContent(nodes[i]);
    std::free(nodes);
}

// ---- cmdspec_autoptr ----

cmdspec_autoptr::cmdspec_autoptr() = default;

// Frees the tree that `params` points to at this moment. The application data pointer is only
// cleared, as its buffer belongs to the request.
cmdspec_autoptr::~cmdspec_autoptr()
{
    FreeTransportNodes(spec_.params, spec_.paramCount);
    spec_.params = nullptr;
    spec_.paramCount = 0;
    spec_.appData = nullptr;
    spec_.appDataSize = 0;
}

// ---- CRequest ----

CRequest::CRequest(const char* service, int32_t operationId, const char* jobDescription, int32_t phase)
    : operationId_(operationId), phase_(phase)
{
    // A null service leaves service_ unset, which makes FillCommandSpec fail later; an empty text
    // counts as set.
    if (service != nullptr) service_ = service;
    if (jobDescription != nullptr && jobDescription[0] != '\0') {
        jobDescription_ = jobDescription;
        // During construction virtual calls reach CRequest's own versions, so an override of
        // AddParamNode or NewJobId in a derived class has no effect here.
        AddParamNode(node_t(kDescriptionName, jobDescription_, true));
    }
    NewJobId();
}

CRequest::~CRequest() = default;

// Drops the null by which FillCommandSpec reports a failure. A caller that has to tell the
// difference calls FillCommandSpec itself.
cmdspec_t* CRequest::FillAutoCommandSpec(cmdspec_autoptr& spec)
{
    FillCommandSpec(spec.get());
    return spec.get();
}

std::string CRequest::GetOperationName() const
{
    return std::string(OperationName(operationId_, phase_));
}

const char* CRequest::GetServiceType() const
{
    return service_ ? service_->c_str() : nullptr;
}

// False only for an empty list: a node refused for its empty name is not reported. Of several
// nodes with one name the last wins.
bool CRequest::AddParams(const NodeList& nodes)
{
    if (nodes.empty()) return false;
    for (const node_t& node : nodes) AddParamNode(node);
    return true;
}

// The last value of a name wins, and the new node is placed afresh by the parameter order.
bool CRequest::AddParamNode(const node_t& node)
{
    return InsertParamNode(params_, node, true, false);
}

// A null value becomes an empty text; a null or empty name is refused.
bool CRequest::addParam(const char* name, const char* value)
{
    if (name == nullptr) return false;
    return AddParamNode(node_t(name, value != nullptr ? value : ""));
}

// Keeps the entries already there. A later AddParamNode with the same name removes all of them.
bool CRequest::AddRepeatableParamNode(const node_t& node)
{
    return InsertParamNode(params_, node, true, true);
}

// These nodes live in a list of their own, because BuildParamSet merges them only in the start
// phase.
bool CRequest::AddJobParamNode(const node_t& node)
{
    return InsertParamNode(jobParams_, node, true, false);
}

// Copies the data. The old buffer is released first, so `data` must not point into it, and a spec
// filled earlier must no longer be used for its data. Null or size 0 just clears and counts as
// success.
bool CRequest::SetAppData(const void* data, uint32_t size)
{
    appData_.reset();
    appDataSize_ = 0;
    if (data == nullptr || size == 0) return true;
    appData_.reset(new (std::nothrow) uint8_t[size]);
    if (!appData_) return false;
    std::memcpy(appData_.get(), data, size);
    appDataSize_ = size;
    return true;
}

bool CRequest::setAppDataPath(const char* path, uint32_t memSize)
{
    appDataPath_.reset();
    try {
        if (path != nullptr) appDataPath_ = path;
    } catch (const std::bad_alloc&) {
        COMLIB_LOG('e', 0, "setAppDataPath failed : no memory.");
        return false;
    }
    // A size of 0 is raised to 1, so a spec with a path never carries 0, the value FillCommandSpec
    // writes when there is no path.
    memSize_ = memSize == 0 ? 1 : memSize;
    return true;
}

void CRequest::SetLinkedRequest(CRequest* request)
{
    // Appends at the end of the chain and gives the new request this request's number; requests
    // already linked behind the new one keep theirs, and a text set with setJobId is not passed
    // on. The links are not owned, and the chain must not become a ring, or this walk would not
    // end.
    CRequest* last = this;
    while (last->linked_ != nullptr) last = last->linked_;
    last->linked_ = request;
    if (request != nullptr) request->jobId_ = jobId_;
}

int CRequest::EvaluateResponsePairs(const PairList*, int32_t, int32_t)
{
    return 0;
}

bool CRequest::CanSendAsStart()
{
    return true;
}

// Stores the identifier as a parameter and leaves jobId_ alone. The text takes precedence over the
// number in GetJobId and BuildParamSet.
bool CRequest::setJobId(const char* jobId)
{
    if (jobId == nullptr || jobId[0] == '\0') return false;
    return addParam(kJobIdName, jobId);
}

// The text parameter comes first, then the formatted number if the host assigns identifiers.
// Otherwise the result is empty until setJobId has been called.
std::string CRequest::GetJobId() const
{
    size_t index = FindParam(kJobIdName);
    if (index < params_.size()) return params_[index].GetValue();
    if (GetJobIdMode() == kJobIdByHost) return FormatJobId(jobId_);
    return {};
}

// Moves on at least once and skips refused numbers: 12345677 goes to 12345679. An identifier set
// as text is not changed.
void CRequest::NextJobId()
{
    do {
        ++jobId_;
    } while (!IsValidJobId(jobId_));
}

// Takes effect at the next fill; a spec filled before keeps its operation name and parameters.
void CRequest::SetPhase(int32_t phase)
{
    phase_ = phase;
}

int32_t CRequest::GetOperationId() const
{
    return operationId_;
}

CRequest* CRequest::GetLinkedRequest() const
{
    return linked_;
}

void CRequest::SetFlag(bool flag)
{
    flag_ = flag;
}

bool CRequest::GetFlag() const
{
    return flag_;
}

void CRequest::SetResponseHandler(CResponseHandler* handler)
{
    responseHandler_ = handler;
}

CResponseHandler* CRequest::GetResponseHandler() const
{
    return responseHandler_;
}

int CRequest::ReservedCheck(const std::string&, const PairList*, int32_t, int32_t)
{
    return 0;
}

std::string CRequest::GetReservedText() const
{
    return {};
}

uint32_t CRequest::BuildParamSet(cmdspec_t* spec)
{
    try {
        // Works on a copy, so the nodes added below do not stay in the request and it can be
        // filled again for another phase.
        NodeList set = params_;
        const int mode = GetJobIdMode();
        if (phase_ == kPhaseStart) {
            // A printer-assigned identifier sets bidi to "1", a host-assigned one to "0",
            // replacing a value set by the caller. Operations without an identifier keep theirs.
            if (mode == kJobIdByPrinter) InsertParamNode(set, node_t(kBidiName, "1"), true, false);
            if (mode == kJobIdByHost) InsertParamNode(set, node_t(kBidiName, "0"), true, false);
            // Merged after the bidi node, so a job parameter replaces a parameter of the same
            // name, bidi included.
            for (const node_t& node : jobParams_) InsertParamNode(set, node, true, false);
        }
        // An identifier set with setJobId wins over the numeric one.
        if (mode == kJobIdByHost) InsertParamNode(set, node_t(kJobIdName, FormatJobId(jobId_)), false, false);
        transport_node_t* nodes = nullptr;
        uint32_t count = 0;
        // 7 stands for memory shortage on both ways: a failed C allocation here, or bad_alloc from
        // the node copies below.
        if (!BuildTransportNodes(set, &nodes, &count)) return 7;
        // Written only on success. The old pointer is overwritten without being freed, so the spec
        // must not hold a tree on entry.
        spec->params = nodes;
        spec->paramCount = count;
        return 0;
    } catch (const std::bad_alloc&) {
        return 7;
    }
}

int CRequest::GetJobIdMode() const
{
    return JobIdMode(operationId_);
}

// The index holds until the list changes. Callers test it against the parameter count before using
// it.
size_t CRequest::FindParam(const char* name) const
{
    if (name == nullptr) return params_.size();
    for (size_t i = 0; i < params_.size(); ++i) {
        if (params_[i].GetName() == name) return i;
    }
    return params_.size();
}

void CRequest::NewJobId()
{
    // 0 is not a valid identifier, so a failed first draw leads to another round. A drawn
    // 4294967295 becomes 94967295; 300000050 becomes 50, which is refused, and the loop draws
    // again.
    jobId_ = 0;
    do {
        uint32_t value = 0;
        if (DrawRandom(&value)) jobId_ = value % kJobIdModulus;
    } while (!IsValidJobId(jobId_));
}

// 101 is the lowest number accepted.
bool CRequest::IsValidJobId(uint32_t jobId) const
{
    return jobId > 100 && jobId != kReservedJobId;
}

// ---- CSimpleRequest ----

CSimpleRequest::CSimpleRequest(const char* service, int32_t operationId, const char* jobDescription, int32_t phase)
    : CRequest(service, operationId, jobDescription, phase)
{
}

// Builds the copy through the constructor, so other parameters, job parameters, application data,
// path, link, handler and flag are not carried over.
std::unique_ptr<CRequest> CSimpleRequest::Clone() const
{
    try {
        auto clone = std::make_unique<CSimpleRequest>(GetServiceType(), operationId_,
                                                      jobDescription_.empty() ? nullptr : jobDescription_.c_str(),
                                                      phase_);
        // In host mode GetJobId falls back to the formatted number. The clone then holds this
        // request's identifier as text, and sends it in place of its own fresh number.
        std::string jobId = GetJobId();
        if (!jobId.empty()) clone->setJobId(jobId.c_str());
        return clone;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Stops at the first failure with the spec partly written. If the parameter tree was already
// attached by then, the holder of the spec still has to free it.
cmdspec_t* CSimpleRequest::FillCommandSpec(cmdspec_t* spec)
{
    if (spec == nullptr) return nullptr;
    if (!service_ || !CopyText(spec->service, *service_, kMaxNameUnits)) {
        COMLIB_LOG('e', 0, "failed to copy service-type in request command.");
        return nullptr;
    }
    if (!CopyText(spec->operation, GetOperationName(), kMaxNameUnits)) {
        COMLIB_LOG('e', 0, "failed to copy operation in request command.");
        return nullptr;
    }
    if (BuildParamSet(spec) != 0) {
        COMLIB_LOG('e', 0, "failed to set param-set in request command.");
        return nullptr;
    }
    // Lent, not copied: the pointer holds until the request is destroyed or SetAppData is called
    // again.
    spec->appData = appData_.get();
    spec->appDataSize = appDataSize_;
    // Cleared first, so that a reused spec does not keep an earlier path.
    spec->appDataPath[0] = '\0';
    spec->memSize = 0;
    if (appDataPath_) {
        // UTF-8 text never has more UTF-16 units than bytes, so here the size of the field alone
        // decides.
        if (!CopyText(spec->appDataPath, *appDataPath_, sizeof spec->appDataPath - 1)) {
            COMLIB_LOG('e', 0, "failed to copy AppDataPath in request command.");
            return nullptr;
        }
        spec->memSize = memSize_;
    }
    return spec;
}
