// The session side of a request: libcurl set up with the user agent, the
// time-outs, the TLS versions and the proxy, before any URL is known.

#include <curl/curl.h>

#include <chrono>

#include "download/library_hooks.h"
#include "download/queue_manager.h"
#include "platform/settings.h"

namespace qunhdl {

namespace {

constexpr int32_t kDefaultConnectTimeoutMs = 60'000;
// Sending the request and each wait for the answer's bytes.
constexpr std::chrono::milliseconds kSendReceiveTimeout{30'000};
constexpr uint32_t kDefaultSecureProtocols = 0xA80;
constexpr uint32_t kTls12 = 0x800;
constexpr uint32_t kTls13 = 0x2000;

void InitialiseCurlOnce()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)result;
}

// TLS 1.0 and 1.1 are never offered, whatever the flags allow. Flags that
// allow neither 1.2 nor 1.3 are taken as no setting, as the platform drops a
// protocol setting it cannot apply.
long TlsRangeOf(uint32_t flags)
{
    const auto range = [](long minimum, long maximum) { return minimum | maximum; };
    const bool tls12 = (flags & kTls12) != 0;
    const bool tls13 = (flags & kTls13) != 0;
    if (tls12 && !tls13) return range(CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_TLSv1_2);
    if (tls13 && !tls12) return range(CURL_SSLVERSION_TLSv1_3, CURL_SSLVERSION_MAX_DEFAULT);
    return range(CURL_SSLVERSION_TLSv1_2, CURL_SSLVERSION_MAX_DEFAULT);
}

// The user's proxy, when the product names one; the standard environment
// variables apply otherwise (libcurl reads them itself).
bool ApplyProxySetting(CURL* easy)
{
    const auto proxy = platform::UserProxySetting();
    if (!proxy) return true;
    return curl_easy_setopt(easy, CURLOPT_PROXY, proxy->server.c_str()) == CURLE_OK &&
           curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy->bypass.c_str()) == CURLE_OK;
}

}  // namespace

int CQueueManager::OpenSession(const std::string& userAgent)
{
    InitialiseCurlOnce();
    transfer_ = std::make_unique<CurlTransfer>(cancel_);
    if (!transfer_->Create()) return kClientFailure;
    CURL* easy = transfer_->Easy();

    bool ok = curl_easy_setopt(easy, CURLOPT_USERAGENT, userAgent.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // A body without Content-Length is taken only as chunked transfer
    // coding, which HTTP/2 does not have.
    ok = ok && curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, 256L * 1024) == CURLE_OK;

    // Verification of the server (and of an HTTPS proxy) cannot be turned
    // off by any setting.
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY_SSLVERSION, CURL_SSLVERSION_TLSv1_2) == CURLE_OK;
    if (const std::string caFile = TrustedCertificatesFile(); !caFile.empty()) {
        ok = ok && curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY_CAINFO, caFile.c_str()) == CURLE_OK;
        ok = ok && curl_easy_setopt(easy, CURLOPT_PROXY_CAPATH, nullptr) == CURLE_OK;
    }
    if (!ok) return kClientFailure;

    // Name resolution has no limit of its own; it counts towards connecting.
    const int32_t connectTimeout =
        settings_.connect ? settings_.connect->connectTimeoutMs : kDefaultConnectTimeoutMs;
    // 0 and -1 mean no limit; anything below is refused as the platform
    // refuses it.
    if (connectTimeout < -1) return kClientFailure;
    const std::chrono::milliseconds connectLimit{connectTimeout > 0 ? connectTimeout : 0};
    if (connectTimeout > 0) curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeout));
    transfer_->SetTimeLimits(connectLimit, kSendReceiveTimeout);

    // A protocol setting that cannot be applied is passed over.
    const uint32_t protocols = settings_.secure ? settings_.secure->flags : kDefaultSecureProtocols;
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, TlsRangeOf(protocols));

    if (!ApplyProxySetting(easy)) return kClientFailure;
    return Cancelled() ? -1 : 0;
}

}  // namespace qunhdl
