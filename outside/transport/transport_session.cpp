/*
 * Carries a session's commands to the printer and brings the answers back, one command at a time
 * under the session's mutex. SendCommand checks its arguments and prepares an Outgoing, then
 * loops: EnsureLink provides a usable connection, and Exchange sends the request, receives the
 * answer document, asks the data-size callbacks and reads the data. A failed exchange goes through
 * Abandon, whose mark on a device is acted on by the next EnsureLink. The final response set is
 * registered for the caller. Sessions sit in a process-wide map as shared pointers, so one that is
 * unregistered lives on until the calls using it return.
 */
#include "outside/transport/transport_session.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include "outside/transport/wire_message.h"
#include "platform/random.h"

namespace transport {

namespace {

using ulvowire::IoResult;
using Milliseconds = std::chrono::milliseconds;

constexpr size_t kMemoryChunk = 64 * 1024;
// These bound the file read buffer that the caller's memSize asks for: 0 gives 4096, 10000 stays
// 10000, and 1000000 becomes 65536.
constexpr uint32_t kMinFileChunk = 4096;
constexpr uint32_t kMaxFileChunk = 64 * 1024;

// The time-out code is the caller's choice because the public codes tell two cases apart: 4 while
// waiting for the answer, 12 while application data is moving.
int CodeOf(IoResult result, int timeoutCode)
{
    switch (result) {
    case IoResult::kOk: return QMORLET_OK;
    case IoResult::kTimeout: return timeoutCode;
    case IoResult::kTooLarge: return QMORLET_E_RESPONSE;
    case IoResult::kClosed:
    case IoResult::kFailed: return QMORLET_E_IO;
    case IoResult::kCancelled: return QMORLET_E_CANCELLED;
    }
    return QMORLET_E_FAILED;
}

// Exchange numbers are unique across the sessions of this process and start
// at a random point, so that an answer that a timed-out exchange left on a
// device can never pass for the answer of a later one.
uint64_t NextExchangeNumber()
{
    // The mask and the + 1 put the first number between 1 and 2147483648, so the count does not
    // start at 0 and has far more room than a process can use before 64 bits wrap.
    static std::atomic<uint64_t> next{(platform::RandomUint64() & 0x7FFFFFFFu) + 1};
    return next.fetch_add(1);
}

// The first ulvo:response element decides, whatever follows it. Its text must be exactly two
// letters, in either case: "ok" passes, "OK " with a blank does not, and an answer without the
// element is not OK.
bool IsOkAnswer(const ulvowire::Document& document)
{
    for (const ulvowire::Element& element : document.params) {
        if (element.name != "ulvo:response") continue;
        return element.value.size() == 2 && (element.value[0] == 'O' || element.value[0] == 'o') &&
               (element.value[1] == 'K' || element.value[1] == 'k');
    }
    return false;
}

// Answers of every session of the process: the same header is asked for
// by one job's read-back and the next job's check, each on its own link.
ulvowire::KeepingParser& AnswerParser()
{
    // Sessions lock only their own mutex, so Parse may be entered by several threads at once.
    static ulvowire::KeepingParser parser;
    return parser;
}

// Closes the data file on every way out of SendCommand. Outgoing merely borrows the descriptor, so
// this object has to live as long as the exchanges do.
struct FileCloser {
    int fd = -1;
    ~FileCloser()
    {
        if (fd >= 0) ::close(fd);
    }
};

std::mutex& SessionsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The handle a caller holds is the session's address, but it is used as a key and not
// dereferenced, so null or an unknown value is simply not found.
std::map<void*, std::shared_ptr<Session>>& Sessions()
{
    static std::map<void*, std::shared_ptr<Session>> sessions;
    return sessions;
}

}  // namespace

// Sorts the caller's options by kind once per command, keeping their order within a kind. It
// stores pointers into the caller's array, which must therefore stay in place until SendCommand
// returns.
struct Session::Callbacks {
    std::vector<const TransportCallbackOption*> dataSize;
    std::vector<const TransportCallbackOption*> status;
    std::vector<const TransportCallbackOption*> progress;
    std::vector<const TransportCallbackOption*> startStatus;
    std::vector<const TransportCallbackOption*> stop;

