/*
 * Carries the simulated printer's wire protocol over TCP or a pseudo-terminal. ListenTcp or
 * OpenPty has to succeed before Run, which then blocks until the stop flag is set. ServeLink cuts
 * the byte stream into raw print jobs and requests; Answer parses a request, applies at most one
 * fault rule, dispatches it and sends reports and the final answer. Socket links run on threads
 * that are reused, so the queue of links, the kept answers and the raw job counter each have a
 * mutex. Functions returning bool for a link use false to say it cannot go on.
 */
#include "sim/sim_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "outside/transport/wire_message.h"
#include "platform/atomic_file.h"
#include "platform/folders.h"

namespace sim {

namespace {

using ulvowire::IoResult;
using Milliseconds = std::chrono::milliseconds;

constexpr Milliseconds kWriteSilence{10000};
// Waits are cut into slices of this length so that the loops notice the stop flag within about 200
// ms.
constexpr Milliseconds kIdleSlice{200};
// Ten minutes, or 3000 silent slices. ServeLink applies it to sockets only; the device link may
// stay silent for as long as it likes.
constexpr Milliseconds kIdleLimit{10 * 60 * 1000};
// Both limits, 16 MiB for the document and 1 GiB for the data, are checked against the announced
// lengths before any buffer of that size is made.
constexpr uint64_t kMaxRequestDocument = 16u << 20;
constexpr uint64_t kMaxRequestData = 1u << 30;
// Raw print data: the path network ports post their chunks to, the largest
// chunk and job taken, and how a request starts on the device.
constexpr std::string_view kRawDataPath = "/oxlen/wq/command2/port4";
constexpr uint64_t kRawChunkLimit = 1u << 20;
// 256 MiB, which is 256 chunks of full size.
constexpr size_t kMaxRawJob = 256u << 20;
// The space belongs to it: five bytes have to match before device data is read as a request.
constexpr std::string_view kRequestMethod = "POST ";
// More than any transport takes: the printer announces it and stops.
constexpr uint64_t kOversizeData = uint64_t{1} << 40;

// Used for parsing requests as well as writing answers, so the vendor prefix stands for the same
// namespace in both directions.
std::vector<ulvowire::Binding> VendorBinding()
{
    return {{std::string(ulvowire::kVendorPrefix), ulvowire::VendorNamespaceUri()}};
}

// Answers of fewer elements are written afresh: comparing them would cost
// about as much. Of the larger ones, a few per operation are kept.
constexpr size_t kKeptAnswerElements = 64;
constexpr size_t kKeptAnswersPerOperation = 2;
// The limit over all operations together. The list runs from least to most recently used.
constexpr size_t kKeptAnswers = 16;

// Counts nested elements too. Ten elements with five children each make 60, below the limit of 64,
// and are written afresh; with six children each they make 70 and are looked up among the kept
// answers.
size_t CountElements(const std::vector<Element>& elements)
{
    size_t count = elements.size();
    for (const Element& element : elements) count += CountElements(element.children);
    return count;
}

bool WriteAnswerDocument(const Request& request, std::vector<Element> elements, std::string& out)
{
    ulvowire::Document document;
    document.root = std::string(ulvowire::kAnswerRoot);
    document.service = request.Service();
    document.operation = request.Operation();
    document.params = std::move(elements);
    document.bindings = VendorBinding();
    return ulvowire::WriteDocument(document, out) == ulvowire::WriteResult::kOk;
}

void SetNonBlocking(int fd)
{
    // F_SETFL replaces the whole set of flags, so the present ones are read first and kept.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

}  // namespace

Server::Server(Printer& printer, FaultBook& faults, ServerOptions options, const std::atomic<bool>& stop)
    : printer_(printer), faults_(faults), options_(std::move(options)), stop_(stop)
{
}

bool Server::ListenTcp(const std::string& address, uint16_t port, uint16_t& bound, std::string& error)
{
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (auto* v4 = reinterpret_cast<sockaddr_in*>(&storage); ::inet_pton(AF_INET, address.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof *v4;
    } else if (auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
               ::inet_pton(AF_INET6, address.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof *v6;
    } else {
        error = "not an address: " + address;
        return false;
    }
    listenFd_ = ::socket(storage.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // The chain stops at the first failing call, so errno still belongs to that call when the
    // message is made. SO_REUSEADDR has to be set before bind to have an effect on it.
    if (listenFd_ < 0 || ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(listenFd_, reinterpret_cast<sockaddr*>(&storage), length) != 0 || ::listen(listenFd_, 16) != 0 ||
        ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
        error = std::string("cannot listen: ") + std::strerror(errno);
        return false;
    }
    // Read back from the socket, because with port 0 the system picks the port and the caller
    // learns it only here.
    bound = ntohs(storage.ss_family == AF_INET ? reinterpret_cast<sockaddr_in*>(&storage)->sin_port
                                               : reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port);
    return true;
}

bool Server::OpenPty(std::string& device, std::string& error)
{
    ptyFd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    char name[128] = {};
    // grantpt and unlockpt have to come before the device side is opened below; an open of a
    // locked pseudo-terminal fails.
    if (ptyFd_ < 0 || ::grantpt(ptyFd_) != 0 || ::unlockpt(ptyFd_) != 0 || ::ptsname_r(ptyFd_, name, sizeof name) != 0) {
        error = std::string("cannot open a pseudo-terminal: ") + std::strerror(errno);
        return false;
    }
    // The printer keeps the device side open itself and raw, so that bytes
    // pass unchanged and the link survives a transport closing it.
    ptySlaveFd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios mode{};
    if (ptySlaveFd_ < 0 || ::tcgetattr(ptySlaveFd_, &mode) != 0) {
        error = std::string("cannot open ") + name + ": " + std::strerror(errno);
        return false;
    }
    ::cfmakeraw(&mode);
    ::tcsetattr(ptySlaveFd_, TCSANOW, &mode);
    // Reads and writes then return instead of blocking, which leaves the waiting to the time
    // limits given to the stream. Accepted sockets get the same mode from accept4.
    SetNonBlocking(ptyFd_);
    device = name;
    return true;
}

void Server::Run()
{
    // An open pseudo-terminal takes precedence: it is served on the calling thread, and the TCP
    // socket is not looked at.
    if (ptyFd_ >= 0) {
        ServeLink(ptyFd_, false);
        return;
    }
    while (!stop_) {
        pollfd entry{listenFd_, POLLIN, 0};
        // Zero is a slice without a connection and a negative result an interrupted or failed
        // poll; both lead back to the test of the stop flag.
        if (::poll(&entry, 1, static_cast<int>(kIdleSlice.count())) <= 0) continue;
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) continue;
        HandOver(fd);
    }
}

// A host opens a connection for nearly every job; starting and ending a
// thread for each cost more than the exchanges on it.
void Server::HandOver(int fd)
{
    {
        std::lock_guard<std::mutex> lock(linksMutex_);
        // Each queued link already has a claim on one waiting thread, which may not have woken
        // yet. With two threads waiting and one link queued, one thread is free and the link is
        // queued; with two queued, a new thread is started, so no link waits behind a busy one.
        if (waitingThreads_ > handedLinks_.size()) {
            handedLinks_.push_back(fd);
            linkReady_.notify_one();
            return;
        }
    }
    // The detached thread works on this object, so the Server has to outlive it.
    std::thread([this, fd] { ServeConnections(fd); }).detach();
}

// Serves its first link, then waits for further ones until the stop flag is set. The lock lives
// for one round of the loop and is released before the next link is served.
void Server::ServeConnections(int fd)
{
    for (;;) {
        ServeLink(fd, true);
        std::unique_lock<std::mutex> lock(linksMutex_);
        ++waitingThreads_;
        while (handedLinks_.empty() && !stop_) linkReady_.wait_for(lock, kIdleSlice);
        --waitingThreads_;
        // An empty queue after the wait means stop. A link still queued at that moment is taken
        // all the same, and ServeLink, finding the flag set, just closes it.
        if (handedLinks_.empty()) return;
        fd = handedLinks_.front();
        handedLinks_.pop_front();
    }
}

// Sleeps in naps of at most 50 ms so that a long fault delay does not hold up the stop: 120 ms
// become about 50, 50 and 20. Zero or less returns at once.
void Server::Pause(Milliseconds duration) const
{
    const auto end = std::chrono::steady_clock::now() + duration;
    while (!stop_ && std::chrono::steady_clock::now() < end) {
        auto left = std::chrono::duration_cast<Milliseconds>(end - std::chrono::steady_clock::now());
        std::this_thread::sleep_for(std::min(left, Milliseconds(50)));
    }
}

// Holds a stalled socket open until the host closes it, the silent slices add up to the idle limit
// or the server stops. It uses recv, so it needs a socket and not the device.
void Server::WaitForPeer(ulvowire::FdStream& stream) const
{
    stream.DiscardPending();
    Milliseconds waited{0};
    while (!stop_ && waited < kIdleLimit) {
        if (stream.WaitReadable(kIdleSlice) != IoResult::kOk) {
            waited += kIdleSlice;
            continue;
        }
        // Whatever comes now is not read; only the end of the link counts.
        char chunk[4096];
        ssize_t got = ::recv(stream.Fd(), chunk, sizeof chunk, MSG_DONTWAIT);
        // Zero is an orderly close, and an error other than "nothing there yet" or "interrupted"
        // is a broken link. Received bytes are thrown away.
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
    }
}

// Owns a socket it is given and closes it at the end; the device descriptor stays open. The loop
// reads one request or raw job per round and starts each round at a message boundary.
void Server::ServeLink(int fd, bool socket)
{
    ulvowire::FdStream stream(fd, socket);
    Milliseconds idle{0};
    std::string rawJob;  // raw data chunks of a job still coming on this link
    while (!stop_) {
        IoResult ready = stream.WaitReadable(kIdleSlice);
        if (ready == IoResult::kTimeout) {
            idle += kIdleSlice;
            if (socket && idle >= kIdleLimit) break;
            continue;
        }
        if (ready != IoResult::kOk) break;
        idle = Milliseconds(0);

        // A request that stops half-way is dropped: a socket is closed, a
        // device forgets what it got so far and waits for the next request.
        auto abandon = [&]() {
            if (socket) return false;
            stream.DiscardPending();
            return true;
        };
        if (!socket) {
            // Raw print data written straight to the device has no framing:
            // whatever does not start as a request is one job, up to a pause.
            std::string_view start;
            // Peek leaves the bytes in the stream for ReadHead. Its result is not needed: too few
            // bytes within the time cannot match, so "POS" followed by a pause is taken as raw
            // data.
            stream.Peek(kRequestMethod.size(), start, options_.partialTimeout);
            if (start.substr(0, kRequestMethod.size()) != kRequestMethod) {
                // A printer busy printing reads nothing for a while: the
                // device fills up and the host's writes wait.
                if (std::optional<FaultRule> fault = faults_.Take("raw", "Write");
                    fault && fault->action == FaultAction::kDelay)
                    Pause(Milliseconds(fault->number));
                std::string job;
                if (stream.ReadUntilSilent(job, kMaxRawJob, options_.partialTimeout) == IoResult::kOk && !job.empty())
                    StoreRawJob(job);
                else
                    stream.DiscardPending();
                continue;
            }
        }
        std::string headText;
        IoResult read = stream.ReadHead(headText, ulvowire::kMaxHeadBytes, options_.partialTimeout);
        if (read == IoResult::kClosed) break;
        ulvowire::MessageHead head;
        // Sorted out before the checks below, since those refuse a head with a document length of
        // 0, while a raw chunk is measured by its content length alone.
        if (read == IoResult::kOk && ulvowire::ParseRequestHead(headText, head) && head.method == "POST" &&
            head.target == kRawDataPath) {
            if (!TakeRawChunk(stream, head, rawJob)) {
                if (!abandon()) break;
            }
            continue;
        }
        // The limits are tested on the head, before the buffers are made from its lengths. If the
        // read failed, the parser is not called.
        if (read != IoResult::kOk || !ulvowire::ParseRequestHead(headText, head) || head.method != "POST" ||
            head.documentLength == 0 || head.documentLength > kMaxRequestDocument ||
            head.DataLength() > kMaxRequestData) {
            // Only a head that arrived whole gets an answer. Its body is still unread and would be
            // taken for the next request, so the link is abandoned in either case.
            if (read == IoResult::kOk) Send(stream, ulvowire::kStatusBadRequest, "", "", head.exchange);
            if (!abandon()) break;
            continue;
        }
        std::string document(static_cast<size_t>(head.documentLength), '\0');
        std::string data(static_cast<size_t>(head.DataLength()), '\0');
        // The document comes first on the wire and the data right after it, the same order Send
        // uses.
        if (stream.ReadExact(document.data(), document.size(), options_.partialTimeout) != IoResult::kOk ||
            stream.ReadExact(data.data(), data.size(), options_.partialTimeout) != IoResult::kOk) {
            if (!abandon()) break;
            continue;
        }
        // False comes back for sockets only; on the device Answer returns true in every case,
        // since that link cannot be closed and opened anew by the host.
        if (!Answer(stream, socket, head, document, std::move(data))) break;
    }
    if (socket) ::close(fd);
}

bool Server::TakeRawChunk(ulvowire::FdStream& stream, const ulvowire::MessageHead& head, std::string& job)
{
    // The chunk limit is tested first, so the sum on the right adds at most 1 MiB to the job and
    // cannot overflow.
    if (head.contentLength > kRawChunkLimit || job.size() + head.contentLength > kMaxRawJob) {
        // A refused or broken chunk costs the whole job, so that a later chunk is not joined to a
        // job with a gap.
        job.clear();
        Send(stream, ulvowire::kStatusTooLarge, "", "", std::nullopt);
        return false;
    }
    std::string chunk(static_cast<size_t>(head.contentLength), '\0');
    if (stream.ReadExact(chunk.data(), chunk.size(), options_.partialTimeout) != IoResult::kOk) {
        job.clear();
        return false;
    }
    std::optional<FaultRule> fault = faults_.Take("raw", "Write");
    // The chunk has been read, which keeps the link at a message boundary, but it is not added.
    // The earlier chunks stay, so the host can send this one again.
    if (fault && fault->action == FaultAction::kBusy) {
        Send(stream, ulvowire::kStatusBusy, "", "", std::nullopt);
        return true;
    }
    // A printer busy printing takes the chunk but answers only later.
    if (fault && fault->action == FaultAction::kDelay) Pause(Milliseconds(fault->number));
    job += chunk;
    // The chunk without the "more data" mark ends the job, even if it is empty itself.
    if (!head.moreData) {
        StoreRawJob(job);
        job.clear();
    }
    if (options_.verbose)
        std::fprintf(stderr, "tvl-printer-sim: raw chunk of %zu bytes%s\n", chunk.size(), head.moreData ? "" : " (last)");
    return Send(stream, ulvowire::kStatusOk, "", "", std::nullopt);
}

void Server::StoreRawJob(const std::string& job)
{
    const std::filesystem::path folder = printer_.Folder() / "raw";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Held from the choice of the name to the end of the write, so that two links cannot pick the
    // same number.
    std::lock_guard<std::mutex> lock(rawMutex_);
    char name[32];
    do {
        // Numbers already present in the folder are skipped: with "000001.prn" there, a counter at
        // 0 moves on to "000002.prn".
        std::snprintf(name, sizeof name, "%06u.prn", ++rawJobs_);
    } while (std::filesystem::exists(folder / name, error));
    platform::WriteFileAtomically(folder / name, job);
}

bool Server::Send(ulvowire::FdStream& stream, int status, const std::string& document, const std::string& data,
                  std::optional<uint64_t> exchange)
{
    // The lengths in the head are those of the two parts appended below. Everything goes out in
    // one write, and false means it did not get through within the allowed silence.
    std::string message = ulvowire::FormatResponseHead(status, document.size(), data.size(), exchange, false);
    message += document;
    message += data;
    return stream.Write(message.data(), message.size(), kWriteSilence) == IoResult::kOk;
}

// Gives the bytes of an answer, reusing a kept document when service, operation and all elements
// are equal. False means the elements cannot be written as a document; nothing is kept then.
bool Server::WriteAnswer(const Request& request, std::vector<Element> elements, std::string& out)
{
    if (CountElements(elements) < kKeptAnswerElements) return WriteAnswerDocument(request, std::move(elements), out);
    {
        std::lock_guard<std::mutex> lock(answersMutex_);
        for (auto it = answers_.begin(); it != answers_.end(); ++it) {
            if (it->operation != request.Operation() || it->service != request.Service() ||
                !ulvowire::SameElements(it->elements, elements))
                continue;
            out = it->document;
            // Moves the hit to the end, which keeps the list in order of use: a hit on B turns A B
            // C D into A C D B. The document is copied out before, because the iterator points to
            // another entry afterwards.
            std::rotate(it, it + 1, answers_.end());
            return true;
        }
    }
    // The elements are copied here because the next line moves them away. The writing happens
    // without the lock, so other links are not held up by a large answer.
    WrittenAnswer written{request.Service(), request.Operation(), elements, {}};
    if (!WriteAnswerDocument(request, std::move(elements), written.document)) return false;
    out = written.document;
    std::lock_guard<std::mutex> lock(answersMutex_);
    // The oldest of the operation's own goes first, else the oldest of all.
    size_t sameOperation = 0;
    auto oldest = answers_.end();
    for (auto it = answers_.begin(); it != answers_.end(); ++it) {
        if (it->operation != written.operation || it->service != written.service) continue;
        if (sameOperation++ == 0) oldest = it;
    }
    // With two answers kept for this operation the less recently used one goes; otherwise the
    // front of the list goes once 16 are kept. Either way the list does not grow past 16.
    if (sameOperation >= kKeptAnswersPerOperation)
        answers_.erase(oldest);
    else if (answers_.size() >= kKeptAnswers)
        answers_.erase(answers_.begin());
    answers_.push_back(std::move(written));
    return true;
}

void Server::Log(unsigned number, const std::string& operation, const std::string& kind, const std::string& bytes)
{
    if (options_.wireLog.empty()) return;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "%06u-", number);
    // The operation name comes from the request, so it enters the file name only if it is a plain
    // one. Exchange 12 gives, for instance, "000012-TestPrint-answer.xml".
    const std::string name = std::string(prefix) + (platform::IsPlainFileName(operation) ? operation : "unknown") +
                             "-" + kind + ".xml";
    platform::WriteFileAtomically(options_.wireLog / name, bytes);
}

// Handles one complete request and returns whether the link goes on. Its order is fixed: faults
// that replace or delay the operation, then the operation, then the reports, then faults that
// spoil the final answer.
bool Server::Answer(ulvowire::FdStream& stream, bool socket, const ulvowire::MessageHead& head,
                    const std::string& documentBytes, std::string data)
{
    // Taken before parsing, so unreadable requests are numbered too. All log files of one exchange
    // share the number.
    const unsigned number = ++exchanges_;
    Request request;
    if (!ulvowire::ParseDocument(documentBytes, ulvowire::kRequestRoot, VendorBinding(), ulvowire::ParseLimits{},
                                 request.document)) {
        Log(number, "unreadable", "request", documentBytes);
        return Send(stream, ulvowire::kStatusBadRequest, "", "", head.exchange) || !socket;
    }
    request.data = std::move(data);
    // AnswersAfterCompletion compares this text with the transport names in the maintenance
    // capability.
    request.transport = socket ? "network0" : "usb";
    const std::string& operation = request.Operation();
    Log(number, operation, "request", documentBytes);

    std::optional<FaultRule> fault = faults_.Take(request.Service(), operation);
    if (options_.verbose)
        std::fprintf(stderr, "tvl-printer-sim: %u %s/%s%s\n", number, request.Service().c_str(), operation.c_str(),
                     fault ? " (fault)" : "");
    // Without a fault this is only a placeholder, which is why the tests below ask for the fault
    // as well as the action.
    const FaultAction action = fault ? fault->action : FaultAction::kDelay;

    Reply reply;
    if (fault) {
        // Drop, busy and malformed return from here, so the operation is not carried out and the
        // printer's state does not change.
        switch (action) {
        case FaultAction::kDrop:
            return !socket;
        case FaultAction::kBusy:
            return Send(stream, ulvowire::kStatusBusy, "", "", head.exchange) || !socket;
        case FaultAction::kMalformed: {
            const std::string broken = "<?xml version=\"1.0\"?>\n<ulvo:answer xmlns:ulvo=\"" +
                                       ulvowire::UlvoNamespaceUri() + "\"><ulvo:param_set><ulvo:response>OK";
            Log(number, operation, "answer", broken);
            return Send(stream, ulvowire::kStatusOk, broken, "", head.exchange) || !socket;
        }
        case FaultAction::kDelay:
            Pause(Milliseconds(fault->number));
            break;
        case FaultAction::kHold:
            // Waits before Dispatch, so this operation has changed nothing while other links go on
            // with theirs. The stop flag is passed along so that the wait can end with the server.
            faults_.WaitCarried(fault->text, fault->carriedBefore, Milliseconds(fault->number), stop_);
            break;
        case FaultAction::kComplete:
            // Handed to the handlers inside the request; FinishTestPrint takes this poll count in
            // place of its configured one.
            request.completion = fault->text;
            request.completionPolls = static_cast<int>(fault->number);
            request.completionSet = true;
            break;
        default:
            break;
        }
    }
    if (fault && action == FaultAction::kNg) {
        reply.response = "NG";
        reply.hasDetail = fault->hasDetail;
        reply.detail = fault->text;
    } else if (fault && action == FaultAction::kIgnore) {
        // OK, and nothing done.
    } else {
        Dispatch(printer_, request, reply);
        // An operation the printer answered with NG is not counted as carried out, nor is one that
        // a fault refused or ignored.
        if (reply.response == "OK") faults_.Carried(operation);
    }
    // Made after Dispatch, so these reports show the state the operation left behind, and they
    // follow the reports of the handler.
    if (fault && action == FaultAction::kReports)
        for (int64_t i = 0; i < fault->number; ++i) reply.reports.push_back(StatusElements(printer_));
    // Only the announced size changes; the data itself goes out whole, so the two disagree.
    if (fault && action == FaultAction::kDataSize) {
        for (Element& element : reply.elements)
            if (element.name == "ulvo:datasize") element.value = std::to_string(fault->number);
    }

    for (size_t i = 0; i < reply.reports.size(); ++i) {
        std::string report;
        // A report that cannot be written is left out, and the exchange goes on to its answer.
        if (!WriteAnswer(request, reply.reports[i], report)) continue;
        Log(number, operation, "report-" + std::to_string(i + 1), report);
        if (!Send(stream, ulvowire::kStatusProcessing, report, "", head.exchange)) return !socket;
        if (fault && action == FaultAction::kReports) Pause(Milliseconds(fault->pause));
    }

    std::string answer;
    // State files can hold elements that do not make a valid document. The host then gets an NG
    // answer in place of none.
    if (!WriteAnswer(request, reply.AnswerElements(), answer)) {
        std::fprintf(stderr, "tvl-printer-sim: the answer to %s cannot be written; check the state files\n",
                     operation.c_str());
        reply.Ng("ParameterError");
        WriteAnswerDocument(request, reply.AnswerElements(), answer);
    }
    Log(number, operation, "answer", answer);

    // The head announces 2^40 bytes of data, but only the document follows.
    if (fault && action == FaultAction::kOversize) {
        std::string message = ulvowire::FormatResponseHead(ulvowire::kStatusOk, answer.size(), kOversizeData,
                                                           head.exchange, false);
        message += answer;
        stream.Write(message.data(), message.size(), kWriteSilence);
        return !socket;
    }
    if (fault && action == FaultAction::kStray) {
        // Answers that name another exchange, as a link may still carry
        // from an exchange its host gave up on.
        const uint64_t other = head.exchange.value_or(0) + 1;
        for (int64_t i = 0; i < fault->number; ++i) {
            if (!Send(stream, ulvowire::kStatusOk, answer, reply.data, other)) return !socket;
            Pause(Milliseconds(fault->pause));
        }
    }
    // One byte per write with a pause after each: at 20 ms, a message of 500 bytes takes about ten
    // seconds.
    if (fault && action == FaultAction::kTrickle) {
        std::string message = ulvowire::FormatResponseHead(ulvowire::kStatusOk, answer.size(), reply.data.size(),
                                                           head.exchange, false);
        message += answer;
        message += reply.data;
        for (size_t i = 0; i < message.size() && !stop_; ++i) {
            if (stream.Write(message.data() + i, 1, kWriteSilence) != IoResult::kOk) return !socket;
            Pause(Milliseconds(fault->number));
        }
        return true;
    }
    if (fault && (action == FaultAction::kCut || action == FaultAction::kStall)) {
        std::string message = ulvowire::FormatResponseHead(ulvowire::kStatusOk, answer.size(), reply.data.size(),
                                                           head.exchange, false);
        message += answer;
        message += reply.data;
        // The head announces the full lengths, so the host goes on waiting for what is held back.
        // A stall with 101 bytes of data holds back 51 and sends 50; without data it holds back
        // the last byte of the document. A cut sends the first bytes up to its number, at most the
        // whole message.
        size_t keep = 0;
        if (action == FaultAction::kCut)
            keep = std::min<size_t>(static_cast<size_t>(fault->number), message.size());
        else  // the answer without the last half of its data, or of its document's last byte
            keep = message.size() - (reply.data.empty() ? 1 : (reply.data.size() + 1) / 2);
        stream.Write(message.data(), keep, kWriteSilence);
        // After a cut the socket is closed at once, while a stall keeps it open and silent until
        // the host gives up.
        if (action == FaultAction::kStall && socket) WaitForPeer(stream);
        return !socket;
    }
    return Send(stream, ulvowire::kStatusOk, answer, reply.data, head.exchange) || !socket;
}

}  // namespace sim
