/*
 * Runs the printer's adjustment patterns as blocking worker jobs and adapts the presenter and its
 * connector to the interface those jobs use. ThreadCalibrationTarget and ThreadLfAdjust both ask
 * for the sync type first, then go through RunLfPhase, which picks one of two start-and-poll
 * schemes; the calibration run then stores the line-feed result and repeats the scheme for the
 * target pattern. The CalibrationJob carries the poll count and the cancel flag between the poll
 * loops and the callbacks. Inside a run, -1 means a phase ended well; the workers turn it into 0
 * before they return.
 */
#include "common/custom_media_editor/calibration_run.h"

#include <filesystem>
#include <system_error>

#include "common/custom_media/calibration_results.h"
#include "common/custom_media/ink_use_and_distinction.h"
#include "common/foundation/app_log.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_data/printer_data_presenter.h"

namespace {

void Log(const char* text)
{
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
}

// Gives the connector's status codes the plain number type of the start calls' results, so the
// poll loops can compare a query's answer with 0 and kJobStatusFailed.
uint32_t Status(CONNECT_STATUS status)
{
    return static_cast<uint32_t>(status);
}

// The job query's failure that ends a sync-type-1 phase at once.
constexpr uint32_t kJobStatusFailed = CONNECT_ERR_JOB_STATUS;

// Accepts digits only: a sign, a blank or a decimal point refuses the text, and *value then stays
// as it was. "0120" gives 120.
bool ParseUnsigned(const std::string& text, uint32_t* value)
{
    // Nine digits reach at most 999999999, which fits in 32 bits, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 9) return false;
    uint32_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint32_t>(c - '0');
    }
    *value = result;
    return true;
}

// One sync-type-1 poll loop over the phase's job query and cancel: -1 when
// the job ended well, else the worker's result.
template <class Query, class Cancel>
int PollSyncType1(CalibrationJob& job, uint32_t limit, Query query, Cancel cancel, int failure, bool state3)
{
    // Starts from the shared count, so the caller has to zero job.pollCount before the phase.
    uint32_t count = job.pollCount.load();
    while (count < limit) {
        job.clock->Sleep(kCalibPollInterval);
        // The flag is read after the sleep, so a cancel can take a whole poll interval to act.
        if (job.cancel.load()) {
            cancel();
            return 0;
        }
        int32_t state = 0;
        const uint32_t result = query(&state);
        if (result == kJobStatusFailed) return failure;
        // Other query errors are treated like a busy printer and use up one poll: a short loss of
        // contact does not end the phase, a lasting one ends it at the limit.
        if (result != 0 || IsBusyJobState(state)) {
            job.pollCount = ++count;
            continue;
        }
        if (state == 0) return -1;  // the phase ended well
        // Only the target phase wants state 3 told apart; in the line-feed phase it is an ordinary
        // failure.
        if (state3 && state == 3) return kCalibResultTargetState3;
        return failure;
    }
    return failure;
}

// The sync-type-2 loop. kJobStatusFailed has no early exit here and counts as a busy poll, and the
// cancel flag is left to the wait callback.
template <class Query>
int PollSyncType2(CalibrationJob& job, uint32_t limit, Query query, int failure, bool state3)
{
    // The start call's wait callback counts in the same field, so its waits use up part of the
    // limit: 40 callbacks leave 200 of the 240 line-feed polls. A count already at the limit fails
    // without a query.
    uint32_t count = job.pollCount.load();
    if (count >= limit) return failure;
    while (count < limit) {
        job.clock->Sleep(kCalibPollInterval);
        int32_t state = 0;
        const uint32_t result = query(&state);
        if (result != 0 || IsBusyJobState(state)) {
            job.pollCount = ++count;
            continue;
        }
        if (state == 0) return -1;
        if (state3 && state == 3) return kCalibResultTargetState3;
        return failure;
    }
    return failure;
}

