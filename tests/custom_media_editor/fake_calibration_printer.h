// A printer for the calibration and line-feed runs that answers from a
// script: the sync type, each job poll's result and state, the start codes,
// and which receives and stores fail. It counts what it was asked.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/custom_media_editor/calibration_run.h"

namespace fakes {

// Plays the printer's side of a run without a device. A test fills the public fields first; the
// run then calls the ICalibrationPrinter methods, which answer from those fields, and many leave
// traces in the started list, the bin names and the counters. Both job polls go through Next,
// which takes one Poll per call from its script and shares one poll counter, so a cancel can be
// timed in either phase.
struct Poll {
    uint32_t result;
    int32_t state;
};

// With the defaults no start, receive or store fails and each poll gives result 0 and state 0, so
// a test sets only what should differ.
class FakeCalibrationPrinter : public ICalibrationPrinter {
public:
    uint32_t GetTestPrintSyncType(int32_t* type) override
    {
        *type = syncType;
        // The type is written even when the call fails, so only the result tells the caller not to
        // use it.
        return syncTypeFails ? 1u : 0u;
    }
    uint32_t StartTestPrint1(int32_t type, const std::string&, const std::string& bin, const std::string&) override
    {
        started.push_back(type);
        startedBin = bin;
        return lfStartResult;
    }
    uint32_t StartTestPrint2(int32_t type, const std::string&, const std::string& bin, const std::string&,
                             const JobWaitRecord& wait) override
    {
        started.push_back(type);
        startedBin = bin;
        // Calls the caller's callback up to callbackCallsInStart times and stops at the first
        // nonzero answer. With the default 0 the callback isn't touched. The start result stays
        // lfStartResult either way.
        for (int i = 0; i < callbackCallsInStart; ++i)
            if (wait.callback() != 0) break;
        return lfStartResult;
    }
    uint32_t StartTestPrintWait1(const std::string&, const std::string&, const std::string&) override
    {
        // A target start brings no type, so 15 is recorded for it; one list then shows the order
        // of both kinds of start. startedBin keeps the bin of the last line-feed start.
        started.push_back(15);
        return targetStartResult;
    }
    uint32_t StartTestPrintWait2(const std::string&, const std::string&, const std::string&,
                                 const JobWaitRecord&) override
    {
        started.push_back(15);
        return targetStartResult;
    }
    uint32_t GetAdjustJobStatus(int32_t* state) override { return Next(lfPolls, state); }
    uint32_t CancelAdjustJob() override
    {
        ++adjustCancels;
        return 0;
    }
    uint32_t GetCalibTargetJobStatus(int32_t* state) override { return Next(targetPolls, state); }
    uint32_t CancelCalibTargetJob() override
    {
        ++targetCancels;
        return 0;
    }
    bool ReceiveLfAdjustResult(const std::string&) override { return !receiveLfFails; }
    bool SetLfAdjustResult(const std::string&, const std::string&) override
    {
        // A failed store returns before the count, so storedLfResult counts successes only.
        if (storeLfFails) return false;
        ++storedLfResult;
        return true;
    }
    bool CheckSupportAutoDistinction(bool* supported) override
    {
        *supported = autoDistinction;
        return true;
    }
    bool ReceiveAutoDistinctionFile(const std::string&) override { return !receiveAutoFails; }
    bool PutAutoDistinctionParam(const std::string&, const std::string&) override
    {
        ++storedAutoDistinction;
        return true;
    }
    bool PullMitParam(const std::string&, int parameter, std::string* value) override
    {
        const auto found = mit.find(parameter);
        // A parameter the test didn't put in the map fails and leaves the caller's value
        // untouched.
        if (found == mit.end()) return false;
        *value = found->second;
        return true;
    }
    uint32_t CheckAvailableSendMedia(bool* value) override
    {
        *value = available;
        // The call itself succeeds even when available is false; the refusal travels in the value
        // alone.
        return 0;
    }
    uint32_t GetInputbinStatus(const std::string& bin, const std::string&, const CPrinterDataPresenter&,
                               uint32_t* status) override
    {
        statusBin = bin;
        *status = binStatus;
        return 0;
    }
    bool ReceiveCalibTargetResult(const std::string&, const std::string&) override { return !receiveTargetFails; }
    bool CopyCalibrationFiles(const std::string& mediaId, const std::string&, const std::string&) override
    {
        ++copiedCalibration;
        // The hook is empty unless a test sets it, and calling an empty std::function throws.
        if (calibrationCopied) calibrationCopied(mediaId);
        return true;
    }
    // What storing the calibration does to the media besides, when a test
    // looks at it.
    std::function<void(const std::string& mediaId)> calibrationCopied;

    int32_t syncType = 1;
    bool syncTypeFails = false;
    uint32_t lfStartResult = 0;
    uint32_t targetStartResult = 0;
    int callbackCallsInStart = 0;
    std::deque<Poll> lfPolls;
    std::deque<Poll> targetPolls;
    int cancelAtPoll = 0;  // the poll (counted over both phases) during which the user cancels
    // Not owned: a test that uses cancelAtPoll must set it before the polls, and the job must
    // outlive them. While it is null no cancel is raised.
    CalibrationJob* job = nullptr;
    bool receiveLfFails = false;
    bool storeLfFails = false;
    bool autoDistinction = false;
    bool receiveAutoFails = false;
    bool receiveTargetFails = false;
    bool available = true;
    uint32_t binStatus = 11;
    std::map<int, std::string> mit{{25, "0"}};

    std::vector<int> started;
    std::string startedBin, statusBin;
    int adjustCancels = 0;
    int targetCancels = 0;
    int storedLfResult = 0;
    int storedAutoDistinction = 0;
    int copiedCalibration = 0;
    int polls = 0;

private:
    uint32_t Next(std::deque<Poll>& script, int32_t* state)
    {
        // The counter rises before the comparison, so polls number from 1 and the default 0 never
        // cancels. With two line-feed polls made, cancelAtPoll 3 hits the first target poll. The
        // flag is set before the answer is returned, so that poll still delivers its scripted
        // result.
        if (++polls == cancelAtPoll && job != nullptr) job->cancel = true;
        // A used-up script goes on answering result 0 and state 0, so extra polls are harmless to
        // the fake but still counted.
        if (script.empty()) {
            *state = 0;
            return 0;
        }
        // Copied before the pop, which destroys the front element.
        const Poll poll = script.front();
        script.pop_front();
        *state = poll.state;
        return poll.result;
    }
};

}  // namespace fakes
