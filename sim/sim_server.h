#pragma once

// The simulated printer's end of the wire: a TCP listener on loopback (one
// thread per open connection, kept for the next one) or a pseudo-terminal standing in for the USB
// printer device. Each request is read, matched against the fault rules,
// handed to the operation handlers and answered.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "outside/transport/wire_message.h"
#include "outside/transport/wire_stream.h"
#include "sim/fault_rules.h"
#include "sim/operation_handlers.h"
#include "sim/printer_state.h"

namespace sim {

struct ServerOptions {
    std::filesystem::path wireLog;                 // folder for every document on the wire, or empty
    std::chrono::milliseconds partialTimeout{1000}; // silence that ends an incomplete request
    bool verbose = false;                           // one line per exchange on stderr
};

class Server {
public:
    Server(Printer& printer, FaultBook& faults, ServerOptions options, const std::atomic<bool>& stop);

    // Listens on `address` and `port` (0: a free one); `bound` is the port.
    bool ListenTcp(const std::string& address, uint16_t port, uint16_t& bound, std::string& error);
    // Opens a pseudo-terminal; `device` is the path a transport opens.
    bool OpenPty(std::string& device, std::string& error);
    // Serves until the stop flag is set.
    void Run();

private:
    // Serves one link until it closes; with a socket the fd is closed.
    void ServeLink(int fd, bool socket);
    // A connection to a thread that waits for one, else to a new thread.
    void HandOver(int fd);
    // A connection thread: serves its first connection, then those handed
    // over to it while it waits.
    void ServeConnections(int fd);
    // One request already read; false when the link is to be closed.
    bool Answer(ulvowire::FdStream& stream, bool socket, const ulvowire::MessageHead& head,
                const std::string& documentBytes, std::string data);
    // One raw data chunk (already headed); the job is stored after its last.
    bool TakeRawChunk(ulvowire::FdStream& stream, const ulvowire::MessageHead& head, std::string& job);
    // Keeps a raw job as raw/NNNNNN.prn in the state folder.
    void StoreRawJob(const std::string& job);
    bool Send(ulvowire::FdStream& stream, int status, const std::string& document, const std::string& data,
              std::optional<uint64_t> exchange);
    // The answer document of these elements. Large answers are kept by
    // operation and given again while their elements stay the same (a
    // host asks for the same index before and after each change).
    bool WriteAnswer(const Request& request, std::vector<Element> elements, std::string& out);
    void Log(unsigned number, const std::string& operation, const std::string& kind, const std::string& bytes);
    void Pause(std::chrono::milliseconds duration) const;
    // Keeps a connection open and silent until the peer gives up.
    void WaitForPeer(ulvowire::FdStream& stream) const;

    Printer& printer_;
    FaultBook& faults_;
    ServerOptions options_;
    const std::atomic<bool>& stop_;
    int listenFd_ = -1;
    int ptyFd_ = -1;
    int ptySlaveFd_ = -1;
    std::atomic<unsigned> exchanges_{0};
    struct WrittenAnswer {
        std::string service;
        std::string operation;
        std::vector<Element> elements;
        std::string document;
    };
    std::mutex answersMutex_;
    std::vector<WrittenAnswer> answers_;  // most recently used last
    std::mutex linksMutex_;
    std::condition_variable linkReady_;
    std::deque<int> handedLinks_;  // accepted, not yet taken by a waiting thread
    size_t waitingThreads_ = 0;
    std::mutex rawMutex_;
    unsigned rawJobs_ = 0;
};

}  // namespace sim
