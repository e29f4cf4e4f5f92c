#include "download/queue_manager.h"

#include <strings.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "download/library_hooks.h"
#include "platform/random.h"

namespace qunhdl {

namespace {

constexpr size_t kMaxHostLength = 255;
constexpr size_t kMaxPathLength = 2047;
constexpr uint32_t kMaxRetryIntervalMs = 0x7FFFFFFF;
constexpr int kCredentialResends = 10;
constexpr long kMaxRedirects = 10;
constexpr int kTempNameAttempts = 100;

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string UrlPart(CURLU* url, CURLUPart part, unsigned flags = 0)
{
    char* text = nullptr;
    if (curl_url_get(url, part, &text, flags) != CURLUE_OK || text == nullptr) return {};
    std::string result(text);
    curl_free(text);
    return result;
}

// A path follows the authority: "http://host" has none, "http://host/" has.
bool HasPath(const std::string& url)
{
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return false;
    const size_t end = url.find_first_of("/?#", scheme + 3);
    return end != std::string::npos && url[end] == '/';
}

std::string Trimmed(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

bool ParseDecimal(const std::string& text, uint64_t& value)
{
    if (text.empty() || text.size() > 19) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return true;
}

// The first scheme of a challenge ("Basic realm=…, Digest …").
long SchemeOf(const std::string& challenge)
{
    const std::string scheme = challenge.substr(0, challenge.find_first_of(" \t,"));
    if (strcasecmp(scheme.c_str(), "Basic") == 0) return CURLAUTH_BASIC;
    if (strcasecmp(scheme.c_str(), "Digest") == 0) return CURLAUTH_DIGEST;
    if (strcasecmp(scheme.c_str(), "NTLM") == 0) return CURLAUTH_NTLM;
    if (strcasecmp(scheme.c_str(), "Negotiate") == 0) return CURLAUTH_NEGOTIATE;
    return CURLAUTH_ANY;
}

// The failures of sending and receiving that a retry may cure: the
// platform's time-out, "cannot connect" and "connection error".
bool IsRetryable(CURLcode code)
{
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_COULDNT_CONNECT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return true;
    default:
        return false;
    }
}

void WaitRetryInterval(uint32_t intervalMs)
{
    if (intervalMs == 0 || intervalMs > kMaxRetryIntervalMs) return;
    LibraryClock().Sleep(std::chrono::milliseconds(intervalMs));
}

}  // namespace

CQueueManager::CQueueManager(const DownloadSettings& settings) : settings_(settings) {}

CQueueManager::~CQueueManager() = default;

int CQueueManager::OpenConnect(const std::string& url)
{
    if (url.empty()) return -2;
    std::unique_ptr<CURLU, UrlDeleter> parts(curl_url());
    if (!parts) return kClientFailure;
    if (curl_url_set(parts.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return kClientFailure;
    }
    scheme_ = UrlPart(parts.get(), CURLUPART_SCHEME);
    const std::string host = UrlPart(parts.get(), CURLUPART_HOST);
    const std::string port = UrlPart(parts.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
    const std::string path = UrlPart(parts.get(), CURLUPART_PATH);
    if (host.empty() || host.size() > kMaxHostLength || path.size() > kMaxPathLength) return kClientFailure;
    if (port.empty() || port == "0") return kClientFailure;
    hasPath_ = HasPath(url);
    // The request names scheme, host, port, path and query; a user part of
    // the URL is no credential of ours, and a fragment never travels.
    curl_url_set(parts.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(parts.get(), CURLUPART_PASSWORD, nullptr, 0);
    curl_url_set(parts.get(), CURLUPART_OPTIONS, nullptr, 0);
    curl_url_set(parts.get(), CURLUPART_FRAGMENT, nullptr, 0);
    requestUrl_ = UrlPart(parts.get(), CURLUPART_URL);
    if (requestUrl_.empty()) return kClientFailure;
    return Cancelled() ? -1 : 0;
}

int CQueueManager::OpenRequest(const char* prefix, const std::string& userAgent, const std::string& url, bool head)
{
    if (userAgent.empty() || url.empty()) return -2;
    int result = OpenSession(userAgent);
    if (result != 0) return result;
    result = OpenConnect(url);
    if (result != 0) return result;
    DebugOutput(std::string(prefix) + "::OpenConnect() Success\n");
    if ((scheme_ != "http" && scheme_ != "https") || !hasPath_) return -2;

    CURL* easy = transfer_->Easy();
    bool ok = curl_easy_setopt(easy, CURLOPT_URL, requestUrl_.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, head ? CURLOPT_NOBODY : CURLOPT_HTTPGET, 1L) == CURLE_OK;
    // Redirects are followed only from HTTPS to HTTPS; any other redirect
    // is the answer, and its status ends the transfer.
    const bool secure = scheme_ == "https";
    ok = ok && curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, secure ? 1L : 0L) == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
    ok = ok && curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK;
    if (!ok) return kClientFailure;
    if (Cancelled()) return -1;
    // The proxy was chosen with the session; nothing depends on the URL.
    DebugOutput(std::string(prefix) + "::OpenRequest() Success\n");
    return 0;
}

int CQueueManager::HttpInitialize(const std::string& userAgent, const std::string& url)
{
    int result = OpenRequest("HttpInitialize", userAgent, url, false);
    if (result != 0) return result;
    result = SendRequestWithProxy();
    if (result != 0) return result;
    DebugOutput("HttpInitialize::SendRequestWithProxy() Success\n");
    result = GetContentsLength();
    if (result != 0) return result;
    DebugOutput("HttpInitialize::GetContentsLength() Success\n");
    return 0;
}

int CQueueManager::HttpInitializeHeaderRequest(const std::string& userAgent, const std::string& url)
{
    int result = OpenRequest("HttpInitializeHeaderRequest", userAgent, url, true);
    if (result != 0) return result;
    // Whatever the status (a 407 included), the headers are the result.
    result = WinHttpQueryHeaders(false);
    if (result != 0) return result;
    return GetHeaderContents();
}

int CQueueManager::WinHttpQueryHeaders(bool checkStatus)
{
    const uint32_t retryCount = settings_.connect ? settings_.connect->retryCount : 0;
    const uint32_t retryInterval = settings_.connect ? settings_.connect->retryIntervalMs : 0;
    uint32_t sendRetries = 0;
    uint32_t receiveRetries = 0;
    for (;;) {
        if (Cancelled()) return -1;
        if (!transfer_->Begin()) return kClientFailure;
        const CurlTransfer::Wait wait = transfer_->AwaitHeaders();
        if (wait == CurlTransfer::Wait::Cancelled) return -1;
        if (wait == CurlTransfer::Wait::Failed) return kClientFailure;
        if (transfer_->HaveAnswer()) break;

        // libcurl sends and receives in one go; a failure before the
        // connection was made counts as the send's, after it as the receive's.
        const bool timedOut =
            wait == CurlTransfer::Wait::TimedOut || transfer_->Result() == CURLE_OPERATION_TIMEDOUT;
        const bool receiving = transfer_->RequestSent();
        uint32_t& retries = receiving ? receiveRetries : sendRetries;
        if ((timedOut || IsRetryable(transfer_->Result())) && retries < retryCount) {
            DebugOutput(receiving ? "CQueueManager::WinHttpReceiveResponse() Retry\n"
                                  : "CQueueManager::WinHttpSendRequest() Retry");
            WaitRetryInterval(retryInterval);
            ++retries;
            continue;
        }
        transfer_->Abort();
        if (timedOut) {
            DebugOutput(receiving ? "CQueueManager::WinHttpReceiveResponse() is TimeOut\n"
                                  : "CQueueManager::WinHttpSendRequest() is TimeOut");
            return -5;
        }
        return kClientFailure;
    }

    statusCode_ = static_cast<int32_t>(transfer_->StatusCode());
    if (!checkStatus) return 0;
    if (IsProxyRefusal()) {
        DebugOutput("CQueueManager::WinHttpQueryHeaders() StatusCode is ProxyError\n");
        return -4;
    }
    if (statusCode_ == 200) return 0;
    DebugOutput("CQueueManager::WinHttpQueryHeaders() StatusCode is NetworkError\n");
    return -3;
}

bool CQueueManager::IsProxyRefusal() const
{
    if (statusCode_ != 407 && statusCode_ != 401) return false;
    // A refused tunnel is the proxy's own answer, whatever its code: some
    // proxies answer wrong credentials with 401 rather than 407.
    long connectCode = 0;
    curl_easy_getinfo(transfer_->Easy(), CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode >= 300) return true;
    // Straight to the origin or through an open tunnel only the origin
    // speaks: its 401 or 407 is no request of a proxy, and a web server
    // must not get the user asked for proxy credentials.
    if (!transfer_->RequestWentToProxy()) return false;
    if (statusCode_ == 407) {
        // A proxy that asks names its scheme. The challenge is a header of
        // one hop, which a proxy passing an origin's 407 on drops: such an
        // answer carries none and is the origin's.
        std::string challenge;
        return FindHeader("Proxy-Authenticate", challenge);
    }
    // A proxy's refusal of the credentials just sent looks like an
    // origin's 401, except that an answer the proxy forwarded carries its
    // Via header.
    std::string via;
    return proxyCredentialsSent_ && !FindHeader("Via", via);
}

int CQueueManager::SendRequestWithProxy()
{
    // The only credentials are the proxy's: they answer a proxy that asks
    // for them (or empty ones when the caller gave none) and never go to an
    // origin server, whose 401 is a failure like any other answer.
    int result = WinHttpQueryHeaders(true);
    if (result == 0) return Cancelled() ? -1 : 0;
    if (result != -4) return result;

    const Credential* credential = settings_.credential.get();
    const char* user = credential != nullptr ? credential->user : "";
    const char* password = credential != nullptr ? credential->password : "";
    for (int resend = 0; resend < kCredentialResends; ++resend) {
        SetProxyAuthentication(user, password);
        result = WinHttpQueryHeaders(true);
        if (result == 0) return Cancelled() ? -1 : 0;
        if (result != -4) break;
    }
    DebugOutput("CQueueManager::SendRequestWithProxy() Resending the request for proxy is Error\n");
    return result;
}

void CQueueManager::SetProxyAuthentication(const char* user, const char* password)
{
    CURL* easy = transfer_->Easy();
    // The scheme of the proxy's challenge; a refusal of credentials may
    // come without one, and then the scheme stays as it was.
    std::string challenge;
    if (FindHeader("Proxy-Authenticate", challenge)) proxyScheme_ = SchemeOf(challenge);
    // libcurl puts these only into requests to the proxy (and into a
    // tunnel's CONNECT), never into a request that reaches the origin.
    curl_easy_setopt(easy, CURLOPT_PROXYAUTH, proxyScheme_);
    curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, user);
    curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, password);
    proxyCredentialsSent_ = true;
}

bool CQueueManager::FindHeader(const char* name, std::string& value) const
{
    const auto& lines = transfer_->HeaderLines();
    const size_t nameLength = std::char_traits<char>::length(name);
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.size() > nameLength && line[nameLength] == ':' &&
            strncasecmp(line.c_str(), name, nameLength) == 0) {
            value = Trimmed(line.substr(nameLength + 1));
            return true;
        }
    }
    return false;
}

