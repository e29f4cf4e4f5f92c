#pragma once

// Buffered reading and writing of one link (a socket or a terminal-like
// device) in which no call blocks longer than the silence it is given: every
// wait is a poll with a time-out that starts again whenever bytes move.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ulvowire {

enum class IoResult {
    kOk,
    kTimeout,   // nothing moved for the whole silence
    kClosed,    // the peer closed or hung up
    kFailed,    // any other error of the system
    kTooLarge,  // a head grew beyond its limit
};

class FdStream {
public:
    using Milliseconds = std::chrono::milliseconds;

    FdStream() = default;
    FdStream(int fd, bool isSocket) : fd_(fd), socket_(isSocket) {}

    int Fd() const { return fd_; }
    void Reset(int fd, bool isSocket);

    IoResult Write(const void* data, size_t size, Milliseconds silence);
    // Reads up to and including the empty line that ends a message head.
    IoResult ReadHead(std::string& head, size_t maxBytes, Milliseconds silence);
    IoResult ReadExact(void* out, size_t size, Milliseconds silence);
    IoResult Skip(uint64_t size, Milliseconds silence);
    // kOk when bytes are waiting (buffered or on the link), kTimeout when
    // none came within `timeout`.
    IoResult WaitReadable(Milliseconds timeout);

    // Waits until at least `count` bytes are pending or the link was silent
    // for `silence`; `out` shows what is pending (taken by nothing).
    IoResult Peek(size_t count, std::string_view& out, Milliseconds silence);
    // Moves the pending bytes and what arrives until the link is silent for
    // `silence` (or `maxBytes` are there) into `out`; kOk once silent.
    IoResult ReadUntilSilent(std::string& out, size_t maxBytes, Milliseconds silence);

    // Bytes read from the link but not yet taken.
    size_t Pending() const { return buffer_.size() - offset_; }
    void DiscardPending();

private:
    IoResult Fill(Milliseconds silence);

    int fd_ = -1;
    bool socket_ = false;
    std::string buffer_;
    size_t offset_ = 0;
};

}  // namespace ulvowire
