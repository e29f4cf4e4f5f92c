#pragma once

// PDSearchPrinter: one back-end per search thread (two for a search of the
// whole network over IPv4 and IPv6), an optional thread that polls the
// caller for a cancel, and the wait for them all.
//
// Threads are never killed. When the overall wait runs out the call cancels
// the back-ends, closes the gate to the caller's callbacks and returns; the
// threads end by themselves and the last one frees what the call shared.
// The library then stays loaded for the rest of the process, since a caller
// that unloads it would take their code away.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "src/pdiscovery/search_context.h"

namespace pdiscovery {

using BackendFactory = std::function<std::unique_ptr<IBaseDiscovery>(const SearchThreadContext&)>;
// Starts a thread running `body`; nullopt, with the system's error code in
// `error`, when it cannot be started.
using ThreadStarter = std::function<std::optional<std::thread>(std::function<void()> body, int& error)>;

struct SearchEnvironment {
    // Types 0, 1, 2: CSnmpDiscovery; 6: CBonjourDiscovery; others: CUsbDiscovery.
    BackendFactory makeBackend;
    platform::Clock* clock = nullptr;  // the system clock when null
    std::chrono::milliseconds overallWait{180000};
    ThreadStarter startThread;

    static SearchEnvironment System();
};

std::unique_ptr<IBaseDiscovery> MakeSystemBackend(const SearchThreadContext& context);

int SearchPrinter(const DiscoverSearchParam* param, FoundCallback foundCallback, CancelCallback cancelCallback,
                  void* userData, const SearchEnvironment& environment);

}  // namespace pdiscovery
