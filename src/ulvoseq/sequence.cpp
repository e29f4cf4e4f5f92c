/*
 * Runs one printer operation as a series of request and response exchanges, retrying the whole
 * series on a timeout. CUnitSeq::startAll sets up the transport session and loops over
 * fullSequence, which checks that the printer is ready, sends the start, takes the job identifier
 * from the answer, and then sends configuration, body and end. These steps go through SendRequest,
 * which resolves the address, fills the command, hands it to the session and turns the answer into
 * a result code. CJobSeq supplies the steps that the base class leaves empty. Jobs left open by a
 * failure are cancelled, since they would block later ones. Caller, transport and filter share one
 * session, so its ownership passes on at the end.
 */
#include "src/ulvoseq/sequence.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <set>

#include "platform/profile.h"
#include "platform/text.h"
#include "src/iptracker/name_resolver.h"
#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"
#include "src/shared/core_clock.h"
#include "src/shared/maker_namespace.h"
#include "src/shared/printer_open_jobs.h"

namespace {

// Pause between two attempts when the connect extension gives none.
constexpr uint32_t kDefaultPauseMs = 1000;
// Floor for the pause after a status report, so that an interval of 0 cannot make the reports run
// without a break.
constexpr uint32_t kMinReportPauseMs = 100;
// Counted in UTF-16 units, apart from the byte limit of the target field: a text has to meet both.
constexpr size_t kMaxAddressUnits = 255;
// Operation numbers are read together with a service type; PreCheck, for one, compares the pair
// and not the number alone.
constexpr int32_t kStatusOperation = 1;
constexpr int32_t kCancelJobOperation = 13;
constexpr int32_t kSetJobConfigurationOperation = 10;

// Stands in for a null pointer in log calls, because passing null to %s is undefined.
const char* Text(const char* text)
{
    return text != nullptr ? text : "(null)";
}

// These two codes drive three decisions: startAll repeats the sequence, fullSequence cancels
// instead of sending the end, and the search for a lost job looks again.
bool IsTimeout(uint32_t result)
{
    return result == resultcode::kTimeout || result == resultcode::kDataTimeout;
}

// A start request that got no answer the host could read: the printer may
// have opened the job all the same, or may open it later. (A refusal, a
// busy printer or a link that never carried the request opened nothing.)
// A stop asked for while the answer was awaited leaves the request with
// the printer.
bool StartAnswerLost(uint32_t start)
{
    switch (start) {
    case resultcode::kTimeout:
    case 5:  // the link closed before the answer was complete
    case resultcode::kNoMemory:
    case resultcode::kUnexpectedResponse:
    case resultcode::kTransport10:
    case resultcode::kDataTimeout: return true;
    // Success lands here too, so a start that was answered does not set off the search for a lost
    // job.
    default: return false;
    }
}

// After a lost start answer the printer is looked at again for twice as
// long as the answer was waited for (two minutes at most: a start held by
// status reports may have been waited for longer), so that a
// start it carries out late is still found, with pauses of a sixteenth of
// that wait between the looks.
constexpr std::chrono::milliseconds kLateJobMinPause{20};
// Bounds the pause for long waits: after a wait of 32 seconds a sixteenth would be 2 seconds, and
// the looks still come every second.
constexpr std::chrono::milliseconds kLateJobMaxPause{1000};
constexpr int kLateJobWindowFactor = 2;
constexpr std::chrono::milliseconds kLateJobMaxWindow{2 * 60 * 1000};

// The record's address, when it is a terminated text that fits the
// transport's field.
bool CopyAddress(const char* source, size_t sourceSize, char (&target)[QMORLET_TEXT_SIZE])
{
    // strnlen gives back sourceSize when it meets no terminator, so a record field filled to its
    // last byte is refused instead of being read past its end. The second test leaves room for the
    // terminator written below.
    size_t length = strnlen(source, sourceSize);
    if (length == sourceSize || length >= sizeof target) return false;
    std::string_view text(source, length);
    // A byte count does not settle this limit: a character of three UTF-8 bytes is one unit, and
    // one of four bytes is two.
    if (platform::Utf16Length(text) > kMaxAddressUnits) return false;
    std::memcpy(target, source, length);
    target[length] = '\0';
    return true;
}

// Chooses the resolver by the form of the address text. Null means that the form is none of the
// three handled here; ResolveConnectAddress reports that as a failure.
std::unique_ptr<iptracker::CNameResolver> generateResolver(const char* address)
{
    switch (iptracker::classifyAddress(address)) {
    case iptracker::kAddressV4: return std::make_unique<iptracker::CV4Resolver>();
    case iptracker::kAddressNoDot: return std::make_unique<iptracker::CV6Resolver>();
    case iptracker::kAddressName: return std::make_unique<iptracker::CBonjourResolver>();
    default: return nullptr;
    }
}

// The version decides whether the pointer is read at all: with version 0 the result is null,
// whatever the field holds. Callers still have to test for null.
const PrinterConnectExtension* Extension(const PrinterConnectInfo* connect)
{
    if (connect == nullptr || connect->extensionVersion == 0) return nullptr;
    return connect->extension;
}

// Goes through core::Clock, like the waits between attempts, and not straight to the system's
// sleep.
void Pause(uint32_t milliseconds)
{
    core::Clock().Sleep(std::chrono::milliseconds(milliseconds));
}

// Stop callback for an exchange that the caller may interrupt. The first context pointer is the
// connect record; the document and the second pointer play no part.
int StopQuery(const cmdspec_t*, void* connect, void*)
{
    return PrinterConnectStopRequested(static_cast<const PrinterConnectInfo*>(connect));
}

// How long the cancel of a job may take once the caller has asked to stop:
// long enough for a printer that answers, short against a silent one.
constexpr std::chrono::milliseconds kCancelGrace{2000};

// Stop callback for closing requests: it asks for a stop once the deadline behind the first
// context pointer is reached. That time point has to outlive the exchange.
int GraceOver(const cmdspec_t*, void* until, void*)
{
    return std::chrono::steady_clock::now() >= *static_cast<const std::chrono::steady_clock::time_point*>(until);
}

}  // namespace

// Building the text can run out of memory, which is why SendRequest calls this inside its try
// block.
std::string VendorNamespaceUri()
{
    return core::MakerNamespaceUri(core::kVendorCommandPath);
}

