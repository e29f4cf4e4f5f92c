#pragma once

// The request of one transfer: the HTTP exchange (session, connection,
// request, proxy authentication, retries, status and length),
// the body's chunks and the temporary file they go to. Every operation
// returns 0 or a negative code: the callback statuses, plus kClientFailure
// for a failure of the HTTP client and kHeaderMemory for memory while
// reading headers.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "download/curl_transfer.h"
#include "download/download_settings.h"
#include "platform/atomic_file.h"

namespace qunhdl {

inline constexpr int kClientFailure = -7;
inline constexpr int kHeaderMemory = -8;

class CQueueManager {
public:
    explicit CQueueManager(const DownloadSettings& settings);
    ~CQueueManager();
    CQueueManager(const CQueueManager&) = delete;
    CQueueManager& operator=(const CQueueManager&) = delete;

    // Set by the caller's thread, polled by the worker.
    void Cancel() { cancel_.store(true); }
    bool Cancelled() const { return cancel_.load(); }

    // GET: sends the request and reads its status and content length.
    int HttpInitialize(const std::string& userAgent, const std::string& url);
    // HEAD: sends the request and reads its status and header text.
    int HttpInitializeHeaderRequest(const std::string& userAgent, const std::string& url);
    // 1 one chunk written, 0 end of data, or a negative code.
    int ReadChunk();

    // The temporary file ("HDL….tmp") in the destination's folder.
    bool OpenTemporaryFile(const std::string& destination);
    // Moves the complete temporary file onto the destination.
    bool MoveTemporaryFile();
    void DeleteTemporaryFile();

    uint64_t ContentLength() const { return contentLength_; }
    int32_t StatusCode() const { return statusCode_; }
    uint64_t BytesWritten() const { return bytesWritten_; }
    const std::string& HeaderText() const { return headerText_; }

private:
    int OpenSession(const std::string& userAgent);
    int OpenConnect(const std::string& url);
    // Steps shared by both requests up to the proxy choice; `head` picks the
    // verb, `prefix` names the request in diagnostics.
    int OpenRequest(const char* prefix, const std::string& userAgent, const std::string& url, bool head);
    int SendRequestWithProxy();
    int WinHttpQueryHeaders(bool checkStatus);
    int GetContentsLength();
    int GetHeaderContents();
    // The value of the answer's first header of that name (case-insensitive
    // name, value trimmed); false when there is none.
    bool FindHeader(const char* name, std::string& value) const;
    // The answer is the proxy's refusal: its 407, or its 401 to the
    // credentials it was sent.
    bool IsProxyRefusal() const;
    void SetProxyAuthentication(const char* user, const char* password);

    const DownloadSettings& settings_;
    std::atomic<bool> cancel_{false};
    std::unique_ptr<CurlTransfer> transfer_;

    // The URL as split by OpenConnect.
    std::string scheme_;
    std::string requestUrl_;
    bool hasPath_ = false;

    long proxyScheme_ = CURLAUTH_ANY;
    bool proxyCredentialsSent_ = false;

    uint64_t contentLength_ = 0;
    bool contentLengthSent_ = false;
    int32_t statusCode_ = 0;
    uint64_t bytesWritten_ = 0;
    std::string headerText_ = "Default";

    std::unique_ptr<platform::AtomicFileWriter> file_;
    std::string tempPath_;
    std::string chunk_;
};

}  // namespace qunhdl