// The line-feed pattern, started and polled to its end: -1 when it ended
// well, else the worker's result. `startFailure2` is what a failed
// sync-type-2 start returns (0: the start's own code).
int RunLfPhase(CalibrationJob& job, int32_t type, uint32_t startFailure2, int unknownSyncType,
               JobWaitRecord& wait)
{
    ICalibrationPrinter& printer = *job.printer;
    const auto query = [&](int32_t* state) { return printer.GetAdjustJobStatus(state); };
    if (job.syncType == 1) {
        // A refused start hands its own code to the caller, and no poll is made for a job that
        // never began.
        if (uint32_t started = printer.StartTestPrint1(type, job.mediaId, job.inputBin, job.paperSize); started != 0)
            return static_cast<int>(started);
        return PollSyncType1(job, kCalibLfPollLimit, query, [&] { printer.CancelAdjustJob(); }, kCalibResultLfFailed,
                             false);
    }
    if (job.syncType == 2) {
        // Zeroed before the start call, not after it: a reset afterwards would throw away what the
        // callback counted and give the poll loop a full limit again.
        job.pollCount = 0;
        if (uint32_t started = printer.StartTestPrint2(type, job.mediaId, job.inputBin, job.paperSize, wait);
            started != 0)
            return static_cast<int>(startFailure2 != 0 ? startFailure2 : started);
        return PollSyncType2(job, kCalibLfPollLimit, query, kCalibResultLfFailed, false);
    }
    return unknownSyncType;
}


}  // namespace

uint32_t CalibrationTargetPollLimit(uint32_t dryWaitSeconds)
{
    // 600 s of drying give 600 * 1000 / 5000 = 120 extra polls, 360 in all, or 30 minutes at one
    // poll per 5 s. The division drops the remainder, so 4 s add nothing. The 32-bit product holds
    // up to 4294967 s.
    return static_cast<uint32_t>(dryWaitSeconds * 1000u / 5000u + kCalibLfPollLimit);
}

bool IsBusyJobState(int32_t state)
{
    // A state not listed, 0 and 3 included, ends the polling, so a busy code left out here would
    // turn a running job into a failed one.
    switch (state) {
    case 10: case 11: case 12: case 13: case 14: case 99: return true;
    default: return false;
    }
}

int CalibrationJobWaitCallback(CalibrationJob& job)
{
    if (job.cancel.load()) return -1;
    // Counts before comparing: with a limit of 240 the 240th call still answers 0 and the 241st
    // answers -1. Here -1 means stop, not success as in the poll loops.
    const uint32_t count = ++job.pollCount;
    // pollLimit is known only after the drying time has been read, so the line-feed phase uses its
    // fixed limit.
    const uint32_t limit = job.lfPhase.load() ? kCalibLfPollLimit : job.pollLimit.load();
    return count > limit ? -1 : 0;
}

int LfJobWaitCallback(CalibrationJob& job)
{
    if (job.cancel.load()) return -1;
    return ++job.pollCount > kCalibLfPollLimit ? -1 : 0;
}

int CancelJobCallback(CalibrationJob& job)
{
    // Only raises the flag; the job on the printer is cancelled by the worker when the sync-type-1
    // loop next wakes up.
    job.cancel = true;
    return 0;
}