// Turns the caller's record into the transport's own structures. Results are 0, kFailure for bad
// input, or one of the resolve codes, and the outputs are complete only on 0. The two option words
// are joined as high and low half; the casts through uint32_t keep a negative low word from
// spreading its sign into the high half. For example, high 1 and low -1 give 0x1FFFFFFFF.
uint32_t ResolveConnectAddress(const PrinterConnectInfo* connect, TransportConnectData* data,
                               TransportRetryPair* retry, uint64_t* optionSource)
{
    if (connect == nullptr || data == nullptr || retry == nullptr || optionSource == nullptr) {
        COMLIB_LOG('e', 0, "invalid parameter.");
        return resultcode::kFailure;
    }
    *data = TransportConnectData{};
    // The word also carries the CONNECT_FLAG bits, so it has to be masked before it is compared
    // with a port type.
    const int32_t portType = static_cast<int32_t>(connect->portTypeWord & PORT_TYPE_MASK);
    data->portType = portType;
    if (portType != PORT_TYPE_NAME) {
        if (!CopyAddress(connect->address, sizeof connect->address, data->address)) {
            COMLIB_LOG('e', 0, "failed to copy str(%.*s)", static_cast<int>(strnlen(connect->address, 255)),
                       connect->address);
            return resultcode::kFailure;
        }
        // For an address given directly this value comes from the record; for a resolved name the
        // scope of the found address takes its place.
        data->value4 = connect->value4;
    } else {
        char name[QMORLET_TEXT_SIZE] = {};
        if (!CopyAddress(connect->address, sizeof connect->address, name)) {
            COMLIB_LOG('e', 0, "failed to copy str(%.*s)", static_cast<int>(strnlen(connect->address, 255)),
                       connect->address);
            return resultcode::kFailure;
        }
        auto resolver = generateResolver(name);
        if (!resolver) {
            COMLIB_LOG('e', 0, "generateResolver() returned null in ulvoseq.");
            return resultcode::kFailure;
        }
        // The options ask for either address family but for one result, and the code below uses
        // the first entry.
        std::vector<iptracker::ResolvedAddress> addresses;
        int resolved = resolver->resolve(
            name, iptracker::IPTRACK_OPTION_V4 | iptracker::IPTRACK_OPTION_V6 | iptracker::IPTRACK_OPTION_ONE,
            &addresses);
        if (resolved != iptracker::IPTRACK_S_OK) {
            COMLIB_LOG('e', static_cast<uint32_t>(resolved), "could not resolve IP address from bonjour name(%s).",
                       name);
            // Not found and try again keep codes of their own so that callers can tell them apart;
            // other resolver errors share kResolveFailed.
            if (resolved == iptracker::IPTRACK_E_RESOLVE_NOTFOUND) return resultcode::kResolveNotFound;
            if (resolved == iptracker::IPTRACK_E_RESOLVE_TRYAGAIN) return resultcode::kResolveTryAgain;
            return resultcode::kResolveFailed;
        }
        // A resolver may report success with an empty list, and front() on an empty vector would
        // be undefined.
        if (addresses.empty()) {
            COMLIB_LOG('e', 0,
                       "IP address resolution was successful but retreived no address from bonjour name(%s).", name);
            return resultcode::kResolveNotFound;
        }
        const iptracker::ResolvedAddress& first = addresses.front();
        // The added 1 counts the terminator of c_str(). Without it CopyAddress would find no
        // terminator inside the given size and refuse each address.
        if (!CopyAddress(first.address.c_str(), first.address.size() + 1, data->address)) {
            COMLIB_LOG('e', 0, "failed to copy str(%s)", first.address.c_str());
            return resultcode::kFailure;
        }
        // From here on the transport sees a plain address: the port type changes from name to the
        // family that was found.
        if (first.family == iptracker::kFamilyV4) {
            data->portType = PORT_TYPE_IPV4;
        } else if (first.family == iptracker::kFamilyV6) {
            data->portType = PORT_TYPE_IPV6;
        } else {
            COMLIB_LOG('e', first.family, "illegal address family(%d)", first.family);
            return resultcode::kFailure;
        }
        data->value4 = static_cast<int32_t>(first.scope);
    }
    data->value1 = connect->value1;
    data->value2 = connect->value2;
    data->value3 = connect->value3;
    // These values go to the transport with each command; the repetition of the whole sequence is
    // counted separately in startAll.
    retry->retryCount = connect->retryCount;
    retry->retryTiming = connect->retryTiming;
    *optionSource = (static_cast<uint64_t>(static_cast<uint32_t>(connect->optionHigh)) << 32) |
                    static_cast<uint32_t>(connect->optionLow);
    return 0;
}

// ---- callback adapters ----

namespace sequence_callbacks {

// Transport callback that reads the announced data size into *sizeOut. It returns 0 when a size
// was stored and -1 when an argument is null, the text is no decimal number, or the filter reports
// some other code.
int DataSize(const cmdspec_t* document, void* dataSizeFilter, void* sizeOut)
{
    if (document == nullptr || dataSizeFilter == nullptr || sizeOut == nullptr) return -1;
    auto* filter = static_cast<CResponseFilter*>(dataSizeFilter);
    // The filter borrows the document, with no session, and Detach gives it up again right after
    // reading. Otherwise the filter would go on to free a document that it does not own. The
    // const_cast is needed only for the parameter type.
    filter->AttachResponse(const_cast<cmdspec_t*>(document), 1, nullptr);
    std::string text;
    const uint32_t code = filter->ExtractValueText(text);
    filter->Detach();
    auto* size = static_cast<uint32_t*>(sizeOut);
    if (code == 0) {
        uint32_t value = 0;
        if (!admbase::string10_to_uint32(text.c_str(), 10, &value)) return -1;
        *size = value;
        return 0;
    }
    // A missing or empty size element is no error: the size becomes 0 and the exchange goes on.
    if (code == resultcode::kValueMissing || code == resultcode::kValueEmpty) {
        *size = 0;
        return 0;
    }
    return -1;
}

// Reports the printer's status to the caller's callback, then waits. The filter turns the document
// into a text and a number; without a filter the callback gets an empty text and 0. A record
// without a callback still causes the wait.
int StatusReportAlways(const cmdspec_t* document, void* filter, void* record)
{
    const auto* info = static_cast<const ProgressCallbackInfo*>(record);
    if (info == nullptr) return 0;
    if (info->callback != nullptr) {
        std::string text;
        int number = 0;
        if (filter != nullptr) {
            auto* reader = static_cast<CResponseFilter*>(filter);
            // Reports can come without a document, in which case the count has to be 0 to match
            // the null pointer.
            reader->AttachResponse(const_cast<cmdspec_t*>(document), document != nullptr ? 1 : 0, nullptr);
            reader->ExtractValueText(text);
            number = reader->ExtractValueNumber(text.c_str());
            reader->Detach();
        }
        // A nonzero answer goes straight back to the transport, without the pause.
        if (int answer = info->callback(text.c_str(), number, info->user); answer != 0) return answer;
    }
    // An interval of 0 or 50 waits 100 ms, one of 500 waits 500 ms.
    Pause(std::max(info->intervalMs, kMinReportPauseMs));
    return 0;
}

// Same report, but skipped when no document came, and then without a pause as well.
// AddStatusOption chooses between the two forms by the mode.
int StatusReportWithResponse(const cmdspec_t* document, void* filter, void* record)
{
    if (document == nullptr || record == nullptr) return 0;
    return StatusReportAlways(document, filter, record);
}

// Reports the counter behind the first context pointer, or 0 without one. The text argument is
// null here, unlike in status reports, so a callback shared between both has to allow for that.
int Progress(const cmdspec_t*, void* counter, void* record)
{
    const auto* info = static_cast<const ProgressCallbackInfo*>(record);
    if (info == nullptr) return 0;
    if (info->callback != nullptr) {
        const uint32_t value = counter != nullptr ? *static_cast<const uint32_t*>(counter) : 0;
        if (int answer = info->callback(nullptr, static_cast<int>(value), info->user); answer != 0) return answer;
    }
    // No floor applies here: an interval of 0 adds no wait, so progress reports need not slow the
    // sending down.
    Pause(info->intervalMs);
    return 0;
}

}  // namespace sequence_callbacks

