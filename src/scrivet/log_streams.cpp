/*
 * Reads and appends UTF-16LE log files through POSIX descriptors. FileStream opens with retries
 * and owns the descriptor; CInStreamLog adds a buffer that yields lines or the raw rest of the
 * file, and COutStreamLog adds writes that are taken back when they fail half-way. CLogReader
 * keeps its file open from start() to stop(), while CLogWriter opens and closes it for each write.
 * No lock is taken here: whoever writes must hold the log's lock, because taking a write back cuts
 * the file to its earlier size.
 */
#include "src/scrivet/log_streams.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace scrivet {

namespace {

// Eleven tries have ten pauses of 5 ms between them, so an open that keeps failing gives up after
// about 50 ms.
constexpr int kOpenAttempts = 11;
constexpr std::chrono::milliseconds kOpenRetryPause{5};
constexpr size_t kReadBuffer = 256 * 1024;

// `bytes` must hold 2 * units bytes, low byte first: 0x41 0x30 becomes U+3041.
void AppendUnits(const char* bytes, size_t units, std::u16string& out)
{
    const size_t old = out.size();
    out.resize(old + units);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data() + old, bytes, units * 2);
    } else {
        for (size_t i = 0; i < units; ++i) {
            out[old + i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                                 (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
        }
    }
}

// write() may take only part of the bytes, so the loop goes on with the rest. On false some bytes
// may already be in the file.
bool WriteAll(int fd, const char* bytes, size_t size, int& error)
{
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is saved at once, as the caller's ftruncate can overwrite it.
            error = errno;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

// Adds to what `out` already holds and puts no byte order mark in front.
void AppendUtf16LeBytes(std::u16string_view text, std::string& out)
{
    const size_t old = out.size();
    out.resize(old + text.size() * 2);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out.data() + old, text.data(), text.size() * 2);
    } else {
        for (size_t i = 0; i < text.size(); ++i) {
            out[old + 2 * i] = static_cast<char>(text[i] & 0xFF);
            out[old + 2 * i + 1] = static_cast<char>(text[i] >> 8);
        }
    }
}

FileStream::~FileStream()
{
    // The derived part of the object is already gone here, so only the descriptor is left to
    // close.
    if (fd_ >= 0) ::close(fd_);
}

int FileStream::open()
{
    if (path_.empty()) return kStreamNoPath;
    // An open stream is closed first, or its descriptor would leak.
    close();
    for (int attempt = 0;; ++attempt) {
        // A log holds what the programs trace, for its user alone; a link
        // in its place is never followed (someone else may have put it
        // there, to read the log or to have it written elsewhere).
        fd_ = ::open(path_.c_str(), openMode() | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd_ >= 0) return kStreamOk;
        // With O_NOFOLLOW a link at the end of the path fails with ELOOP; waiting would not change
        // that.
        if (errno == ELOOP) return kStreamNoAccess;
        if (attempt + 1 >= kOpenAttempts) break;
        clock_.Sleep(kOpenRetryPause);
    }
    struct stat info {};
    // The tries are used up; stat and access now sort the failure into missing, not permitted or
    // other.
    if (::stat(path_.c_str(), &info) != 0) return errno == ENOENT ? kStreamMissing : kStreamFailed;
    if (::access(path_.c_str(), accessMode()) != 0) return kStreamNoAccess;
    return kStreamFailed;
}

void FileStream::close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

int CInStreamLog::open()
{
    buffer_.clear();
    begin_ = end_ = 0;
    atEnd_ = false;
    int result = FileStream::open();
    if (result != kStreamOk) return result;
    try {
        buffer_.resize(kReadBuffer);
    } catch (const std::bad_alloc&) {
        close();
        return kStreamNoMemory;
    }
    // Only a read error counts: an empty file opens well, with atEnd_ already set, and the first
    // line asked for gives kStreamEndOfFile.
    if (fill() == kStreamFailed) {
        close();
        return kStreamFailed;
    }
    // A byte order mark is passed over here, so it belongs neither to the first line nor to what
    // copyRemaining hands on.
    if (end_ >= 2 && static_cast<unsigned char>(buffer_[0]) == 0xFF && static_cast<unsigned char>(buffer_[1]) == 0xFE)
        begin_ = 2;
    return kStreamOk;
}

void CInStreamLog::close()
{
    FileStream::close();
    buffer_ = {};
    begin_ = end_ = 0;
}

// Keeps the unread bytes and reads more after them; kStreamEndOfFile when
// the file has no more.
int CInStreamLog::fill()
{
    if (fd_ < 0) return kStreamNotOpen;
    // Moving the unread bytes to the front keeps them in step, since nextLine counts unit
    // boundaries from begin_.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    for (;;) {
        // There must be room left: a read of zero bytes returns 0 and would pass for the end of
        // the file. The callers leave at most one unread byte.
        ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return kStreamFailed;
        if (n == 0) {
            atEnd_ = true;
            return kStreamEndOfFile;
        }
        end_ += static_cast<size_t>(n);
        return kStreamOk;
    }
}

int CInStreamLog::readLine(std::u16string& line)
{
    line.clear();
    return nextLine(&line);
}

int CInStreamLog::skipLine()
{
    return nextLine(nullptr);
}

