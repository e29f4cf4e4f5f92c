#pragma once

// Command sequences: one ULVO operation against one printer. A sequence
// opens a transport session for the printer of the connect record, runs the
// optional pre-check, sends the start request, the job configuration, the
// body requests and the end request, retries the whole run after a time-out,
// and hands the session to the caller's filter so that the last response can
// still be read. A job the run opened but could not end is cancelled, so
// that the printer is free for the retry and takes nothing of it late; so
// is a job a start request may have opened although its answer was lost,
// when the host named it, the printer lists it under the run's description,
// or (a job the printer numbers without a description: a receive, a test
// print, a print job) it is the one job the printer lists as open that it
// did not list just before the start. A printer may carry a start out after
// the host gave up on it: the job is looked for again for twice as long as
// the answer was waited for, two minutes at most. A caller whose connect
// record can ask to stop is asked throughout. A sequence runs once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "outside/transport/qunbclmorlet.h"
#include "src/morlet/morlet_mng.h"
#include "src/shared/printer_connect_info.h"
#include "src/ulvoseq/progress_callback_info.h"
#include "src/ulvoseq/request.h"
#include "src/ulvoseq/response_filter.h"

// Mode bits of a sequence.
enum : uint32_t {
    kModePreCheckUsb = 0x1,        // pre-check for port types 3 and 5 (default)
    kModePreCheckOthers = 0x2,     // pre-check for all other port types
    kModePreCheckLenient = 0x8,    // a failing status query passes the pre-check
    kModeReportWithoutResponse = 0x10,
    kModeOptionFlag1 = 0x20,       // every command carries option bit 0x10000
    kModeOptionFlag2 = 0x40,       // pre-check the print status query too; option bit 0x20000
};

// The maker's vendor-command namespace that every command declares.
inline constexpr const char* kVendorNamespacePrefix = "vxn";
std::string VendorNamespaceUri();

// Fills the transport's records from the caller's connect record, resolving
// a name (port type 6) to an address. 0, 1, or 65573–65575 for a name that
// cannot be resolved.
uint32_t ResolveConnectAddress(const PrinterConnectInfo* connect, TransportConnectData* data,
                               TransportRetryPair* retry, uint64_t* optionSource);

class CSequence {
public:
    CSequence(int unused, bool makeJobDescription);
    virtual ~CSequence();
    CSequence(const CSequence&) = delete;
    CSequence& operator=(const CSequence&) = delete;

    // Runs the operation; a result code.
    virtual uint32_t startAll(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter) = 0;
    virtual void SetAuxValue(int32_t value);
    virtual void SetAuxPair(int32_t first, int32_t second);
    virtual void SetAuxCode(int32_t code);
    virtual int32_t GetAuxCode() const;
    virtual const char* GetJobDescription() const;
    virtual void AddJobParameter(const node_t& node);
    virtual void SetEndCallback(const ProgressCallbackInfo* record, CResponseFilter* filter);
    virtual void SetBodyProgress(const ProgressCallbackInfo* record, int32_t unused);
    virtual void SetBodyCallback(const ProgressCallbackInfo* record, CResponseFilter* filter);
    virtual void SetStartCallback(const ProgressCallbackInfo* record, CResponseFilter* filter);
    // `context` is the filter that turns a start report into text.
    virtual void SetStartExtra(const ProgressCallbackInfo* record, CResponseFilter* context);
    virtual void SetJobConfigParams(const NodeList& list);
    virtual void SetMode(uint32_t mode);
    virtual uint32_t GetMode() const;
    virtual bool IsReserved() const;

    const std::pair<int32_t, int32_t>& GetAuxPair() const { return auxPair_; }

protected:
    struct Report {
        const ProgressCallbackInfo* record = nullptr;
        CResponseFilter* filter = nullptr;
    };

    std::unique_ptr<CMorletMng> morlet_;
    int32_t auxCode_ = 0;
    std::string jobDescription_;
    int32_t auxValue_ = 0;
    std::pair<int32_t, int32_t> auxPair_{0, 0};
    NodeList jobParams_;
    Report endCallback_;
    Report bodyProgress_;
    Report bodyCallback_;
    Report startCallback_;
    Report startExtra_;
    NodeList jobConfig_;
    uint32_t mode_ = kModePreCheckUsb;
};

class CUnitSeq : public CSequence {
public:
    CUnitSeq(int unused, bool makeJobDescription);

