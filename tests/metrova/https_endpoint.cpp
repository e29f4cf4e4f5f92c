/*
 * Runs a small HTTPS server on loopback, with certificates created on first use, that records
 * requests for tests to examine. The constructor sets up TLS, lets the system choose a port and
 * starts an accepting thread; each connection then gets its own thread, which reads one request,
 * records it and answers. The records and the flags for holding and stopping are shared under one
 * mutex, with a condition variable that wakes both waiting tests and held answers. The body of a
 * request chooses the status of its answer. On destruction the accepting thread is joined before
 * the connection threads.
 */
#include "tests/metrova/https_endpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace metrovatest {

namespace {

// The endpoint is on loopback: no proxy from the environment may stand
// between. Set before any test thread runs.
const bool kNoProxy = [] {
    ::setenv("no_proxy", "*", 1);
    ::setenv("NO_PROXY", "*", 1);
    // The value has no use of its own; the initialiser is there for its effect on the environment.
    return true;
}();

// With these deleters keys and certificates are freed on every way out, also when Require() throws
// halfway through.
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Certificate = std::unique_ptr<X509, CertificateFree>;

// Turns a failed OpenSSL call into an exception, so a set-up problem shows where it happens and
// not later as a puzzling handshake error.
void Require(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string("test certificates: ") + what);
}

// A certificate for `key`, signed by the issuer (itself when none is given).
Certificate MakeCertificate(const std::string& commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
                            const std::vector<std::pair<int, const char*>>& extensions)
{
    // Gives each certificate a serial number of its own. It needs no lock, because certificates
    // are made only inside the static initialiser in TestCertificates::get(), which runs in one
    // thread at a time.
    static long serial = 1;
    Certificate certificate(X509_new());
    X509* c = certificate.get();
    Require(c != nullptr, "X509_new");
    // The field counts from zero, so 2 means version 3, the one that allows extensions.
    X509_set_version(c, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(c), serial++);
    // Valid from an hour ago until two days ahead (2 * 86400 = 172800 seconds). The hour leaves
    // room for a clock that is set back a little.
    X509_gmtime_adj(X509_getm_notBefore(c), -3600);
    X509_gmtime_adj(X509_getm_notAfter(c), 2 * 86400);
    Require(X509_set_pubkey(c, key) == 1, "public key");
    // This is the certificate's own name object and no copy, so the entry added to it takes effect
    // at once. It has to be filled before a self-signed certificate uses it as its issuer name.
    X509_NAME* name = X509_get_subject_name(c);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    X509_set_issuer_name(c, issuer != nullptr ? X509_get_subject_name(issuer) : name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // Some extension values are worked out from certificates: "hash" from the subject's public
    // key, "keyid" from the issuer's key identifier. So the key is set earlier, and an issuer
    // needs to have that identifier already.
    X509V3_set_ctx(&context, issuer != nullptr ? issuer : c, c, nullptr, nullptr, 0);
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        Require(extension != nullptr, value);
        X509_add_ext(c, extension, -1);
        // X509_add_ext stores a copy, so the original still has to be freed here.
        X509_EXTENSION_free(extension);
    }
    // Signing comes last because the signature covers all the fields set above. On success the
    // call returns the signature's size, not 1, hence the test for more than zero.
    Require(X509_sign(c, issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "sign");
    return certificate;
}

Key NewKey()
{
    Key key(EVP_EC_gen("P-256"));
    Require(key != nullptr, "key");
    return key;
}

// With no issuer given, the certificate signs itself. The CA flag and the right to sign
// certificates are what let a client accept it as the issuer of another one.
Certificate MakeCa(const std::string& name, EVP_PKEY* key)
{
    return MakeCertificate(name, key, nullptr, nullptr,
                           {{NID_basic_constraints, "critical,CA:TRUE"},
                            {NID_key_usage, "critical,keyCertSign,cRLSign"},
                            {NID_subject_key_identifier, "hash"}});
}

template <typename Write>
void WritePem(const std::filesystem::path& file, Write write)
{
    std::FILE* out = std::fopen(file.c_str(), "w");
    Require(out != nullptr, "open");
    // The result is kept until the file is closed, so that a failed write does not leave the file
    // open when Require() throws.
    const bool ok = write(out) == 1;
    std::fclose(out);
    Require(ok, "write");
}

// The value of a query or form text: "+" is a blank, %XX a byte.
std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Every name with the list of its values, blank values kept.
nlohmann::json ParseQuery(const std::string& query)
{
    // Splits first and unescapes afterwards, so an escaped "&" or "=" stays inside its value.
    // "a=1&a=2&b" gives a: ["1", "2"] and b: [""].
    nlohmann::json result = nlohmann::json::object();
    size_t start = 0;
    while (start <= query.size() && !query.empty()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const size_t equals = pair.find('=');
            const std::string name = Unescape(pair.substr(0, equals));
            const std::string value = equals == std::string::npos ? "" : Unescape(pair.substr(equals + 1));
            // A new name starts as null, which push_back turns into a list, so a repeated name
            // collects its values.
            result[name].push_back(value);
        }
        // For the last pair end is the size of the text, so start goes past it and the loop ends.
        start = end + 1;
    }
    return result;
}