int CQueueManager::GetContentsLength()
{
    std::string value;
    std::string encoding;
    const bool encoded = FindHeader("Transfer-Encoding", encoding);
    if (FindHeader("Content-Length", value)) {
        if (!ParseDecimal(value, contentLength_)) return kClientFailure;
        // With a transfer coding the length is not the body's (and libcurl
        // reads by the coding).
        contentLengthSent_ = !encoded;
        return 0;
    }
    if (encoded && encoding == "chunked") {
        contentLength_ = 0;
        return 0;
    }
    return kClientFailure;
}

int CQueueManager::GetHeaderContents()
{
    statusCode_ = static_cast<int32_t>(transfer_->StatusCode());
    if (statusCode_ == 0) return kClientFailure;
    std::string text;
    for (const std::string& line : transfer_->HeaderLines()) {
        const size_t end = line.find_last_not_of("\r\n");
        text.append(line, 0, end == std::string::npos ? 0 : end + 1);
        text += "\r\n";
    }
    headerText_ = std::move(text);
    contentLength_ = headerText_.size();
    return 0;
}

int CQueueManager::ReadChunk()
{
    if (Cancelled()) return -1;
    switch (transfer_->AwaitBody()) {
    case CurlTransfer::Wait::Cancelled:
        return -1;
    case CurlTransfer::Wait::TimedOut:
        DebugOutput("CQueueManager::WinhttpQueryDataAvailable() error\n");
        DebugOutput("CQueueManager::WinhttpQueryDataAvailable() is TimeOut\n");
        return -5;
    case CurlTransfer::Wait::Failed:
        DebugOutput("CQueueManager::WinhttpQueryDataAvailable() error\n");
        return -3;
    case CurlTransfer::Wait::Ended:
        if (transfer_->Result() == CURLE_OPERATION_TIMEDOUT) {
            DebugOutput("CQueueManager::WinhttpReadData() is TimeOut\n");
            return -5;
        }
        if (transfer_->Result() != CURLE_OK) {
            DebugOutput("CQueueManager::WinhttpReadData() error\n");
            return -3;
        }
        // A body that stops short of its announced length is no download.
        if (contentLengthSent_ && bytesWritten_ != contentLength_) {
            DebugOutput("CQueueManager::WinhttpReadData() error\n");
            return -3;
        }
        return 0;
    case CurlTransfer::Wait::Ready:
        break;
    }
    transfer_->TakeBody(chunk_);
    if (!file_ || !file_->Write(chunk_)) return -6;
    bytesWritten_ += chunk_.size();
    return 1;
}

bool CQueueManager::OpenTemporaryFile(const std::string& destination)
{
    const std::filesystem::path target(destination);
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        char name[16];
        std::snprintf(name, sizeof name, "HDL%04X.tmp", static_cast<unsigned>(platform::RandomUint64() & 0xFFFF));
        const std::filesystem::path temp = target.parent_path() / name;
        auto writer = std::make_unique<platform::AtomicFileWriter>(target);
        if (writer->OpenAs(temp)) {
            file_ = std::move(writer);
            tempPath_ = temp.string();
            return true;
        }
        if (writer->Error() != EEXIST) return false;
    }
    return false;
}

bool CQueueManager::MoveTemporaryFile()
{
    const bool moved = file_ && file_->Commit();
    file_.reset();
    tempPath_.clear();
    return moved;
}

void CQueueManager::DeleteTemporaryFile()
{
    if (file_) file_->Discard();
    file_.reset();
    std::error_code error;
    if (!tempPath_.empty() && std::filesystem::exists(tempPath_, error)) {
        DebugOutput("CWrapQunhdlManager::StartDownloadThread:: Deleting temp file is missed\n");
    }
    tempPath_.clear();
}

}  // namespace qunhdl
