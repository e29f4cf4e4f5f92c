// libqunmpu2.so: raw print data to a network printer, one chunk per HTTP
// POST on one kept connection. The printer's port is the transport's "Port"
// setting; every connect, send and answer wait is bounded by the time-outs
// set on the handle.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <new>
#include <string>

#include "outside/mpu/qunmpu.h"
#include "platform/settings.h"

namespace {

constexpr const char* kTransportSettingsKey = "Software\\Oxlen\\Tavolin\\Transport";
// The limit is checked before each receive, not after it: a head without its end at 8192 bytes may
// still grow by one buffer of 4096, and one that is longer and still open is refused.
constexpr size_t kMaxAnswerHead = 8192;
constexpr uint64_t kMaxAnswerBody = 1u << 20;

// What a PU2_HANDLE points to. The settings outlive a connection, so a write can reconnect without
// being configured again. An fd of -1 means not connected; a peerSize of 0 means that no address
// has been set.
struct NetworkPort {
    int fd = -1;
    int interfaceType = 0;
    std::string address;  // numeric
    sockaddr_storage peer{};
    socklen_t peerSize = 0;
    std::string url;
    uint32_t sendSeconds = 600;
    uint32_t receiveSeconds = 600;
    PU_STOP_QUERY stop = nullptr;
    void* stopContext = nullptr;
};

// The longest single poll while a stop query is set, which is what keeps the query being asked
// during a long wait.
constexpr int kStopSliceMs = 100;

// Read from the settings at each call. A missing value, 0 or anything above 65535 gives 80, so the
// narrowing cast cannot cut a value.
uint16_t PrinterPort()
{
    const platform::SettingsStore store = platform::SettingsStore::Default();
    if (auto value = store.ReadDword(platform::Hive::LocalMachine, kTransportSettingsKey, "Port");
        value && *value >= 1 && *value <= 65535)
        return static_cast<uint16_t>(*value);
    return 80;
}

// May be called on a closed port. Setting fd to -1 keeps a later call from closing a descriptor
// number that the process has since reused.
void Disconnect(NetworkPort& port)
{
    if (port.fd >= 0) ::close(port.fd);
    port.fd = -1;
}

// Waits for `events` at most `seconds`, asking the port's stop query
// meanwhile; 0 ready, else a PU2 code.
int WaitFor(const NetworkPort& port, short events, uint32_t seconds)
{
    pollfd wait{port.fd, events, 0};
    // Counted in 64 bits, because the milliseconds of a long time-out do not fit 32: 4294968
    // seconds are already 4294968000 ms.
    int64_t left = int64_t{seconds} * 1000;
    int ready = 0;
    for (;;) {
        // Asked before the first poll too, so a stop wins even when the socket is ready at once.
        if (port.stop != nullptr && port.stop(port.stopContext) != 0) return PU2_E_STOPPED;
        // With a stop query, a time-out of 1 second becomes ten polls of 100 ms; without one it is
        // a single poll.
        const int64_t slice = port.stop != nullptr ? std::min<int64_t>(left, kStopSliceMs) : left;
        ready = ::poll(&wait, 1, static_cast<int>(std::min<int64_t>(slice, 2000000000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 0) break;
        left -= slice;
        if (left <= 0) break;
    }
    if (ready == 0) return PU2_E_TIMEOUT;
    if (ready < 0) return PU2_E_RESET;
    // Woken by an error or hang-up alone. If the awaited event is set as well, the caller goes on,
    // so data that arrived before a hang-up can still be read.
    if ((wait.revents & events) == 0) return PU2_E_RESET;
    return 0;
}

// Keeps an open, quiet connection and otherwise makes a new one. Each failure after the socket
// exists closes it again, so an fd that is not -1 after this call belongs to an established
// connection.
int Connect(NetworkPort& port)
{
    if (port.fd >= 0) {
        // A connection the printer closed meanwhile is opened again.
        char probe;
        // Peeks without waiting. "Nothing there" means open and idle. A result of 0 means the
        // printer closed it, and a waiting byte belongs to no request and would be taken for the
        // start of the next answer, so both lead to a new connection.
        const ssize_t got = ::recv(port.fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
        Disconnect(port);
    }
    port.fd = ::socket(port.peer.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (port.fd < 0) return PU2_E_NOMEMORY;
    if (::connect(port.fd, reinterpret_cast<const sockaddr*>(&port.peer), port.peerSize) != 0) {
        if (errno != EINPROGRESS) {
            Disconnect(port);
            return PU2_E_REFUSED;
        }
        if (int waited = WaitFor(port, POLLOUT, port.sendSeconds); waited != 0) {
            Disconnect(port);
            return waited;
        }
        // Writable only says that the attempt has ended; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t size = sizeof error;
        if (::getsockopt(port.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
            Disconnect(port);
            return PU2_E_REFUSED;
        }
    }
    return 0;
}

// Sends first and waits only when the socket buffer is full. The time-out starts anew with each
// wait, so it bounds a stall and not the whole transfer.
int SendAll(NetworkPort& port, const char* data, size_t size)
{
    while (size > 0) {
        // Without MSG_NOSIGNAL, writing to a connection the printer closed would raise SIGPIPE,
        // which by default ends the whole process.
        const ssize_t sent = ::send(port.fd, data, size, MSG_NOSIGNAL);
        if (sent > 0) {
            data += sent;
            size -= static_cast<size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (int waited = WaitFor(port, POLLOUT, port.sendSeconds); waited != 0) return waited;
            continue;
        }
        return PU2_E_RESET;
    }
    return 0;
}

int ReceiveSome(NetworkPort& port, std::string& into)
{
    if (int waited = WaitFor(port, POLLIN, port.receiveSeconds); waited != 0) return waited;
    char buffer[4096];
    const ssize_t got = ::recv(port.fd, buffer, sizeof buffer, 0);
    // A close by the printer counts as a reset, since callers come here only while they still
    // expect bytes.
    if (got <= 0) return PU2_E_RESET;
    into.append(buffer, static_cast<size_t>(got));
    return 0;
}

// The value of a header field (case-insensitive name) in an answer head.
bool HeaderValue(const std::string& head, const char* name, std::string* value)
{
    const size_t nameLength = std::strlen(name);
    // Starting at the first line end skips the status line. Each turn then looks at the line
    // between two CRLFs, and the first match wins.
    size_t at = head.find("\r\n");
    while (at != std::string::npos && at + 2 < head.size()) {
        const size_t begin = at + 2;
        const size_t end = head.find("\r\n", begin);
        if (end == std::string::npos) break;
        // The colon must follow the name directly, so a longer field name that begins with the
        // same letters does not match.
        if (end - begin > nameLength && head[begin + nameLength] == ':' &&
            ::strncasecmp(head.c_str() + begin, name, nameLength) == 0) {
            size_t from = begin + nameLength + 1;
            while (from < end && head[from] == ' ') ++from;
            *value = head.substr(from, end - from);
            return true;
        }
        at = end;
    }
    return false;
}

// Reads one answer; 0 for a 2xx.
int ReadAnswer(NetworkPort& port)
{
    std::string received;
    size_t headEnd = std::string::npos;
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        if (received.size() > kMaxAnswerHead) return PU2_E_PROTOCOL;
        if (int got = ReceiveSome(port, received); got != 0) return got;
    }
    // Keeps the CRLF of the last field, because HeaderValue ignores a line without one.
    const std::string head = received.substr(0, headEnd + 2);
    int status = 0;
    if (std::sscanf(head.c_str(), "HTTP/1.1 %3d", &status) != 1) return PU2_E_PROTOCOL;
    uint64_t bodySize = 0;
    std::string length;
    if (HeaderValue(head, "Content-Length", &length)) {
        char* end = nullptr;
        bodySize = std::strtoull(length.c_str(), &end, 10);
        // The number must fill the whole value, so "12x" is refused. A number too large for 64
        // bits comes back from strtoull as the largest one and fails the size limit.
        if (end == length.c_str() || *end != '\0' || bodySize > kMaxAnswerBody) return PU2_E_PROTOCOL;
    }
    // The receive that completed the head may already have brought part of the body. The 4 skips
    // the blank line's "\r\n\r\n".
    std::string body = received.substr(headEnd + 4);
    // The body is read only to be dropped: left in the socket, it would stand before the next
    // answer on the kept connection.
    while (body.size() < bodySize) {
        if (int got = ReceiveSome(port, body); got != 0) return got;
    }
    std::string connection;
    if (HeaderValue(head, "Connection", &connection) && ::strcasecmp(connection.c_str(), "close") == 0)
        Disconnect(port);
    // Told apart from other refusals so that the caller can recognise a busy printer.
    if (status == 503) return PU2_E_BUSY;
    return status >= 200 && status < 300 ? 0 : PU2_E_PROTOCOL;
}

NetworkPort* Port(PU2_HANDLE handle)
{
    return static_cast<NetworkPort*>(handle);
}

}  // namespace

PU2_HANDLE pu2Open(void)
{
    return new (std::nothrow) NetworkPort;
}

int pu2Close(PU2_HANDLE handle)
{
    NetworkPort* port = Port(handle);
    if (port == nullptr) return PU2_E_PARAMETER;
    Disconnect(*port);
    delete port;
    return 0;
}

int pu2SetIF(PU2_HANDLE handle, int32_t interfaceType)
{
    NetworkPort* port = Port(handle);
    if (port == nullptr || interfaceType != PU2_IF_HTTP) return PU2_E_PARAMETER;
    port->interfaceType = interfaceType;
    return 0;
}

int pu2SetIP(PU2_HANDLE handle, const char* address)
{
    NetworkPort* port = Port(handle);
    if (port == nullptr || address == nullptr) return PU2_E_PARAMETER;
    // Only literals: a name lookup could not be bounded in time.
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(PrinterPort());
    if (::getaddrinfo(address, service.c_str(), &hints, &found) != 0 || found == nullptr) return PU2_E_ADDRESS;
    std::memcpy(&port->peer, found->ai_addr, found->ai_addrlen);
    port->peerSize = static_cast<socklen_t>(found->ai_addrlen);
    ::freeaddrinfo(found);
    port->address = address;
    // An open connection still leads to the previous address; the next write connects to the new
    // one.
    Disconnect(*port);
    return 0;
}

int pu2SetPrinterName(PU2_HANDLE handle, const char* name)
{
    return Port(handle) == nullptr || name == nullptr ? PU2_E_PARAMETER : 0;
}

int pu2SetUrl(PU2_HANDLE handle, const char* path)
{
    NetworkPort* port = Port(handle);
    if (port == nullptr || path == nullptr || path[0] != '/') return PU2_E_PARAMETER;
    // The path goes unchanged into the request line, where a blank would end it and a line break
    // would begin a new header field. Non-ASCII characters must therefore arrive percent-encoded.
    for (const char* c = path; *c != '\0'; ++c) {
        if (static_cast<unsigned char>(*c) <= 0x20 || static_cast<unsigned char>(*c) >= 0x7F) return PU2_E_PARAMETER;
    }
    port->url = path;
    return 0;
}

int pu2SetTimeout(PU2_HANDLE handle, int32_t kind, uint32_t seconds)
{
    NetworkPort* port = Port(handle);
    if (port == nullptr || seconds == 0) return PU2_E_PARAMETER;
    if (kind == PU2_TIMEOUT_SEND) port->sendSeconds = seconds;
    else if (kind == PU2_TIMEOUT_RECEIVE) port->receiveSeconds = seconds;
    else return PU2_E_PARAMETER;
    return 0;
}

int pu2SetStop(PU2_HANDLE handle, PU_STOP_QUERY stop, void* context)
{
    NetworkPort* port = Port(handle);
    if (port == nullptr) return PU2_E_PARAMETER;
    port->stop = stop;
    port->stopContext = context;
    return 0;
}

int pu2SetMasterPortOption(PU2_HANDLE handle, int32_t)
{
    return Port(handle) == nullptr ? PU2_E_PARAMETER : 0;
}

// Needs a successful pu2SetIP and pu2SetUrl first, in either order. Connects if necessary, sends
// head and data, then waits for the answer, so each chunk is acknowledged before the next one
// starts.
int pu2Write(PU2_HANDLE handle, const void* data, uint32_t size, int32_t moreFollows)
{
    NetworkPort* port = Port(handle);
    if (port == nullptr || (data == nullptr && size > 0)) return PU2_E_PARAMETER;
    if (port->peerSize == 0 || port->url.empty()) return PU2_E_STATE;
    if (int connected = Connect(*port); connected != 0) return connected;
    // An IPv6 address has colons of its own, so the Host field needs brackets to set it apart from
    // the port.
    const bool v6 = port->peer.ss_family == AF_INET6;
    char head[1024];
    const int headSize = std::snprintf(head, sizeof head,
                                       "POST %s HTTP/1.1\r\nHost: %s%s%s:%u\r\n"
                                       "Content-Type: application/octet-stream\r\nContent-Length: %u\r\n"
                                       "Ulvo-More-Data: %d\r\n\r\n",
                                       port->url.c_str(), v6 ? "[" : "", port->address.c_str(), v6 ? "]" : "",
                                       static_cast<unsigned>(PrinterPort()), size, moreFollows != 0 ? 1 : 0);
    // A result of 1024 or more means that the head was cut off, as with a very long path; nothing
    // has been sent by then.
    if (headSize <= 0 || static_cast<size_t>(headSize) >= sizeof head) return PU2_E_PARAMETER;
    int result = SendAll(*port, head, static_cast<size_t>(headSize));
    if (result == 0) result = SendAll(*port, static_cast<const char*>(data), size);
    if (result == 0) result = ReadAnswer(*port);
    // After these failures a request may be half sent or an answer half read, and a further write
    // on the same connection would continue in the middle of it.
    if (result != 0 && result != PU2_E_BUSY && result != PU2_E_PROTOCOL) Disconnect(*port);
    return result;
}