// Takes blanks and tabs off both ends. For " abc" first is 1 and the last match 3, so 3 - 1 + 1 =
// 3 characters are kept; text of blanks alone gives an empty string.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

int WantedStatus(const std::string& body)
{
    // The last argument makes a parse error return a discarded value instead of throwing. Broken
    // JSON, a missing field and a status that is no integer all lead to 204.
    const nlohmann::json document = nlohmann::json::parse(body, nullptr, false);
    if (document.is_discarded()) return 204;
    try {
        const nlohmann::json& wanted = document.at("events").at(0).at("params").at("want_status");
        if (wanted.is_number_integer()) return wanted.get<int>();
    } catch (const nlohmann::json::exception&) {
    }
    return 204;
}

// A result of zero or less means that the connection has ended, failed or run into its send
// timeout, so the rest is given up. Empty text succeeds without a write.
bool WriteAll(SSL* ssl, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const int wrote = SSL_write(ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
        if (wrote <= 0) return false;
        done += static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

const TestCertificates& TestCertificates::get()
{
    // Static, so that the folder lasts as long as the process and all endpoints share one set of
    // files.
    static testsupport::TempDir dir;
    // The language runs this initialiser once even when threads arrive together. If it throws, the
    // next call tries again.
    static const TestCertificates certificates = [] {
        const auto& folder = dir.Path();
        Key caKey = NewKey(), otherKey = NewKey(), serverKey = NewKey();
        Certificate ca = MakeCa("test-ca", caKey.get());
        // Signs nothing. It exists for the tests in which the client is given an authority that
        // did not issue the server's certificate.
        Certificate other = MakeCa("other-ca", otherKey.get());
        Certificate server = MakeCertificate("localhost", serverKey.get(), ca.get(), caKey.get(),
                                             {{NID_subject_alt_name, "DNS:localhost"},
                                              {NID_basic_constraints, "CA:FALSE"},
                                              {NID_ext_key_usage, "serverAuth"},
                                              {NID_authority_key_identifier, "keyid:always"}});
        TestCertificates files{folder / "test-ca.pem", folder / "other-ca.pem", folder / "server.pem",
                               folder / "server.key"};
        WritePem(files.caFile, [&](std::FILE* out) { return PEM_write_X509(out, ca.get()); });
        WritePem(files.otherCaFile, [&](std::FILE* out) { return PEM_write_X509(out, other.get()); });
        WritePem(files.serverCert, [&](std::FILE* out) { return PEM_write_X509(out, server.get()); });
        WritePem(files.serverKey, [&](std::FILE* out) {
            // Written without encryption, since no cipher is given, so the server can load it
            // without a password. The two authorities' keys are not written and end with this
            // function.
            return PEM_write_PrivateKey(out, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr);
        });
        return files;
    }();
    return certificates;
}

struct HttpsEndpoint::TlsContext {
    SSL_CTX* context = nullptr;
    // SSL_CTX_free accepts null, so this also holds when the constructor throws before or during
    // the creation of the context.
    ~TlsContext() { SSL_CTX_free(context); }
};

HttpsEndpoint::HttpsEndpoint(Tls tls) : tls_(std::make_unique<TlsContext>())
{
    (void)kNoProxy;
    // A client that gives up mid-answer must not end the test process.
    static const bool kIgnorePipe = [] { return ::signal(SIGPIPE, SIG_IGN) != SIG_ERR; }();
    (void)kIgnorePipe;

    const auto& certificates = TestCertificates::get();
    tls_->context = SSL_CTX_new(TLS_server_method());
    SSL_CTX* context = tls_->context;
    if (context == nullptr ||
        SSL_CTX_use_certificate_file(context, certificates.serverCert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, certificates.serverKey.c_str(), SSL_FILETYPE_PEM) != 1) {
        throw std::runtime_error("endpoint: TLS set-up failed");
    }
    // Version 1.2 needs both bounds to be pinned. For 1.3 a lower bound is enough, as there is no
    // newer version to exclude. In other cases the library's defaults apply.
    if (tls == Tls::Only12) {
        SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
        SSL_CTX_set_max_proto_version(context, TLS1_2_VERSION);
    } else if (tls == Tls::Only13) {
        SSL_CTX_set_min_proto_version(context, TLS1_3_VERSION);
    }

    // The port in the address stays 0, which makes the system choose a free one; getsockname then
    // reads it back. Endpoints living at the same time therefore do not clash.
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // A constructor that throws gets no destructor call, so the socket must be closed here.
        // The TLS context is freed by its own member.
        if (listener_ >= 0) ::close(listener_);
        throw std::runtime_error("endpoint: cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    // Started last, because from this moment the other thread uses the listener and the TLS
    // context.
    acceptor_ = std::thread(&HttpsEndpoint::acceptLoop, this);
}

HttpsEndpoint::~HttpsEndpoint()
{
    {
        // Set under the mutex so that a thread about to wait in serve() cannot check the flag just
        // before the change and then miss the wake-up.
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    // Wakes the blocked accept.
    ::shutdown(listener_, SHUT_RDWR);
    // Once the accepting thread has ended, no connection can be added, so the list can be walked
    // below. The listener is closed after this, so its number cannot be reused while accept still
    // works with it.
    acceptor_.join();
    ::close(listener_);
    // Done without holding the mutex: the connection threads need it to record their request or to
    // leave their wait, and would otherwise never finish.
    for (std::thread& connection : connections_) connection.join();
}

void HttpsEndpoint::acceptLoop()
{
    while (!stopping_) {
        const int socket = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            // An interrupted call or a client that left before being accepted is no reason to
            // stop. Other errors end the loop, among them the one caused by the shutdown in the
            // destructor.
            if (!stopping_ && (errno == EINTR || errno == ECONNABORTED)) continue;
            return;
        }
        std::lock_guard<std::mutex> hold(mutex_);
        connections_.emplace_back(&HttpsEndpoint::serve, this, socket);
    }
}

// One request per connection, answered and closed.
void HttpsEndpoint::serve(int socket)
{
    // A client that stops talking cannot hold the test's end for long.
    timeval limit{10, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = SSL_new(tls_->context);
    if (ssl == nullptr) {
        ::close(socket);
        return;
    }
    SSL_set_fd(ssl, socket);
    // Refused handshakes are part of the tests: they end here.
    if (SSL_accept(ssl) == 1) {
        std::string data;
        char buffer[16384];
        size_t headerEnd = std::string::npos;
        size_t wanted = std::string::npos;
        // The total size is unknown until the end of the headers has been found, so until then
        // reading goes on whatever the amount. One read can bring headers and body together or
        // just a part of either.
        while (wanted == std::string::npos || data.size() < wanted) {
            const int got = SSL_read(ssl, buffer, sizeof buffer);
            // Stops on a closed connection, an error or a receive timeout, and also when more than
            // 4 MiB (1 << 22 bytes) has come in.
            if (got <= 0 || data.size() > (1u << 22)) break;
            data.append(buffer, static_cast<size_t>(got));
            if (headerEnd == std::string::npos && (headerEnd = data.find("\r\n\r\n")) != std::string::npos) {
                wanted = headerEnd + 4;
                std::string lower = data.substr(0, headerEnd);
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                const size_t field = lower.find("\r\ncontent-length:");
                // The 17 characters skipped are the line break and "content-length:"; strtoul
                // passes over the blank after them. With headers ending at 196 and a length of 50,
                // wanted is 196 + 4 + 50 = 250. Without the field the body is taken as empty.
                if (field != std::string::npos) wanted += std::strtoul(lower.c_str() + field + 17, nullptr, 10);
            }
        }
        // A request that broke off early is neither recorded nor answered.
        if (headerEnd != std::string::npos && data.size() >= wanted) {
            nlohmann::json headers = nlohmann::json::object();
            size_t line = data.find("\r\n");
            const std::string requestLine = data.substr(0, line);
            // line stands on the line break before a header and next on the one after it. The last
            // header ends at headerEnd, which stops the loop. Names are stored in lower case so
            // tests can look them up whatever the client wrote; a repeated header keeps its last
            // value.
            while (line < headerEnd) {
                const size_t next = data.find("\r\n", line + 2);
                const std::string header = data.substr(line + 2, next - line - 2);
                const size_t colon = header.find(':');
                if (colon != std::string::npos) {
                    std::string name = header.substr(0, colon);
                    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                    headers[name] = Trim(header.substr(colon + 1));
                }
                line = next;
            }
            // Cuts a line such as "POST /mp/collect?a=1 HTTP/1.1" at its two blanks into method,
            // target and version, and the target at the question mark.
            const size_t firstBlank = requestLine.find(' ');
            const size_t secondBlank = requestLine.find(' ', firstBlank + 1);
            const std::string target = requestLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
            const size_t question = target.find('?');
            const std::string path = target.substr(0, question);
            const std::string body = data.substr(headerEnd + 4, wanted - headerEnd - 4);

            nlohmann::json record = {{"method", requestLine.substr(0, firstBlank)},
                                     {"path", path},
                                     {"query", ParseQuery(question == std::string::npos ? "" : target.substr(question + 1))},
                                     {"headers", headers},
                                     {"body", body},
                                     {"body_bytes", body.size()}};
            {
                std::unique_lock<std::mutex> hold(mutex_);
                // Recorded before the answer goes out, so a client that has its answer can rely on
                // the request being in requests(). It also lets a test wait for a request whose
                // answer is held back.
                requests_.push_back(std::move(record));
                changed_.notify_all();
                // Waiting releases the mutex, so other connections and the tests can go on.
                // Stopping ends the wait too, or the destructor would hang on a held answer.
                changed_.wait(hold, [&] { return !holding_ || stopping_; });
            }
            const bool validation = path.rfind("/debug/", 0) == 0;
            const int status = validation ? 200 : WantedStatus(body);
            const std::string answer = validation ? "{\"validationMessages\":[]}" : "";
            char head[160];
            // The length is 0 for an ordinary answer and 25 for the validation text, which tells
            // the client where the answer ends.
            std::snprintf(head, sizeof head, "HTTP/1.1 %d Status\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
                          status, answer.size());
            // The TLS close is sent only after a complete write; OpenSSL does not allow
            // SSL_shutdown after a fatal error on the connection.
            if (WriteAll(ssl, std::string(head) + answer)) SSL_shutdown(ssl);
        }
    }
    // SSL_set_fd leaves the socket with the caller, so freeing the TLS object does not close it
    // and it is closed separately.
    SSL_free(ssl);
    ::close(socket);
}

// Releasing lets all waiting answers go at once. Holding affects requests that have not yet passed
// the wait in serve(), not answers already being written.
void HttpsEndpoint::holdAnswers(bool hold)
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        holding_ = hold;
    }
    changed_.notify_all();
}

// The count covers all requests since the endpoint was created, so it returns at once when enough
// have come in already. False means that the limit ran out first.
bool HttpsEndpoint::waitForRequests(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_for(hold, limit, [&] { return requests_.size() >= count; });
}

std::vector<nlohmann::json> HttpsEndpoint::requests() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    // Returns a copy made under the mutex, so a test can go through it while further requests are
    // being added.
    return requests_;
}

}  // namespace metrovatest
