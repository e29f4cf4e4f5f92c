#pragma once

// The program's binding of the HTTP downloader (libQUNHDL.so, loaded from
// the program's folder through LoadProgramLibrary): one object for the whole process that runs one
// download at a time and blocks its caller until the download has ended.
// Progress goes to the caller's owner interface, on the downloader's
// thread.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "download/QUNHDL.h"
#include "platform/module_loader.h"

// Receives the progress of a running download. Called on the downloader's
// thread: an implementation only hands the count on (to its window).
class IDownloadProgressOwner {
public:
    virtual ~IDownloadProgressOwner() = default;
    // Bytes received so far, the low 32 bits of the downloader's count.
    virtual void OnDownloadProgress(uint32_t bytesReceived) = 0;
};

class CQunhdlLib {
public:
    // Download results.
    static constexpr uint32_t kOk = 0;
    static constexpr uint32_t kFailed = 0x80000000;
    static constexpr uint32_t kCancelled = 0x80000008;
    static constexpr uint32_t kLibraryMissing = 0x80000009;
    static constexpr uint32_t kProxyAuthenticationFailed = 0x8000000C;
    // No done event; also the result while a download runs.
    static constexpr uint32_t kPending = 0x8FFFFFFF;

    static constexpr const char* kLibraryName = "QUNHDL.dll";
    static constexpr const char* kUserAgent = "Tavolin QUNHDL";

    // The downloader's connection settings for one download.
    struct ConnectSetting {
        uint32_t retryCount;
        uint32_t retryIntervalMs;
        int32_t connectTimeoutMs;
    };

    static CQunhdlLib& GetInstance();
    virtual ~CQunhdlLib();
    CQunhdlLib(const CQunhdlLib&) = delete;
    CQunhdlLib& operator=(const CQunhdlLib&) = delete;

    // 0 when loaded (at once when it already is), else kLibraryMissing.
    uint32_t LoadLibrary();
    // Frees the library and wakes any wait; the result becomes kFailed.
    void Unload();
    bool IsLoaded() const { return loaded_; }

    // Downloads `url` to `destinationPath` and returns when it has ended.
    // `user` and `password` (both given, or none) are the proxy's: they
    // answer only a proxy that asks for them. `owner` receives the progress and must be given.
    // `expectedSize`, when not 0, is the size the update list gives for the
    // file: a download of any other length fails and its file is removed.
    // Must not run on the thread that delivers `owner`'s progress.
    uint32_t Download(const std::string& url, const std::string& destinationPath, const std::string& user,
                      const std::string& password, IDownloadProgressOwner* owner, uint64_t expectedSize = 0);
    // A download without owner and credentials, with its own connection
    // settings (the analytics condition file).
    uint32_t DownloadWithConnectSetting(const std::string& url, const std::string& destinationPath,
                                        const ConnectSetting& setting);

    // The download dialog's Cancel: sets the flag and wakes the waiting
    // download, which then asks the downloader to stop. Any thread.
    void RequestCancel();

    // The downloader's callback; `context` is the object.
    static void OnDownloadProgress(QUNHDL_HANDLE handle, void* context, uint32_t receivedLow, uint32_t receivedHigh,
                                   uint32_t lengthLow, uint32_t lengthHigh, int32_t status, int32_t httpStatus);

private:
    CQunhdlLib();

    struct Request {
        std::string url;
        std::string destinationPath;
        std::string user;
        std::string password;
        IDownloadProgressOwner* owner = nullptr;
        uint64_t expectedSize = 0;
        std::optional<ConnectSetting> connect;
    };
    uint32_t Run(const Request& request);
    void Signal();
    void ResetEvent();
    void WaitEvent();
    void Finish(uint32_t result);

    std::mutex downloadMutex_;  // one download at a time
    platform::DynamicLibrary module_;
    PFN_QUNHDL_CreateInstance createInstance_ = nullptr;
    PFN_QUNHDL_DestroyInstance destroyInstance_ = nullptr;
    PFN_QUNHDL_SetCredential setCredential_ = nullptr;
    PFN_QUNHDL_SetConnectSetting setConnectSetting_ = nullptr;
    PFN_QUNHDL_StartDownload startDownload_ = nullptr;
    PFN_QUNHDL_CancelDownload cancelDownload_ = nullptr;

    // The done event: manual reset.
    std::mutex eventMutex_;
    std::condition_variable eventChanged_;
    bool signalled_ = false;

    std::atomic<IDownloadProgressOwner*> owner_{nullptr};
    std::atomic<uint32_t> result_{kFailed};
    std::atomic<uint64_t> received_{0};
    std::atomic<bool> loaded_{false};
    std::atomic<bool> cancelRequested_{false};
};
