#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "metrova/hit_payload.h"
#include "metrova/hit_request.h"
#include "metrova/periodic_timer.h"
#include "metrova/service_config.h"
#include "metrova/task_pool.h"

namespace Metrova {

// Keeps the hits until the measurement service has taken them: in memory
// in a queue and on disk, one file per hit in the queue folder of its
// measurement id. A periodic timer or an explicit dispatch posts them all;
// a post that fails for want of an answer or with a 5xx status waits in the
// retry queue for the next dispatch, a hit the service rejects is dropped.
class HitRequestService {
public:
    static constexpr int kMaxHitsPerId = 50;

    HitRequestService(ServiceConfig& config, IHitSender& sender, platform::Clock& clock,
                      std::chrono::milliseconds timerPollSlice = std::chrono::seconds{1});
    virtual ~HitRequestService();
    HitRequestService(const HitRequestService&) = delete;
    HitRequestService& operator=(const HitRequestService&) = delete;

    // Takes the hit; the queuing runs on a pool task.
    void sendPayload(std::unique_ptr<HitPayload> payload);
    // Posts what is queued; `whenDone` runs once every post has finished
    // (at once when nothing is sent).
    void dispatch(std::function<void()> whenDone);
    void setOptOut(bool optOut);
    void setOptOut(bool optOut, const std::string& measurementId);
    void startTimer(bool restart);

    int countFor(const std::string& measurementId);
    int countAll();
    bool isBusy();

    int dispatchInterval() const { return dispatchInterval_.load(); }
    void setDispatchInterval(int seconds) { dispatchInterval_.store(seconds); }
    void setDryRun(bool dryRun) { dryRun_.store(dryRun); }
    void setLicenseAgreement(bool agreed) { licenseAgreement_.store(agreed); }

    // For tests: waits (in real time, at most `limit`) until no work is left.
    bool waitIdle(std::chrono::milliseconds limit);
    size_t hitQueueSize();
    size_t retryQueueSize();
    bool hasTimer();

private:
    using Queue = std::deque<std::unique_ptr<HitPayload>>;

    void enqueue(std::unique_ptr<HitPayload> payload);
    void loadFiles(const std::string& measurementId, const std::string& apiSecret);
    void savePayload(const HitPayload& payload);
    std::string payloadPath(const HitPayload& payload);
    void mergeQue();
    void postAll(std::function<void()> whenDone);
    void postNext(std::unique_ptr<HitPayload> payload, const std::shared_ptr<TaskGroup>& group);
    void httpCompleted(std::unique_ptr<HitPayload> payload, PostOutcome outcome);
    // Deletes the hit's file, lowers its count and destroys it.
    void forget(std::unique_ptr<HitPayload> payload);
    void purgeAll();
    void purgeFolder(const std::string& measurementId);
    void purgeQueue(Queue& queue);
    void emptyFolder(const std::string& folder);
    void killTimer();
    void raiseBusy();
    void lowerBusy();

    ServiceConfig& config_;
    IHitSender& sender_;
    Queue hitQueue_;
    Queue retryQueue_;
    std::unordered_map<std::string, int> hitCounts_;
    std::atomic<int> dispatchInterval_{120};
    std::atomic<bool> optOut_{true};
    std::atomic<bool> dryRun_{false};
    std::atomic<bool> licenseAgreement_{false};
    PeriodicTimer::Id timerId_ = 0;
    std::recursive_mutex lock_;
    std::condition_variable_any idle_;
    int busy_ = 0;
    PeriodicTimer timer_;
    TaskPool pool_;
};

}  // namespace Metrova
