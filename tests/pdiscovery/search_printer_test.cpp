// PDSearchPrinter's threads with back-ends of the test: which back-ends
// start, how the results of an IPv4 and an IPv6 search combine, the cancel
// poll, the overall time-out and what a late thread may still do.

#include "src/pdiscovery/search_printer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <thread>

#include "src/pdiscovery/snmp_discovery.h"
#include "src/pdiscovery/usb_discovery.h"
#include "tests/ulvo/fake_logger/captured_log.h"

namespace {

using namespace pdiscovery;
using namespace std::chrono_literals;

// Waits for real events of other threads; never for long.
constexpr auto kRealLimit = 10s;

// Field order matters, because the tests fill this as an aggregate: {PD_FOUND, 2, true} hands over
// two records, then waits for a cancel and ends as found or cancelled.
struct BackendScript {
    int result = PD_NOT_FOUND;
    int reports = 0;             // records handed to the found callback, one per report
    bool waitForCancel = false;  // runs until cancelled, then reports PD_CANCELLED when the flag says so
};

// Everything the fake back-ends of one test share with it.
class Stage {
public:
    // Slot 0 serves a context whose ipv6 is 0 and slot 1 any other. A lone PD_SEARCH_IPV6 or
    // PD_SEARCH_USB search also runs with ipv6 0, so its script belongs in slot 0.
    BackendScript scripts[2];
    // Guards the counters and vectors below and the cancelled_ flag of each back-end, which lets
    // one condition variable serve every wait in these tests.
    std::mutex mutex;
    std::condition_variable changed;
    int created = 0;
    int destroyed = 0;
    int cancels = 0;
    std::vector<uint32_t> typeAndFlags;
    std::vector<int32_t> searchTimeouts;
    std::vector<int> ipv6;

    // Notifies with the mutex still held. A waiter may destroy the stage as soon as it sees the
    // last back-end gone, so a notify after the unlock could touch a dead condition variable.
    void Note(const std::function<void()>& change)
    {
        std::lock_guard<std::mutex> guard(mutex);
        change();
        changed.notify_all();
    }
    // The predicate runs with the mutex held, so it must not call Note or WaitUntil itself. The
    // result is false when ten real seconds pass without it coming true.
    bool WaitUntil(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kRealLimit, done);
    }
};

class FakeBackend final : public IBaseDiscovery {
public:
    FakeBackend(Stage& stage, const BackendScript& script) : stage_(stage), script_(script) {}
    // The count tells a test that the search thread has let go of its back-end; several tests and
    // the fixture's destructor wait for it.
    ~FakeBackend() override
    {
        stage_.Note([&] { ++stage_.destroyed; });
    }

    // Plays the part of a real back-end towards the context: records first, each under the
    // context's lock, then the result, then the finished mark.
    void search(SearchThreadContext* context) override
    {
        for (int i = 0; i < script_.reports; ++i) {
            DiscoveredPrinterInfo info{};
            // The name carries family and index, so the first record of the second network search
            // is "printer 1.0" and a test can tell who reported it.
            std::snprintf(info.port, sizeof info.port, "printer %d.%d", context->ipv6, i);
            info.portType = context->ipv6 != 0 ? PD_PORT_IPV6 : PD_PORT_IPV4;
            // Taken anew for each record, so two searches can alternate between records, and no
            // longer held when the wait for a cancel begins.
            std::lock_guard<std::mutex> guard(*context->lock);
            context->Report(&info, 1);
        }
        int result = script_.result;
        if (script_.waitForCancel) {
            // Should no cancel come within the limit, the wait gives up and the search goes on to
            // its end, so a broken cancel fails a test instead of hanging it.
            stage_.WaitUntil([&] { return cancelled_; });
            // Being woken is not enough for PD_CANCELLED: the context's own cancel state has to
            // agree, otherwise the scripted result stands.
            if (context->Cancelled()) result = PD_CANCELLED;
        }
        // The result is stored before the finished mark, so whoever reads finished as 1 also finds
        // the final result.
        context->result.store(result);
        context->finished.store(1);
    }
    // Comes from another thread than the one in search(). Setting the flag through Note wakes that
    // thread, and the count shows how many back-ends were reached.
    void cancel() override
    {
        stage_.Note([&] {
            cancelled_ = true;
            ++stage_.cancels;
        });
    }

private:
    Stage& stage_;
    BackendScript script_;
    bool cancelled_ = false;  // under the stage's mutex
};