    Callbacks(const TransportCallbackOption* options, uint32_t count)
    {
        for (uint32_t i = 0; options != nullptr && i < count; ++i) {
            const TransportCallbackOption* option = &options[i];
            if (option->callback == nullptr) continue;
            switch (option->kind) {
            case QMORLET_CALLBACK_DATA_SIZE: dataSize.push_back(option); break;
            case QMORLET_CALLBACK_STATUS: status.push_back(option); break;
            case QMORLET_CALLBACK_PROGRESS: progress.push_back(option); break;
            case QMORLET_CALLBACK_START_STATUS: startStatus.push_back(option); break;
            case QMORLET_CALLBACK_STOP: stop.push_back(option); break;
            default: break;  // kinds this transport does not know are left out
            }
        }
    }

    // Calls each in order; the first non-zero answer ends the round.
    static int Call(const std::vector<const TransportCallbackOption*>& list, const cmdspec_t* document)
    {
        for (const TransportCallbackOption* option : list)
            if (int answer = option->callback(document, option->context1, option->context2); answer != 0)
                return answer;
        // An empty list also ends here, so a kind nobody registered for counts as "go on".
        return 0;
    }
};

// Everything a repeat needs to send the command again. The data comes from `file` when that is 0
// or higher, otherwise from `memory`; both are borrowed, not owned.
struct Session::Outgoing {
    std::string service;
    std::string document;
    std::vector<ulvowire::Binding> bindings;  // the command's namespaces, for reading the answer
    const unsigned char* memory = nullptr;
    uint64_t memorySize = 0;
    int file = -1;
    uint64_t fileSize = 0;
    uint32_t fileChunk = kMaxFileChunk;

