#include "metrova/hit_request_service.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "metrova/sdk_log.h"

namespace Metrova {

namespace {

// The leading decimal digits of a stored hit's file name; 0 when there are
// none, the largest id when they overflow.
int64_t IdFromFileName(const std::string& name)
{
    int64_t id = 0;
    for (char c : name) {
        if (c < '0' || c > '9') break;
        int digit = c - '0';
        if (id > (INT64_MAX - digit) / 10) return INT64_MAX;
        id = id * 10 + digit;
    }
    return id;
}

// A hit that does not fit on the disk leaves no file: every file in the
// queue folder is loaded and posted by a later process, and a cut one would
// go out as a broken body.
bool WriteWholeFile(const std::string& path, const std::string& bytes)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    size_t written = 0;
    bool whole = true;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            whole = false;
            break;
        }
        written += static_cast<size_t>(n);
    }
    whole = ::close(fd) == 0 && whole;
    if (!whole) ::unlink(path.c_str());
    return whole;
}

// Every line of the file, joined without the line breaks.
std::string ReadPayloadBody(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string body;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        body += line;
    }
    return body;
}

bool IsRetriedStatus(int status)
{
    // No answer at all, a failure on the service's side, or a refusal for
    // now (too slow a request, too many requests) rather than of the hit.
    // A kept hit still counts towards its queue's limit.
    return status == 0 || status == 408 || status == 429 || (status >= 500 && status <= 599);
}

}  // namespace

HitRequestService::HitRequestService(ServiceConfig& config, IHitSender& sender, platform::Clock& clock,
                                     std::chrono::milliseconds timerPollSlice)
    : config_(config), sender_(sender), timer_(clock, timerPollSlice)
{
}

HitRequestService::~HitRequestService()
{
    // The timer goes first, then the posts under way are asked to end; the
    // queued work still runs so that accepted hits reach their files. The
    // files stay for the next process.
    timer_.stopAll();
    sender_.cancelAll();
    pool_.shutdown();
}

void HitRequestService::raiseBusy()
{
    std::lock_guard guard(lock_);
    ++busy_;
}

void HitRequestService::lowerBusy()
{
    std::lock_guard guard(lock_);
    if (--busy_ == 0) idle_.notify_all();
}

void HitRequestService::sendPayload(std::unique_ptr<HitPayload> payload)
{
    if (optOut_.load()) {
        payload.reset();
        Log(kLogInfo, "HitRequestService::sendPayload no send Payload reason optOut = true");
        return;
    }
    raiseBusy();
    pool_.submit([this, hit = std::move(payload)]() mutable { enqueue(std::move(hit)); });
}

void HitRequestService::enqueue(std::unique_ptr<HitPayload> payload)
{
    std::lock_guard guard(lock_);
    const std::string key = payload->queueKey;
    if (hitCounts_.find(key) == hitCounts_.end()) {
        hitCounts_[key] = 0;
        loadFiles(key, payload->apiSecret);
    }
    if (hitCounts_[key] >= kMaxHitsPerId) {
        payload.reset();
    } else {
        ++hitCounts_[key];
        savePayload(*payload);
        hitQueue_.push_back(std::move(payload));
    }
    if (timerId_ == 0) {
        Log(kLogInfo, "dispatching now");
        if (dispatchInterval_.load() >= 1) startTimer(false);
    }
    lowerBusy();
}

void HitRequestService::loadFiles(const std::string& measurementId, const std::string& apiSecret)
{
    const std::string folder = config_.getQueueFolder(measurementId);
    if (folder.empty()) return;
    std::vector<std::pair<int64_t, std::string>> stored;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code kindError;
        if (entry.is_directory(kindError)) continue;
        std::string name = entry.path().filename().string();
        stored.emplace_back(IdFromFileName(name), name);
    }
    // Oldest first: the ids are the times the hits were made.
    std::stable_sort(stored.begin(), stored.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::lock_guard guard(lock_);
    for (const auto& [id, name] : stored) {
        Log(kLogInfo, "loadFiles: ", name);
        auto payload = std::make_unique<HitPayload>(measurementId, id);
        payload->measurementId = measurementId;
        payload->apiSecret = apiSecret;
        hitQueue_.push_back(std::move(payload));
        ++hitCounts_[measurementId];
    }
}

