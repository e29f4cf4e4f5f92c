#pragma once

// What the threads of one PDSearchPrinter call share: the back-end
// interface, one context per search thread, and the gate that keeps the
// caller's callbacks from being entered once the call has returned.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "src/pdiscovery/qunbclPDiscovery.h"

namespace pdiscovery {

struct SearchThreadContext;

class IBaseDiscovery {
public:
    virtual ~IBaseDiscovery() = default;
    // Runs the search; sets the context's result and then finished.
    virtual void search(SearchThreadContext* context) = 0;
    // Asks a running search to end soon; called from another thread.
    virtual void cancel() = 0;
};

// The back-end of search type 6, which PDSearchPrinter refuses.
class CBonjourDiscovery final : public IBaseDiscovery {
public:
    void search(SearchThreadContext*) override {}
    void cancel() override {}
};

struct SearchThreadContext {
    const DiscoverSearchParam* param = nullptr;  // the call's copy
    uint16_t cancelInterval = 0;
    std::atomic<int32_t>* cancelFlag = nullptr;  // shared by the call's threads; 1 = cancelled
    FoundCallback foundCallback = nullptr;
    CancelCallback cancelCallback = nullptr;
    void* userData = nullptr;
    std::atomic<int> result{PD_FAILED};
    std::atomic<int> finished{0};
    std::atomic<int> portType{0};
    // Printers the network back-end handed to the found callback.
    std::atomic<int> reported{0};
    // The back-end while its search runs; taken and changed under
    // discoveryMutex, so that a cancel reaches only a living back-end.
    IBaseDiscovery* discovery = nullptr;
    // Whether the back-end was asked to end; under discoveryMutex, so that
    // it is asked once, also when the cancel came before it was there.
    bool cancelDelivered = false;
    std::mutex discoveryMutex;
    int ipv6 = 0;
    std::mutex* lock = nullptr;  // the call's lock around network reports
    int32_t searchTimeout = 10000;
    int32_t ttl = 0;
    uint32_t typeAndFlags = 0;   // searchType in the low half, flags in the high half
    // Set by the call when it returns: no callback is entered afterwards.
    const std::atomic<bool>* closed = nullptr;
    // Set when the thread's search has returned, whatever the back-end did.
    std::atomic<bool> ended{false};

    uint16_t SearchType() const { return static_cast<uint16_t>(typeAndFlags & 0xFFFFu); }
    uint16_t Flags() const { return static_cast<uint16_t>(typeAndFlags >> 16); }
    bool Cancelled() const { return cancelFlag != nullptr && cancelFlag->load() == 1; }
    bool Closed() const { return closed != nullptr && closed->load(); }

    // Hands printers to the found callback unless the call has returned.
    void Report(const DiscoveredPrinterInfo* printers, int count) const
    {
        if (foundCallback != nullptr && !Closed()) foundCallback(printers, count, userData);
    }
};

}  // namespace pdiscovery