// ---- CSequence ----

CSequence::CSequence(int, bool makeJobDescription)
{
    // When no description is made it stays empty, and a lost start has to be traced by comparing
    // job lists (see NeedsOpenJobList).
    if (makeJobDescription) admbase::CreateUuidString(jobDescription_);
    // With nothrow a failed allocation leaves the pointer null instead of throwing from the
    // constructor; startAll and SendRequest test for it.
    morlet_.reset(new (std::nothrow) CMorletMng);
}

CSequence::~CSequence() = default;

void CSequence::SetAuxValue(int32_t value)
{
    auxValue_ = value;
}

void CSequence::SetAuxPair(int32_t first, int32_t second)
{
    auxPair_ = {first, second};
}

void CSequence::SetAuxCode(int32_t code)
{
    auxCode_ = code;
}

int32_t CSequence::GetAuxCode() const
{
    return auxCode_;
}

const char* CSequence::GetJobDescription() const
{
    return jobDescription_.c_str();
}

// The nodes are added to the start request in CJobSeq::StartRequest, on a clone, so that they do
// not travel with the body.
void CSequence::AddJobParameter(const node_t& node)
{
    jobParams_.push_back(node);
}

// The record and the filter are kept as pointers, here and in the other callback setters. Both
// have to stay valid until the sequence has finished.
void CSequence::SetEndCallback(const ProgressCallbackInfo* record, CResponseFilter* filter)
{
    endCallback_ = {record, filter};
}

// Progress reports read no response, so no filter is stored; the second argument is ignored.
void CSequence::SetBodyProgress(const ProgressCallbackInfo* record, int32_t)
{
    bodyProgress_ = {record, nullptr};
}

void CSequence::SetBodyCallback(const ProgressCallbackInfo* record, CResponseFilter* filter)
{
    bodyCallback_ = {record, filter};
}

void CSequence::SetStartCallback(const ProgressCallbackInfo* record, CResponseFilter* filter)
{
    startCallback_ = {record, filter};
}

// Passed to the transport under a callback kind of its own, next to the ordinary start callback.
// It is reported only with a response, whatever the mode says.
void CSequence::SetStartExtra(const ProgressCallbackInfo* record, CResponseFilter* context)
{
    startExtra_ = {record, context};
}

// A list that is not empty makes CJobSeq send one more request between start and body.
void CSequence::SetJobConfigParams(const NodeList& list)
{
    jobConfig_ = list;
}

// The bits steer PreCheck, the choice of status callback and the option flags of each command, so
// set them before startAll.
void CSequence::SetMode(uint32_t mode)
{
    mode_ = mode;
}

uint32_t CSequence::GetMode() const
{
    return mode_;
}

bool CSequence::IsReserved() const
{
    return false;
}

// ---- CUnitSeq ----

CUnitSeq::CUnitSeq(int unused, bool makeJobDescription) : CSequence(unused, makeJobDescription) {}

// Runs the sequence, and again after timeouts, then offers the session to the filter. Once the
// filter has taken it, morlet_ is null and another call fails, so a sequence serves one successful
// hand-over.
uint32_t CUnitSeq::startAll(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter)
{
    int64_t retries = 0;
    uint32_t pause = kDefaultPauseMs;
    if (connect != nullptr) {
        retries = connect->retryCount;
        if (const PrinterConnectExtension* extension = Extension(connect)) {
            // Zero in the extension means not set: the record's retry count and the default pause
            // then stay in force.
            if (extension->retryCount != 0) retries = extension->retryCount;
            if (extension->retryIntervalMs != 0) pause = extension->retryIntervalMs;
        }
    }
    if (!morlet_) {
        COMLIB_LOG('e', 0, "session is null:this sequence may be already used. sequence can not be re-used.");
        return resultcode::kFailure;
    }
    TransportConnectData data{};
    TransportRetryPair retry{};
    uint64_t optionSource = 0;
    // Resolving here gives Initialize its address, and it also rejects a null connect before
    // connect is read below. SendRequest resolves again for each command.
    if (uint32_t resolved = ResolveConnectAddress(connect, &data, &retry, &optionSource); resolved != 0)
        return resolved;
    if (request == nullptr) return resultcode::kFailure;
    const std::string operation = request->GetOperationName();
    if (!morlet_->Initialize(&data, connect->portTypeWord, request->GetServiceType(), operation.c_str())) {
        COMLIB_LOG('e', 0, "Initialize() failed.");
        return resultcode::kFailure;
    }

    uint32_t attempt = 0;
    uint32_t result = 0;
    while (true) {
        result = fullSequence(request, connect, filter, attempt);
        // The retry count excludes the first run: with 2, attempts 0, 1 and 2 run, and after the
        // third 3 > 2 ends the loop. Zero or a negative count gives one run. The 64-bit type keeps
        // the sum and the comparison free of overflow.
        if (!IsTimeout(result) || static_cast<int64_t>(attempt) + 1 > retries) break;
        ++attempt;
        // A stop during the pause replaces the timeout as the result, so the caller sees its own
        // stop and not the failure before it.
        if (!core::PauseUnlessStopped(connect, std::chrono::milliseconds(pause))) {
            COMLIB_LOG('d', resultcode::kTransport10, "[[STOP]] asked by the caller");
            result = resultcode::kTransport10;
            break;
        }
        COMLIB_LOG('d', result, "[[RETRY]] by timeout");
    }

    // The filter keeps the session alive while its owner reads the last
    // response; only hand over the session that the filter holds.
    if (filter != nullptr && filter->GetSession() == morlet_.get() && filter->SetOwnsSession(true))
        morlet_.release();
    return result;
}

