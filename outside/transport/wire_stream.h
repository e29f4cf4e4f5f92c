#pragma once

// Buffered reading and writing of one link (a socket or a terminal-like
// device) in which no call blocks longer than the silence it is given: every
// wait is a poll with a time-out that starts again whenever bytes move. A
// deadline, when set, ends every call that reaches it, moving bytes or not;
// an interrupt, when set, is asked throughout every wait.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ulvowire {

enum class IoResult {
    kOk,
    kTimeout,   // nothing moved for the whole silence
    kClosed,    // the peer closed or hung up
    kFailed,    // any other error of the system
    kTooLarge,  // a head grew beyond its limit
    kCancelled, // the interrupt asked to stop
};

class FdStream {
public:
    using Milliseconds = std::chrono::milliseconds;

    FdStream() = default;
    FdStream(int fd, bool isSocket) : fd_(fd), socket_(isSocket) {}

    int Fd() const { return fd_; }
    // A new link; the deadline stays.
    void Reset(int fd, bool isSocket);

    // From `deadline` on every call gives kTimeout; nullopt lifts it.
    void SetDeadline(std::optional<std::chrono::steady_clock::time_point> deadline) { deadline_ = deadline; }
    bool DeadlinePassed() const;
    // Asked before bytes move and at least every 100 ms of a wait: true ends
    // the call with kCancelled. Empty: never.
    void SetInterrupt(std::function<bool()> interrupted) { interrupted_ = std::move(interrupted); }
    bool Interrupted() const { return interrupted_ && interrupted_(); }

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
    // Waits until the link is ready for `events`, the time passes or the
    // interrupt asks to stop.
    IoResult Wait(short events, std::chrono::steady_clock::time_point until) const;
    // Now plus the silence, or the deadline when that comes first.
    std::chrono::steady_clock::time_point Until(Milliseconds silence) const;

    int fd_ = -1;
    bool socket_ = false;
    std::string buffer_;
    size_t offset_ = 0;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::function<bool()> interrupted_;
};

}  // namespace ulvowire
