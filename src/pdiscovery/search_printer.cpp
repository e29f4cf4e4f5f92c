#include "src/pdiscovery/search_printer.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "platform/module_loader.h"
#include "src/pdiscovery/snmp_discovery.h"
#include "src/pdiscovery/usb_discovery.h"
#include "src/shared/comlib_log.h"
#include "src/shared/core_clock.h"

namespace pdiscovery {

namespace {

constexpr int32_t kDefaultSearchTimeout = 10000;
// How often the waits look at the clock, which tests may move by hand.
constexpr std::chrono::milliseconds kWaitSlice{20};
// The cancel poll sleeps between its looks at the search: the call waits
// for that thread too, so a search that is answered at once (one printer's
// address) would otherwise end up to a whole slice late.
constexpr std::chrono::milliseconds kCancelSleepSlice{5};

// What the threads of one call share. The call and each of its threads
// own it together, so it outlives every thread that can still read it.
struct SearchCall {
    DiscoverSearchParam param{};
    std::string community;
    std::atomic<int32_t> cancelFlag{0};
    std::mutex lock;
    std::atomic<bool> closed{false};
    SearchThreadContext records[2];
    int recordCount = 1;
    BackendFactory makeBackend;
    platform::Clock* clock = nullptr;

    std::mutex endMutex;
    std::condition_variable endSignal;
    int ended = 0;