// Sends a request that tidies up after a failure: a cancel, or a query looking for the job to
// cancel. If the caller has already asked to stop, the exchange gets kCancelGrace of 2 seconds;
// otherwise the transport's usual limits apply.
uint32_t CUnitSeq::SendClosing(CRequest* closing, const PrinterConnectInfo* connect, CResponseFilter* filter,
                               uint32_t attempt)
{
    // It goes out although the caller asks to stop, but does not keep it
    // waiting long for a printer that has fallen silent.
    const std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + kCancelGrace;
    // The option holds the address of the local deadline, so both have to live until SendRequest
    // returns.
    const TransportCallbackOption grace{&GraceOver, const_cast<std::chrono::steady_clock::time_point*>(&until),
                                        nullptr, QMORLET_CALLBACK_STOP};
    const bool stopping = PrinterConnectStopRequested(connect);
    // Keeps SendRequest from adding the caller's stop query, which would end this exchange at once
    // when a stop is pending. The flag is set back below so that later requests can be stopped
    // again.
    stoppable_ = false;
    const uint32_t result =
        SendRequest(closing, connect, filter, attempt, stopping ? &grace : nullptr, stopping ? 1 : 0);
    stoppable_ = true;
    return result;
}

// Cancels one job by its identifier. The result also tells CancelLostStartJob whether the printer
// knew the job.
uint32_t CUnitSeq::CancelJob(CRequest* request, const PrinterConnectInfo* connect, uint32_t attempt,
                             const std::string& jobId)
{
    CSimpleRequest cancel(request->GetServiceType(), kCancelJobOperation, nullptr, kPhaseStart);
    if (!cancel.addParam("ulvo:jobID", jobId.c_str())) return resultcode::kFailure;
    // A separate filter leaves the caller's filter with the response it already holds, including
    // the details of the failure being handled.
    CResponseFilter cancelFilter;
    const uint32_t cancelled = SendClosing(&cancel, connect, &cancelFilter, attempt);
    COMLIB_LOG('d', cancelled, "CUnitSeq::fullSequence cancelled the job it could not end. jobID[%s]", jobId.c_str());
    return cancelled;
}

// Looks in the printer's status for the job with this run's description and cancels it. A timeout
// or a missing job gives kNotYet, which means look again; an answer that cannot be used gives
// kUnknown, which ends the search.
CUnitSeq::LateJob CUnitSeq::CancelJobDescribed(CRequest* request, const PrinterConnectInfo* connect,
                                               uint32_t attempt)
{
    CSimpleRequest query(request->GetServiceType(), kStatusOperation, nullptr, kPhaseStart);
    CResponseFilter jobs;
    if (const uint32_t asked = SendClosing(&query, connect, &jobs, attempt); asked != 0)
        return IsTimeout(asked) ? LateJob::kNotYet : LateJob::kUnknown;
    if (jobs.GetResponseResult() != kResponseOk) return LateJob::kUnknown;
    const transport_node_t* job = nullptr;
    if (jobs.FindElement(&job, "ulvo:jobinfo", "ulvo:job_description", jobDescription_.c_str()) != kElementFound)
        return LateJob::kNotYet;
    const char* id = jobs.FindDescendantValue(job, "jobID");
    // Without an identifier there is nothing a cancel could name, and looking again is not
    // attempted.
    if (id == nullptr || *id == '\0') return LateJob::kUnknown;
    // The result goes to the log only: once the job has been found, the search is over.
    CancelJob(request, connect, attempt, id);
    return LateJob::kClosed;
}

// The list costs an extra exchange before the start, so it is fetched only when a job is opened,
// has no description to be found by, and gets its identifier from the printer.
bool CUnitSeq::NeedsOpenJobList(CRequest* request) const
{
    return OpensJob() && jobDescription_.empty() && request->GetJobIdMode() == kJobIdByPrinter;
}

// Adds the identifiers of the jobs in the printer's status to ids. With closing set, the query
// goes out despite a stop request. With undescribedOnly, jobs that carry a description are left
// out, since this run's job has none.
uint32_t CUnitSeq::ListOpenJobs(CRequest* request, const PrinterConnectInfo* connect, uint32_t attempt, bool closing,
                                bool undescribedOnly, std::set<std::string>* ids)
{
    CSimpleRequest query(request->GetServiceType(), kStatusOperation, nullptr, kPhaseStart);
    CResponseFilter jobs;
    const uint32_t sent =
        closing ? SendClosing(&query, connect, &jobs, attempt) : SendRequest(&query, connect, &jobs, attempt, nullptr, 0);
    if (sent != 0) return sent;
    // SendRequest can return 0 for a refusal without a detail code, so the response itself is
    // checked before its jobs count as a complete list.
    if (jobs.GetResponseResult() != kResponseOk) return resultcode::kFailure;
    for (uint32_t index = 0; index < jobs.GetResponseCount(); ++index) {
        const cmdspec_t* document = jobs.GetResponseNode(index);
        if (document == nullptr || document->params == nullptr) continue;
        for (uint32_t param = 0; param < document->paramCount; ++param) {
            for (const transport_node_t* job : CollectElementNodesByName(&document->params[param], "ulvo:jobinfo")) {
                const char* id = jobs.FindDescendantValue(job, "jobID");
                // A job without an identifier can be neither compared nor cancelled, so it is
                // passed over.
                if (id == nullptr || *id == '\0') continue;
                const char* description = jobs.FindDescendantValue(job, "ulvo:job_description");
                if (undescribedOnly && description != nullptr && *description != '\0') continue;
                // The set drops repeats: a job listed in two documents counts once, which matters
                // where the new ones are counted.
                ids->insert(id);
            }
        }
    }
    return 0;
}

// Finds this run's job as the one that was not open before the start. The earlier list holds
// described jobs as well, while this one holds only jobs without a description, so another host's
// described job cannot be mistaken for it.
CUnitSeq::LateJob CUnitSeq::CancelNewUndescribedJob(CRequest* request, const PrinterConnectInfo* connect,
                                                    uint32_t attempt, const std::set<std::string>& openBefore)
{
    std::set<std::string> open;
    if (const uint32_t listed = ListOpenJobs(request, connect, attempt, true, true, &open); listed != 0)
        return IsTimeout(listed) ? LateJob::kNotYet : LateJob::kUnknown;
    std::vector<std::string> fresh;
    // For example, with 3 open before and 3 and 7 open now, only 7 is new and gets cancelled.
    for (const std::string& id : open)
        if (openBefore.count(id) == 0) fresh.push_back(id);
    if (fresh.empty()) return LateJob::kNotYet;
    // The printer runs one job of a service at a time, so a job of this run
    // is the only new one; with more, none can be told to be this run's.
    if (fresh.size() > 1) {
        COMLIB_LOG('e', 0, "CUnitSeq::fullSequence cannot tell its job among %u new ones.",
                   static_cast<unsigned>(fresh.size()));
        return LateJob::kUnknown;
    }
    CancelJob(request, connect, attempt, fresh.front());
    return LateJob::kClosed;
}