// The found callback's view: records copied out, calls counted, and a hook
// that runs inside the callback.
struct Caller {
    std::mutex mutex;
    std::vector<std::string> ports;
    int calls = 0;
    // Kept outside the mutex on purpose: the mutex would make callbacks take turns, while these
    // counters have to notice two of them running together.
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::function<void()> duringCallback;

    int cancelCalls = 0;
    int cancelOnCall = 0;  // the cancel callback stores 1 on this call (0: never)
    std::vector<int> cancelKinds;
};

// Copies the port text out, since the record handed over is a local of the back-end's loop and is
// gone after the report.
void OnFound(const DiscoveredPrinterInfo* printers, int count, void* userData)
{
    auto* caller = static_cast<Caller*>(userData);
    // fetch_add gives the value from before: 0 for a callback that is alone, 1 for a second one
    // that enters while the first is still inside, which counts as an overlap.
    if (caller->inside.fetch_add(1) != 0) caller->overlaps.fetch_add(1);
    {
        std::lock_guard<std::mutex> guard(caller->mutex);
        ++caller->calls;
        for (int i = 0; i < count; ++i) caller->ports.emplace_back(printers[i].port);
    }
    // Runs after the caller's mutex is released but before inside drops, so a hook that blocks or
    // yields still counts as a running callback without holding the mutex.
    if (caller->duringCallback) caller->duringCallback();
    caller->inside.fetch_sub(1);
}

void OnCancelQuery(int kind, int* cancelFlag, void* userData)
{
    auto* caller = static_cast<Caller*>(userData);
    std::lock_guard<std::mutex> guard(caller->mutex);
    ++caller->cancelCalls;
    caller->cancelKinds.push_back(kind);
    // Compares for equality, so the flag is written on that one call and left alone on later ones.
    // With cancelOnCall 0 nothing matches, as the counter is at least 1 here.
    if (caller->cancelCalls == caller->cancelOnCall) *cancelFlag = 1;
}

class SearchPrinterTest : public ::testing::Test {
protected:
    SearchPrinterTest()
    {
        environment_.clock = &clock_;
        // Counts the back-end before it exists and notes what its context held. As created rises
        // first, destroyed cannot equal created while a back-end is still alive.
        environment_.makeBackend = [this](const SearchThreadContext& context) -> std::unique_ptr<IBaseDiscovery> {
            stage_.Note([&] {
                ++stage_.created;
                stage_.typeAndFlags.push_back(context.typeAndFlags);
                stage_.searchTimeouts.push_back(context.searchTimeout);
                stage_.ipv6.push_back(context.ipv6);
            });
            return std::make_unique<FakeBackend>(stage_, stage_.scripts[context.ipv6 != 0 ? 1 : 0]);
        };
        // Thread requests are numbered from 1, and the one whose number equals failThread_ is
        // refused with EAGAIN. At 0 every request gets a real thread.
        environment_.startThread = [this](std::function<void()> body, int& error) -> std::optional<std::thread> {
            ++threadsAsked_;
            if (threadsAsked_ == failThread_) {
                error = EAGAIN;
                return std::nullopt;
            }
            return std::thread(std::move(body));
        };
    }
    ~SearchPrinterTest() override
    {
        // A thread left running by a timed-out search ends before the stage goes.
        stage_.WaitUntil([&] { return stage_.destroyed == stage_.created; });
    }

    // Replaces just the search type in param_; flags, time-out and cancel interval keep what the
    // test, or an earlier call in the same test, left there.
    int Search(uint16_t type, CancelCallback cancelCallback = nullptr)
    {
        param_.searchType = type;
        return SearchPrinter(&param_, &OnFound, cancelCallback, &caller_, environment_);
    }

    // Declared first and so destroyed last, which keeps the log in place while the other members
    // go.
    faketransport::CapturedLog log_;
    platform::ManualClock clock_;
    Stage stage_;
    Caller caller_;
    DiscoverSearchParam param_{};
    SearchEnvironment environment_;
    int threadsAsked_ = 0;
    int failThread_ = 0;
};

