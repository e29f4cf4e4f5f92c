#include "metrova/hit_request.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "metrova/metrova_testing.h"
#include "metrova/sdk_log.h"
#include "metrova/service_config.h"
#include "platform/settings.h"

namespace Metrova {

namespace {

constexpr long kConnectTimeoutMs = 10'000;
constexpr long kSendTimeoutMs = 30'000;
constexpr long kReceiveTimeoutMs = 10'000;

void InitialiseCurlOnce()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)result;
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

size_t CollectBody(char* data, size_t size, size_t count, void* context)
{
    auto* body = static_cast<std::string*>(context);
    if (body != nullptr) body->append(data, size * count);
    return size * count;
}

int CancelCheck(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* cancel = static_cast<const std::atomic<bool>*>(context);
    return cancel != nullptr && cancel->load() ? 1 : 0;
}

std::string Escape(CURL* curl, const std::string& text)
{
    char* escaped = curl_easy_escape(curl, text.data(), static_cast<int>(text.size()));
    if (escaped == nullptr) return {};
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

// The host part of "host[:port]", and the port (443 by default).
void SplitHost(const std::string& hostAndPort, std::string& host, long& port)
{
    host = hostAndPort;
    port = 443;
    size_t colon = hostAndPort.rfind(':');
    size_t bracket = hostAndPort.rfind(']');
    if (colon == std::string::npos || (bracket != std::string::npos && bracket > colon)) return;
    host = hostAndPort.substr(0, colon);
    try {
        port = std::stol(hostAndPort.substr(colon + 1));
    } catch (const std::exception&) {
        port = 0;
    }
}

// A proxy address as the log may show it: credentials written into it
// ("http://user:word@host:port") stay out.
std::string WithoutUserInfo(const std::string& address)
{
    const size_t scheme = address.find("://");
    const size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const size_t at = address.find('@', start);
    if (at == std::string::npos || address.find('/', start) < at) return address;
    return address.substr(0, start) + address.substr(at + 1);
}

struct TrustOverride {
    std::mutex mutex;
    std::string caFile;
};

TrustOverride& TestTrust()
{
    static TrustOverride trust;
    return trust;
}

std::string TrustedCertificates(const EndpointSettings& endpoint)
{
    if (!endpoint.caFile.empty()) return endpoint.caFile;
    std::lock_guard lock(TestTrust().mutex);
    return TestTrust().caFile;
}

}  // namespace

EndpointSettings EndpointSettings::fromSettings()
{
    EndpointSettings settings;
    auto host = platform::SettingsStore::Default().ReadString(platform::Hive::LocalMachine, kSettingsKey, kHostValue);
    settings.collectionHost = host && !host->empty() ? *host : kDefaultHost;
    return settings;
}

HitRequest::HitRequest(const EndpointSettings& endpoint, ServiceConfig& config, bool debug,
                       const std::atomic<bool>* cancel)
    : endpoint_(endpoint), config_(config), debug_(debug), cancel_(cancel)
{
}

int HitRequest::post(const std::string& json, const std::string& measurementId, const std::string& apiSecret)
{
    InitialiseCurlOnce();
    statusCode_ = 0;
    int result = 0;
    std::string failure;
    std::string answer;
    char errorText[CURL_ERROR_SIZE] = {};

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    std::unique_ptr<curl_slist, HeaderListDeleter> headers;
    do {
        if (!curl) {
            result = kResultFail;
            failure = "curl_easy_init Error";
            break;
        }
        const std::string path = debug_ ? "/debug/mp/collect" : "/mp/collect";
        // The two values are percent-encoded: a secret holding "&", "#" or
        // "+" would otherwise reach the service as something else.
        const std::string url = "https://" + endpoint_.collectionHost + path +
                                "?measurement_id=" + Escape(curl.get(), measurementId) +
                                "&api_secret=" + Escape(curl.get(), apiSecret);
        std::string host;
        long port = 0;
        SplitHost(endpoint_.collectionHost, host, port);
        // The query carries the API secret and is never logged.
        Log(kLogInfo, "hostname:port = ", host, ":", std::to_string(port));
        Log(kLogInfo, "urlpath = ", path);

        curl_slist* list = nullptr;
        for (const char* header : {"Content-Type: application/json", "Cache-Control: no-cache", "Pragma: no-cache",
                                   "Expect:"}) {
            curl_slist* grown = curl_slist_append(list, header);
            if (grown == nullptr) break;
            list = grown;
        }
        headers.reset(list);
        const std::string userAgent = config_.getUserAgent();

        CURL* h = curl.get();
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, json.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        if (!userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, userAgent.c_str());
        curl_easy_setopt(h, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        const std::string caFile = TrustedCertificates(endpoint_);
        if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
        // The user's proxy as the downloads take it (the standard variables
        // apply when the settings name none); the proxy's own certificate,
        // when it speaks TLS, is checked as the service's is.
        if (const auto proxy = platform::UserProxySetting()) {
            Log(kLogInfo, "proxyInfo.lpszProxy = ", WithoutUserInfo(proxy->server));
            curl_easy_setopt(h, CURLOPT_PROXY, proxy->server.c_str());
            curl_easy_setopt(h, CURLOPT_NOPROXY, proxy->bypass.c_str());
        }
        curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_PROXY_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
        // No separate send and receive limits here: a transfer that moves no
        // byte for the receive time ends, and the whole exchange is bounded
        // by the sum of the three.
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, kConnectTimeoutMs + kSendTimeoutMs + kReceiveTimeoutMs);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, kReceiveTimeoutMs / 1000);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, CollectBody);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, debug_ ? &answer : nullptr);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, CancelCheck);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, cancel_);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

        Log(kLogInfo, json);
        CURLcode code = curl_easy_perform(h);
        long status = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        statusCode_ = static_cast<int>(status);
        if (code != CURLE_OK) {
            result = static_cast<int>(code);
            failure = errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
            break;
        }
        Log(kLogInfo, "WinHttpQueryHeaders.StatusCode : ", std::to_string(statusCode_));
        if (statusCode_ < 200 || statusCode_ > 299) {
            result = kResultFail;
            failure = "QueryHeaders Status is Error";
            break;
        }
        if (debug_) Log(kLogInfo, answer);
    } while (false);

    if (!failure.empty()) LogCode(kLogError, result, "HitRequest::post Exception ", failure);
    Log(kLogInfo, "HitRequest::post result = ", std::to_string(result));
    return result;
}

HttpsHitSender::HttpsHitSender(EndpointSettings endpoint, ServiceConfig& config)
    : endpoint_(std::move(endpoint)), config_(config)
{
}

PostOutcome HttpsHitSender::post(const std::string& json, const std::string& measurementId,
                                 const std::string& apiSecret, bool dryRun)
{
    HitRequest request(endpoint_, config_, dryRun, &cancel_);
    PostOutcome outcome;
    outcome.result = request.post(json, measurementId, apiSecret);
    outcome.status = request.statusCode();
    return outcome;
}

}  // namespace Metrova

void Metrova_SetTrustedCertificatesForTesting(const char* caFile)
{
    std::lock_guard lock(Metrova::TestTrust().mutex);
    Metrova::TestTrust().caFile = caFile != nullptr ? caFile : "";
}
