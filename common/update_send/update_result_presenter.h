#pragma once

// After media went to a printer: offers to update the media information of
// the printer's driver and starts the printer-properties launcher
// (qunpdrvutl) for the printer's print queue.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/launcher.h"
#include "src/pdiscovery/print_queues.h"

class CUpdateResultPresenter;

// Text ids of the driver step.
inline constexpr uint32_t kUpdateDriverMediaQuestionId = 1706;
inline constexpr uint32_t kUpdateDriverMediaHowToId = 1707;
inline constexpr uint32_t kLaunchDriverUtilityFailedId = 1714;

class IUpdateResultView {
public:
    virtual ~IUpdateResultView() = default;
    virtual void SetPresenter(CUpdateResultPresenter* presenter) = 0;
    // An information box of a text id with its MB_ style; the button.
    virtual int ShowMessage(uint32_t textId, uint32_t style) = 0;
    virtual int ShowMessageBox(uint32_t textId, uint32_t style) = 0;
    // The print-queue choice; IDOK when one was taken.
    virtual int SelectPrintQueue(const std::vector<std::string>& queues) = 0;
    virtual std::string GetSelectedPrintQueue() = 0;
    // The current printer's model (device name) and its address or port.
    virtual std::string GetModelName() = 0;
    virtual std::string GetPortName() = 0;
};

class CUpdateResultPresenter {
public:
    // The queues and the launcher are the system's unless given.
    using QueueSourceFactory = std::function<std::unique_ptr<pdiscovery::PrintQueueSource>()>;

    explicit CUpdateResultPresenter(IUpdateResultView* view, QueueSourceFactory queues = {},
                                    platform::ProcessLauncher* launcher = nullptr);
    virtual ~CUpdateResultPresenter();
    CUpdateResultPresenter(const CUpdateResultPresenter&) = delete;
    CUpdateResultPresenter& operator=(const CUpdateResultPresenter&) = delete;

    virtual void StartDriverUtility();
    virtual bool HasPrintQueue();

    // 1: ask first and tell the user what to do; 0: start at once.
    int confirm = 1;

    // Starts the launcher beside the program for the queue, without
    // waiting; false when it cannot be started.
    bool StartPrinterDriverUtility(const std::string& queue);

private:
    bool FindQueues(std::vector<std::string>* queues);

    IUpdateResultView* view_;
    QueueSourceFactory queues_;
    platform::ProcessLauncher* launcher_;
};