// The rows fix an order of strength: cancelled beats found, found beats any failure, and a
// failure, with its own code such as 258, beats not found.
TEST_F(SearchPrinterTest, CombinesTheIpv4AndIpv6Results)
{
    struct Case {
        int v4;
        int v6;
        int expected;
    };
    const Case cases[] = {
        {PD_FOUND, PD_NOT_FOUND, PD_FOUND},   {PD_NOT_FOUND, PD_FOUND, PD_FOUND},
        {PD_NOT_FOUND, PD_NOT_FOUND, PD_NOT_FOUND}, {PD_FOUND, PD_FOUND, PD_FOUND},
        {PD_FOUND, PD_CANCELLED, PD_CANCELLED}, {PD_CANCELLED, PD_NOT_FOUND, PD_CANCELLED},
        {PD_NOT_FOUND, PD_FAILED, PD_FAILED}, {PD_FAILED, PD_NOT_FOUND, PD_FAILED},
        {PD_NOT_FOUND, 258, 258},
        // Printers in hand are the answer, whatever went wrong beside them.
        {PD_FOUND, PD_FAILED, PD_FOUND},      {PD_FAILED, PD_FOUND, PD_FOUND},
        {258, PD_FOUND, PD_FOUND},
    };
    for (const Case& c : cases) {
        // A record is reported just where the scripted result is found, so result and printers in
        // hand agree in each row.
        stage_.scripts[0] = {c.v4, c.v4 == PD_FOUND ? 1 : 0, false};
        stage_.scripts[1] = {c.v6, c.v6 == PD_FOUND ? 1 : 0, false};
        EXPECT_EQ(Search(PD_SEARCH_NETWORK), c.expected) << c.v4 << " and " << c.v6;
    }
    // Twelve rows give 24 back-ends: a failure or cancel on one side does not keep the other side
    // from being started.
    EXPECT_EQ(stage_.created, 2 * static_cast<int>(std::size(cases)));
}

TEST_F(SearchPrinterTest, OneSearchThreadPerAddressFamilyWithTheRequestsValues)
{
    param_.flags = PD_FLAG_SET_COMMUNITY | PD_FLAG_COMMUNITY_FROM_FILE;
    param_.searchTimeout = 0;
    stage_.scripts[0] = {PD_FOUND, 2, false};
    stage_.scripts[1] = {PD_FOUND, 1, false};
    EXPECT_EQ(Search(PD_SEARCH_NETWORK), PD_FOUND);
    EXPECT_THAT(stage_.ipv6, ::testing::UnorderedElementsAre(0, 1));
    // The flags travel in the upper 16 bits and the type in the lower: 0x1 and 0x2 give 0x3,
    // shifted 0x30000, with the network type adding 0.
    EXPECT_THAT(stage_.typeAndFlags, ::testing::Each(0x30000u));
    // A requested time-out of 0 reaches the back-ends as 10000, while 2500 further down is passed
    // on unchanged.
    EXPECT_THAT(stage_.searchTimeouts, ::testing::Each(10000));
    EXPECT_THAT(caller_.ports, ::testing::UnorderedElementsAre("printer 0.0", "printer 0.1", "printer 1.0"));

    stage_.ipv6.clear();
    stage_.searchTimeouts.clear();
    param_.searchTimeout = 2500;
    stage_.scripts[0] = {PD_NOT_FOUND, 0, false};
    EXPECT_EQ(Search(PD_SEARCH_IPV6), PD_NOT_FOUND);
    // The context's ipv6 mark belongs to the second search of a network request, not to the
    // family: a plain IPv6 request carries its type instead and leaves the mark at 0.
    EXPECT_THAT(stage_.ipv6, ::testing::ElementsAre(0));
    EXPECT_THAT(stage_.searchTimeouts, ::testing::ElementsAre(2500));
    EXPECT_TRUE(log_.Contains("ipaddr = (), searchType = (2), isEachNotify = (0), searchTimeout = (2500), ttl = (0), "
                              "cancelInterval = (0)"));
}

// Two searches report at once; the call's lock keeps their callbacks apart.
TEST_F(SearchPrinterTest, NetworkReportsNeverOverlap)
{
    stage_.scripts[0] = {PD_FOUND, 200, false};
    stage_.scripts[1] = {PD_FOUND, 200, false};
    // Giving up the processor inside the callback widens the window in which a missing lock would
    // let the other search in.
    caller_.duringCallback = [] { std::this_thread::yield(); };
    EXPECT_EQ(Search(PD_SEARCH_NETWORK), PD_FOUND);
    EXPECT_EQ(caller_.calls, 400);
    EXPECT_EQ(caller_.overlaps.load(), 0);
}

