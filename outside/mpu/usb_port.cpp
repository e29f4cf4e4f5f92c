// libqunmpu.so: raw print data to a USB printer device.
//
// The device is opened for writing and locked the way the transport locks
// it, so a raw job and a ULVO session never share the device. Every wait is
// a poll bounded by the caller's time-out.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>

#include "outside/mpu/qunmpu.h"
#include "outside/usbport/usb_port_name.h"

namespace {

// What a PU_HANDLE points to. The fd carries the exclusive lock, which goes when puClose closes
// it.
struct UsbPort {
    int fd = -1;
    PU_STOP_QUERY stop = nullptr;
    void* stopContext = nullptr;
};

constexpr int kStopSliceMs = 100;

// Returns the 0 that means failure, so a caller can set the code and return in one statement.
int FailWith(int error)
{
    errno = error;
    return 0;
}

}  // namespace

PU_HANDLE puOpen(const char*)
{
    errno = PU_ERROR_FAILED;
    return nullptr;
}

PU_HANDLE puOpenPort(const char* portName, uint32_t)
{
    const std::optional<std::filesystem::path> path =
        portName == nullptr ? std::nullopt : usbport::DevicePathOfAddress(portName);
    if (!path) {
        errno = PU_ERROR_NO_DEVICE;
        return nullptr;
    }
    // Non-blocking, so that a write takes what fits and never hangs; puWrite does its waiting in
    // poll.
    const int fd = ::open(path->c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        errno = (errno == EBUSY) ? PU_ERROR_PORT_IN_USE
                : (errno == ENOENT || errno == ENODEV || errno == ENXIO) ? PU_ERROR_NO_DEVICE
                                                                         : PU_ERROR_FAILED;
        return nullptr;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
        ::close(fd);
        // Set after the close, which may itself change errno.
        errno = PU_ERROR_NO_DEVICE;
        return nullptr;
    }
    // LOCK_NB makes a device held elsewhere fail at once instead of waiting for its holder.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        errno = PU_ERROR_PORT_IN_USE;
        return nullptr;
    }
    auto* port = new (std::nothrow) UsbPort{fd};
    if (port == nullptr) {
        ::close(fd);
        errno = PU_ERROR_FAILED;
    }
    return port;
}

int puClose(PU_HANDLE handle)
{
    auto* port = static_cast<UsbPort*>(handle);
    if (port == nullptr) return FailWith(PU_ERROR_FAILED);
    ::close(port->fd);
    delete port;
    return 1;
}

// One wait and one write, so success may cover only part of the data: the caller goes on from
// *written. That count is 0 on failures past the parameter check.
int puWrite(PU_HANDLE handle, const void* data, uint32_t size, uint32_t* written, uint32_t timeoutMs)
{
    auto* port = static_cast<UsbPort*>(handle);
    if (port == nullptr || (data == nullptr && size > 0) || written == nullptr) return FailWith(PU_ERROR_FAILED);
    *written = 0;
    if (size == 0) return 1;
    pollfd wait{port->fd, POLLOUT, 0};
    int64_t left = timeoutMs;
    int ready = 0;
    for (;;) {
        if (port->stop != nullptr && port->stop(port->stopContext) != 0) return FailWith(PU_ERROR_STOPPED);
        // With a stop query, a time-out of 250 ms is polled as 100, 100 and 50. A time-out of 0
        // polls once without waiting.
        const int64_t slice = port->stop != nullptr ? std::min<int64_t>(left, kStopSliceMs) : left;
        ready = ::poll(&wait, 1, static_cast<int>(std::min<int64_t>(slice, 0x7FFFFFFF)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready != 0) break;
        left -= slice;
        if (left <= 0) break;
    }
    if (ready == 0) return FailWith(PU_ERROR_BUSY);
    // An error or hang-up fails the write even if the device also reports itself writable.
    if (ready < 0 || (wait.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return FailWith(PU_ERROR_FAILED);
    const ssize_t sent = ::write(port->fd, data, size);
    // The device may report ready and still take nothing; that is worth another try, so it counts
    // as busy.
    if (sent < 0) return FailWith(errno == EAGAIN ? PU_ERROR_BUSY : PU_ERROR_FAILED);
    *written = static_cast<uint32_t>(sent);
    return 1;
}

int puInputPrime(PU_HANDLE handle)
{
    auto* port = static_cast<UsbPort*>(handle);
    if (port == nullptr) return FailWith(PU_ERROR_FAILED);
    // The kernel's USB printer driver resets the printer's input with
    // LPRESET; any other device has nothing to reset.
    constexpr unsigned long kLpReset = 0x060c;
    // A device that does not know this request makes ioctl fail, which is reported as
    // PU_ERROR_FAILED.
    return ::ioctl(port->fd, kLpReset) == 0 ? 1 : FailWith(PU_ERROR_FAILED);
}

int puSetStop(PU_HANDLE handle, PU_STOP_QUERY stop, void* context)
{
    auto* port = static_cast<UsbPort*>(handle);
    if (port == nullptr) return FailWith(PU_ERROR_FAILED);
    // The query and its context are kept as given, so the context must stay valid until it is
    // replaced or the handle is closed.
    port->stop = stop;
    port->stopContext = context;
    return 1;
}
