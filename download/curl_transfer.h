#pragma once

// One HTTP exchange driven step by step over libcurl's multi interface, so
// that the request logic can stop once an answer's headers are in (and look
// at the status before any byte of the body is stored), then pull the body
// chunk by chunk. Every wait is bounded by time-outs measured on the
// library's clock and by the caller's cancel flag.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace qunhdl {

class CurlTransfer {
public:
    enum class Wait {
        Ready,      // what was waited for is there
        Ended,      // the transfer ended; see Result()
        TimedOut,   // a time-out of the library's clock passed; the transfer is stopped
        Cancelled,  // the cancel flag was set
        Failed      // libcurl itself failed
    };

    explicit CurlTransfer(const std::atomic<bool>& cancel);
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    // False when libcurl cannot give the handles.
    bool Create();
    // For setting the request's options; null before Create.
    CURL* Easy() const { return easy_; }

    // Connecting (name resolution, TCP, proxy tunnel, TLS) may take
    // `connect` (zero: no limit of ours); afterwards no more than `idle` may
    // pass without a byte of the answer.
    void SetTimeLimits(std::chrono::milliseconds connect, std::chrono::milliseconds idle);

    // Sends the request from the start (again), dropping what an earlier
    // attempt received.
    bool Begin();
    // Until the answer's headers are complete: its first body byte is in,
    // or the transfer ended.
    Wait AwaitHeaders();
    // Until body bytes are waiting or the transfer ended.
    Wait AwaitBody();
    // Hands out the waiting body bytes (swapped into `out`).
    void TakeBody(std::string& out);
    // Stops the transfer; the connection is dropped.
    void Abort();

    CURLcode Result() const { return result_; }
    // The connection was made and the request went out (so a failure now
    // lies in receiving the answer).
    bool RequestSent() const { return connected_; }
    // True when an answer's status and headers are known: the body started,
    // or the transfer ended after a complete header block, or a proxy
    // refused the tunnel.
    bool HaveAnswer() const;
    // The answer's HTTP status, 0 when none was read; a proxy's refusal of a
    // tunnel counts as the answer.
    long StatusCode() const;
    // The answer's header lines as received (status line first, the empty
    // line last when it arrived).
    const std::vector<std::string>& HeaderLines() const { return headerLines_; }
    // The last request went to a proxy for it to forward (its target a
    // whole URL), not to the origin, whether straight or through a tunnel:
    // only then can an answer be the proxy's own. Taken from what libcurl
    // sent, so it holds whichever setting or variable chose the proxy.
    bool RequestWentToProxy() const { return requestToProxy_; }

private:
    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    static int OnConnected(void* self, char*, char*, int, int);
    static int OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self);

    template <class Done>
    Wait Pump(Done done);
    void CollectEnd();
    bool TimeLimitPassed();
    void Touch();

    const std::atomic<bool>& cancel_;
    platform::Clock& clock_;
    CURL* easy_ = nullptr;
    CURLM* multi_ = nullptr;
    bool added_ = false;

    std::chrono::milliseconds connectLimit_{0};
    std::chrono::milliseconds idleLimit_{0};
    platform::Clock::SteadyTime started_{};
    platform::Clock::SteadyTime lastActivity_{};

    bool connected_ = false;
    bool headersComplete_ = false;
    bool bodyStarted_ = false;
    bool ended_ = false;
    bool paused_ = false;
    bool requestToProxy_ = false;
    CURLcode result_ = CURLE_OK;
    size_t headerBytes_ = 0;
    std::vector<std::string> headerLines_;
    std::string body_;
};

}  // namespace qunhdl