int ThreadCalibrationTarget(CalibrationJob& job)
{
    if (job.printer == nullptr) return kCalibResultLfFailed;
    ICalibrationPrinter& printer = *job.printer;
    int32_t syncType = 0;
    if (printer.GetTestPrintSyncType(&syncType) != 0) return kCalibResultOther;
    // Kept in the job because both phases choose their start call by it.
    job.syncType = syncType;
    job.pollCount = 0;
    job.lfPhase = true;
    // Cleared here so that a cancel from an earlier run does not end this one.
    job.cancel = false;
    // The callback holds a reference to the job, so the job has to outlive the start calls that
    // get this record.
    JobWaitRecord wait{[&job] { return CalibrationJobWaitCallback(job); }, 5000};

    const int lf = RunLfPhase(job, kPatternLfAdjust, kCalibResultLfFailed, kCalibResultTargetFailed, wait);
    // Only -1 goes on to the results; any other value is final, including the 0 of a poll loop
    // that was cancelled.
    if (lf != -1) return lf;

    if (!printer.ReceiveLfAdjustResult(job.lfAdjustPath)) {
        Log("fail GetLfAdjustParameter");
        return kCalibResultLfFailed;
    }
    if (!printer.SetLfAdjustResult(job.mediaId, job.lfAdjustPath)) return kCalibResultOther;
    // The last point where a cancel stops the run before the target pattern is started; the
    // line-feed result is already stored by then.
    if (job.cancel.load()) return kCalibResultLfFailed;

    bool supported = false;
    // A failure in this block is only logged and the target is still printed, unlike a failure to
    // fetch or store the line-feed result.
    if (printer.CheckSupportAutoDistinction(&supported) && supported) {
        if (!printer.ReceiveAutoDistinctionFile(job.autoDistinctionPath))
            Log("fail RecieveAutoDistinctionFile");
        else if (!printer.PutAutoDistinctionParam(job.mediaId, job.autoDistinctionPath))
            Log("fail ResetAutoDistinctionParam");
    }

    // Without this reset the line-feed polls would be taken off the target's limit.
    job.pollCount = 0;
    job.lfPhase = false;
    std::string dryWait;
    uint32_t seconds = 0;
    // A drying time that is no number fails the run like an unreadable one.
    if (!printer.PullMitParam(job.mediaId, 25, &dryWait) || !ParseUnsigned(dryWait, &seconds))
        return kCalibResultTargetFailed;
    const uint32_t limit = CalibrationTargetPollLimit(seconds);
    // Has to be stored before the sync-type-2 start below, whose callback compares against it: at
    // 0 the callback would stop the wait on its first call.
    job.pollLimit = limit;
    const auto query = [&](int32_t* state) { return printer.GetCalibTargetJobStatus(state); };

    int result = kCalibResultTargetFailed;
    if (job.syncType == 1) {
        if (uint32_t started = printer.StartTestPrintWait1(job.mediaId, job.inputBin, job.paperSize); started != 0)
            return static_cast<int>(started);
        result = PollSyncType1(job, limit, query, [&] { printer.CancelCalibTargetJob(); }, kCalibResultTargetFailed,
                               true);
    } else if (job.syncType == 2) {
        job.pollCount = 0;
        // A failed start gives 23 here, while the sync-type-1 start above returns its own code.
        if (printer.StartTestPrintWait2(job.mediaId, job.inputBin, job.paperSize, wait) != 0)
            return kCalibResultTargetFailed;
        result = PollSyncType2(job, limit, query, kCalibResultTargetFailed, true);
    }
    return result == -1 ? 0 : result;
}

int ThreadLfAdjust(CalibrationJob& job)
{
    if (job.printer == nullptr) return kCalibResultLfFailed;
    int32_t syncType = 0;
    if (job.printer->GetTestPrintSyncType(&syncType) != 0) return kCalibResultOther;
    job.syncType = syncType;
    job.cancel = false;
    job.pollCount = 0;
    JobWaitRecord wait{[&job] { return LfJobWaitCallback(job); }, 5000};
    const int result = RunLfPhase(job, job.testPrintType, 0, kCalibResultLfFailed, wait);
    return result == -1 ? 0 : result;
}

int ThreadPullInputbinStatus(InputbinStatus* status)
{
    // status->status is written only on success; after a 22 it still holds what the caller put
    // there.
    if (status == nullptr) {
        Log("pInputbinStatus is NULL");
        return kCalibResultLfFailed;
    }
    if (status->printer == nullptr || status->printerData == nullptr) {
        Log("pPrinterMediaPresenter is NULL");
        return kCalibResultLfFailed;
    }
    uint32_t value = 0;
    if (status->printer->GetInputbinStatus(status->inputBin, status->mediaId, *status->printerData, &value) != 0) {
        Log("fail GetPrinterInputbinAndSettedPaperInfo");
        return kCalibResultLfFailed;
    }
    status->status = value;
    return 0;
}

// ---- the real printer -----------------------------------------------------------------

uint32_t PresenterCalibrationPrinter::GetTestPrintSyncType(int32_t* syncType)
{
    return Status(presenter_.GetConnector().GetTestPrintSyncType(syncType));
}

uint32_t PresenterCalibrationPrinter::StartTestPrint1(int32_t type, const std::string& mediaId,
                                                      const std::string& inputBin, const std::string& paperSize)
{
    return presenter_.StartTestPrint1(type, mediaId, inputBin, paperSize);
}

uint32_t PresenterCalibrationPrinter::StartTestPrint2(int32_t type, const std::string& mediaId,
                                                      const std::string& inputBin, const std::string& paperSize,
                                                      const JobWaitRecord&)
{
    // Our start call does not wait for the printer, so it has nothing to ask
    // the callback between waits.
    return presenter_.StartTestPrint2(type, mediaId, inputBin, paperSize, 0);
}

uint32_t PresenterCalibrationPrinter::StartTestPrintWait1(const std::string& mediaId, const std::string& inputBin,
                                                          const std::string& paperSize)
{
    return presenter_.StartTestPrintWait1(mediaId, inputBin, paperSize);
}