TEST_F(SearchPrinterTest, RefusesBadRequestsBeforeAnyThread)
{
    // A null request, a null found callback and the service type are each turned down with
    // PD_FAILED, and the two zero counts below show that no thread or back-end was even asked for.
    EXPECT_EQ(SearchPrinter(nullptr, &OnFound, nullptr, &caller_, environment_), PD_FAILED);
    EXPECT_EQ(SearchPrinter(&param_, nullptr, nullptr, &caller_, environment_), PD_FAILED);
    EXPECT_EQ(Search(PD_SEARCH_SERVICE), PD_FAILED);
    EXPECT_EQ(threadsAsked_, 0);
    EXPECT_EQ(stage_.created, 0);
    EXPECT_TRUE(log_.Contains("PDSearchPrinter < -- (invalid parameter) "));
    EXPECT_TRUE(log_.Contains("unsupported search type [6]"));
}

TEST_F(SearchPrinterTest, EveryOtherTypeSearchesUsb)
{
    struct Case {
        uint16_t type;
        const char* backend;
    };
    // The type sits in the low 16 bits of typeAndFlags, so 0xFFFF is the largest that fits. Type 6
    // does get an object from the factory, although SearchPrinter refuses that type earlier.
    const Case cases[] = {{0, "snmp"}, {1, "snmp"}, {2, "snmp"}, {3, "usb"}, {4, "usb"},
                          {5, "usb"},  {6, "none"}, {7, "usb"},  {0xFFFF, "usb"}};
    for (const Case& c : cases) {
        SearchThreadContext context;
        context.typeAndFlags = c.type;
        std::unique_ptr<IBaseDiscovery> backend = MakeSystemBackend(context);
        // A null back-end fails every cast as well and ends as "?", so the comparison reports it
        // rather than crashing.
        const char* kind = dynamic_cast<CSnmpDiscovery*>(backend.get())  ? "snmp"
                           : dynamic_cast<CUsbDiscovery*>(backend.get()) ? "usb"
                           : dynamic_cast<CBonjourDiscovery*>(backend.get()) ? "none"
                                                                              : "?";
        EXPECT_STREQ(kind, c.backend) << c.type;
    }
}

TEST_F(SearchPrinterTest, NoCancelThreadWithoutAnInterval)
{
    stage_.scripts[0] = {PD_FOUND, 1, false};
    param_.cancelInterval = 0;
    EXPECT_EQ(Search(PD_SEARCH_IPV4, &OnCancelQuery), PD_FOUND);
    // The callback alone is not enough for a poll: with interval 0 the one thread asked for is the
    // search itself.
    EXPECT_EQ(threadsAsked_, 1);
    EXPECT_EQ(caller_.cancelCalls, 0);
    for (const std::string& message : log_.Messages())
        EXPECT_FALSE(message.starts_with("_beginthreadex for Cancel")) << message;
}

// The callback asks twice, the second answer cancels: both running searches
// are cancelled, and the call reports it.
TEST_F(SearchPrinterTest, ACancelReachesTheRunningSearches)
{
    stage_.scripts[0] = {PD_FOUND, 1, true};
    stage_.scripts[1] = {PD_NOT_FOUND, 0, true};
    param_.cancelInterval = 3;
    caller_.cancelOnCall = 2;
    EXPECT_EQ(Search(PD_SEARCH_NETWORK, &OnCancelQuery), PD_CANCELLED);
    // Two searches and one cancel poll.
    EXPECT_EQ(threadsAsked_, 3);
    EXPECT_EQ(caller_.cancelCalls, 2);
    EXPECT_THAT(caller_.cancelKinds, ::testing::Each(1));
    EXPECT_EQ(stage_.cancels, 2);
    // Two polls three seconds apart, slept on the manual clock, so the test does not spend that
    // time for real.
    EXPECT_EQ(clock_.TotalSlept(), 6s);
    EXPECT_EQ(log_.Count("search canceled."), 2);
}

