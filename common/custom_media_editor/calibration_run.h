#pragma once

// The printer side of the calibration-target and line-feed pages: the
// workers that start the printer's test patterns, poll the job until it
// ends and store what the printer measured, the wait callback that the
// start calls ask between their own waits, and the cancel callback.
//
// The job record is shared between the user-interface thread (cancel) and
// the worker thread (counter, callback); every field the two touch is
// atomic.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/clock.h"

class CPrinterMediaPresenter;
class CPrinterDataPresenter;

// Worker results beyond 0 and the start calls' own codes.
inline constexpr int kCalibResultLfFailed = 22;      // line-feed phase failed, timed out or was cancelled
inline constexpr int kCalibResultTargetFailed = 23;  // target phase failed, or an unknown sync type
inline constexpr int kCalibResultTargetState3 = 25;  // the target job reported state 3
inline constexpr int kCalibResultOther = 54;         // sync type unreadable, a result not stored

// Polls of the line-feed phase, and the pause between two polls.
inline constexpr uint32_t kCalibLfPollLimit = 240;
inline constexpr std::chrono::milliseconds kCalibPollInterval{5000};

// Test patterns.
inline constexpr int kPatternLfAdjust = 13;
inline constexpr int kPatternLfAdjust2 = 19;
inline constexpr int kPatternCalibrationTarget = 15;

// The target phase's poll limit: 240 polls and one per 5 s of drying.
uint32_t CalibrationTargetPollLimit(uint32_t dryWaitSeconds);
// Whether a job state means "still printing".
bool IsBusyJobState(int32_t state);

// The wait-callback record handed to the sync-type-2 start calls: the start
// call calls `callback` between its own waits and stops waiting when it
// answers non-zero.
struct JobWaitRecord {
    std::function<int()> callback;
    uint32_t intervalMs = 5000;
};

// What the workers need of the printer and the edited media.
class ICalibrationPrinter {
public:
    virtual ~ICalibrationPrinter() = default;
    // 0 and 1 or 2; non-zero on failure.
    virtual uint32_t GetTestPrintSyncType(int32_t* syncType) = 0;
    virtual uint32_t StartTestPrint1(int32_t type, const std::string& mediaId, const std::string& inputBin,
                                     const std::string& paperSize) = 0;
    virtual uint32_t StartTestPrint2(int32_t type, const std::string& mediaId, const std::string& inputBin,
                                     const std::string& paperSize, const JobWaitRecord& wait) = 0;
    virtual uint32_t StartTestPrintWait1(const std::string& mediaId, const std::string& inputBin,
                                         const std::string& paperSize) = 0;
    virtual uint32_t StartTestPrintWait2(const std::string& mediaId, const std::string& inputBin,
                                         const std::string& paperSize, const JobWaitRecord& wait) = 0;
    // 0 with the job's state; 20 when the printer reports the query failed.
    virtual uint32_t GetAdjustJobStatus(int32_t* state) = 0;
    virtual uint32_t CancelAdjustJob() = 0;
    virtual uint32_t GetCalibTargetJobStatus(int32_t* state) = 0;
    virtual uint32_t CancelCalibTargetJob() = 0;
    virtual bool ReceiveLfAdjustResult(const std::string& path) = 0;
    virtual bool SetLfAdjustResult(const std::string& mediaId, const std::string& path) = 0;
    // False when the question itself failed.
    virtual bool CheckSupportAutoDistinction(bool* supported) = 0;
    virtual bool ReceiveAutoDistinctionFile(const std::string& path) = 0;
    virtual bool PutAutoDistinctionParam(const std::string& mediaId, const std::string& path) = 0;
    virtual bool PullMitParam(const std::string& mediaId, int parameter, std::string* value) = 0;
    // What the pages ask around a run, on their own thread.
    // 0 with `available` set when the printer takes media now.
    virtual uint32_t CheckAvailableSendMedia(bool* available) = 0;
    // 0 with what the bin holds (11: this media, or none named).
    virtual uint32_t GetInputbinStatus(const std::string& inputBin, const std::string& mediaId,
                                       const CPrinterDataPresenter& printerData, uint32_t* status) = 0;
    virtual bool ReceiveCalibTargetResult(const std::string& targetPath, const std::string& inkSpectrumPath) = 0;
    virtual bool CopyCalibrationFiles(const std::string& mediaId, const std::string& targetPath,
                                      const std::string& inkSpectrumPath) = 0;
};