// Makes one look for the job, by the surest means at hand. Only kNotYet asks for another look.
CUnitSeq::LateJob CUnitSeq::CancelLostStartJob(CRequest* request, const PrinterConnectInfo* connect,
                                               uint32_t attempt, const std::string& jobId,
                                               const std::optional<std::set<std::string>>& openBefore)
{
    // The host named it, the printer lists it under this run's
    // description, or it is the one new job of a start without one.
    if (request->GetJobIdMode() == kJobIdByHost && !jobId.empty()) {
        const uint32_t cancelled = CancelJob(request, connect, attempt, jobId);
        if (cancelled == 0) return LateJob::kClosed;
        // An unknown identifier may mean that the printer has not opened the job yet, so it counts
        // like a timeout. Other refusals would not change by asking again.
        return cancelled == resultcode::kNgIllegalJobId || IsTimeout(cancelled) ? LateJob::kNotYet
                                                                                : LateJob::kUnknown;
    }
    if (request->GetJobIdMode() == kJobIdByPrinter && !jobDescription_.empty())
        return CancelJobDescribed(request, connect, attempt);
    if (openBefore) return CancelNewUndescribedJob(request, connect, attempt, *openBefore);
    // Nothing identifies the job, for instance because the list before the start could not be
    // read. Cancelling a guess could hit another host's job.
    return LateJob::kUnknown;
}

void CUnitSeq::CancelLostStart(CRequest* request, const PrinterConnectInfo* connect, uint32_t attempt,
                               const std::string& jobId, const std::optional<std::set<std::string>>& openBefore,
                               std::chrono::milliseconds waited)
{
    // A printer that is slow to answer may carry the start out only after
    // the host gave up on it, and would then refuse every later job while
    // that one stays open: a look that finds no job (a cancel refused for a
    // job the printer does not hold yet, or a printer too busy to answer)
    // is made again until the window ends. The looks go out even when the
    // caller asks to stop, as the cancel does.
    const platform::Clock::SteadyTime until =
        core::Clock().Now() + std::min<std::chrono::milliseconds>(kLateJobWindowFactor * waited, kLateJobMaxWindow);
    // After a wait of 8 seconds the looks come every 500 ms for 16 seconds. A wait of 160 ms would
    // give 10 ms, raised to 20; one of 90 seconds gives pauses of 1 second and a window cut from
    // 180 to 120 seconds.
    const std::chrono::milliseconds pause = std::clamp(waited / 16, kLateJobMinPause, kLateJobMaxPause);
    // The look comes before the time check, so at least one is made even when the wait was 0. The
    // window does not interrupt a look that is under way.
    while (CancelLostStartJob(request, connect, attempt, jobId, openBefore) == LateJob::kNotYet) {
        if (core::Clock().Now() >= until) {
            COMLIB_LOG('d', 0, "CUnitSeq::fullSequence found no job that its lost start opened.");
            return;
        }
        core::Clock().Sleep(pause);
    }
}

// One attempt: readiness check, list of open jobs where needed, start, configuration, body, end,
// and the cancel if something stays open. The order matters, because the list has to be taken
// before the start, and the later steps need the identifier that the start brings.
uint32_t CUnitSeq::fullSequence(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                                uint32_t attempt)
{
    if (request == nullptr) return resultcode::kFailure;
    if (attempt > 0) {
        request->NextJobId();
        // The identifier an earlier attempt put on the request still names
        // that attempt's job, which the printer may hold open; a job whose
        // identifier the host assigns starts again under the new one.
        if (request->GetJobIdMode() == kJobIdByHost) {
            char id[16];
            // Eight digits with leading zeros: 42 becomes 00000042. The largest 32-bit number has
            // ten digits, so 16 bytes suffice.
            std::snprintf(id, sizeof id, "%08u", request->GetJobIdNumber());
            if (!request->setJobId(id)) return resultcode::kFailure;
        }
    }

    // Comes before anything is opened, so returning here leaves no job behind.
    if (uint32_t blocked = PreCheck(connect, request, attempt); blocked != 0) {
        COMLIB_LOG('d', blocked, "PreCheck blocked process.");
        return blocked;
    }

    // The printer's open jobs before the start: after a lost start answer,
    // a new one among them is the job this run opened. A printer that does
    // not answer now would not answer the start either.
    std::optional<std::set<std::string>> openBefore;
    // This record hangs on the connect data and so can spare a later run the query. It is null
    // when no list is needed or the caller supplies none.
    PrinterOpenJobs* const runJobs = NeedsOpenJobList(request) ? PrinterConnectOpenJobs(connect) : nullptr;
    const char* const service = request->GetServiceType() != nullptr ? request->GetServiceType() : "";
    // The stored list is used only on a first attempt for the same service. A retry follows a
    // timeout, after which the printer's jobs may have changed.
    if (runJobs != nullptr && runJobs->known && attempt == 0 && runJobs->service == service) {
        openBefore = runJobs->ids;
    } else if (NeedsOpenJobList(request)) {
        std::set<std::string> ids;
        // Described jobs are wanted here too, as all of them were open before. If the list fails
        // for a reason other than a timeout or a stop, the start still goes ahead, but openBefore
        // stays unset and cannot help to find a lost job.
        const uint32_t listed = ListOpenJobs(request, connect, attempt, false, false, &ids);
        if (listed == 0)
            openBefore = std::move(ids);
        else if (IsTimeout(listed) || listed == resultcode::kTransport10)
            return listed;
    }
    // Known again only once this job has closed cleanly.
    if (runJobs != nullptr) runJobs->known = false;

    // A start that never leaves the host leaves nothing to look for.
    if (PrinterConnectStopRequested(connect)) return resultcode::kTransport10;
    // The time spent on the start sets how long a lost job is searched for, so the clock starts
    // after the checks and the list query.
    const platform::Clock::SteadyTime sent = core::Clock().Now();
    const uint32_t start = StartRequest(request, connect, filter, attempt);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(core::Clock().Now() - sent);

    std::string jobId;
    // The printer's answer takes precedence; the identifier on the request is the fallback, which
    // serves jobs named by the host.
    if (const char* answered = filter != nullptr ? filter->GetJobId() : nullptr; answered != nullptr && *answered)
        jobId = answered;
    else
        jobId = request->GetJobId();

    // A job can print without its configuration, so a failure is logged and does not change the
    // result.
    if (uint32_t configured = SetJobConfiguration(connect, attempt, jobId, request->GetServiceType());
        configured != 0)
        COMLIB_LOG('e', configured, "CUnitSeq::fullSequence failed at setjobconf, ignoring.");

    // Both stay 0 when their step is not reached, so the checks at the end report only steps that
    // ran.
    uint32_t body = 0;
    uint32_t end = 0;
    // A start that succeeds without an identifier has no job to fill or close: body and end are
    // skipped and the result is 0.
    if (start == 0 && !jobId.empty()) {
        bool bodyTimedOut = false;
        if (request->setJobId(jobId.c_str())) {
            body = SendBody(request, connect, filter, attempt, jobId);
            bodyTimedOut = IsTimeout(body);
        } else {
            body = resultcode::kFailure;
        }
        // After a body timeout the end is not sent; the cancel below closes the job instead. Any
        // other body failure still sends the end, because the printer can answer.
        if (!bodyTimedOut) {
            CSimpleRequest endRequest(request->GetServiceType(), request->GetOperationId(), jobDescription_.c_str(),
                                      kPhaseEnd);
            if (endRequest.setJobId(jobId.c_str())) {
                // A filter of its own keeps the answer to the end from replacing the response that
                // the caller will read.
                CResponseFilter endFilter;
                end = SendEnd(&endRequest, connect, &endFilter, attempt, jobId);
            } else {
                end = resultcode::kFailure;
            }
        }
        // A job left open holds the printer: the retry's job would be
        // refused, and a body request the printer still carries out late
        // would change it after this run has been confirmed.
        if (bodyTimedOut || end != 0) CancelJob(request, connect, attempt, jobId);
    } else if (StartAnswerLost(start)) {
        // The printer may have opened the job whose answer never came, or
        // may still open it, and would refuse every later job while it
        // stays open.
        CancelLostStart(request, connect, attempt, jobId, openBefore, waited);
    }

    // The list from before the start is right again once this job has closed cleanly. After a
    // failure it stays marked unknown and the next run asks the printer.
    if (runJobs != nullptr && openBefore && start == 0 && !jobId.empty() && body == 0 && end == 0) {
        runJobs->ids = *openBefore;
        runJobs->service = service;
        runJobs->known = true;
    }

    // The earliest failure wins. How the cancel went does not show in the result, so a timeout
    // still leads startAll to a retry.
    if (start != 0) {
        COMLIB_LOG('e', start, "CUnitSeq::fullSequence failed at start-request.");
        return start;
    }
    if (body != 0) {
        COMLIB_LOG('e', body, "CUnitSeq::fullSequence failed at body-request.");
        return body;
    }
    if (end != 0) {
        COMLIB_LOG('e', end, "CUnitSeq::fullSequence failed at end-request.");
        return end;
    }
    return 0;
}

