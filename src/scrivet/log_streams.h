#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace scrivet {

// Results of the stream classes; they never leave the library.
enum StreamResult : int {
    kStreamEndOfFile = -1,
    kStreamOk = 0,
    kStreamNoMemory = 1,
    kStreamFailed = 2,
    kStreamNoAccess = 3,  // the file exists but the access is refused
    kStreamMissing = 4,
    kStreamNotOpen = 5,
    kStreamIllegalSequence = 6,
    kStreamDiskFull = 7,
    kStreamNoPath = 8,
};

// A log file opened by path. Opening retries for a while because another
// process may be rotating the file at that moment. A symbolic link under the
// path is refused (kStreamNoAccess); a new log is readable by its user only.
class FileStream {
public:
    explicit FileStream(platform::Clock& clock) : clock_(clock) {}
    virtual ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    virtual int open();
    virtual void close();
    void setPath(std::string path) { path_ = std::move(path); }
    const std::string& getPath() const { return path_; }
    bool isOpen() const { return fd_ >= 0; }

protected:
    virtual int openMode() const = 0;    // flags of open(2)
    virtual int accessMode() const = 0;  // mode of access(2)
    int fd_ = -1;

private:
    platform::Clock& clock_;
    std::string path_;
};

// Reads a UTF-16LE log line by line. One leading U+FEFF is skipped; a line
// ends after its U+000A, which stays part of it, and has no length limit.
class CInStreamLog : public FileStream {
public:
    using FileStream::FileStream;
    int open() override;
    void close() override;

    // kStreamOk with a line, kStreamEndOfFile when nothing is left, or
    // kStreamFailed on a read error. A dangling odd byte at the end of the
    // file is no unit and is not returned.
    int readLine(std::u16string& line);
    // Like readLine, but the line is dropped instead of kept.
    int skipLine();
    // Hands every byte after the lines read so far to `sink` unchanged;
    // kStreamFailed when reading fails or the sink refuses.
    int copyRemaining(const std::function<bool(const char*, size_t)>& sink);

protected:
    int openMode() const override { return O_RDONLY; }
    int accessMode() const override { return R_OK; }

private:
    int fill();
    int nextLine(std::u16string* line);

    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool atEnd_ = false;
};

// Appends UTF-16LE text to a log, creating it (without byte-order mark) when
// it does not exist.
class COutStreamLog : public FileStream {
public:
    using FileStream::FileStream;
    int write(std::u16string_view text);
    int writeLine(std::u16string_view text);

protected:
    int openMode() const override { return O_WRONLY | O_CREAT | O_APPEND; }
    int accessMode() const override { return W_OK; }
};

// Writes one text per call: opens the log, writes, closes, so that no handle
// outlives a call and other processes may rotate the file in between.
class CLogWriter {
public:
    explicit CLogWriter(platform::Clock& clock) : clock_(clock) {}
    void Init(const std::string& path);
    int write(std::u16string_view text);

private:
    platform::Clock& clock_;
    std::unique_ptr<COutStreamLog> stream_;
};

class CLogReader {
public:
    explicit CLogReader(platform::Clock& clock) : clock_(clock) {}
    bool start(const std::string& path);
    // status: 1 with a line, 0 at the end of the file, -1 on failure.
    void read(std::u16string& line, int& status);
    // Reads past one line without keeping it; the same status as read.
    void skip(int& status);
    int copyRemaining(const std::function<bool(const char*, size_t)>& sink);
    void stop();

private:
    platform::Clock& clock_;
    std::unique_ptr<CInStreamLog> stream_;
};

// The bytes of UTF-16 text in little-endian order.
void AppendUtf16LeBytes(std::u16string_view text, std::string& out);

}  // namespace scrivet