// Takes the bytes up to and including the next U+000A, over as many refills as needed; a null
// `line` only moves past them. A last line without a line end still counts as a line.
int CInStreamLog::nextLine(std::u16string* line)
{
    if (fd_ < 0) return kStreamNotOpen;
    bool any = false;
    for (;;) {
        size_t scan = begin_;
        while (scan < end_) {
            const void* hit = std::memchr(buffer_.data() + scan, '\n', end_ - scan);
            if (hit == nullptr) break;
            const size_t at = static_cast<size_t>(static_cast<const char*>(hit) - buffer_.data());
            // Only the low byte of a unit can start U+000A.
            if (((at - begin_) & 1) == 0) {
                if (at + 1 == end_) break;  // the high byte is not read yet
                // U+000A is stored as 0x0A 0x00. U+010A, stored as 0x0A 0x01, fails here, and the
                // 0x0A of U+0A00 sits at an odd offset, which the test above rules out.
                if (buffer_[at + 1] == 0) {
                    if (line != nullptr) AppendUnits(buffer_.data() + begin_, (at + 2 - begin_) / 2, *line);
                    begin_ = at + 2;
                    return kStreamOk;
                }
            }
            scan = at + 1;
        }
        // Half a unit stays behind for the next fill: of 7 unread bytes 6 are taken, and the
        // seventh waits for its high byte.
        const size_t whole = (end_ - begin_) & ~size_t{1};
        if (line != nullptr) AppendUnits(buffer_.data() + begin_, whole / 2, *line);
        any = any || whole > 0;
        begin_ += whole;
        if (atEnd_) return any ? kStreamOk : kStreamEndOfFile;
        // The end of the file is no error here: the loop runs once more, with atEnd_ set, and
        // returns from the line above.
        if (fill() == kStreamFailed) return kStreamFailed;
    }
}

// Hands on the bytes undecoded, beginning with those already buffered, so the sink gets the rest
// of the file exactly as stored. A sink that returns false stops the copy.
int CInStreamLog::copyRemaining(const std::function<bool(const char*, size_t)>& sink)
{
    if (fd_ < 0) return kStreamNotOpen;
    for (;;) {
        if (end_ > begin_ && !sink(buffer_.data() + begin_, end_ - begin_)) return kStreamFailed;
        begin_ = end_ = 0;
        if (atEnd_) return kStreamOk;
        int result = fill();
        if (result == kStreamFailed) return kStreamFailed;
    }
}

int COutStreamLog::write(std::u16string_view text)
{
    if (fd_ < 0) return kStreamNotOpen;
    // A write cut short (a full disk) would leave part of a record without
    // its line end, and the next record would run into it: the file goes
    // back to where it ended. Writers hold the log's lock, so nobody else
    // has appended meanwhile.
    struct stat before {};
    // If the size cannot be read, a failed write is not taken back, as there is no known end to
    // return to.
    const bool sizeKnown = ::fstat(fd_, &before) == 0;
    int error = 0;
    bool written = false;
    if constexpr (std::endian::native == std::endian::little) {
        written = WriteAll(fd_, reinterpret_cast<const char*>(text.data()), text.size() * 2, error);
    } else {
        std::string bytes;
        AppendUtf16LeBytes(text, bytes);
        written = WriteAll(fd_, bytes.data(), bytes.size(), error);
    }
    if (written) return kStreamOk;
    if (sizeKnown) {
        while (::ftruncate(fd_, before.st_size) != 0 && errno == EINTR) {
        }
    }
    // `error` is still that of the write, whatever ftruncate did to errno.
    if (error == ENOSPC || error == EDQUOT) return kStreamDiskFull;
    if (error == EILSEQ) return kStreamIllegalSequence;
    return kStreamFailed;
}

int COutStreamLog::writeLine(std::u16string_view text)
{
    int result = write(text);
    return result == kStreamOk ? write(u"\n") : result;
}

void CLogWriter::Init(const std::string& path)
{
    stream_ = std::make_unique<COutStreamLog>(clock_);
    stream_->setPath(path);
}

int CLogWriter::write(std::u16string_view text)
{
    if (!stream_) return kStreamNotOpen;
    // Opening by name for each record makes it land in the file that the name leads to now, even
    // after a rotation.
    int result = stream_->open();
    if (result != kStreamOk) return result;
    result = stream_->write(text);
    stream_->close();
    return result;
}

bool CLogReader::start(const std::string& path)
{
    stream_ = std::make_unique<CInStreamLog>(clock_);
    stream_->setPath(path);
    if (stream_->open() == kStreamOk) return true;
    // Without a stream, later calls report -1 or kStreamNotOpen.
    stream_.reset();
    return false;
}

// `status` becomes 1 for a line, 0 at the end of the file and -1 on a failure or before start().
void CLogReader::read(std::u16string& line, int& status)
{
    if (!stream_) {
        status = -1;
        return;
    }
    switch (stream_->readLine(line)) {
    case kStreamOk: status = 1; break;
    case kStreamEndOfFile: status = 0; break;
    default: status = -1; break;
    }
}

void CLogReader::skip(int& status)
{
    if (!stream_) {
        status = -1;
        return;
    }
    switch (stream_->skipLine()) {
    case kStreamOk: status = 1; break;
    case kStreamEndOfFile: status = 0; break;
    default: status = -1; break;
    }
}

int CLogReader::copyRemaining(const std::function<bool(const char*, size_t)>& sink)
{
    return stream_ ? stream_->copyRemaining(sink) : kStreamNotOpen;
}

void CLogReader::stop()
{
    stream_.reset();
}

}  // namespace scrivet
