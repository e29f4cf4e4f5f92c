/*
 * Opens and closes the byte channel to a printer, either a TCP connection or a locked character
 * device, and hands its descriptor to one stream object that serves both. Opening closes the
 * previous channel first and gives the stream a descriptor only once it is usable, so a failed
 * open leaves the link closed. Between exchanges, PeerGone tells whether a network connection can
 * still be used, and Resync drops leftover input until the line is quiet. Failures come back as
 * QMORLET codes.
 */
#include "outside/transport/printer_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "outside/usbport/usb_port_name.h"

namespace transport {

namespace {

// Groups errno values by what they mean to the caller: the address cannot be reached, time ran
// out, or something else failed.
int ConnectErrorCode(int error)
{
    switch (error) {
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EADDRNOTAVAIL:
    case ECONNRESET:
    case EAFNOSUPPORT:
    case EINVAL:
        return QMORLET_E_CONNECT;
    case ETIMEDOUT:
        return QMORLET_E_TIMEOUT;
    default:
        return QMORLET_E_FAILED;
    }
}

// Waits for a non-blocking connect to finish.
// The stream's deadline and interrupt bound the connect too.
int FinishConnect(int fd, std::chrono::milliseconds timeout, const ulvowire::FdStream& stream)
{
    constexpr std::chrono::milliseconds kSlice{100};
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Checked before the time limits, so a cancel that coincides with an expired deadline is
        // reported as a cancel.
        if (stream.Interrupted()) return QMORLET_E_CANCELLED;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || stream.DeadlinePassed()) return QMORLET_E_TIMEOUT;
        pollfd entry{fd, POLLOUT, 0};
        // Slices of at most 100 ms let an interrupt be noticed soon: 250 ms are waited as 100, 100
        // and 50.
        int ready = ::poll(&entry, 1, static_cast<int>(std::min(left, kSlice).count()));
        if (ready == 0) continue;
        if (ready < 0) {
            if (errno == EINTR) continue;
            return QMORLET_E_FAILED;
        }
        // The socket becomes writable when the attempt ends either way; SO_ERROR holds the
        // outcome.
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return QMORLET_E_FAILED;
        return error == 0 ? QMORLET_OK : ConnectErrorCode(error);
    }
}

}  // namespace

// Types 1 and 2 both go to OpenNetwork, which reads 1 as IPv4 and anything else as IPv6, so check
// the kind before opening.
LinkKind KindOfPortType(int32_t portType)
{
    switch (portType) {
    case 1:
    case 2:
        return LinkKind::kNetwork;
    case 3:
    case 5:
        return LinkKind::kDevice;
    default:
        return LinkKind::kUnsupported;
    }
}

int PrinterLink::OpenNetwork(const TransportConnectData& connect, uint16_t port, Milliseconds timeout)
{
    Close();
    sockaddr_storage address{};
    socklen_t length = 0;
    char portText[8];
    std::snprintf(portText, sizeof portText, "%u", static_cast<unsigned>(port));
    // Only address literals: looking a name up could block without bound,
    // and the command core resolves names itself before it calls us.
    if (connect.portType == 1) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        if (::inet_pton(AF_INET, connect.address, &v4->sin_addr) != 1) return QMORLET_E_CONNECT;
        length = sizeof *v4;
        host_ = std::string(connect.address) + ":" + portText;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        if (::inet_pton(AF_INET6, connect.address, &v6->sin6_addr) != 1) return QMORLET_E_CONNECT;
        // A link-local IPv6 address is ambiguous without the interface it belongs to, which the
        // scope names.
        v6->sin6_scope_id = static_cast<uint32_t>(connect.value4);
        length = sizeof *v6;
        host_ = "[" + std::string(connect.address) + "]:" + portText;
    }
    int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return ConnectErrorCode(errno);
    int code = QMORLET_OK;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        code = errno == EINPROGRESS ? FinishConnect(fd, timeout, stream_) : ConnectErrorCode(errno);
    }
    if (code != QMORLET_OK) {
        ::close(fd);
        return code;
    }
    // Sends small commands at once instead of holding them back to be merged. The result is not
    // checked, since the connection works without it.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    stream_.Reset(fd, true);
    device_ = false;
    needsResync_ = false;
    return QMORLET_OK;
}