// Asks the printer for its status and returns 0 when the sequence may go on. The cases that need
// no question are settled first, without any exchange.
uint32_t CUnitSeq::PreCheck(const PrinterConnectInfo* connect, CRequest* request, uint32_t attempt)
{
    if (request != nullptr && request->GetServiceType() != nullptr) {
        const char* service = request->GetServiceType();
        const int32_t operation = request->GetOperationId();
        // A status query would only ask the same thing twice, and the maintenance cancel has to
        // reach a printer that is busy.
        if ((platform::EqualsNoCase(service, "print") && operation == kStatusOperation &&
             (mode_ & kModeOptionFlag2) == 0) ||
            (platform::EqualsNoCase(service, "maintenance") && operation == kCancelJobOperation)) {
            COMLIB_LOG('d', 0, "PreCheck through by serv/op: %s/%u", service, static_cast<unsigned>(operation));
            return 0;
        }
    }
    bool lenient = (mode_ & kModePreCheckLenient) != 0;
    if (connect != nullptr) {
        const uint32_t word = connect->portTypeWord;
        const uint32_t portType = word & PORT_TYPE_MASK;
        // The USB types count as near unless the flag has them treated like the other links. Each
        // of the two groups has its own mode bit, and a group whose bit is clear skips the check.
        const bool near = (portType == PORT_TYPE_USB || portType == PORT_TYPE_USB_2) &&
                          (word & CONNECT_FLAG_USB_AS_OTHERS) == 0;
        if ((near && (mode_ & kModePreCheckUsb) == 0) || (!near && (mode_ & kModePreCheckOthers) == 0)) {
            COMLIB_LOG('d', 0, "PreCheck through by conntype/mode: %d/%#x", static_cast<int>(word), mode_);
            return 0;
        }
        if ((word & CONNECT_FLAG_NO_PRECHECK) != 0) {
            COMLIB_LOG('d', 0, "PreCheck through by override switch");
            return 0;
        }
        // The connect record can add leniency to what the mode allows, but cannot take it away.
        if ((word & CONNECT_FLAG_PRECHECK_FAILURE_PASSES) != 0) lenient = true;
    }

    std::string uuid;
    admbase::CreateUuidString(uuid);
    CSimpleRequest status("print", kStatusOperation, uuid.c_str(), kPhaseStart);
    // Keeps SendRequest from setting QMORLET_OPTION_FLAG_2 on this query, even when the mode asks
    // for it.
    status.SetFlag(true);
    CResponseFilter filter;
    if (uint32_t sent = SendRequest(&status, connect, &filter, attempt, nullptr, 0); sent != 0) {
        // Leniency covers a query that SendRequest reports as failed. A response that is read but
        // not OK, or a status that blocks, still stops the sequence below.
        if (lenient) {
            COMLIB_LOG('d', sent, "PreCheck failed with code %d, but ignored by mode-setting.", static_cast<int>(sent));
            return 0;
        }
        return sent;
    }
    if (filter.GetResponseResult() != kResponseOk) {
        COMLIB_LOG('e', 0, "received non-OK response in PreCheck.");
        return resultcode::kFailure;
    }
    const char* value = filter.GetElementValue("ulvo:status");
    if (value == nullptr) {
        COMLIB_LOG('e', 0, "status not found in response, in PreCheck.");
        return resultcode::kFailure;
    }
    // Only these two let a job start, compared without regard to case; any other status, including
    // an empty one, gives kBusy.
    if (platform::EqualsNoCase(value, "idle") || platform::EqualsNoCase(value, "sleep")) return 0;
    COMLIB_LOG('d', 0, "PreCheck blocks farther process: status=%s", value);
    return resultcode::kBusy;
}