std::string HitRequestService::payloadPath(const HitPayload& payload)
{
    const std::string folder = config_.getQueueFolder(payload.queueKey);
    if (folder.empty()) return {};
    return folder + std::to_string(payload.payloadId);
}

void HitRequestService::savePayload(const HitPayload& payload)
{
    const std::string path = payloadPath(payload);
    Log(kLogInfo, "savePayload: ", path);
    // UTF-8, as the body is posted; a failure leaves the hit in memory only.
    if (!path.empty()) WriteWholeFile(path, payload.jsonPayload);
}

void HitRequestService::forget(std::unique_ptr<HitPayload> payload)
{
    std::lock_guard guard(lock_);
    const std::string path = payloadPath(*payload);
    if (!path.empty()) ::unlink(path.c_str());
    auto count = hitCounts_.find(payload->queueKey);
    if (count != hitCounts_.end() && count->second > 0) --count->second;
}

void HitRequestService::mergeQue()
{
    std::lock_guard guard(lock_);
    if (retryQueue_.empty()) return;
    for (auto& payload : retryQueue_) hitQueue_.push_back(std::move(payload));
    retryQueue_.clear();
    Log(kLogInfo, "mergeQue queSize src/dst: ", std::to_string(retryQueue_.size()), "/",
        std::to_string(hitQueue_.size()));
}

void HitRequestService::dispatch(std::function<void()> whenDone)
{
    mergeQue();
    if (!licenseAgreement_.load()) {
        Log(kLogInfo, "HitRequestService::dispatch don't agree");
        whenDone();
        return;
    }
    bool empty = false;
    {
        std::lock_guard guard(lock_);
        empty = hitQueue_.empty();
    }
    if (empty) {
        Log(kLogInfo, "HitRequestService::dispatch hit queue empty");
        whenDone();
        return;
    }
    if (!config_.isNetworkAlive()) {
        Log(kLogInfo, "HitRequestService::dispatch network no alive");
        whenDone();
        return;
    }
    raiseBusy();
    pool_.submit([this, whenDone = std::move(whenDone)]() mutable { postAll(std::move(whenDone)); });
}

void HitRequestService::postAll(std::function<void()> whenDone)
{
    auto group = TaskGroup::make([this, whenDone = std::move(whenDone)] {
        Log(kLogInfo, "dispatch completed");
        // The caller's continuation belongs to the dispatch: the service
        // stays busy until it has run.
        whenDone();
        lowerBusy();
    });
    {
        std::lock_guard guard(lock_);
        while (!hitQueue_.empty()) {
            std::unique_ptr<HitPayload> payload = std::move(hitQueue_.front());
            hitQueue_.pop_front();
            postNext(std::move(payload), group);
        }
    }
    group->close();
}

void HitRequestService::postNext(std::unique_ptr<HitPayload> payload, const std::shared_ptr<TaskGroup>& group)
{
    if (payload->jsonPayload.empty()) {
        const std::string path = payloadPath(*payload);
        if (!path.empty()) payload->jsonPayload = ReadPayloadBody(path);
    }
    if (payload->jsonPayload.empty()) {
        // Nothing to send: the file is gone or empty.
        forget(std::move(payload));
        return;
    }
    const bool dryRun = dryRun_.load();
    Log(kLogInfo, "new HitRequest");
    group->add();
    try {
        pool_.submit([this, group, dryRun, hit = std::move(payload)]() mutable {
            PostOutcome outcome = sender_.post(hit->jsonPayload, hit->measurementId, hit->apiSecret, dryRun);
            httpCompleted(std::move(hit), outcome);
            Log(kLogInfo, "deleted HitRequest");
            group->done();
        });
    } catch (const std::exception&) {
        // Out of memory: the hit's file stays for the next process.
        group->done();
    }
}

void HitRequestService::httpCompleted(std::unique_ptr<HitPayload> payload, PostOutcome outcome)
{
    if (outcome.result != 0) {
        LogCode(kLogInfo, outcome.result, "httpCompleted");
    } else {
        Log(kLogInfo, "httpCompleted");
    }
    std::lock_guard guard(lock_);
    if (outcome.result == 0) {
        forget(std::move(payload));
    } else if (!IsRetriedStatus(outcome.status)) {
        // The service refused this hit; sending it again would only be
        // refused again and hold a place in the queue for ever.
        Log(kLogWarn, "httpCompleted drop rejected hit : status = ", std::to_string(outcome.status));
        forget(std::move(payload));
    } else {
        retryQueue_.push_back(std::move(payload));
    }
}

