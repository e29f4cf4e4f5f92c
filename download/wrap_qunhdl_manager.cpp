/*
 * Runs one transfer at a time on a worker thread and reports its progress through the caller's
 * callback. Start checks and copies the arguments, makes a fresh CQueueManager and launches the
 * thread; RunWorker then follows the plain or the header path, each of which ends in a final
 * Report. The copied strings, the callback and the request are shared with the worker without a
 * lock, and workerRunning_ keeps Start from touching them until the worker is done. The setters
 * fill settings_, which each request receives when it is made.
 */
#include "download/wrap_qunhdl_manager.h"

#include <new>
#include <string>
#include <system_error>

#include "download/library_hooks.h"
#include "download/queue_manager.h"
#include "platform/atomic_file.h"

namespace qunhdl {

namespace {

// The callback takes each 64-bit count as two 32-bit halves: 5368709120 bytes (5 GiB) are passed
// as low 1073741824 and high 1.
uint32_t Low(uint64_t value)
{
    return static_cast<uint32_t>(value & 0xFFFFFFFFu);
}

uint32_t High(uint64_t value)
{
    return static_cast<uint32_t>(value >> 32);
}

// Statuses that reach the caller as they are; every other failure of the
// set-up is reported as -2.
int ReportedSetupStatus(int code)
{
    switch (code) {
    case -1:
    case -3:
    case -4:
    case -5:
        return code;
    // For example, kClientFailure (-7) and kHeaderMemory (-8) both reach the caller as -2.
    default:
        return -2;
    }
}

}  // namespace

CWrapQunhdlManager::CWrapQunhdlManager() = default;

CWrapQunhdlManager::~CWrapQunhdlManager()
{
    // Cancelling first keeps the join from waiting for the whole transfer. The join has to come
    // before the members are destroyed, because the worker still uses them.
    if (request_) request_->Cancel();
    if (worker_.joinable()) worker_.join();
}

template <class Apply>
int CWrapQunhdlManager::UpdateSettings(Apply apply)
{
    // A setter that meets another one at work returns QUNHDL_E_BUSY instead of waiting. The lock
    // is held until `apply` has returned; false from `apply` means that an allocation failed.
    std::unique_lock lock(settingsLock_, std::try_to_lock);
    if (!lock.owns_lock()) return QUNHDL_E_BUSY;
    return apply() ? QUNHDL_OK : QUNHDL_E_MEMORY;
}

int CWrapQunhdlManager::SetCredential(const char* user, const char* password)
{
    if (user == nullptr || password == nullptr) return QUNHDL_E_ARGUMENT;
    return UpdateSettings([&] {
        // The pointer stays null until the first call; later calls overwrite the same object.
        if (!settings_.credential) settings_.credential.reset(new (std::nothrow) Credential);
        if (!settings_.credential) return false;
        settings_.credential->user = user;
        settings_.credential->password = password;
        return true;
    });
}

int CWrapQunhdlManager::SetConnectSetting(uint32_t retryCount, uint32_t retryIntervalMs, int32_t connectTimeoutMs)
{
    return UpdateSettings([&] {
        if (!settings_.connect) settings_.connect.reset(new (std::nothrow) ConnectSetting);
        if (!settings_.connect) return false;
        *settings_.connect = ConnectSetting{retryCount, retryIntervalMs, connectTimeoutMs};
        return true;
    });
}

int CWrapQunhdlManager::SetSecureProtocol(uint32_t protocols)
{
    return UpdateSettings([&] {
        if (!settings_.secure) settings_.secure.reset(new (std::nothrow) SecureProtocol);
        if (!settings_.secure) return false;
        settings_.secure->flags = protocols;
        return true;
    });
}

int CWrapQunhdlManager::StartDownload(void* context, const char* userAgent, const char* url,
                                      const char* destinationPath, QUNHDL_CALLBACK callback)
{
    return Start(Kind::Plain, context, userAgent, url, destinationPath, callback);
}

int CWrapQunhdlManager::StartHeaderDownload(void* context, const char* userAgent, const char* url,
                                            const char* destinationPath, QUNHDL_CALLBACK callback)
{
    return Start(Kind::Header, context, userAgent, url, destinationPath, callback);
}

int CWrapQunhdlManager::Start(Kind kind, void* context, const char* userAgent, const char* url,
                              const char* destinationPath, QUNHDL_CALLBACK callback)
{
    if (userAgent == nullptr || url == nullptr || destinationPath == nullptr || callback == nullptr) {
        return QUNHDL_E_ARGUMENT;
    }
    // Must follow the null checks above, since it reads the first character of each string.
    if (*userAgent == '\0' || *url == '\0' || *destinationPath == '\0') return QUNHDL_E_ARGUMENT;
    // The worker still runs for a moment after its final callback.
    if (workerRunning_.load()) return QUNHDL_E_BUSY;

    // From here on members that a worker reads are overwritten, which is allowed only because the
    // busy check has passed.
    reportedHandle_ = Handle();
    context_ = context;
    userAgent_ = userAgent;
    url_ = url;
    destinationPath_ = destinationPath;
    callback_ = callback;

    // A finished thread stays joinable, and assigning a new std::thread over a joinable one ends
    // the process. The wait is short, as clearing workerRunning_ is the worker's last step. The
    // old request is freed after the join because that worker used it.
    if (worker_.joinable()) worker_.join();
    request_.reset();
    request_.reset(new (std::nothrow) CQueueManager(settings_));
    if (!request_) return QUNHDL_E_MEMORY;

    // Both flags are set before the thread exists. Set afterwards, workerRunning_ could overwrite
    // the clearing done by a quick worker and leave the instance busy for good.
    finalReported_ = false;
    workerRunning_.store(true);
    try {
        worker_ = std::thread(&CWrapQunhdlManager::RunWorker, this, kind);
    } catch (const std::system_error&) {
        // No thread was started that could clear the flag, so it is cleared here and a later start
        // can succeed.
        workerRunning_.store(false);
        DebugOutput(kind == Kind::Plain
                        ? "CWrapQunhdlManager::StartDownload():: Setting the m_hDLThread is missed\n"
                        : "CWrapQunhdlManager::StartHeaderDownload():: Setting the m_hDLThread is missed\n");
        return QUNHDL_E_MEMORY;
    }
    return QUNHDL_OK;
}

int CWrapQunhdlManager::CancelDownload()
{
    // The request is kept after its transfer has ended, so a late cancel also returns QUNHDL_OK.
    // The next start makes a new request whose flag is clear.
    if (!request_) return QUNHDL_E_NOT_STARTED;
    request_->Cancel();
    return QUNHDL_OK;
}

void CWrapQunhdlManager::RunWorker(Kind kind)
{
    // An exception that left a thread's function would end the whole process.
    try {
        if (kind == Kind::Plain) {
            StartDownloadThread();
        } else {
            StartHeaderDownloadThread();
        }
    } catch (...) {
        // Memory ran out: the request is given up, with a final callback
        // when none was made yet.
        request_->DeleteTemporaryFile();
        if (!finalReported_) Report(-2, 0, 0, request_->StatusCode());
    }
    workerRunning_.store(false);
}

// Runs the callback on the worker thread. Status 1 means that more will follow, while any other
// value is final and is noted before the callback runs, so that RunWorker does not report an end
// twice. A start made from inside the callback gets QUNHDL_E_BUSY, because workerRunning_ is still
// set.
void CWrapQunhdlManager::Report(int status, uint64_t received, uint64_t length, int32_t httpStatus)
{
    if (status != 1) finalReported_ = true;
    callback_(reportedHandle_, context_, Low(received), High(received), Low(length), High(length), status,
              httpStatus);
}

void CWrapQunhdlManager::StartDownloadThread()
{
    CQueueManager& request = *request_;
    const int initialized = request.HttpInitialize(userAgent_, url_);
    if (initialized != 0) {
        Report(ReportedSetupStatus(initialized), 0, 0, request.StatusCode());
        return;
    }
    const uint64_t length = request.ContentLength();
    const int32_t httpStatus = request.StatusCode();

    if (!request.OpenTemporaryFile(destinationPath_)) {
        Report(-6, request.BytesWritten(), length, httpStatus);
        return;
    }
    // Each pass reads one chunk and makes one report. A body of three chunks gives the statuses 1,
    // 1, 1 and 0, hence four callbacks and "LoopCounter:4".
    unsigned loopCounter = 0;
    for (;;) {
        int status = request.ReadChunk();
        // The move comes before the report, so status 0 tells the caller that the destination is
        // in place. A failed move becomes -6 and then passes through the clean-up on the next
        // line.
        if (status == 0 && !request.MoveTemporaryFile()) status = -6;
        if (status < 0) request.DeleteTemporaryFile();
        Report(status, request.BytesWritten(), length, httpStatus);
        ++loopCounter;
        if (status != 1) break;
    }
    DebugOutput("LoopCounter:" + std::to_string(loopCounter) + "\n");
}

void CWrapQunhdlManager::StartHeaderDownloadThread()
{
    CQueueManager& request = *request_;
    const int initialized = request.HttpInitializeHeaderRequest(userAgent_, url_);
    if (initialized != 0) {
        Report(ReportedSetupStatus(initialized), 0, 0, request.StatusCode());
        return;
    }
    // The header file replaces the destination as every written file does:
    // completely or not at all.
    const std::string& text = request.HeaderText();
    const bool written = platform::WriteFileAtomically(destinationPath_, text);
    Report(written ? 0 : -6, written ? text.size() : 0, request.ContentLength(), request.StatusCode());
}

}  // namespace qunhdl