// The real printer: the custom media's presenter and its connector.
class PresenterCalibrationPrinter : public ICalibrationPrinter {
public:
    explicit PresenterCalibrationPrinter(CPrinterMediaPresenter& presenter) : presenter_(presenter) {}
    uint32_t GetTestPrintSyncType(int32_t* syncType) override;
    uint32_t StartTestPrint1(int32_t type, const std::string& mediaId, const std::string& inputBin,
                             const std::string& paperSize) override;
    uint32_t StartTestPrint2(int32_t type, const std::string& mediaId, const std::string& inputBin,
                             const std::string& paperSize, const JobWaitRecord& wait) override;
    uint32_t StartTestPrintWait1(const std::string& mediaId, const std::string& inputBin,
                                 const std::string& paperSize) override;
    uint32_t StartTestPrintWait2(const std::string& mediaId, const std::string& inputBin,
                                 const std::string& paperSize, const JobWaitRecord& wait) override;
    uint32_t GetAdjustJobStatus(int32_t* state) override;
    uint32_t CancelAdjustJob() override;
    uint32_t GetCalibTargetJobStatus(int32_t* state) override;
    uint32_t CancelCalibTargetJob() override;
    bool ReceiveLfAdjustResult(const std::string& path) override;
    bool SetLfAdjustResult(const std::string& mediaId, const std::string& path) override;
    bool CheckSupportAutoDistinction(bool* supported) override;
    bool ReceiveAutoDistinctionFile(const std::string& path) override;
    bool PutAutoDistinctionParam(const std::string& mediaId, const std::string& path) override;
    bool PullMitParam(const std::string& mediaId, int parameter, std::string* value) override;
    uint32_t CheckAvailableSendMedia(bool* available) override;
    uint32_t GetInputbinStatus(const std::string& inputBin, const std::string& mediaId,
                               const CPrinterDataPresenter& printerData, uint32_t* status) override;
    bool ReceiveCalibTargetResult(const std::string& targetPath, const std::string& inkSpectrumPath) override;
    bool CopyCalibrationFiles(const std::string& mediaId, const std::string& targetPath,
                              const std::string& inkSpectrumPath) override;

private:
    CPrinterMediaPresenter& presenter_;
};

// The worker's argument. The paths are those of the media's exchange folder.
struct CalibrationJob {
    ICalibrationPrinter* printer = nullptr;
    std::string mediaId;
    std::string inputBin;   // ULVO input-bin name
    std::string paperSize;
    std::string lfAdjustPath;
    std::string targetPath;
    std::string inkSpectrumPath;
    std::string autoDistinctionPath;
    int32_t testPrintType = kPatternLfAdjust;  // the line-feed page's pattern
    std::atomic<bool> lfPhase{true};
    int32_t syncType = 0;
    std::atomic<bool> cancel{false};
    std::atomic<uint32_t> pollCount{0};
    std::atomic<uint32_t> pollLimit{0};
    platform::Clock* clock = &platform::SystemClock();

    // Clears the run's state before a run.
    void Reset()
    {
        lfPhase = true;
        syncType = 0;
        cancel = false;
        pollCount = 0;
        pollLimit = 0;
    }
};

// The calibration-target run: line-feed pattern, its result and the
// automatic distinction, then the calibration target. 0 or a failure code.
int ThreadCalibrationTarget(CalibrationJob& job);
// The line-feed page's run: its pattern only; the results are fetched
// after the run on the user-interface thread.
int ThreadLfAdjust(CalibrationJob& job);

// The calibration page's wait callback: -1 stops the start call's wait.
int CalibrationJobWaitCallback(CalibrationJob& job);
// The line-feed page's: the same with the line-feed limit only.
int LfJobWaitCallback(CalibrationJob& job);
// Sets the cancel flag; 0.
int CancelJobCallback(CalibrationJob& job);

// What the paper in the chosen bin is, read on a worker: 0 with `status`
// (11: this media or none named), 22 on failure.
struct InputbinStatus {
    ICalibrationPrinter* printer = nullptr;
    std::string mediaId;
    std::string inputBin;
    const CPrinterDataPresenter* printerData = nullptr;  // a copy the caller keeps for the run
    uint32_t status = 0;
};
int ThreadPullInputbinStatus(InputbinStatus* status);
