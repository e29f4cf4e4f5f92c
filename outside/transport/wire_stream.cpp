/*
 * Moves bytes over one descriptor, with a buffer on the reading side. Fill() alone reads from the
 * link and appends to buffer_; the taking methods advance offset_, so what lies before it is spent
 * and the rest is pending for the next call. Reads and writes are tried first and Wait() polls
 * only when they would block, so the time limits need a non-blocking descriptor. The stream never
 * closes the descriptor; that stays with its owner.
 */
#include "outside/transport/wire_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "outside/transport/wire_message.h"

namespace ulvowire {

namespace {

// The most that one read takes, and also how many spent bytes may pile up before Fill() moves the
// rest forward.
constexpr size_t kReadChunk = 64 * 1024;
constexpr std::chrono::milliseconds kInterruptSlice{100};

using SteadyClock = std::chrono::steady_clock;

IoResult FromErrno(int error)
{
    // A terminal whose other side went away reports EIO.
    if (error == EPIPE || error == ECONNRESET || error == EIO || error == ENOTCONN || error == ECONNABORTED)
        return IoResult::kClosed;
    return IoResult::kFailed;
}

}  // namespace

// Buffered bytes belonged to the old link and would be misread as the start of the new one. The
// interrupt stays set, like the deadline.
void FdStream::Reset(int fd, bool isSocket)
{
    fd_ = fd;
    socket_ = isSocket;
    buffer_.clear();
    offset_ = 0;
}

IoResult FdStream::Wait(short events, SteadyClock::time_point until) const
{
    for (;;) {
        if (Interrupted()) return IoResult::kCancelled;
        const SteadyClock::time_point now = SteadyClock::now();
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now);
        // A negative time-out would make poll wait without end; 0 still checks once whether the
        // link is ready.
        if (left.count() < 0) left = std::chrono::milliseconds(0);
        // With an interrupt set, a wait of 250 ms runs as about 100, 100 and 50, and the interrupt
        // is asked before each slice.
        if (interrupted_) left = std::min(left, kInterruptSlice);
        pollfd entry{fd_, events, 0};
        int ready = ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1 << 30)));
        if (ready > 0) return IoResult::kOk;  // errors and hang-ups show in the next read or write
        if (ready == 0) {
            // poll may have ended only its slice, so the clock decides. The time left is worked
            // out afresh each round, so slices and signals do not lengthen the wait.
            if (SteadyClock::now() >= until) return IoResult::kTimeout;
            continue;
        }
        if (errno != EINTR) return IoResult::kFailed;
    }
}

bool FdStream::DeadlinePassed() const
{
    return deadline_ && SteadyClock::now() >= *deadline_;
}

SteadyClock::time_point FdStream::Until(Milliseconds silence) const
{
    const SteadyClock::time_point end = SteadyClock::now() + silence;
    return deadline_ && *deadline_ < end ? *deadline_ : end;
}

void FdStream::DiscardPending()
{
    buffer_.clear();
    offset_ = 0;
}

IoResult FdStream::Write(const void* data, size_t size, Milliseconds silence)
{
    const auto* bytes = static_cast<const char*>(data);
    auto deadline = Until(silence);
    while (size > 0) {
        // Asked in each round, because a peer that keeps taking bytes never lets the loop reach
        // Wait().
        if (DeadlinePassed()) return IoResult::kTimeout;
        if (Interrupted()) return IoResult::kCancelled;
        // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a SIGPIPE, which by default ends
        // the process.
        ssize_t written = socket_ ? ::send(fd_, bytes, size, MSG_NOSIGNAL) : ::write(fd_, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<size_t>(written);
            deadline = Until(silence);
            continue;
        }
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return FromErrno(errno);
        if (IoResult waited = Wait(POLLOUT, deadline); waited != IoResult::kOk) return waited;
    }
    return IoResult::kOk;
}

// The view points into buffer_ and is good only until the next call that fills or clears it. It is
// set on failure too, showing the bytes that did arrive.
IoResult FdStream::Peek(size_t count, std::string_view& out, Milliseconds silence)
{
    IoResult result = IoResult::kOk;
    while (Pending() < count) {
        result = Fill(silence);
        if (result != IoResult::kOk) break;
    }
    out = std::string_view(buffer_).substr(offset_);
    return result;
}