// Adds nothing without a record. The option carries the caller's own pointers, and the const_cast
// only fits them to the transport's untyped context.
void CUnitSeq::AddStatusOption(std::vector<TransportCallbackOption>& options, const Report& report) const
{
    if (report.record == nullptr) return;
    TransportCallback callback = (mode_ & kModeReportWithoutResponse) != 0 ? &sequence_callbacks::StatusReportAlways
                                                                            : &sequence_callbacks::StatusReportWithResponse;
    options.push_back({callback, static_cast<void*>(report.filter),
                       const_cast<ProgressCallbackInfo*>(report.record), QMORLET_CALLBACK_STATUS});
}

// Gathers the callbacks for the body requests. The list holds pointers to the filter and to both
// counters, so these have to outlive the sending. The size callback is present in each case, so
// the list is not empty.
std::vector<TransportCallbackOption> CUnitSeq::BodyOptions(CResponseFilter* sizeFilter, uint32_t* dataSize,
                                                           uint32_t* progress) const
{
    std::vector<TransportCallbackOption> options;
    options.push_back({&sequence_callbacks::DataSize, sizeFilter, dataSize, QMORLET_CALLBACK_DATA_SIZE});
    if (bodyProgress_.record != nullptr) {
        options.push_back({&sequence_callbacks::Progress, progress,
                           const_cast<ProgressCallbackInfo*>(bodyProgress_.record), QMORLET_CALLBACK_PROGRESS});
    }
    AddStatusOption(options, bodyCallback_);
    return options;
}

std::vector<TransportCallbackOption> CUnitSeq::StartOptions() const
{
    std::vector<TransportCallbackOption> options;
    AddStatusOption(options, startCallback_);
    if (startExtra_.record != nullptr) {
        options.push_back({&sequence_callbacks::StatusReportWithResponse, static_cast<void*>(startExtra_.filter),
                           const_cast<ProgressCallbackInfo*>(startExtra_.record), QMORLET_CALLBACK_START_STATUS});
    }
    return options;
}

// Sends the caller's request as it is, without changing its phase or adding job parameters;
// CJobSeq does both on a clone.
uint32_t CUnitSeq::StartRequest(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                                uint32_t attempt)
{
    std::vector<TransportCallbackOption> options = StartOptions();
    return SendRequest(request, connect, filter, attempt, options.empty() ? nullptr : options.data(),
                       static_cast<uint32_t>(options.size()));
}

// The base class has no body, and 0 lets fullSequence go on to the end as if one had been sent.
// SendEnd and SetJobConfiguration below work the same way.
uint32_t CUnitSeq::SendBody(CRequest*, const PrinterConnectInfo*, CResponseFilter*, uint32_t, const std::string&)
{
    return 0;
}

uint32_t CUnitSeq::SendEnd(CRequest*, const PrinterConnectInfo*, CResponseFilter*, uint32_t, const std::string&)
{
    return 0;
}

uint32_t CUnitSeq::SetJobConfiguration(const PrinterConnectInfo*, uint32_t, const std::string&, const char*)
{
    return 0;
}

uint32_t CUnitSeq::CheckResponse()
{
    return 0;
}

// Carries out one exchange, and the other steps all come through here. Returns 0 or a result code;
// the response stays attached to the filter in either case once the transport has delivered it. A
// 0 does not prove an OK answer: a refusal without a detail code passes too, so callers that
// depend on OK check the filter.
uint32_t CUnitSeq::SendRequest(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                               uint32_t attempt, const TransportCallbackOption* options, uint32_t optionCount)
{
    if (filter == nullptr || request == nullptr || !morlet_) return resultcode::kFailure;

    TransportConnectData data{};
    TransportRetryPair retry{};
    uint64_t optionSource = 0;
    if (uint32_t resolved = ResolveConnectAddress(connect, &data, &retry, &optionSource); resolved != 0)
        return resolved;

    uint64_t low = 0;
    if ((mode_ & kModeOptionFlag1) != 0) low |= QMORLET_OPTION_FLAG_1;
    if (!request->GetFlag() && (mode_ & kModeOptionFlag2) != 0) low |= QMORLET_OPTION_FLAG_2;
    // Only the high half comes from the connect record. The low half is replaced by the flags
    // worked out from the mode, so optionLow has no effect on the command.
    optionSource = (static_cast<uint64_t>(static_cast<uint32_t>(connect->optionHigh)) << 32) | low;
    const PrinterConnectExtension* extension = Extension(connect);
    const uint16_t extensionValue = extension != nullptr ? extension->extensionValue : 0;

    std::string prefix;
    std::string uri;
    try {
        prefix = kVendorNamespacePrefix;
        uri = VendorNamespaceUri();
    } catch (const std::bad_alloc&) {
        return resultcode::kNoMemory;
    }
    // Holds bare pointers into the two strings, which is why they are declared outside the try
    // block and live until the command is sent.
    const TransportNamespace namespaces[1] = {{prefix.c_str(), uri.c_str()}};

    const std::string operation = request->GetOperationName();
    COMLIB_LOG('d', 0, "[START] %s/%s", Text(request->GetServiceType()), operation.c_str());
    // Frees the command on each way out of the function, including the early returns.
    cmdspec_autoptr spec;
    // A spec that could not be filled completely is not sent: the printer
    // would get a command without its operation or parameters.
    if (request->FillCommandSpec(spec.get()) == nullptr) return resultcode::kFailure;
    cmdspec_t* documents = nullptr;
    uint32_t count = 0;
    // A caller that may ask to stop is asked throughout the exchange; the
    // cancel of a job left open goes out whatever it asks.
    std::vector<TransportCallbackOption> all(options, options + (options != nullptr ? optionCount : 0));
    if (stoppable_ && PrinterConnectStoppable(connect))
        all.push_back({&StopQuery, const_cast<PrinterConnectInfo*>(connect), nullptr, QMORLET_CALLBACK_STOP});
    // The transport fills documents and count; the pointers inside the options are used while this
    // call runs.
    const int code = morlet_->SendCommand(&data, &retry, optionSource, attempt, extensionValue, spec.get(),
                                          namespaces, 1, nullptr, &documents, &count,
                                          all.empty() ? nullptr : all.data(), static_cast<uint32_t>(all.size()));
    COMLIB_LOG('d', 0, "[END] %s/%s", Text(request->GetServiceType()), operation.c_str());
    if (code != 0) {
        COMLIB_LOG('e', static_cast<uint32_t>(code), "CMorletMng::SendCommand failed.");
        // The hook exists from extension version 4 on, so the version is tested before the field
        // is read. A stop by the caller is no fault of the link and is not reported.
        if (code != QMORLET_E_CANCELLED && extension != nullptr && connect->extensionVersion >= 4 &&
            extension->linkFailed != nullptr)
            extension->linkFailed(extension->linkContext, code);
        // Codes that map to 0 do not count as failures; the response is then judged like any
        // other.
        if (uint32_t mapped = MapMorletErrorCode(code); mapped != 0) return mapped;
    }

    // Attached before the result is judged, so that the caller can read the printer's details even
    // when a refusal is returned.
    filter->AttachResponse(documents, count, morlet_.get());

    switch (filter->GetResponseResult()) {
    case kResponseOk:
        COMLIB_LOG('d', 0, "[RESULT] OK");
        break;
    case kResponseNg: {
        const uint32_t detail = filter->GetResponseDetailCode();
        COMLIB_LOG('d', detail, "[RESULT] NG:%s", Text(filter->GetResponseDetail()));
        // A detail code of 0 gives no reason to return, so the response goes on to the handler, if
        // there is one.
        if (detail != 0) return detail;
        break;
    }
    case kResponseAbsent:
        // Some commands get no answer by design; the session knows whether this one should have
        // had one.
        if (morlet_->ResponseExpected()) {
            COMLIB_LOG('d', 0, "[RESULT] no response:%s", "unexpected");
            return resultcode::kUnexpectedResponse;
        }
        COMLIB_LOG('d', 0, "[RESULT] no response:%s", "expected");
        break;
    default:
        COMLIB_LOG('d', 0, "[RESULT] unknown");
        return resultcode::kUnexpectedResponse;
    }

    // Runs last, on responses that passed the checks above, and its verdict becomes the result of
    // the exchange.
    if (CResponseHandler* handler = request->GetResponseHandler()) return handler->CheckResponse(filter, request);
    return 0;
}

