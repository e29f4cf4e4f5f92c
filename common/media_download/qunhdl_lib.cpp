/*
 * Turns a callback-driven download library into one blocking call. Run locks out other downloads,
 * loads the library on first use, starts a transfer and sleeps on the done event; the library's
 * callback reports progress and, at the end, records the result and signals. RequestCancel signals
 * the same event without recording a result, and that is how Run tells a cancel from an end. The
 * result, byte count, owner and cancel flag shared between the threads are atomics; the event has
 * its own mutex.
 */
#include "common/media_download/qunhdl_lib.h"

#include <system_error>
#include <type_traits>
#include <utility>

#include "common/foundation/program_libraries.h"

CQunhdlLib& CQunhdlLib::GetInstance()
{
    static CQunhdlLib instance;
    return instance;
}

CQunhdlLib::CQunhdlLib() = default;

CQunhdlLib::~CQunhdlLib()
{
    Unload();
}

uint32_t CQunhdlLib::LoadLibrary()
{
    if (loaded_) return kOk;
    module_ = LoadProgramLibrary(kLibraryName);
    createInstance_ = module_.Function<std::remove_pointer_t<PFN_QUNHDL_CreateInstance>>("QUNHDL_CreateInstance");
    destroyInstance_ = module_.Function<std::remove_pointer_t<PFN_QUNHDL_DestroyInstance>>("QUNHDL_DestroyInstance");
    setCredential_ = module_.Function<std::remove_pointer_t<PFN_QUNHDL_SetCredential>>("QUNHDL_SetCredential");
    setConnectSetting_ =
        module_.Function<std::remove_pointer_t<PFN_QUNHDL_SetConnectSetting>>("QUNHDL_SetConnectSetting");
    startDownload_ = module_.Function<std::remove_pointer_t<PFN_QUNHDL_StartDownload>>("QUNHDL_StartDownload");
    cancelDownload_ = module_.Function<std::remove_pointer_t<PFN_QUNHDL_CancelDownload>>("QUNHDL_CancelDownload");
    // All six functions are needed; with one missing, Unload clears those that were found, and the
    // next call tries again.
    if (createInstance_ == nullptr || destroyInstance_ == nullptr || setCredential_ == nullptr ||
        setConnectSetting_ == nullptr || startDownload_ == nullptr || cancelDownload_ == nullptr) {
        Unload();
        return kLibraryMissing;
    }
    ResetEvent();
    loaded_ = true;
    return kOk;
}

void CQunhdlLib::Unload()
{
    module_.Close();
    createInstance_ = nullptr;
    destroyInstance_ = nullptr;
    setCredential_ = nullptr;
    setConnectSetting_ = nullptr;
    startDownload_ = nullptr;
    cancelDownload_ = nullptr;
    Signal();
    owner_ = nullptr;
    result_ = kFailed;
    loaded_ = false;
    cancelRequested_ = false;
}

void CQunhdlLib::Signal()
{
    {
        // Set under the mutex, so a waiter that has just tested the flag and is about to sleep
        // cannot miss it.
        std::lock_guard lock(eventMutex_);
        signalled_ = true;
    }
    eventChanged_.notify_all();
}

void CQunhdlLib::ResetEvent()
{
    std::lock_guard lock(eventMutex_);
    signalled_ = false;
}

void CQunhdlLib::WaitEvent()
{
    std::unique_lock lock(eventMutex_);
    eventChanged_.wait(lock, [this] { return signalled_; });
}

void CQunhdlLib::Finish(uint32_t result)
{
    // Written before the signal, so the woken thread finds the result in place.
    result_ = result;
    Signal();
}

void CQunhdlLib::RequestCancel()
{
    cancelRequested_ = true;
    Signal();
}

uint32_t CQunhdlLib::Download(const std::string& url, const std::string& destinationPath, const std::string& user,
                              const std::string& password, IDownloadProgressOwner* owner, uint64_t expectedSize)
{
    Request request;
    request.url = url;
    request.destinationPath = destinationPath;
    request.user = user;
    request.password = password;
    request.owner = owner;
    request.expectedSize = expectedSize;
    return Run(request);
}