// A search that ends by itself leaves the poll at once: the callback is not
// asked again and the call does not wait out the interval.
TEST_F(SearchPrinterTest, TheCancelPollEndsWithTheSearch)
{
    stage_.scripts[0] = {PD_FOUND, 1, false};
    param_.cancelInterval = 60;
    platform::Clock& real = platform::SystemClock();
    // The manual clock would hide a call that waits out its interval, so this test measures with
    // the real one; five seconds lie far below the interval of 60.
    environment_.clock = &real;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Search(PD_SEARCH_USB, &OnCancelQuery), PD_FOUND);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(caller_.cancelCalls, 0);
    EXPECT_EQ(stage_.cancels, 0);
}

// The found callback outlasts the overall wait (the test moves the clock
// past it from inside): the call returns 3 while the callback still runs,
// cancels the search, and never enters a callback again; the thread ends
// later on state that is still there.
TEST_F(SearchPrinterTest, AFoundCallbackLongerThanTheWaitGivesFailure)
{
    // Two records are scripted, but the first callback blocks, so the second is still to come when
    // the call gives up.
    stage_.scripts[0] = {PD_FOUND, 2, true};
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    caller_.duringCallback = [&] {
        clock_.Advance(180001ms);
        std::unique_lock<std::mutex> lock(gate);
        // Keeps the search thread inside the callback until the test opens the gate. The limit
        // frees the thread even if the test never gets that far.
        opened.wait_for(lock, kRealLimit, [&] { return open; });
    };
    // Has to come back with the gate still closed; a call that waited for the callback to end
    // would sit here until the gate's own limit.
    EXPECT_EQ(Search(PD_SEARCH_IPV4), PD_FAILED);
    EXPECT_EQ(caller_.calls, 1);
    {
        std::lock_guard<std::mutex> guard(gate);
        open = true;
    }
    opened.notify_all();
    // Needed before the count below is final: the second record can no longer arrive once the
    // back-end is gone. The callback also uses gate, opened and open, which are locals of this
    // test.
    ASSERT_TRUE(stage_.WaitUntil([&] { return stage_.destroyed == 1; }));
    EXPECT_EQ(caller_.calls, 1) << "a report after the call had returned";
    EXPECT_TRUE(log_.Contains("PDSearchPrinter < --"));
}

TEST_F(SearchPrinterTest, ASearchThatOutlastsTheWaitIsCancelledAndLeftToEnd)
{
    stage_.scripts[0] = {PD_FOUND, 0, true};
    // Cut to 50 ms so that the real clock runs it out quickly. The script would have ended as
    // found, but the call gives up first and returns PD_FAILED.
    environment_.overallWait = 50ms;
    platform::Clock& real = platform::SystemClock();
    environment_.clock = &real;
    EXPECT_EQ(Search(PD_SEARCH_IPV4), PD_FAILED);
    ASSERT_TRUE(stage_.WaitUntil([&] { return stage_.destroyed == 1; }));
    EXPECT_EQ(stage_.cancels, 1);
}

TEST_F(SearchPrinterTest, AThreadThatCannotStartFailsTheSearchAfterTheOthersEnded)
{
    struct Case {
        uint16_t type;
        bool cancelPoll;
        // The number of the thread request to refuse. In a network search the IPv4 thread is
        // request 1 and the IPv6 thread 2; with one search and a poll, the poll is 2.
        int failing;
        const char* message;
        int searchesRun;
    };
    const Case cases[] = {
        {PD_SEARCH_IPV4, false, 1, "fail create searchThreadMain v4 thread ", 0},
        {PD_SEARCH_NETWORK, false, 2, "fail create searchThreadMain v6 thread ", 1},
        {PD_SEARCH_IPV4, true, 2, "fail create cancelThreadMain thread ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The request count starts over in each case, or a number such as 2 would already have
        // been passed.
        threadsAsked_ = 0;
        failThread_ = c.failing;
        stage_.created = stage_.destroyed = 0;
        stage_.scripts[0] = {PD_FOUND, 1, false};
        param_.cancelInterval = c.cancelPoll ? 1 : 0;
        EXPECT_EQ(Search(c.type, &OnCancelQuery), PD_FAILED);
        // The search already running was waited for, not left behind.
        EXPECT_EQ(stage_.created, c.searchesRun);
        // Read straight after the call without waiting, which is what shows that the call itself
        // waited. The found printer does not rescue the result here: a missing thread still gives
        // PD_FAILED.
        EXPECT_EQ(stage_.destroyed, c.searchesRun);
        EXPECT_TRUE(log_.Contains(c.message));
    }
}

}  // namespace
