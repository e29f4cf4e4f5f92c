/*
 * Sets up and runs the sequences that carry media jobs and single exchanges to a printer, and
 * polls the printer for a job's completion. A response filter collects each answer, and results
 * are numeric codes with 0 for success. If the connection names a saved base header, the media job
 * reads the printer's header again once it is open and sends its body only if the two agree.
 * Completion status is a separate value, in which 0 stands for a text that was not recognised.
 */
#include "src/quibmedia/media_job.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include "platform/profile.h"
#include "src/morlet/morlet_mng.h"
#include "src/quibmedia/media_response_filters.h"
#include "src/quibmedia/pop_header_answer.h"
#include "src/shared/comlib_log.h"
#include "src/shared/core_clock.h"

namespace mediajob {

namespace {

constexpr const char* kNotFoundFile = "NotFoundFile";

// A media job whose POP header was made from the printer's header saved in
// `base`. Another host may have changed the printer's database since that
// read; once this job is open no other media job can, so the header read
// then decides: the same, and the job goes on; another, and nothing of it
// is sent, as the header would put back what the other host changed.
class CBaseCheckedMediaJob : public CJobSeq {
public:
    explicit CBaseCheckedMediaJob(std::string base) : CJobSeq(0, true), base_(std::move(base)) {}

    // A nonzero check returns before the base class is called, so no part of the request's body
    // goes out. The check is repeated on each call.
    uint32_t SendBody(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                      uint32_t attempt, const std::string& jobId) override
    {
        if (const uint32_t checked = CheckBase(connect, attempt); checked != 0) return checked;
        return CJobSeq::SendBody(request, connect, filter, attempt, jobId);
    }

private:
    // Returns 0 to go on and kHeaderChanged for a different header. Other codes mean the header
    // could not be read or compared, and they stop the body as well.
    uint32_t CheckBase(const PrinterConnectInfo* connect, uint32_t attempt)
    {
        CSimpleRequest query(kService, kOpGetCapability, "", kPhaseStart);
        if (!query.addParam("ulvo:format", kFormatPopHeader) || !query.addParam("ulvo:temp_buffer", "OFF")) return 1;
        CMediaPopHeaderFilter answer;
        if (const uint32_t sent = SendRequest(&query, connect, &answer, attempt, nullptr, 0); sent != 0) {
            // A base was saved, so a header the printer no longer has counts as a change and not
            // as a plain failure of the query.
            const char* detail = answer.GetResponseDetail();
            if (detail != nullptr && platform::EqualsNoCase(detail, kNotFoundFile)) {
                COMLIB_LOG('e', popheader::kHeaderChanged, "the printer's POP header is gone since it was read");
                return popheader::kHeaderChanged;
            }
            return sent;
        }
        if (answer.GetResponseCount() == 0) return 8;
        char* xml = nullptr;
        uint32_t size = 0;
        if (const uint32_t got = answer.get(&xml, &size); got != 0) return got;
        // The filter hands over a buffer to be released with free; the holder does this on each
        // return below.
        std::unique_ptr<char, decltype(&std::free)> text(xml, &std::free);
        // The answer the previous job's read-back saved as the base, again.
        if (popheader::SavesAs(text.get(), size, base_.c_str())) return 0;
        // An answer that does not save exactly as the base is not yet a change: it goes to a file
        // beside the base, and SameHeader decides.
        const std::string now = base_ + ".now";
        uint32_t result = popheader::SaveAnswer(text.get(), size, now.c_str());
        if (result == 0) result = popheader::SameHeader(base_.c_str(), now.c_str());
        // Removed whatever the result, also after a failed save, so no temporary file stays
        // behind.
        std::remove(now.c_str());
        if (result == popheader::kHeaderChanged)
            COMLIB_LOG('e', result, "the printer's POP header changed since it was read; nothing is sent");
        return result;
    }

