#include "download/curl_transfer.h"

#include <new>
#include <string_view>

#include "download/library_hooks.h"

namespace qunhdl {

namespace {

// How long one poll waits at most before the cancel flag and the time-outs
// are looked at again.
constexpr int kPollSliceMs = 50;
// Body bytes kept before libcurl is asked to hold back more: bounds memory
// while leaving chunks large enough for a fast disk write.
constexpr size_t kBodyHoldLimit = 1 << 20;
// Headers of one exchange above this size are not an answer we take.
constexpr size_t kHeaderLimit = 1 << 20;

}  // namespace

CurlTransfer::CurlTransfer(const std::atomic<bool>& cancel) : cancel_(cancel), clock_(LibraryClock()) {}

CurlTransfer::~CurlTransfer()
{
    Abort();
    if (easy_ != nullptr) curl_easy_cleanup(easy_);
    if (multi_ != nullptr) curl_multi_cleanup(multi_);
}

bool CurlTransfer::Create()
{
    easy_ = curl_easy_init();
    multi_ = curl_multi_init();
    if (easy_ == nullptr || multi_ == nullptr) return false;
    curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, &CurlTransfer::OnHeader);
    curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, &CurlTransfer::OnBody);
    curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy_, CURLOPT_PREREQFUNCTION, &CurlTransfer::OnConnected);
    curl_easy_setopt(easy_, CURLOPT_PREREQDATA, this);
    // The requests as sent, for the form of their target; with a function
    // of ours nothing is printed.
    curl_easy_setopt(easy_, CURLOPT_DEBUGFUNCTION, &CurlTransfer::OnDebug);
    curl_easy_setopt(easy_, CURLOPT_DEBUGDATA, this);
    curl_easy_setopt(easy_, CURLOPT_VERBOSE, 1L);
    return true;
}

void CurlTransfer::SetTimeLimits(std::chrono::milliseconds connect, std::chrono::milliseconds idle)
{
    connectLimit_ = connect;
    idleLimit_ = idle;
}

bool CurlTransfer::Begin()
{
    Abort();
    connected_ = headersComplete_ = bodyStarted_ = ended_ = paused_ = requestToProxy_ = false;
    result_ = CURLE_OK;
    headerBytes_ = 0;
    headerLines_.clear();
    body_.clear();
    started_ = lastActivity_ = clock_.Now();
    if (curl_multi_add_handle(multi_, easy_) != CURLM_OK) return false;
    added_ = true;
    return true;
}

void CurlTransfer::Abort()
{
    if (added_) {
        curl_multi_remove_handle(multi_, easy_);
        added_ = false;
    }
}

CurlTransfer::Wait CurlTransfer::AwaitHeaders()
{
    return Pump([this] { return bodyStarted_; });
}

CurlTransfer::Wait CurlTransfer::AwaitBody()
{
    if (paused_ && body_.empty()) {
        // Hands over what libcurl held back, then lets it read on.
        paused_ = false;
        Touch();
        curl_easy_pause(easy_, CURLPAUSE_CONT);
    }
    return Pump([this] { return !body_.empty(); });
}

void CurlTransfer::TakeBody(std::string& out)
{
    out.clear();
    out.swap(body_);
}

template <class Done>
CurlTransfer::Wait CurlTransfer::Pump(Done done)
{
    for (;;) {
        if (cancel_.load()) return Wait::Cancelled;
        if (done()) return Wait::Ready;
        if (ended_) return Wait::Ended;
        if (!added_) return Wait::Failed;
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) return Wait::Failed;
        CollectEnd();
        if (done()) return Wait::Ready;
        if (ended_) return Wait::Ended;
        if (TimeLimitPassed()) {
            Abort();
            return Wait::TimedOut;
        }
        if (curl_multi_poll(multi_, nullptr, 0, kPollSliceMs, nullptr) != CURLM_OK) return Wait::Failed;
    }
}

void CurlTransfer::CollectEnd()
{
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == easy_) {
            ended_ = true;
            result_ = message->data.result;
        }
    }
}

bool CurlTransfer::TimeLimitPassed()
{
    const auto now = clock_.Now();
    if (!connected_) return connectLimit_.count() > 0 && now - started_ > connectLimit_;
    return idleLimit_.count() > 0 && now - lastActivity_ > idleLimit_;
}

void CurlTransfer::Touch()
{
    lastActivity_ = clock_.Now();
}

bool CurlTransfer::HaveAnswer() const
{
    if (bodyStarted_) return true;
    if (!ended_) return false;
    long connectCode = 0;
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    if (connectCode >= 300) return true;
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    return headersComplete_ && code != 0;
}

long CurlTransfer::StatusCode() const
{
    long code = 0;
    curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &code);
    if (code != 0) return code;
    long connectCode = 0;
    curl_easy_getinfo(easy_, CURLINFO_HTTP_CONNECTCODE, &connectCode);
    return connectCode >= 300 ? connectCode : 0;
}

size_t CurlTransfer::OnHeader(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    const size_t bytes = size * count;
    transfer->headerBytes_ += bytes;
    if (transfer->headerBytes_ > kHeaderLimit) return 0;
    transfer->Touch();
    try {
        std::string line(data, bytes);
        // Every answer (an interim one, a proxy's answer to a tunnel, a
        // challenge that libcurl answers itself) starts with its status
        // line; only the last answer's headers count.
        if (line.compare(0, 5, "HTTP/") == 0) {
            transfer->headerLines_.clear();
            transfer->headersComplete_ = false;
        }
        if (line == "\r\n" || line == "\n") transfer->headersComplete_ = true;
        transfer->headerLines_.push_back(std::move(line));
    } catch (const std::bad_alloc&) {
        return 0;  // libcurl ends the transfer with a write error
    }
    return bytes;
}

size_t CurlTransfer::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    const size_t bytes = size * count;
    transfer->bodyStarted_ = true;
    if (transfer->body_.size() >= kBodyHoldLimit) {
        // libcurl keeps these bytes and offers them again after the pause.
        transfer->paused_ = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    transfer->Touch();
    try {
        transfer->body_.append(data, bytes);
    } catch (const std::bad_alloc&) {
        return 0;  // libcurl ends the transfer with a write error
    }
    return bytes;
}

int CurlTransfer::OnDebug(CURL*, curl_infotype type, char* data, size_t size, void* self)
{
    if (type != CURLINFO_HEADER_OUT || data == nullptr) return 0;
    // A request's header block starts with its request line: "GET
    // http://host/path HTTP/1.1" to a proxy that forwards it, "GET /path
    // HTTP/1.1" to the origin, "CONNECT host:443 HTTP/1.1" for a tunnel,
    // whose request inside then goes to the origin.
    const std::string_view text(data, size);
    const std::string_view line = text.substr(0, text.find("\r\n"));
    const size_t space = line.find(' ');
    if (space == std::string_view::npos || !(line.ends_with(" HTTP/1.1") || line.ends_with(" HTTP/1.0"))) return 0;
    const std::string_view method = line.substr(0, space);
    if (method == "CONNECT") return 0;
    const std::string_view target = line.substr(space + 1);
    auto* transfer = static_cast<CurlTransfer*>(self);
    transfer->requestToProxy_ = target.substr(0, target.find(' ')).find("://") != std::string_view::npos;
    return 0;
}

int CurlTransfer::OnConnected(void* self, char*, char*, int, int)
{
    auto* transfer = static_cast<CurlTransfer*>(self);
    transfer->connected_ = true;
    transfer->Touch();
    return CURL_PREREQFUNC_OK;
}

}  // namespace qunhdl