    uint32_t startAll(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter) override;
    virtual uint32_t fullSequence(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                                  uint32_t attempt);
    virtual uint32_t PreCheck(const PrinterConnectInfo* connect, CRequest* request, uint32_t attempt);
    virtual uint32_t StartRequest(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                                  uint32_t attempt);
    virtual uint32_t SendBody(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                              uint32_t attempt, const std::string& jobId);
    virtual uint32_t SendEnd(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                             uint32_t attempt, const std::string& jobId);
    virtual uint32_t SetJobConfiguration(const PrinterConnectInfo* connect, uint32_t attempt, const std::string& jobId,
                                         const char* service);
    // One exchange.
    virtual uint32_t SendRequest(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                                 uint32_t attempt, const TransportCallbackOption* options, uint32_t optionCount);
    virtual uint32_t CheckResponse();

protected:
    // Cancels a job this run opened but could not end; best effort, the
    // printer's answer is only logged. The cancel's result.
    uint32_t CancelJob(CRequest* request, const PrinterConnectInfo* connect, uint32_t attempt, const std::string& jobId);
    // One exchange that closes what the run left open: it goes out even
    // when the caller asks to stop, with a short grace then.
    uint32_t SendClosing(CRequest* closing, const PrinterConnectInfo* connect, CResponseFilter* filter,
                         uint32_t attempt);
    // What one look for the job of a lost start answer found: the job,
    // cancelled; no such job (yet); or nothing the printer's answers can tell.
    enum class LateJob { kClosed, kNotYet, kUnknown };
    // Cancels the job a start whose answer was lost (`waited` after it was
    // sent) opened, looking again while the printer may still carry the
    // start out late.
    void CancelLostStart(CRequest* request, const PrinterConnectInfo* connect, uint32_t attempt,
                         const std::string& jobId, const std::optional<std::set<std::string>>& openBefore,
                         std::chrono::milliseconds waited);
    LateJob CancelLostStartJob(CRequest* request, const PrinterConnectInfo* connect, uint32_t attempt,
                               const std::string& jobId, const std::optional<std::set<std::string>>& openBefore);
    // Cancels the job the printer holds open under this run's description
    // (a job whose identifier the printer gave in an answer that was lost).
    LateJob CancelJobDescribed(CRequest* request, const PrinterConnectInfo* connect, uint32_t attempt);
    // A job the printer numbers that carries no description is told apart
    // by the printer's open jobs before the start.
    virtual bool OpensJob() const { return false; }
    bool NeedsOpenJobList(CRequest* request) const;
    // The identifiers of the jobs the printer lists as open, in *ids; only
    // those without a description when `undescribedOnly`. The exchange's
    // result, or kFailure when the printer did not answer OK.
    uint32_t ListOpenJobs(CRequest* request, const PrinterConnectInfo* connect, uint32_t attempt, bool closing,
                          bool undescribedOnly, std::set<std::string>* ids);
    // Cancels the one job without a description that the printer lists as
    // open and did not list before the start.
    LateJob CancelNewUndescribedJob(CRequest* request, const PrinterConnectInfo* connect, uint32_t attempt,
                                    const std::set<std::string>& openBefore);

    // False while an exchange must go out although the caller asks to stop.
    bool stoppable_ = true;
    std::vector<TransportCallbackOption> StartOptions() const;
    // Options of a status report pair (kind 2), when it has a record.
    void AddStatusOption(std::vector<TransportCallbackOption>& options, const Report& report) const;
    // Options of a job's body requests: the data size (read by sizeFilter
    // into *dataSize), the body progress (counted in *progress) and the body
    // status report, the last two when set.
    std::vector<TransportCallbackOption> BodyOptions(CResponseFilter* sizeFilter, uint32_t* dataSize,
                                                     uint32_t* progress) const;
};

// A single command.
class CSimpleSeq : public CUnitSeq {
public:
    explicit CSimpleSeq(int unused = 0, bool makeJobDescription = true);
};

// An operation that opens a job or resource, carries the body and closes it.
class CJobSeq : public CUnitSeq {
public:
    explicit CJobSeq(int unused = 0, bool makeJobDescription = true);

    uint32_t StartRequest(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                          uint32_t attempt) override;
    uint32_t SendBody(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter,
                      uint32_t attempt, const std::string& jobId) override;
    uint32_t SendEnd(CRequest* request, const PrinterConnectInfo* connect, CResponseFilter* filter, uint32_t attempt,
                     const std::string& jobId) override;
    uint32_t SetJobConfiguration(const PrinterConnectInfo* connect, uint32_t attempt, const std::string& jobId,
                                 const char* service) override;

protected:
    bool OpensJob() const override { return true; }
};

// The callback adapters handed to the transport (exposed for tests).
namespace sequence_callbacks {
int DataSize(const cmdspec_t* document, void* dataSizeFilter, void* sizeOut);
int StatusReportWithResponse(const cmdspec_t* document, void* filter, void* record);
int StatusReportAlways(const cmdspec_t* document, void* filter, void* record);
int Progress(const cmdspec_t* document, void* counter, void* record);
}  // namespace sequence_callbacks