    uint64_t DataLength() const { return file >= 0 ? fileSize : memorySize; }
};

// Filled in two steps: ReceiveAnswer sets the document, the announced data length and the close
// wish, then Exchange builds the set from the document and ReadData attaches the data to it.
struct Session::Answer {
    ulvowire::Document document;
    std::unique_ptr<ResponseSet> set;
    uint64_t dataLength = 0;
    bool close = false;
};

Session::Session(const TransportConnectData& connect, TransportSettings settings)
    : connect_(connect), settings_(settings)
{
}

// Waits for the mutex, so a running command finishes before its link is closed.
void Session::Close()
{
    std::lock_guard<std::mutex> lock(mutex_);
    link_.Close();
}

// Port type and address alone identify the printer; the four extra values may differ from those
// given at the start.
bool Session::SamePrinter(const TransportConnectData& connect) const
{
    return connect.portType == connect_.portType &&
           ::strncmp(connect.address, connect_.address, sizeof connect.address) == 0;
}

// Leftover bytes of a broken exchange vanish with a TCP connection, so closing is enough there. A
// device may still deliver them later, so it stays open and is marked for draining.
void Session::Abandon()
{
    if (link_.IsDevice())
        link_.MarkNeedsResync();
    else
        link_.Close();
}

// Returns at once when the open link is usable. A network link whose other side has gone is closed
// and falls through to a fresh open; a device is drained first if an earlier exchange was
// abandoned.
int Session::EnsureLink()
{
    if (link_.IsOpen()) {
        if (link_.IsDevice()) {
            if (!link_.NeedsResync()) return QMORLET_OK;
            // The limit is the largest body this session would accept, document plus data, added
            // up in 64 bits. If draining fails, the device is closed so that the next command
            // opens it anew.
            int code = link_.Resync(settings_.deviceResync,
                                    uint64_t{settings_.maxDocumentBytes} + settings_.maxDataBytes);
            if (code != QMORLET_OK) link_.Close();
            return code;
        }
        if (!link_.PeerGone()) return QMORLET_OK;
        link_.Close();
    }
    switch (KindOfPortType(connect_.portType)) {
    case LinkKind::kNetwork: return link_.OpenNetwork(connect_, settings_.port, settings_.connectTimeout);
    case LinkKind::kDevice: return link_.OpenDevice(connect_.address);
    case LinkKind::kUnsupported: break;
    }
    return QMORLET_E_UNSUPPORTED;
}

// Arguments, spec and data file are checked before the link is touched, so an unusable command
// costs no connection. The outputs are filled after the last exchange has succeeded and stay null
// and 0 otherwise.
int Session::SendCommand(const TransportConnectData* connect, const cmdspec_t* spec,
                         const TransportNamespace* namespaces, uint32_t namespaceCount, cmdspec_t** responses,
                         uint32_t* responseCount, const TransportCallbackOption* callbacks, uint32_t callbackCount)
{
    if (connect == nullptr || spec == nullptr || responses == nullptr || responseCount == nullptr)
        return QMORLET_E_PARAMETER;
    *responses = nullptr;
    *responseCount = 0;
    // Held through the whole exchange, callbacks included. A callback that calls SendCommand or
    // Terminate for the same session would wait for itself.
    std::lock_guard<std::mutex> lock(mutex_);
    if (::strnlen(connect->address, sizeof connect->address) == sizeof connect->address) return QMORLET_E_PARAMETER;
    if (!SamePrinter(*connect)) return QMORLET_E_SESSION;
    if (KindOfPortType(connect_.portType) == LinkKind::kUnsupported) return QMORLET_E_UNSUPPORTED;

    ulvowire::Document request;
    if (int code = ToDocument(*spec, ulvowire::kRequestRoot, namespaces, namespaceCount, request); code != 0)
        return code;
    Outgoing outgoing;
    outgoing.service = request.service;
    outgoing.bindings = request.bindings;
    if (ulvowire::WriteDocument(request, outgoing.document) != ulvowire::WriteResult::kOk) return QMORLET_E_PARAMETER;

    FileCloser file;
    if (::strnlen(spec->appDataPath, sizeof spec->appDataPath) == sizeof spec->appDataPath)
        return QMORLET_E_PARAMETER;
    if (spec->appDataPath[0] != '\0') {
        // The data is either in memory or in a file, never both.
        if (spec->appData != nullptr && spec->appDataSize > 0) return QMORLET_E_PARAMETER;
        // O_NONBLOCK keeps the open from hanging on a pipe without a writer, before fstat can
        // refuse anything but a regular file. Testing the open descriptor rather than the path
        // ensures that the file checked is the file read.
        file.fd = ::open(spec->appDataPath, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
        struct stat info {};
        if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return QMORLET_E_DATAFILE;
        outgoing.file = file.fd;
        outgoing.fileSize = static_cast<uint64_t>(info.st_size);
        // The caller's memory bound caps the read buffer.
        outgoing.fileChunk = std::clamp(spec->memSize, kMinFileChunk, kMaxFileChunk);
    } else if (spec->appDataSize > 0) {
        if (spec->appData == nullptr) return QMORLET_E_PARAMETER;
        outgoing.memory = static_cast<const unsigned char*>(spec->appData);
        outgoing.memorySize = spec->appDataSize;
    }

    const Callbacks hooks(callbacks, callbackCount);
    // The whole command, repeats included, ends by the exchange limit, or
    // as soon as the caller asks to stop.
    if (Callbacks::Call(hooks.stop, nullptr) != 0) return QMORLET_E_CANCELLED;
    // Declared after `hooks` and so destroyed before it: the interrupt refers to `hooks` and must
    // be gone from the stream first. Clearing the deadline keeps it from reaching into the next
    // command.
    struct CommandScope {
        ulvowire::FdStream& stream;
        ~CommandScope()
        {
            stream.SetDeadline(std::nullopt);
            stream.SetInterrupt({});
        }
    } scope{link_.Stream()};
    // Set once, outside the loop, so that repeats share the limit instead of each starting a new
    // one.
    link_.Stream().SetDeadline(std::chrono::steady_clock::now() + settings_.exchangeLimit);
    if (!hooks.stop.empty())
        link_.Stream().SetInterrupt([&hooks] { return Callbacks::Call(hooks.stop, nullptr) != 0; });
    Answer answer;
    // The first sending is not a repeat: with statusRepeatCount 3 the command goes out at most
    // four times, and the fourth answer is returned even if the callback still says 0.
    for (uint32_t repeats = 0;; ++repeats) {
        if (int code = EnsureLink(); code != QMORLET_OK) return code;
        if (int code = Exchange(outgoing, hooks, answer); code != QMORLET_OK) return code;
        // A start report decides whether this is the answer its caller
        // waits for; otherwise the command is asked again.
        if (hooks.startStatus.empty() || !IsOkAnswer(answer.document)) break;
        if (Callbacks::Call(hooks.startStatus, answer.set->Documents()) != 0) break;
        if (repeats >= settings_.statusRepeatCount) break;
        // The exchange just finished has read the file to its end; without the rewind the repeat
        // would find no bytes for the length it announces.
        if (outgoing.file >= 0 && ::lseek(outgoing.file, 0, SEEK_SET) != 0) return QMORLET_E_DATAFILE;
    }
    *responses = Register(std::move(answer.set));
    *responseCount = 1;
    return QMORLET_OK;
}

// The order matters: the data-size callbacks need the finished records, and they run before the
// data is read so that they can still stop it. Stopping there leaves unread bytes on the link,
// which is why that case is abandoned like a failure.
int Session::Exchange(const Outgoing& outgoing, const Callbacks& callbacks, Answer& answer)
{
    // A repeat gets a number of its own, so a late answer to the previous sending is skipped and
    // not taken for this one.
    const uint64_t exchange = NextExchangeNumber();
    answer = Answer{};
    int code = SendRequest(outgoing, exchange, callbacks);
    if (code == QMORLET_OK) code = ReceiveAnswer(exchange, outgoing.bindings, callbacks, answer);
    if (code == QMORLET_E_BUSY) return code;  // a complete message: the link stays in step
    if (code == QMORLET_OK) {
        answer.set = std::make_unique<ResponseSet>(std::vector<const ulvowire::Document*>{&answer.document});
        if (Callbacks::Call(callbacks.dataSize, answer.set->Documents()) != 0) code = QMORLET_E_CANCELLED;
    }
    if (code == QMORLET_OK) code = ReadData(answer);
    if (code != QMORLET_OK) {
        Abandon();
        return code;
    }
    // The other side's wish to close is met after the data has been read, since the data comes
    // over the same link.
    if (answer.close) link_.Close();
    return QMORLET_OK;
}

// Sends head, document and data. For example, with a 4096-byte chunk a file of 4000 bytes travels
// in one write with the head, while one of 5000 bytes follows it in pieces of 4096 and 904. An
// empty file takes the second path and sends no data.
int Session::SendRequest(const Outgoing& outgoing, uint64_t exchange, const Callbacks& callbacks)
{
    // The head announces the exact document and data lengths, so from here on that many bytes must
    // follow or the exchange has to fail.
    std::string message = ulvowire::FormatRequestHead(outgoing.service, link_.Host(), outgoing.document.size(),
                                                      outgoing.DataLength(), exchange);
    message += outgoing.document;
    // A file that fits one chunk goes out with the head in one write (a
    // media's archive or header, hundreds of them in a restore); the bytes
    // on the wire are the same.
    if (outgoing.file >= 0 && outgoing.fileSize > 0 && outgoing.fileSize <= outgoing.fileChunk) {
        const size_t headSize = message.size();
        const auto fileSize = static_cast<size_t>(outgoing.fileSize);
        message.resize(headSize + fileSize);
        // A read may return less than asked, so this goes on until the announced size is complete.
        // Nothing has been written to the printer yet if it fails.
        for (size_t read = 0; read < fileSize;) {
            const ssize_t got = ::read(outgoing.file, message.data() + headSize + read, fileSize - read);
            if (got < 0 && errno == EINTR) continue;
            // A file that shrinks while it is sent cannot fill the announced length.
            if (got <= 0) return QMORLET_E_DATAFILE;
            read += static_cast<size_t>(got);
        }
        IoResult sent = link_.Stream().Write(message.data(), message.size(), settings_.dataTimeout);
        if (sent != IoResult::kOk) return CodeOf(sent, QMORLET_E_DATA_TIMEOUT);
        return ReportSent(outgoing.fileSize, callbacks);
    }
    IoResult sent = link_.Stream().Write(message.data(), message.size(), settings_.answerTimeout);
    if (sent != IoResult::kOk) return CodeOf(sent, QMORLET_E_TIMEOUT);
    return SendData(outgoing, callbacks);
}

// The counters are all stored before the first callback runs. They are 32 bits wide, so a larger
// count stays at 4294967295 instead of starting again from 0.
int Session::ReportSent(uint64_t sent, const Callbacks& callbacks)
{
    for (const TransportCallbackOption* option : callbacks.progress)
        if (option->context1 != nullptr)
            *static_cast<uint32_t*>(option->context1) = static_cast<uint32_t>(std::min<uint64_t>(sent, UINT32_MAX));
    return Callbacks::Call(callbacks.progress, nullptr) != 0 ? QMORLET_E_CANCELLED : QMORLET_OK;
}

int Session::SendData(const Outgoing& outgoing, const Callbacks& callbacks)
{
    uint64_t sent = 0;
    auto report = [&]() { return ReportSent(sent, callbacks); };
    if (outgoing.file < 0) {
        // Progress is reported after each piece, so the chunk size also sets how often the caller
        // can stop. 150000 bytes go out as 65536, 65536 and 18928, with three reports.
        while (sent < outgoing.memorySize) {
            size_t piece = static_cast<size_t>(std::min<uint64_t>(kMemoryChunk, outgoing.memorySize - sent));
            IoResult written = link_.Stream().Write(outgoing.memory + sent, piece, settings_.dataTimeout);
            if (written != IoResult::kOk) return CodeOf(written, QMORLET_E_DATA_TIMEOUT);
            sent += piece;
            if (int code = report(); code != QMORLET_OK) return code;
        }
        return QMORLET_OK;
    }
    // No larger than the file, and not cleared: every byte sent is read
    // into it first, and a media's file is far smaller than a chunk.
    const size_t bufferSize = static_cast<size_t>(std::min<uint64_t>(outgoing.fileChunk, outgoing.fileSize));
    const std::unique_ptr<unsigned char[]> buffer(new unsigned char[std::max<size_t>(bufferSize, 1)]);
    while (sent < outgoing.fileSize) {
        // Asking for no more than the rest keeps to the announced length even if the file grows
        // while it is sent.
        size_t want = static_cast<size_t>(std::min<uint64_t>(bufferSize, outgoing.fileSize - sent));
        ssize_t got = ::read(outgoing.file, buffer.get(), want);
        if (got < 0 && errno == EINTR) continue;
        // A file that shrinks while it is sent cannot fill the announced length.
        if (got <= 0) return QMORLET_E_DATAFILE;
        IoResult written = link_.Stream().Write(buffer.get(), static_cast<size_t>(got), settings_.dataTimeout);
        if (written != IoResult::kOk) return CodeOf(written, QMORLET_E_DATA_TIMEOUT);
        sent += static_cast<uint64_t>(got);
        if (int code = report(); code != QMORLET_OK) return code;
    }
    return QMORLET_OK;
}

// Waits in slices so that the status callbacks hear from a quiet printer. With a time-out of 10 s
// and an interval of 3 s the slices are 3, 3, 3 and 1; callbacks run after the first three, and
// the last ends in the time-out. Without status callbacks there is one slice of the full time.
int Session::WaitForMessage(const Callbacks& callbacks)
{
    Milliseconds waited{0};
    for (;;) {
        Milliseconds left = settings_.answerTimeout - waited;
        if (left.count() <= 0 || link_.Stream().DeadlinePassed()) return QMORLET_E_TIMEOUT;
        Milliseconds slice = callbacks.status.empty() ? left : std::min(left, settings_.statusReportInterval);
        IoResult ready = link_.Stream().WaitReadable(slice);
        if (ready == IoResult::kOk) return QMORLET_OK;
        if (ready == IoResult::kCancelled) return QMORLET_E_CANCELLED;
        if (ready != IoResult::kTimeout) return QMORLET_E_IO;
        waited += slice;
        // Quiet time is reported too, without a document.
        if (waited < settings_.answerTimeout && Callbacks::Call(callbacks.status, nullptr) != 0)
            return QMORLET_E_CANCELLED;
    }
}

// Reads messages until one is the final answer to this exchange; leftovers and "processing"
// reports lead to another round. The answer time-out starts afresh for each message, so a printer
// that keeps reporting is bounded by the command's deadline instead.
int Session::ReceiveAnswer(uint64_t exchange, const std::vector<ulvowire::Binding>& bindings,
                           const Callbacks& callbacks, Answer& answer)
{
    ulvowire::FdStream& stream = link_.Stream();
    ulvowire::ParseLimits limits;
    limits.maxBytes = settings_.maxDocumentBytes;
    for (;;) {
        if (int code = WaitForMessage(callbacks); code != QMORLET_OK) return code;
        std::string headText;
        if (IoResult read = stream.ReadHead(headText, ulvowire::kMaxHeadBytes, settings_.answerTimeout);
            read != IoResult::kOk)
            return CodeOf(read, QMORLET_E_TIMEOUT);
        ulvowire::MessageHead head;
        if (!ulvowire::ParseResponseHead(headText, head)) return QMORLET_E_RESPONSE;

        // What an earlier, abandoned exchange left on a device is skipped.
        if (head.exchange && *head.exchange != exchange) {
            // Skipping exactly the body puts the stream at the next head. A length beyond what
            // this session accepts is refused rather than read through. A head without an exchange
            // number does not come here and counts as the current answer.
            if (head.contentLength > uint64_t{settings_.maxDocumentBytes} + settings_.maxDataBytes)
                return QMORLET_E_RESPONSE;
            if (IoResult skipped = stream.Skip(head.contentLength, settings_.answerTimeout);
                skipped != IoResult::kOk)
                return CodeOf(skipped, QMORLET_E_TIMEOUT);
            continue;
        }
        if (head.status == ulvowire::kStatusBusy) {
            if (head.contentLength > settings_.maxDocumentBytes) return QMORLET_E_RESPONSE;
            if (IoResult skipped = stream.Skip(head.contentLength, settings_.answerTimeout);
                skipped != IoResult::kOk)
                return CodeOf(skipped, QMORLET_E_TIMEOUT);
            // Exchange returns immediately on busy, before its own check of the close wish, so the
            // wish has to be met here.
            if (head.close) link_.Close();
            return QMORLET_E_BUSY;
        }
        if (head.status != ulvowire::kStatusOk && head.status != ulvowire::kStatusProcessing)
            return QMORLET_E_RESPONSE;
        if (head.documentLength == 0 || head.documentLength > settings_.maxDocumentBytes) return QMORLET_E_RESPONSE;
        // Nothing would read data that came with a progress report, and its bytes would then be
        // taken for the next head.
        if (head.status == ulvowire::kStatusProcessing && head.DataLength() != 0) return QMORLET_E_RESPONSE;
        // More data than the transport may hold is refused before any of it
        // is read.
        if (head.DataLength() > settings_.maxDataBytes || head.DataLength() > UINT32_MAX) return QMORLET_E_NOMEMORY;

        std::string bytes(static_cast<size_t>(head.documentLength), '\0');
        if (IoResult read = stream.ReadExact(bytes.data(), bytes.size(), settings_.answerTimeout);
            read != IoResult::kOk)
            return CodeOf(read, QMORLET_E_TIMEOUT);
        ulvowire::Document document;
        // FitsRecord has to pass before a ResponseSet is built, here for the report and later in
        // Exchange, because the constructor copies the two names without checking their length.
        if (!AnswerParser().Parse(bytes, ulvowire::kAnswerRoot, bindings, limits, document) ||
            !ResponseSet::FitsRecord(document))
            return QMORLET_E_RESPONSE;

        if (head.status == ulvowire::kStatusProcessing) {
            if (!callbacks.status.empty()) {
                // This set is not registered: its records last for the callbacks' round and are
                // gone afterwards, and freeCommandResponse would not know them.
                ResponseSet report({&document});
                if (Callbacks::Call(callbacks.status, report.Documents()) != 0) return QMORLET_E_CANCELLED;
            }
            continue;
        }
        answer.document = std::move(document);
        answer.dataLength = head.DataLength();
        answer.close = head.close;
        return QMORLET_OK;
    }
}

// The 32-bit size is exact because ReceiveAnswer has already refused anything longer than
// UINT32_MAX.
int Session::ReadData(Answer& answer)
{
    if (answer.dataLength == 0) return QMORLET_OK;
    const auto size = static_cast<size_t>(answer.dataLength);
    // A failed allocation is returned as a code, not thrown, so that Exchange still abandons the
    // link with the unread data on it.
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[size]);
    if (!data) return QMORLET_E_NOMEMORY;
    if (IoResult read = link_.Stream().ReadExact(data.get(), size, settings_.dataTimeout); read != IoResult::kOk)
        return CodeOf(read, QMORLET_E_DATA_TIMEOUT);
    answer.set->AttachData(0, std::move(data), static_cast<uint32_t>(size));
    return QMORLET_OK;
}

void* RegisterSession(std::unique_ptr<Session> session)
{
    void* handle = session.get();
    std::lock_guard<std::mutex> lock(SessionsMutex());
    Sessions().emplace(handle, std::shared_ptr<Session>(std::move(session)));
    return handle;
}

// The returned pointer shares ownership, so the session outlives a Terminate from another thread
// during the call.
std::shared_ptr<Session> FindSession(void* handle)
{
    std::lock_guard<std::mutex> lock(SessionsMutex());
    auto found = Sessions().find(handle);
    return found != Sessions().end() ? found->second : nullptr;
}

// Once erased, the session cannot be found by new calls. The caller gets the map's share and can
// close the link, which waits for a command still running.
std::shared_ptr<Session> UnregisterSession(void* handle)
{
    std::lock_guard<std::mutex> lock(SessionsMutex());
    auto found = Sessions().find(handle);
    if (found == Sessions().end()) return nullptr;
    std::shared_ptr<Session> session = std::move(found->second);
    Sessions().erase(found);
    return session;
}

}  // namespace transport