uint32_t CQunhdlLib::DownloadWithConnectSetting(const std::string& url, const std::string& destinationPath,
                                                const ConnectSetting& setting)
{
    Request request;
    request.url = url;
    request.destinationPath = destinationPath;
    request.connect = setting;
    return Run(request);
}

uint32_t CQunhdlLib::Run(const Request& request)
{
    // Held until the download has ended: a second caller waits here for its turn, as owner_,
    // result_ and the event serve one download at a time.
    std::lock_guard one(downloadMutex_);
    const uint32_t loaded = LoadLibrary();
    if (loaded != kOk) return loaded;

    owner_ = nullptr;
    result_ = kPending;
    received_ = 0;
    // A cancel requested before this point is dropped, so a caller with several tries needs its
    // own check between them.
    cancelRequested_ = false;
    ResetEvent();
    // The media downloads report to a window; only the condition download
    // runs without one.
    if (!request.connect && request.owner == nullptr) return kFailed;
    if (request.url.empty() || request.destinationPath.empty()) return kFailed;

    QUNHDL_HANDLE instance = createInstance_();
    // A name without a password, or the reverse, runs as a download without credentials.
    const bool withCredential = !request.user.empty() && !request.password.empty();
    if (withCredential && setCredential_(instance, request.user.c_str(), request.password.c_str()) != 0) {
        destroyInstance_(instance);
        return kFailed;
    }
    if (request.connect && setConnectSetting_(instance, request.connect->retryCount, request.connect->retryIntervalMs,
                                              request.connect->connectTimeoutMs) != 0) {
        destroyInstance_(instance);
        return kFailed;
    }
    // Set before the start, as the callback may run before startDownload_ returns.
    owner_ = request.owner;
    if (startDownload_(instance, this, kUserAgent, request.url.c_str(), request.destinationPath.c_str(),
                       &CQunhdlLib::OnDownloadProgress) != 0) {
        destroyInstance_(instance);
        owner_ = nullptr;
        return kFailed;
    }

    WaitEvent();
    // Reset before result_ is read: an end that came earlier has already written result_, and a
    // later one signals again, so the second wait does not miss it.
    ResetEvent();
    if (cancelRequested_ && result_ == kPending) {
        // The Cancel button woke the wait: the transfer still runs.
        if (cancelDownload_(instance) == 0) {
            WaitEvent();
            ResetEvent();
        }
    }
    // Read after the cancel was handled, so a transfer that completed before it could be stopped
    // still counts as kOk.
    uint32_t result = result_;
    // The file is whole only when it is as long as the list said.
    if (result == kOk && request.expectedSize != 0 && received_ != request.expectedSize) {
        // With 1000 bytes expected and 800 received the file goes; a failed removal does not
        // change the result.
        std::error_code ignored;
        std::filesystem::remove(request.destinationPath, ignored);
        result = kFailed;
    }
    destroyInstance_(instance);
    owner_ = nullptr;
    return result;
}

void CQunhdlLib::OnDownloadProgress(QUNHDL_HANDLE, void* context, uint32_t receivedLow, uint32_t receivedHigh,
                                    uint32_t, uint32_t, int32_t status, int32_t)
{
    if (context == nullptr) return;
    auto* self = static_cast<CQunhdlLib*>(context);
    // Joins the halves: high 1 and low 5 give 4294967301. It is stored before the status is
    // handled, as Run compares it once woken.
    self->received_ = (static_cast<uint64_t>(receivedHigh) << 32) | receivedLow;
    switch (status) {
    case QUNHDL_STATUS_CHUNK:
        // Loaded once, so the pointer tested is the pointer called.
        if (IDownloadProgressOwner* owner = self->owner_.load()) owner->OnDownloadProgress(receivedLow);
        break;
    case QUNHDL_STATUS_DONE: self->Finish(kOk); break;
    case QUNHDL_STATUS_CANCELLED: self->Finish(kCancelled); break;
    case QUNHDL_STATUS_PROXY_AUTH: self->Finish(kProxyAuthenticationFailed); break;
    default: self->Finish(kFailed); break;
    }
}
