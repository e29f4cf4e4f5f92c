#pragma once

// The connection of one session to its printer: a TCP connection for a
// network printer, the USB printer character device for a USB printer. A
// link is opened on the session's first command and kept for the next ones.

#include <chrono>
#include <cstdint>
#include <string>

#include "outside/transport/qunbclmorlet.h"
#include "outside/transport/wire_stream.h"

namespace transport {

enum class LinkKind { kUnsupported, kNetwork, kDevice };

// Port types 1 and 2 are network addresses, 3 and 5 USB devices.
LinkKind KindOfPortType(int32_t portType);

class PrinterLink {
public:
    using Milliseconds = std::chrono::milliseconds;

    PrinterLink() = default;
    ~PrinterLink() { Close(); }
    PrinterLink(const PrinterLink&) = delete;
    PrinterLink& operator=(const PrinterLink&) = delete;

    // Transport codes: 0, 3 (refused, unreachable, no such address or
    // device), 4 (no connection within the time-out), 2 (device held by
    // someone else), 1.
    int OpenNetwork(const TransportConnectData& connect, uint16_t port, Milliseconds timeout);
    // `address`: the device's absolute path or its USB port name ("USB001").
    int OpenDevice(const char* address);
    void Close();

    bool IsOpen() const { return stream_.Fd() >= 0; }
    bool IsDevice() const { return device_; }
    ulvowire::FdStream& Stream() { return stream_; }
    const std::string& Host() const { return host_; }

    // A network printer may close an idle connection; sending into it would
    // lose the command. True when the other side has gone (or sent
    // something unasked, which leaves the link unusable too).
    bool PeerGone();

    // After an aborted exchange a device still carries the rest of it: the
    // next command first waits for `quiet` without bytes.
    bool NeedsResync() const { return needsResync_; }
    void MarkNeedsResync() { needsResync_ = true; }
    int Resync(Milliseconds quiet, uint64_t maxBytes);

private:
    ulvowire::FdStream stream_;
    bool device_ = false;
    bool needsResync_ = false;
    std::string host_;
};

}  // namespace transport