    std::string base_;
};

}  // namespace

// Returns the sequence with its parameters set but not started, or null when it cannot be
// allocated. Without a base header it is a plain job with no check.
std::unique_ptr<CJobSeq> NewMediaJobSeq(const PrinterConnectInfo* connect)
{
    const char* base = PrinterConnectBasePopHeader(connect);
    std::unique_ptr<CJobSeq> sequence(base != nullptr && *base != '\0'
                                          ? new (std::nothrow) CBaseCheckedMediaJob(base)
                                          : new (std::nothrow) CJobSeq(0, true));
    if (!sequence) return nullptr;
    sequence->AddJobParameter(node_t("ulvo:job_execution_mode", "not_store"));
    sequence->AddJobParameter(node_t("ulvo:job_execution_timing", "wait_script_end"));
    sequence->AddJobParameter(node_t("ulvo:jobname", "Tavolin", true));
    return sequence;
}

// The filter lives only for this call, so the caller gets the result code and not the answer.
uint32_t RunMediaJob(CJobSeq& sequence, CRequest& first, const PrinterConnectInfo* connect)
{
    CResponseFilter filter;
    return sequence.startAll(&first, connect, &filter);
}

uint32_t RunExchange(Exchange shape, CRequest& request, const PrinterConnectInfo* connect, CResponseFilter& filter,
                     bool* allocated)
{
    std::unique_ptr<CSequence> sequence;
    if (shape == Exchange::Query)
        sequence.reset(new (std::nothrow) CSimpleSeq(0, false));
    else
        sequence.reset(new (std::nothrow) CJobSeq(0, false));
    // Lets the caller tell a failed allocation from a run that itself returned 1.
    if (allocated != nullptr) *allocated = sequence != nullptr;
    if (!sequence) return 1;
    // The filter takes the transport session over from the sequence, so
    // the answer stays readable after the sequence is gone.
    return sequence->startAll(&request, connect, &filter);
}

uint32_t ParameterError()
{
    COMLIB_LOG('e', 6, "parameter error");
    return 6;
}

// Zero is reserved for null or unknown text, so the three status constants must not be 0;
// QueryStatus depends on it.
uint32_t CompletionStatus(const char* text)
{
    if (text == nullptr) return 0;
    if (platform::EqualsNoCase(text, "success")) return kJobSucceeded;
    if (platform::EqualsNoCase(text, "error")) return kJobFailed;
    if (platform::EqualsNoCase(text, "cancelled")) return kJobCancelled;
    return 0;
}

void PollSettings(const PrinterConnectInfo* connect, uint32_t* count, std::chrono::milliseconds* interval)
{
    *count = kDefaultPollCount;
    *interval = kDefaultPollInterval;
    // The extension is read only from version 2 on. A zero field keeps its default: a count of 0
    // with an interval of 5 gives the default count at 5 seconds.
    if (connect == nullptr || connect->extensionVersion < 2 || connect->extension == nullptr) return;
    if (connect->extension->completionPollCount != 0) *count = connect->extension->completionPollCount;
    if (connect->extension->completionPollIntervalSec != 0)
        *interval = std::chrono::seconds(connect->extension->completionPollIntervalSec);
}

}  // namespace mediajob

CJobCompletion::~CJobCompletion() = default;

// Pauses before every query, the first included. With a count of 3 and an interval of 2 seconds it
// gives up with 4 after at least 6 seconds; a count of 0 returns 4 without asking.
uint32_t CJobCompletion::Wait(uint32_t* status, uint32_t count, std::chrono::milliseconds interval)
{
    if (connect_ == nullptr || jobDescription_ == nullptr || status == nullptr) return 6;
    for (uint32_t poll = 0; poll < count; ++poll) {
        if (!core::PauseUnlessStopped(connect_, interval)) return resultcode::kTransport10;
        uint32_t polled = 0;
        const uint32_t result = QueryStatus(&polled);
        if (result == 0) {
            *status = polled;
            return 0;
        }
        // These codes end the wait at once; any other failure is taken as passing and polled
        // again.
        if (result == 3 || result == 5 || result == 8) return result;
    }
    return 4;
}

uint32_t CJobCompletion::QueryStatus(uint32_t* status)
{
    std::unique_ptr<CSimpleSeq> sequence(new (std::nothrow) CSimpleSeq(0, false));
    if (!sequence) return 1;
    // Added to the mode already set, so the sequence's other mode bits stay.
    sequence->SetMode(sequence->GetMode() | kModePreCheckUsb);
    CSimpleRequest request(mediajob::kService, mediajob::kOpGetStatus, "", kPhaseStart);
    CMediaJobCompletionFilter filter;
    if (uint32_t run = sequence->startAll(&request, connect_, &filter); run != 0) {
        // A timeout, like a printer shutting down or suspended below, becomes 5, which makes Wait
        // stop instead of using up its polls.
        if (run == resultcode::kTimeout) return 5;
        if (const char* detail = filter.GetResponseDetail(); detail != nullptr) {
            const uint32_t code = ResponseDetailCode(detail);
            if (code == resultcode::kNgShuttingDown || code == resultcode::kNgSuspended) return 5;
        }
        return run;
    }
    std::string text;
    // An empty job id is passed as null, not as an empty string to be matched.
    if (uint32_t got = filter.get(jobDescription_, text, jobId_.empty() ? nullptr : jobId_.c_str()); got != 0)
        return got;
    *status = mediajob::CompletionStatus(text.c_str());
    // An answer with an unrecognised status text gives 8, which also ends Wait.
    return *status != 0 ? 0 : 8;
}