    void ThreadEnded()
    {
        std::lock_guard<std::mutex> guard(endMutex);
        ++ended;
        endSignal.notify_all();
    }
};

unsigned HandleOf(const std::thread& thread)
{
    return static_cast<unsigned>(std::hash<std::thread::id>{}(thread.get_id()));
}

void searchThreadMain(SearchCall& call, int index)
{
    SearchThreadContext& context = call.records[index];
    try {
        std::unique_ptr<IBaseDiscovery> backend = call.makeBackend(context);
        if (backend) {
            {
                std::lock_guard<std::mutex> guard(context.discoveryMutex);
                context.discovery = backend.get();
                // The cancel thread may have passed this search before it
                // had a back-end to ask.
                if (context.Cancelled() && !context.cancelDelivered) {
                    COMLIB_LOG('i', 0, "search canceled.");
                    backend->cancel();
                    context.cancelDelivered = true;
                }
            }
            backend->search(&context);
            std::lock_guard<std::mutex> guard(context.discoveryMutex);
            context.discovery = nullptr;
        }
    } catch (...) {
        context.result.store(PD_FAILED);
    }
    context.ended.store(true);
}

bool SearchOver(const SearchCall& call, const SearchThreadContext& record)
{
    return record.finished.load() != 0 || record.ended.load() || call.closed.load() || call.cancelFlag.load() != 0;
}

// Sleeps one cancel interval, in slices so that the thread ends soon after
// the search does; false when the search ended meanwhile.
bool SleepInterval(SearchCall& call, const SearchThreadContext& record, std::chrono::milliseconds interval)
{
    while (interval.count() > 0) {
        if (SearchOver(call, record)) return false;
        const auto slice = std::min(interval, kCancelSleepSlice);
        call.clock->Sleep(slice);
        interval -= slice;
    }
    return !SearchOver(call, record);
}

void PollForCancel(SearchCall& call, const SearchThreadContext& record)
{
    const SearchThreadContext& first = call.records[0];
    const std::chrono::milliseconds interval(static_cast<int64_t>(first.cancelInterval) * 1000);
    while (call.cancelFlag.load() == 0 && !SearchOver(call, record)) {
        if (!SleepInterval(call, record, interval)) break;
        // The caller writes into a flag of this thread; the shared one is
        // published from here, and once 1 it stays 1.
        int answer = call.cancelFlag.load();
        first.cancelCallback(1, &answer, first.userData);
        int32_t expected = 0;
        call.cancelFlag.compare_exchange_strong(expected, answer);
    }
}

// Asks every back-end whose search still runs to end.
void CancelRunning(SearchCall& call, bool logged)
{
    for (int i = 0; i < call.recordCount; ++i) {
        SearchThreadContext& record = call.records[i];
        std::lock_guard<std::mutex> guard(record.discoveryMutex);
        if (record.discovery == nullptr || record.finished.load() != 0 || record.cancelDelivered) continue;
        if (logged) COMLIB_LOG('i', 0, "search canceled.");
        record.discovery->cancel();
        record.cancelDelivered = true;
    }
}

void cancelThreadMain(SearchCall& call)
{
    PollForCancel(call, call.records[0]);
    if (call.recordCount == 2 && call.cancelFlag.load() != 1) PollForCancel(call, call.records[1]);
    if (call.cancelFlag.load() == 1) CancelRunning(call, true);
}

bool WaitForThreads(SearchCall& call, int count, platform::Clock::SteadyTime deadline)
{
    platform::Clock& clock = *call.clock;
    std::unique_lock<std::mutex> lock(call.endMutex);
    while (call.ended < count) {
        const auto now = clock.Now();
        if (now >= deadline) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        call.endSignal.wait_for(lock, std::clamp(left, std::chrono::milliseconds(1), kWaitSlice));
    }
    return true;
}

std::optional<std::thread> StartSystemThread(std::function<void()> body, int& error)
{
    try {
        return std::thread(std::move(body));
    } catch (const std::system_error& failure) {
        error = failure.code().value();
        return std::nullopt;
    }
}

int CombineResults(int ipv4, int ipv6)
{
    // A cancel ends the whole call; otherwise printers in hand are the
    // answer even when the other family's search failed.
    if (ipv4 == PD_CANCELLED || ipv6 == PD_CANCELLED) return PD_CANCELLED;
    if (ipv4 == PD_FOUND || ipv6 == PD_FOUND) return PD_FOUND;
    return ipv4 == PD_NOT_FOUND ? ipv6 : ipv4;
}

}  // namespace

std::unique_ptr<IBaseDiscovery> MakeSystemBackend(const SearchThreadContext& context)
{
    switch (context.SearchType()) {
    case PD_SEARCH_NETWORK:
    case PD_SEARCH_IPV4:
    case PD_SEARCH_IPV6: return std::make_unique<CSnmpDiscovery>();
    case PD_SEARCH_SERVICE: return std::make_unique<CBonjourDiscovery>();
    default: return std::make_unique<CUsbDiscovery>(UsbEnvironment{SystemSysfsRoot()});
    }
}

SearchEnvironment SearchEnvironment::System()
{
    SearchEnvironment environment;
    environment.makeBackend = &MakeSystemBackend;
    environment.clock = &core::Clock();
    environment.startThread = &StartSystemThread;
    return environment;
}

int SearchPrinter(const DiscoverSearchParam* param, FoundCallback foundCallback, CancelCallback cancelCallback,
                  void* userData, const SearchEnvironment& environment)
{
    COMLIB_LOG('i', 0, "PDSearchPrinter -- >");
    if (param == nullptr || foundCallback == nullptr) {
        COMLIB_LOG('e', PD_FAILED, "PDSearchPrinter < -- (invalid parameter) ");
        return PD_FAILED;
    }
    const DiscoverSearchParam request = *param;
    if (request.searchType == PD_SEARCH_SERVICE) {
        COMLIB_LOG('e', PD_FAILED, "unsupported search type [%d]", static_cast<int>(request.searchType));
        return PD_FAILED;
    }
    const int ipaddrLength = static_cast<int>(::strnlen(request.ipaddr, sizeof request.ipaddr));
    COMLIB_LOG('i', 0,
               "ipaddr = (%.*s), searchType = (%d), isEachNotify = (%d), searchTimeout = (%d), ttl = (%d), "
               "cancelInterval = (%d)",
               ipaddrLength, request.ipaddr, static_cast<int>(request.searchType), request.isEachNotify,
               request.searchTimeout, request.ttl, static_cast<int>(request.cancelInterval));

    std::shared_ptr<SearchCall> call;
    try {
        call = std::make_shared<SearchCall>();
        call->param = request;
        // The threads may outlive the call; they read a copy of the name.
        if (request.communityName != nullptr) {
            call->community = request.communityName;
            call->param.communityName = call->community.c_str();
        }
        call->makeBackend = environment.makeBackend ? environment.makeBackend : BackendFactory(&MakeSystemBackend);
    } catch (const std::bad_alloc&) {
        COMLIB_LOG('e', PD_FAILED, "PDSearchPrinter < -- (fail alloc memory) ");
        return PD_FAILED;
    }
    call->clock = environment.clock != nullptr ? environment.clock : &platform::SystemClock();
    call->recordCount = request.searchType == PD_SEARCH_NETWORK ? 2 : 1;
    for (int i = 0; i < call->recordCount; ++i) {
        SearchThreadContext& record = call->records[i];
        record.param = &call->param;
        record.cancelInterval = request.cancelInterval;
        record.cancelFlag = &call->cancelFlag;
        record.foundCallback = foundCallback;
        record.cancelCallback = cancelCallback;
        record.userData = userData;
        record.ipv6 = i;
        record.lock = &call->lock;
        record.searchTimeout = request.searchTimeout == 0 ? kDefaultSearchTimeout : request.searchTimeout;
        record.ttl = request.ttl;
        record.typeAndFlags = static_cast<uint32_t>(request.searchType) | (static_cast<uint32_t>(request.flags) << 16);
        record.closed = &call->closed;
    }

    const ThreadStarter startThread = environment.startThread ? environment.startThread : ThreadStarter(&StartSystemThread);
    // The overall wait counts from the start of the first thread.
    const platform::Clock::SteadyTime deadline = call->clock->Now() + environment.overallWait;
    std::vector<std::thread> threads;
    bool allStarted = true;
    bool allEnded = true;
    auto start = [&](std::function<void(SearchCall&)> body, const char* startedText, const char* failedText) {
        int error = 0;
        std::optional<std::thread> thread = startThread(
            [call, body = std::move(body)] {
                body(*call);
                call->ThreadEnded();
            },
            error);
        if (!thread) {
            allStarted = false;
            // The threads already running are waited for before the call ends.
            allEnded = WaitForThreads(*call, static_cast<int>(threads.size()), deadline);
            COMLIB_LOG('e', static_cast<uint32_t>(error), "%s", failedText);
            return false;
        }
        COMLIB_LOG('d', 0, startedText, HandleOf(*thread));
        threads.push_back(std::move(*thread));
        return true;
    };

    bool ok = start([](SearchCall& shared) { searchThreadMain(shared, 0); },
                    "_beginthreadex for UNICAST_OR_MULTICAST_V4(handle=%#x)", "fail create searchThreadMain v4 thread ");
    if (ok && call->recordCount == 2) {
        ok = start([](SearchCall& shared) { searchThreadMain(shared, 1); },
                   "_beginthreadex for MULTICAST_V6(handle=%#x)", "fail create searchThreadMain v6 thread ");
    }
    if (ok && cancelCallback != nullptr && request.cancelInterval > 0) {
        start([](SearchCall& shared) { cancelThreadMain(shared); }, "_beginthreadex for Cancel(handle=%#x)",
              "fail create cancelThreadMain thread ");
    }

    if (allStarted) allEnded = WaitForThreads(*call, static_cast<int>(threads.size()), deadline);
    int result = PD_FAILED;
    if (allStarted && allEnded) {
        result = call->records[0].result.load();
        if (call->recordCount == 2) result = CombineResults(result, call->records[1].result.load());
    }

    // No callback is entered from here on.
    call->closed.store(true);
    if (!allEnded) {
        call->cancelFlag.store(1);
        CancelRunning(*call, false);
        // The threads still running keep the call's state alive; they also
        // need the library's code after this call has returned.
        platform::PinModule(reinterpret_cast<const void*>(&SearchPrinter));
        for (size_t i = 0; i < threads.size(); ++i) {
            COMLIB_LOG('d', 0, "thread [%d] still running, left to end by itself (handle=%#x)", static_cast<int>(i),
                       HandleOf(threads[i]));
            threads[i].detach();
        }
    } else {
        for (std::thread& thread : threads) thread.join();
    }
    COMLIB_LOG('i', static_cast<uint32_t>(result), "PDSearchPrinter < --");
    return result;
}

}  // namespace pdiscovery