uint32_t PresenterCalibrationPrinter::StartTestPrintWait2(const std::string& mediaId, const std::string& inputBin,
                                                          const std::string& paperSize, const JobWaitRecord&)
{
    return presenter_.StartTestPrintWait2(mediaId, inputBin, paperSize, 0);
}

uint32_t PresenterCalibrationPrinter::GetAdjustJobStatus(int32_t* state)
{
    return Status(presenter_.GetConnector().GetAdjustJobStatus(state));
}

uint32_t PresenterCalibrationPrinter::CancelAdjustJob()
{
    return Status(presenter_.GetConnector().CancelAdjustJob());
}

uint32_t PresenterCalibrationPrinter::GetCalibTargetJobStatus(int32_t* state)
{
    return Status(presenter_.GetConnector().GetCalibTargetJobStatus(state));
}

uint32_t PresenterCalibrationPrinter::CancelCalibTargetJob()
{
    return Status(presenter_.GetConnector().CancelCalibTargetJob());
}

bool PresenterCalibrationPrinter::ReceiveLfAdjustResult(const std::string& path)
{
    return presenter_.GetConnector().ReceiveLFAdjustResult(path) == CONNECT_OK;
}

bool PresenterCalibrationPrinter::SetLfAdjustResult(const std::string& mediaId, const std::string& path)
{
    // The leading :: picks the free function; without it the name would find this member and the
    // call would not compile. The same holds for PutAutoDistinctionParam and CopyCalibrationFiles
    // below.
    return ::SetLfAdjustResult(presenter_, mediaId, path);
}

bool PresenterCalibrationPrinter::CheckSupportAutoDistinction(bool* supported)
{
    // The presenter's error code becomes false here, so *supported may be read only after a true.
    if (presenter_.CheckSupportAutoDistinction(supported) != 0) {
        Log("fail CheckSupportAutoDistinction");
        return false;
    }
    return true;
}

bool PresenterCalibrationPrinter::ReceiveAutoDistinctionFile(const std::string& path)
{
    // The pages clear their exchange folder once, but every adjustment and
    // calibration of an editing receives the printer's measurement again,
    // and the receive never writes over a file: without this the media would
    // keep the first run's values.
    std::error_code error;
    // Removing a file that is not there is no error, so a first run passes; the error_code
    // overload reports a real failure without throwing.
    std::filesystem::remove(path, error);
    if (error) {
        Log("fail DeleteAutoDistinctionFile");
        return false;
    }
    return presenter_.GetConnector().RecieveAutoDistinctionFile(path) == CONNECT_OK;
}

bool PresenterCalibrationPrinter::PutAutoDistinctionParam(const std::string& mediaId, const std::string& path)
{
    return ::PutAutoDistinctionParam(presenter_, mediaId, path);
}

bool PresenterCalibrationPrinter::PullMitParam(const std::string& mediaId, int parameter, std::string* value)
{
    // The null check has to come first, because value is dereferenced for the presenter call.
    return value != nullptr && presenter_.PullMitParam(mediaId, CMitData::MitParamId(parameter), *value) == 0;
}

uint32_t PresenterCalibrationPrinter::CheckAvailableSendMedia(bool* available)
{
    return presenter_.CheckAvailableSendMedia(available);
}

uint32_t PresenterCalibrationPrinter::GetInputbinStatus(const std::string& inputBin, const std::string& mediaId,
                                                        const CPrinterDataPresenter& printerData, uint32_t* status)
{
    // Hands over a temporary copy, so the presenter does not work on the caller's own record.
    return presenter_.GetPrinterInputbinAndSettedPaperInfo(inputBin, mediaId, CPrinterDataPresenter(printerData),
                                                           status);
}

bool PresenterCalibrationPrinter::ReceiveCalibTargetResult(const std::string& targetPath,
                                                           const std::string& inkSpectrumPath)
{
    return presenter_.GetConnector().ReceiveCreateCalibTargetResult(targetPath, inkSpectrumPath) == CONNECT_OK;
}

bool PresenterCalibrationPrinter::CopyCalibrationFiles(const std::string& mediaId, const std::string& targetPath,
                                                       const std::string& inkSpectrumPath)
{
    return ::CopyCalibrationFiles(presenter_, mediaId, targetPath, inkSpectrumPath);
}
