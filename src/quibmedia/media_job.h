#pragma once

// What the media exchanges share: the media job (a CJobSeq with a UUID
// description and the media job parameters), the texts of the ULVO media
// data kinds, and the completion poller that follows a media job on the
// printer until it reports the job finished.

#include <chrono>
#include <string>
#include <cstdint>
#include <memory>

#include "src/shared/printer_connect_info.h"
#include "src/ulvoseq/sequence.h"

namespace mediajob {

inline constexpr const char* kService = "media";

// Operations of the media exchanges (rows of the operation table).
enum : int32_t {
    kOpGetCapability = 0,
    kOpGetStatus = 1,
    kOpReceive = 2,   // StartResource / ReceiveData / EndResource
    kOpSendData = 8,  // StartJob / SendData / EndJob
    kOpUpdateData = 11,
};

// Media data kinds ("ulvo:format").
inline constexpr const char* kFormatMiniPop = "media_unique_block";
inline constexpr const char* kFormatPopHeader = "pop_header";
inline constexpr const char* kFormatMediaName = "media_name";
inline constexpr const char* kFormatHmiPrefix = "hmi";
inline constexpr const char* kFormatMit = "mit";
inline constexpr const char* kFormatMitMap = "mit_map";
inline constexpr const char* kFormatLfAdjust = "lf_adjust";
inline constexpr const char* kFormatCalibrationTarget = "calibration_target";
inline constexpr const char* kFormatAutoDistinction = "auto_distinction";
inline constexpr const char* kFormatMediaInfo = "media_info";
inline constexpr const char* kFormatMediaQuality = "media_block_header_all";
inline constexpr const char* kFormatIccProfile = "icc_profile";

// A request names a media by this fixed paper type and its key in
// "ulvo:custom_papertype".
inline constexpr const char* kCustomPaperType = "custom-media-type-oxlen-custom";
inline constexpr const char* kContinueOff = "OFF";

// A new media job, or null when it cannot be allocated. When the connect
// record names the printer's POP header that the job's header was made
// from (PrinterConnectBasePopHeader), the job reads the printer's header
// once it is open and sends nothing unless it is still that one (44).
std::unique_ptr<CJobSeq> NewMediaJobSeq(const PrinterConnectInfo* connect = nullptr);

// Runs a media job (first request and its chain) into a plain filter of
// its own and closes the transport session before it returns: the
// completion polls that follow open sessions of their own, and a USB
// printer serves one session at a time.
uint32_t RunMediaJob(CJobSeq& sequence, CRequest& first, const PrinterConnectInfo* connect);

// The two exchange shapes that fetch media data, neither with a job
// description: a query (one command, CSimpleSeq) and a receive (a resource
// opened, read and closed, CJobSeq). Runs `request` in a new sequence of
// that shape into `filter`; the sequence's result, or 1 with *allocated
// false when no sequence could be made.
enum class Exchange { Query, Receive };
uint32_t RunExchange(Exchange shape, CRequest& request, const PrinterConnectInfo* connect, CResponseFilter& filter,
                     bool* allocated = nullptr);

// "parameter error" (code 6); gives 6.
uint32_t ParameterError();

// Job completion status: "success" 1, "error" 2, "cancelled" 3 (ignoring
// case); 0 for any other text.
enum : uint32_t { kJobSucceeded = 1, kJobFailed = 2, kJobCancelled = 3 };
uint32_t CompletionStatus(const char* text);

// Default polling of a media job's completion.
inline constexpr uint32_t kDefaultPollCount = 900;
inline constexpr std::chrono::milliseconds kDefaultPollInterval{2000};

// The poll settings a connect record asks for: the extension's poll count
// and interval from version 2 on (a zero field keeps the default), else
// the defaults.
void PollSettings(const PrinterConnectInfo* connect, uint32_t* count, std::chrono::milliseconds* interval);

}  // namespace mediajob

// Follows one media job on the printer by its description. Built on the
// stack for one wait; borrows both arguments.
class CJobCompletion {
public:
    // `jobId`, when not empty, is the job of the run's last attempt: an
    // attempt retried after a time-out left its own job, cancelled, under
    // the same description.
    CJobCompletion(const PrinterConnectInfo* connect, const char* jobDescription, std::string jobId = {})
        : connect_(connect), jobDescription_(jobDescription), jobId_(std::move(jobId))
    {
    }
    virtual ~CJobCompletion();

    // Up to `count` polls, each after a pause of `interval` (through the
    // core's clock). 0 with *status set when the printer reports the job's
    // end; 3, 5 or 8 when a poll gives up at once; 4 when the polls run
    // out; 6 for a missing argument.
    virtual uint32_t Wait(uint32_t* status, uint32_t count, std::chrono::milliseconds interval);
    // One status query. 0 with the status; 5 the printer timed out, shuts
    // down or is suspended; 8 an unknown status text (status 0); any other
    // code: ask again later.
    uint32_t QueryStatus(uint32_t* status);

private:
    const PrinterConnectInfo* connect_;
    const char* jobDescription_;
    std::string jobId_;
};