void HitRequestService::killTimer()
{
    std::lock_guard guard(lock_);
    if (timerId_ == 0) return;
    timer_.kill(timerId_);
    timerId_ = 0;
}

void HitRequestService::startTimer(bool restart)
{
    std::lock_guard guard(lock_);
    if (restart) killTimer();
    const int interval = dispatchInterval_.load();
    if (interval < 1) {
        Log(kLogInfo, "HitRequestService::startTimer Timer do not create from invalid value : ",
            std::to_string(interval));
        return;
    }
    if (timerId_ != 0) return;
    long long period = interval * 1000LL;
    const long long longest = PeriodicTimer::kLongestPeriod.count();
    if (period > longest) {
        Log(kLogInfo, "HitRequestService::startTimer interval value is upper limit exceeded : ",
            std::to_string(period), "msec, Limit Value : ", std::to_string(longest));
        period = longest;
    }
    Log(kLogInfo, "HitRequestService::startTimer interval value : ", std::to_string(period), "msec");
    int error = 0;
    PeriodicTimer::Id id = timer_.start(
        std::chrono::milliseconds{period},
        [this] {
            try {
                dispatch([] {});
            } catch (...) {
            }
        },
        error);
    if (id == 0) {
        LogCode(kLogError, error, "timeSetEvent Failed!!");
        return;
    }
    timerId_ = id;
    LogCode(kLogInfo, id, "timeSetEvent Success.");
}

void HitRequestService::setOptOut(bool optOut)
{
    optOut_.store(optOut);
    if (optOut) purgeAll();
}

void HitRequestService::setOptOut(bool optOut, const std::string& measurementId)
{
    setOptOut(optOut);
    if (optOut) purgeFolder(measurementId);
}

void HitRequestService::purgeAll()
{
    if (!optOut_.load()) return;
    raiseBusy();
    pool_.submit([this] {
        std::lock_guard guard(lock_);
        const int interval = dispatchInterval_.exchange(0);
        startTimer(true);
        purgeQueue(hitQueue_);
        purgeQueue(retryQueue_);
        dispatchInterval_.store(interval);
        startTimer(false);
        lowerBusy();
    });
}

void HitRequestService::purgeFolder(const std::string& measurementId)
{
    if (!optOut_.load()) return;
    const std::string folder = config_.queueFolderPath(measurementId);
    raiseBusy();
    pool_.submit([this, folder] {
        std::lock_guard guard(lock_);
        const int interval = dispatchInterval_.exchange(0);
        startTimer(true);
        if (!folder.empty()) emptyFolder(folder);
        dispatchInterval_.store(interval);
        startTimer(false);
        lowerBusy();
    });
}

void HitRequestService::purgeQueue(Queue& queue)
{
    std::lock_guard guard(lock_);
    while (!queue.empty()) {
        std::unique_ptr<HitPayload> payload = std::move(queue.front());
        queue.pop_front();
        forget(std::move(payload));
    }
}

void HitRequestService::emptyFolder(const std::string& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code kindError;
        if (!entry.is_directory(kindError)) files.push_back(entry.path());
    }
    for (const auto& file : files) std::filesystem::remove(file, error);
}

int HitRequestService::countFor(const std::string& measurementId)
{
    std::lock_guard guard(lock_);
    auto count = hitCounts_.find(measurementId);
    return count == hitCounts_.end() ? 0 : count->second;
}

int HitRequestService::countAll()
{
    std::lock_guard guard(lock_);
    int total = 0;
    for (const auto& [id, count] : hitCounts_) total += count;
    return total;
}

bool HitRequestService::isBusy()
{
    std::lock_guard guard(lock_);
    return busy_ != 0;
}

bool HitRequestService::waitIdle(std::chrono::milliseconds limit)
{
    std::unique_lock guard(lock_);
    return idle_.wait_for(guard, limit, [this] { return busy_ == 0; });
}

size_t HitRequestService::hitQueueSize()
{
    std::lock_guard guard(lock_);
    return hitQueue_.size();
}

size_t HitRequestService::retryQueueSize()
{
    std::lock_guard guard(lock_);
    return retryQueue_.size();
}

bool HitRequestService::hasTimer()
{
    std::lock_guard guard(lock_);
    return timerId_ != 0;
}

}  // namespace Metrova
