#pragma once

// One search: the GET of snmp_message.h sent over UDP to the targets of one
// address family, and the answers read until every target has answered (a
// search of given addresses), the time-out has passed or the search is
// cancelled.

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "outside/idsd/qunidsd.h"

namespace idsd {

// Wakes a running search from another thread; a cancel is final.
class CancelSignal {
public:
    CancelSignal();
    ~CancelSignal();
    CancelSignal(const CancelSignal&) = delete;
    CancelSignal& operator=(const CancelSignal&) = delete;

    void Cancel();
    bool Cancelled() const { return cancelled_.load(); }
    // Readable once cancelled; -1 when no descriptor could be had (the
    // search then notices a cancel at its next answer or at its end).
    int Fd() const { return fd_; }

private:
    int fd_ = -1;
    std::atomic<bool> cancelled_{false};
};

struct SearchPlan {
    int family = AF_INET;              // AF_INET or AF_INET6
    std::vector<std::string> targets;  // numeric addresses or host names
    // Targets of the whole network (broadcast, multicast): any device may
    // answer, and the search waits the whole time-out. Otherwise only the
    // targets themselves count, and the search ends when all have answered.
    bool wholeNetwork = false;
    uint16_t port = 161;
    std::string community = "public";
    std::chrono::milliseconds timeout{10000};
};

using PrinterReport = std::function<void(const QUNNSCH_PRINTER_INFO&)>;

// Reports each device that answers once; gives how many were reported.
int RunPrinterSearch(const SearchPlan& plan, const CancelSignal& cancel, const PrinterReport& report);

// The text put into a record's address field: the numeric address, with
// "%" and the interface name (or number) after a scoped IPv6 address.
std::string AnswerAddressText(const sockaddr* address);

}  // namespace idsd