int PrinterLink::OpenDevice(const char* address)
{
    Close();
    const std::optional<std::filesystem::path> path =
        address == nullptr ? std::nullopt : usbport::DevicePathOfAddress(address);
    if (!path) return QMORLET_E_CONNECT;
    int fd = ::open(path->c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // The driver itself may refuse a second opener; the lock below covers devices that allow one.
    if (fd < 0) return errno == EBUSY ? QMORLET_E_BUSY : QMORLET_E_CONNECT;
    // Nothing is written to a path that is not a device: an address that
    // names a plain file must not be overwritten with a command.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        ::close(fd);
        return QMORLET_E_CONNECT;
    }
    // One session at a time talks to a device; the kernel's USB printer
    // driver enforces that, a terminal does not.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved because close may overwrite errno.
        int error = errno;
        ::close(fd);
        return error == EWOULDBLOCK ? QMORLET_E_BUSY : QMORLET_E_FAILED;
    }
    // A terminal stands in for the device in tests: raw, and without what an
    // earlier session left unread.
    termios mode{};
    // Succeeds only on a terminal, so a real printer device skips this block.
    if (::tcgetattr(fd, &mode) == 0) {
        ::cfmakeraw(&mode);
        ::tcsetattr(fd, TCSANOW, &mode);
        ::tcflush(fd, TCIFLUSH);
    }
    stream_.Reset(fd, false);
    device_ = true;
    needsResync_ = false;
    host_ = "localhost";
    return QMORLET_OK;
}

void PrinterLink::Close()
{
    // The descriptor is closed here, before the stream forgets it; in the other order its number
    // would be lost.
    if (stream_.Fd() >= 0) ::close(stream_.Fd());
    stream_.Reset(-1, false);
    needsResync_ = false;
}

// For use while no answer is expected: then any readable input means that the connection cannot
// carry a new exchange. A device is never reported as gone.
bool PrinterLink::PeerGone()
{
    if (!IsOpen() || device_) return false;
    if (stream_.Pending() > 0) return true;
    pollfd entry{stream_.Fd(), POLLIN, 0};
    if (::poll(&entry, 1, 0) <= 0) return false;
    char byte = 0;
    ssize_t got = ::recv(stream_.Fd(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    // A result of 0 is a close by the peer and 1 is an unasked-for byte; both count as gone, as
    // does any error except "nothing to read".
    return got >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
}

int PrinterLink::Resync(Milliseconds quiet, uint64_t maxBytes)
{
    stream_.DiscardPending();
    uint64_t dropped = 0;
    for (;;) {
        ulvowire::IoResult waited = stream_.WaitReadable(quiet);
        if (waited == ulvowire::IoResult::kCancelled) return QMORLET_E_CANCELLED;
        // A time-out has two meanings here: the overall deadline ran out, which is a failure, or
        // the line stayed silent for `quiet`, which is the goal. The deadline must be tested
        // first.
        if (waited == ulvowire::IoResult::kTimeout && stream_.DeadlinePassed()) return QMORLET_E_TIMEOUT;
        if (waited == ulvowire::IoResult::kTimeout) break;
        if (waited != ulvowire::IoResult::kOk) return QMORLET_E_IO;
        char chunk[4096];
        ssize_t got = ::read(stream_.Fd(), chunk, sizeof chunk);
        if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (got <= 0) return QMORLET_E_IO;
        dropped += static_cast<uint64_t>(got);
        // Stops a printer that never falls silent. With a limit of 8192, two full chunks pass and
        // one more byte fails.
        if (dropped > maxBytes) return QMORLET_E_IO;
    }
    // Cleared only once the line was quiet, so after a failed attempt the flag stays as it was.
    needsResync_ = false;
    return QMORLET_OK;
}

}  // namespace transport
