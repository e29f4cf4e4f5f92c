#pragma once

// The downloader instance behind a QUNHDL_HANDLE: its settings, the strings
// and callback of the current transfer, the worker thread and the request it
// runs.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "download/QUNHDL.h"
#include "download/download_settings.h"

namespace qunhdl {

class CQueueManager;

class CWrapQunhdlManager {
public:
    CWrapQunhdlManager();
    // Cancels a running transfer and waits for its worker.
    ~CWrapQunhdlManager();
    CWrapQunhdlManager(const CWrapQunhdlManager&) = delete;
    CWrapQunhdlManager& operator=(const CWrapQunhdlManager&) = delete;

    static CWrapQunhdlManager* FromHandle(QUNHDL_HANDLE handle)
    {
        return reinterpret_cast<CWrapQunhdlManager*>(handle);
    }
    QUNHDL_HANDLE Handle() { return reinterpret_cast<QUNHDL_HANDLE>(this); }

    int SetCredential(const char* user, const char* password);
    int SetConnectSetting(uint32_t retryCount, uint32_t retryIntervalMs, int32_t connectTimeoutMs);
    int SetSecureProtocol(uint32_t protocols);

    int StartDownload(void* context, const char* userAgent, const char* url, const char* destinationPath,
                      QUNHDL_CALLBACK callback);
    int StartHeaderDownload(void* context, const char* userAgent, const char* url, const char* destinationPath,
                            QUNHDL_CALLBACK callback);
    int CancelDownload();

private:
    enum class Kind { Plain, Header };

    int Start(Kind kind, void* context, const char* userAgent, const char* url, const char* destinationPath,
              QUNHDL_CALLBACK callback);
    // The setters' common frame: the lock taken without waiting, `apply`
    // run under it.
    template <class Apply>
    int UpdateSettings(Apply apply);

    void RunWorker(Kind kind);
    void StartDownloadThread();
    void StartHeaderDownloadThread();
    void Report(int status, uint64_t received, uint64_t length, int32_t httpStatus);

    std::mutex settingsLock_;
    DownloadSettings settings_;

    QUNHDL_HANDLE reportedHandle_ = nullptr;
    void* context_ = nullptr;
    std::string userAgent_;
    std::string url_;
    std::string destinationPath_;
    QUNHDL_CALLBACK callback_ = nullptr;

    bool finalReported_ = false;  // worker only, between starts
    std::thread worker_;
    std::atomic<bool> workerRunning_{false};
    std::unique_ptr<CQueueManager> request_;
};

}  // namespace qunhdl