// ---- CSimpleSeq, CJobSeq ----

CSimpleSeq::CSimpleSeq(int unused, bool makeJobDescription) : CUnitSeq(unused, makeJobDescription) {}

CJobSeq::CJobSeq(int unused, bool makeJobDescription) : CUnitSeq(unused, makeJobDescription) {}

// Opens the job and puts the printer's identifier on the caller's request, so that the body
// requests name the right job.
uint32_t CJobSeq::StartRequest(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                               uint32_t attempt)
{
    if (request == nullptr || connect == nullptr || filter == nullptr) return resultcode::kFailure;
    // The clone takes the start phase and the job parameters. The original is sent again as the
    // body and must not carry them, and a retry would otherwise add the parameters a second time.
    std::unique_ptr<CRequest> start = request->Clone();
    if (!start) return resultcode::kNoMemory;
    start->SetPhase(kPhaseStart);
    start->AddParams(jobParams_);
    std::vector<TransportCallbackOption> options = StartOptions();
    const uint32_t sent = SendRequest(start.get(), connect, filter, attempt,
                                      options.empty() ? nullptr : options.data(),
                                      static_cast<uint32_t>(options.size()));
    start.reset();
    if (sent != 0) return sent;
    if (const char* jobId = filter->GetJobId(); jobId != nullptr) {
        if (!request->setJobId(jobId)) return resultcode::kFailure;
    }
    // Built now, from the answer to the start, because SendBody attaches its responses to the same
    // filter.
    return filter->BuildNodeList();
}

// Sends the request and those linked to it, in order, and stops at the first failure. An error
// here makes fullSequence cancel the job on a timeout, or send the end otherwise.
uint32_t CJobSeq::SendBody(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                           uint32_t attempt, const std::string& jobId)
{
    std::unique_ptr<CDataSizeFilter> sizeFilter(new (std::nothrow) CDataSizeFilter);
    if (!sizeFilter) {
        COMLIB_LOG('e', 0, "generateDataSizeFilter returned NULL.");
        return resultcode::kFailure;
    }
    // Shared by the whole chain: the options point at both variables, so they are not reset
    // between linked requests.
    uint32_t dataSize = 0;
    uint32_t progress = 0;
    std::vector<TransportCallbackOption> options = BodyOptions(sizeFilter.get(), &dataSize, &progress);

    if (request == nullptr) return resultcode::kFailure;
    for (CRequest* current = request; current != nullptr; current = current->GetLinkedRequest()) {
        // A retry draws a new identifier for the first request only, while
        // the rest of a host-assigned job's chain would still name the
        // earlier attempt's job, which the printer refuses.
        if (current != request && current->GetJobIdMode() == kJobIdByHost && !jobId.empty() &&
            !current->setJobId(jobId.c_str()))
            return resultcode::kFailure;
        const uint32_t sent = SendRequest(current, connect, filter, attempt, options.data(),
                                          static_cast<uint32_t>(options.size()));
        if (sent != 0) return sent;
    }
    return 0;
}

// Adds the end callback, if one was set, so that the caller gets status reports while the job is
// being closed.
uint32_t CJobSeq::SendEnd(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                          uint32_t attempt, const std::string&)
{
    std::vector<TransportCallbackOption> options;
    AddStatusOption(options, endCallback_);
    return SendRequest(request, connect, filter, attempt, options.empty() ? nullptr : options.data(),
                       static_cast<uint32_t>(options.size()));
}

uint32_t CJobSeq::SetJobConfiguration(const PrinterConnectInfo* connect, uint32_t attempt, const std::string& jobId,
                                      const char* service)
{
    // Tested first, so that a sequence without settings succeeds even when other arguments are
    // null.
    if (jobId.empty() || jobConfig_.empty()) return 0;
    if (connect == nullptr || service == nullptr) {
        COMLIB_LOG('e', 0, "pDevInfo and/or pService is NULL.");
        return resultcode::kFailure;
    }
    // The settings travel as a request in the body phase under the job's identifier, since they
    // apply to a job that is already open.
    CSimpleRequest configuration(service, kSetJobConfigurationOperation, jobDescription_.c_str(), kPhaseBody);
    if (!configuration.setJobId(jobId.c_str())) {
        COMLIB_LOG('e', 0, "setJobId failed.");
        return resultcode::kFailure;
    }
    for (const node_t& node : jobConfig_) configuration.AddParamNode(node);
    CResponseFilter filter;
    if (uint32_t sent = SendRequest(&configuration, connect, &filter, attempt, nullptr, 0); sent != 0) return sent;
    // Needed after a 0 from SendRequest as well, because a refusal without a detail code comes
    // back as 0.
    if (filter.GetResponseResult() != kResponseOk) {
        COMLIB_LOG('e', 0, "received non-OK response in SetJobConfigurationResponse.");
        return resultcode::kFailure;
    }
    return 0;
}