IoResult FdStream::ReadUntilSilent(std::string& out, size_t maxBytes, Milliseconds silence)
{
    for (;;) {
        out.append(buffer_, offset_, std::string::npos);
        buffer_.clear();
        offset_ = 0;
        // Checked between reads, so `out` can end up longer than `maxBytes`. Text the caller
        // already had in it counts as well.
        if (out.size() > maxBytes) return IoResult::kTooLarge;
        IoResult filled = Fill(silence);
        // Silence is the expected end here, so a time-out is success; a closed link and a passed
        // deadline end the same way.
        if (filled == IoResult::kTimeout || filled == IoResult::kClosed) {
            out.append(buffer_, offset_, std::string::npos);
            buffer_.clear();
            offset_ = 0;
            return IoResult::kOk;
        }
        if (filled != IoResult::kOk) return filled;
    }
}

IoResult FdStream::Fill(Milliseconds silence)
{
    // A fully spent buffer is simply emptied. Otherwise the pending bytes are moved only after
    // more than 64 KB are spent, so small reads do not each pay for a move.
    if (offset_ > 0 && offset_ == buffer_.size()) {
        buffer_.clear();
        offset_ = 0;
    } else if (offset_ > kReadChunk) {
        buffer_.erase(0, offset_);
        offset_ = 0;
    }
    if (DeadlinePassed()) return IoResult::kTimeout;
    if (Interrupted()) return IoResult::kCancelled;
    auto deadline = Until(silence);
    char chunk[kReadChunk];
    for (;;) {
        ssize_t got = socket_ ? ::recv(fd_, chunk, sizeof chunk, 0) : ::read(fd_, chunk, sizeof chunk);
        if (got > 0) {
            buffer_.append(chunk, static_cast<size_t>(got));
            // Returns after the first piece, however small; callers that need more loop.
            return IoResult::kOk;
        }
        if (got == 0) return IoResult::kClosed;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return FromErrno(errno);
        if (IoResult waited = Wait(POLLIN, deadline); waited != IoResult::kOk) return waited;
    }
}

IoResult FdStream::ReadHead(std::string& head, size_t maxBytes, Milliseconds silence)
{
    size_t searched = 0;
    for (;;) {
        std::string_view pending(buffer_.data() + offset_, buffer_.size() - offset_);
        // Start a little before the new bytes: the terminator may straddle.
        size_t from = searched > 3 ? searched - 3 : 0;
        // With 10 bytes searched that end in "\r\n\r", the search resumes at 7. When the "\n"
        // arrives it finds 4, and adding 7 gives the head's length, 11.
        size_t end = FindHeadEnd(pending.substr(from));
        if (end != 0) {
            end += from;
            if (end > maxBytes) return IoResult::kTooLarge;
            head.assign(pending.substr(0, end));
            // Body bytes that came along with the head stay pending for the next read.
            offset_ += end;
            return IoResult::kOk;
        }
        searched = pending.size();
        if (pending.size() > maxBytes) return IoResult::kTooLarge;
        if (IoResult filled = Fill(silence); filled != IoResult::kOk) return filled;
    }
}

// On failure the bytes copied so far are gone from the buffer and their number is not reported, so
// the caller cannot resume the read.
IoResult FdStream::ReadExact(void* out, size_t size, Milliseconds silence)
{
    auto* target = static_cast<char*>(out);
    while (size > 0) {
        if (Pending() == 0) {
            if (IoResult filled = Fill(silence); filled != IoResult::kOk) return filled;
        }
        size_t take = std::min(size, Pending());
        std::memcpy(target, buffer_.data() + offset_, take);
        offset_ += take;
        target += take;
        size -= take;
    }
    return IoResult::kOk;
}

IoResult FdStream::Skip(uint64_t size, Milliseconds silence)
{
    while (size > 0) {
        if (Pending() == 0) {
            if (IoResult filled = Fill(silence); filled != IoResult::kOk) return filled;
        }
        // The minimum is taken in 64 bits before narrowing, so a size beyond size_t is not cut
        // short.
        size_t take = static_cast<size_t>(std::min<uint64_t>(size, Pending()));
        offset_ += take;
        size -= take;
    }
    return IoResult::kOk;
}

IoResult FdStream::WaitReadable(Milliseconds timeout)
{
    // poll knows nothing of bytes already buffered; without this a message read ahead would wait
    // for the next one.
    if (Pending() > 0) return IoResult::kOk;
    if (DeadlinePassed()) return IoResult::kTimeout;
    return Wait(POLLIN, Until(timeout));
}

}  // namespace ulvowire
