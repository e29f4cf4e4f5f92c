// Command sequences of the device command core through the real transport
// against the printer simulator, over TCP and the pseudo-terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <thread>

#include "platform/clock.h"
#include "src/shared/core_clock.h"
#include "src/ulvoseq/sequence.h"
#include "tests/transport/loaded_transport.h"

namespace {

using testsupport::SimOptions;
using testsupport::SimProcess;
using testsupport::TransportSettingsScope;

// The parameter chooses the link: true for the pseudo-terminal, false for TCP. Each test of this
// suite runs once for either, with a printer, settings and log of its own.
class SequenceAgainstPrinter : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // Waits of the command core go to this clock, which counts them, so a test can check how
        // often a run paused.
        core::SetClockForTesting(&clock_);
        SimOptions options;
        options.pty = GetParam();
        // Requests() and Answered() read this log, so without it no test could tell what was sent.
        options.wireLog = true;
        // A failed assertion leaves SetUp here, before the printer is asked for its connect data.
        ASSERT_TRUE(transporttest::StartPrinter(options, printer_, settings_));
        connect_ = printer_->Connect();
    }
    // The core holds a plain pointer to clock_, a member of the fixture, so it has to be taken
    // back before the fixture is destroyed.
    void TearDown() override { core::SetClockForTesting(nullptr); }

    void SetStatus(const std::string& status) const
    {
        testsupport::WriteFile(printer_->State() / "status.xml",
                               "<ulvo:param_set xmlns:ulvo='u'><ulvo:status>" + status +
                                   "</ulvo:status></ulvo:param_set>");
    }
    std::vector<std::string> Requests() const { return transporttest::RequestedOperations(printer_->WireLog()); }
    // How many answers to `operation` the printer has written so far.
    size_t Answered(const std::string& operation) const
    {
        // The dash before the operation keeps longer names with the same ending from being
        // counted: "-StartJob-answer" has to match from its dash on. Only the growth of this
        // number matters to the caller, so nothing is sorted.
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(printer_->WireLog()))
            if (entry.path().filename().string().find("-" + operation + "-answer") != std::string::npos) ++count;
        return count;
    }
    // The jobs the printer lists as open or still running for the service.
    std::set<std::string> OpenJobs(const char* service)
    {
        // Uses a sequence and filter of its own, so the query leaves nothing behind in the run
        // under test. It does add a status request to the wire log.
        CSimpleSeq sequence(0, false);
        CSimpleRequest status(service, 1, "", kPhaseStart);
        CResponseFilter answer;
        EXPECT_EQ(sequence.startAll(&status, &connect_, &answer), 0u);
        std::set<std::string> ids;
        for (uint32_t index = 0; index < answer.GetResponseCount(); ++index) {
            // A null document ends the inner loop at once, because the condition tests it before
            // reading paramCount.
            const cmdspec_t* document = answer.GetResponseNode(index);
            for (uint32_t param = 0; document != nullptr && param < document->paramCount; ++param)
                for (const transport_node_t* job : CollectElementNodesByName(&document->params[param], "ulvo:jobinfo"))
                    if (const char* id = answer.FindDescendantValue(job, "jobID")) ids.insert(id);
        }
        return ids;
    }

    // Members are destroyed in reverse order, so the settings go before the printer they point at,
    // and the log's folder outlives both.
    transporttest::PrivateComlibLog log_;
    platform::ManualClock clock_;
    std::unique_ptr<SimProcess> printer_;
    std::unique_ptr<TransportSettingsScope> settings_;
    PrinterConnectInfo connect_{};
};

TEST_P(SequenceAgainstPrinter, SingleCommandReadsTheStatus)
{
    CSimpleSeq sequence;
    CSimpleRequest request("print", 1, sequence.GetJobDescription(), kPhaseStart);
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    EXPECT_EQ(filter.GetResponseResult(), kResponseOk);
    // No test step has set a status, so this is what the simulator reports on its own.
    EXPECT_STREQ(filter.GetElementValue("ulvo:status"), "idle");
}

TEST_P(SequenceAgainstPrinter, JobSendsLinkedDataAndThePrinterReportsItsCompletion)
{
    // The filter holds the session (and a USB device) until it goes.
    auto filter = std::make_unique<CResponseFilter>();
    CJobSeq sequence;
    sequence.AddJobParameter(node_t("ulvo:jobname", "Tavolin", true));
    CSimpleRequest first("media", 8, sequence.GetJobDescription(), kPhaseBody);
    first.addParam("ulvo:format", "media_unique_block");
    first.addParam("ulvo:custom_papertype", "custom-media-type-oxlen-00000001");
    // 70000 bytes is more than a 16-bit length can hold (65535), while the second block has only
    // five bytes. Together they show that a large and a small block both arrive whole in the same
    // job.
    const std::string archive(70000, '\x01');
    first.SetAppData(archive.data(), static_cast<uint32_t>(archive.size()));
    CSimpleRequest second("media", 8, sequence.GetJobDescription(), kPhaseBody);
    second.addParam("ulvo:format", "media_unique_block");
    second.addParam("ulvo:custom_papertype", "custom-media-type-oxlen-00000002");
    second.SetAppData("small", 5);
    // Linking puts both requests into one run: startAll gets only the first, and the log below
    // shows two SendData between a single StartJob and EndJob.
    first.SetLinkedRequest(&second);
    ASSERT_EQ(sequence.startAll(&first, &connect_, filter.get()), 0u);
    // The status poll further down connects to the same printer, so the first run has to let go of
    // its session by then.
    filter.reset();
    const std::vector<std::string> expected =
        GetParam() ? std::vector<std::string>{"GetStatus", "StartJob", "SendData", "SendData", "EndJob"}
                   : std::vector<std::string>{"StartJob", "SendData", "SendData", "EndJob"};
    EXPECT_EQ(Requests(), expected);  // the pre-check runs for USB only
    const std::string job = first.GetJobId();
    // The printer stores each block under job, position and format. The numbers 001 and 002
    // therefore also prove that the linked request was sent second.
    EXPECT_EQ(testsupport::ReadFile(printer_->State() / "received" / (job + "-001-media_unique_block")), archive);
    EXPECT_EQ(testsupport::ReadFile(printer_->State() / "received" / (job + "-002-media_unique_block")), "small");

    // The completion poll finds the job by its description.
    CSimpleSeq poll(0, false);
    CSimpleRequest status("media", 1, "", kPhaseStart);
    CResponseFilter answer;
    ASSERT_EQ(poll.startAll(&status, &connect_, &answer), 0u);
    EXPECT_STREQ(answer.GetElementValue("ulvo:jobcompletion_info", "ulvo:job_description",
                                        sequence.GetJobDescription()),
                 "");
    const transport_node_t* item = nullptr;
    // An assertion, not an expectation, because item starts as null and the next two lines search
    // beneath it.
    ASSERT_EQ(answer.FindElement(&item, "ulvo:jobcompletion_info", "jobID", job.c_str()), 30084);
    EXPECT_STREQ(answer.FindDescendantValue(item, "ulvo:jobcompletion_status"), "success");
    EXPECT_STREQ(answer.FindDescendantValue(item, "ulvo:job_description"), sequence.GetJobDescription());
}

TEST_P(SequenceAgainstPrinter, ResourceDeliversTheFileAsApplicationData)
{
    std::filesystem::create_directories(printer_->State() / "resources");
    std::string mitMap(90000, '\0');
    // The pattern repeats every 251 bytes, which is out of step with power-of-two block sizes.
    // Byte 4096 holds 80, not 0, so a block lost, doubled or put in the wrong place changes the
    // comparison.
    for (size_t i = 0; i < mitMap.size(); ++i) mitMap[i] = static_cast<char>(i % 251);
    testsupport::WriteFile(printer_->State() / "resources" / "mit_map", mitMap);
    CJobSeq sequence(0, false);
    CSimpleRequest request("media", 2, "", kPhaseBody);
    request.addParam("ulvo:format", "mit_map");
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    uint32_t size = 0;
    std::unique_ptr<uint8_t[]> data = filter.GetApplicationData(&size);
    // Has to stop the test on a mismatch, since the next line reads size bytes from data.
    ASSERT_EQ(size, mitMap.size());
    // Compared inside EXPECT_TRUE so that a failure does not print 90000 bytes twice.
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(data.get()), size) == mitMap);
    // The last request is checked instead of the whole list, because the list begins differently
    // on the two links.
    EXPECT_EQ(Requests().back(), "EndResource");
}

TEST_P(SequenceAgainstPrinter, NgAtTheStartEndsTheRunWithoutAnEndRequest)
{
    // The rule names the operation, what the printer does with it and the reason it gives: every
    // StartJob is refused as Suspended.
    printer_->SetFaults({"StartJob ng Suspended"});
    CJobSeq sequence;
    CSimpleRequest request("media", 8, sequence.GetJobDescription(), kPhaseBody);
    CResponseFilter filter;
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 20u);
    std::vector<std::string> requests = Requests();
    // No job was opened, so there is nothing to send data to and nothing to close. Counting single
    // operations keeps the check valid for both links, as the pseudo-terminal run also logs a
    // GetStatus.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "EndJob"), 0);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "SendData"), 0);
}

TEST_P(SequenceAgainstPrinter, TimedOutRunsAreRepeatedWithANewJob)
{
    // The answer that does come must beat the time-out on a loaded machine too.
    settings_->Set("AnswerTimeoutMs", 1000);
    // Three seconds is well past the one-second time-out, and times=2 spends the rule on the first
    // two starts, so the third is answered at once.
    printer_->SetFaults({"StartJob delay 3000 times=2"});
    // Two repeats after the first attempt, just enough to reach the start that is no longer
    // delayed.
    connect_.retryCount = 2;
    CJobSeq sequence;
    CSimpleRequest request("print", 8, sequence.GetJobDescription(), kPhaseBody);
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    // One pause for each of the two repeats. The manual clock counts them.
    EXPECT_EQ(clock_.SleepCount(), 2);
    std::vector<std::string> requests = Requests();
    // The first attempt and two repeats: each one opens a new job instead of going on with the one
    // that timed out.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "StartJob"), 3);
}

// A printer that answers a start later than the host waits carries it out
// all the same: the job it opens after the host gave up, after the cancel
// the host sent at once was refused, is found and cancelled before the run
// ends, however the job is told: numbered by the host, listed under the
// run's description, or the one new job of a start without either (a
// receive, a test print, a print job). The next job of the service goes
// through.
TEST_P(SequenceAgainstPrinter, AJobThePrinterOpensAfterTheHostGaveUpIsCancelled)
{
    // The printer's delay passes in real time, and so must the run's waits.
    core::SetClockForTesting(nullptr);
    // Half of the 1000 ms delay set below, so the host has given up by the time the printer
    // answers.
    settings_->Set("AnswerTimeoutMs", 500);
    std::filesystem::create_directories(printer_->State() / "resources");
    testsupport::WriteFile(printer_->State() / "resources" / "mit_map", "map");
    // The field described decides whether the sequence gets a job description, and start is the
    // operation to delay and to look for in the wire log. The cases differ in these because they
    // decide how a late job can be recognized.
    struct Case {
        const char* what;
        const char* service;
        int32_t operation;
        bool described;
        const char* start;
        std::vector<std::pair<std::string, std::string>> params;
    };
    const Case cases[] = {
        {"media receive", "media", 2, false, "StartResource", {{"ulvo:format", "mit_map"}}},
        {"media send", "media", 8, true, "StartJob", {{"ulvo:format", "mask"}, {"ulvo:mask_id", "M1"}}},
        {"test print", "maintenance", 22, false, "StartJob", {{"ulvo:type", "nozzle_check"}}},
        {"firmware", "print", 8, false, "StartJob", {{"ulvo:format", "system_binary"}}},
        {"print job", "print", 4, false, "StartJob", {{"ulvo:format", "raster"}}},
    };
    // Everything is built anew on each call, and the filter is destroyed on return, so its session
    // is closed before OpenJobs connects again.
    const auto run = [&](const Case& c) {
        CJobSeq sequence(0, c.described);
        CSimpleRequest request(c.service, c.operation, sequence.GetJobDescription(), kPhaseBody);
        for (const auto& [name, value] : c.params) request.addParam(name.c_str(), value.c_str());
        request.SetAppData("data", 4);
        CResponseFilter filter;
        return sequence.startAll(&request, &connect_, &filter);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken before the fault is set, since only a job missing from this list can be one that
        // the late start opened.
        const std::set<std::string> before = OpenJobs(c.service);
        // The wire log grows over all cases, and four of them use StartJob, so the wait below
        // compares with this count and not with zero.
        const size_t carried = Answered(c.start);
        // For the first case the rule reads "media/StartResource delay 1000 times=1". Being tied
        // to one service and used up after one start, it does not touch the second run of the
        // case.
        printer_->SetFaults({std::string(c.service) + "/" + c.start + " delay 1000 times=1"});
        // Without repeats the time-out itself becomes the result. A repeat would meet a printer
        // whose delay is already spent.
        connect_.retryCount = 0;
        EXPECT_EQ(run(c), 4u);
        // Whatever the printer was going to do with the late start, it did.
        for (int i = 0; i < 300 && Answered(c.start) == carried; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The loop gives up after 300 waits of 20 ms, about six seconds. This tells an answer from
        // giving up; without the late answer, an unchanged job list would prove nothing.
        ASSERT_GT(Answered(c.start), carried);
        // Jobs that were running may have ended since; none is new.
        const std::set<std::string> after = OpenJobs(c.service);
        // Tests that after is a subset of before; both are sets and so already sorted, as
        // std::includes requires. With before {1, 2}, an after of {2} passes and {2, 3} fails.
        // Equality would be too strict, since older jobs may finish in between.
        EXPECT_TRUE(std::includes(before.begin(), before.end(), after.begin(), after.end()))
            << testing::PrintToString(after);
        // The same request again, now undelayed: it would fail if the late job were still blocking
        // the service.
        EXPECT_EQ(run(c), 0u);
    }
}

// Runs every test of the suite for both links, with Tcp or Pty as the last part of its name.
INSTANTIATE_TEST_SUITE_P(Links, SequenceAgainstPrinter, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pty" : "Tcp"; });

// The pre-check (USB port types) reads the printer's status first.
class PreCheckOverDevice : public SequenceAgainstPrinter {};

// The fixture is derived only to form a suite of its own, which can then be instantiated for the
// pseudo-terminal alone; over TCP there is no pre-check to observe.
TEST_P(PreCheckOverDevice, OnlyIdleOrSleepingPrintersGetTheJob)
{
    struct Case {
        const char* status;
        uint32_t result;
    };
    // One status that must stop the run and two that must let it through. "SLEEP" is in capitals
    // while "idle" is not, and both have to be accepted as written.
    for (const Case& c : {Case{"printing", 2u}, Case{"SLEEP", 0u}, Case{"idle", 0u}}) {
        SCOPED_TRACE(c.status);
        // Set before the run starts, because the pre-check reads the status ahead of anything
        // else.
        SetStatus(c.status);
        CJobSeq sequence;
        CSimpleRequest request("maintenance", 22, sequence.GetJobDescription(), kPhaseBody);
        request.addParam("ulvo:type", "nozzle_check");
        CResponseFilter filter;
        EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), c.result);
    }
    std::vector<std::string> requests = Requests();
    // Each of the three runs asks for the status once, but only two go on to print, so the refused
    // run sent no print request.
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "GetStatus"), 3);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "TestPrint"), 2);
}

INSTANTIATE_TEST_SUITE_P(Usb, PreCheckOverDevice, ::testing::Values(true),
                         [](const auto&) { return "Pty"; });

TEST(SequenceSessions, SequencesOnTwoThreadsRunSideBySide)
{
    transporttest::PrivateComlibLog log;
    SimProcess printer;
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    TransportSettingsScope settings(printer.Port());
    // Shared by both threads, which only read it; everything else a run needs is created inside
    // the loop.
    const PrinterConnectInfo connect = printer.Connect();
    // Both threads may add to this at the same time. They only count, and the main thread checks
    // the total once both are done.
    std::atomic<int> failures{0};
    // Ten jobs per thread on two different services, twenty in all, each with its own sequence,
    // request and filter. The sessions overlap on one printer and one loaded transport.
    auto run = [&](const char* service) {
        for (int i = 0; i < 10; ++i) {
            CJobSeq sequence;
            CSimpleRequest request(service, 8, sequence.GetJobDescription(), kPhaseBody);
            request.SetAppData("data", 4);
            CResponseFilter filter;
            if (sequence.startAll(&request, &connect, &filter) != 0) ++failures;
        }
    };
    std::thread first(run, "media");
    std::thread second(run, "print");
    // Both threads must end before this function returns, since the lambda refers to its local
    // variables, and before the count is read.
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
}

// The simulator's own command line: its help, and what it refuses.
TEST(SimulatorCommandLine, HelpAndRefusedOptions)
{
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string output;  // the start of standard output
        std::string said;    // on standard error
    };
    // The exit code separates three outcomes: 0 for help, 2 for a command line that cannot be
    // used, and 1 for a well-formed one whose state folder does not exist.
    const std::vector<Case> cases = {
        {{"--help"}, 0, "usage: tvl-printer-sim --state DIR", ""},
        {{"-h"}, 0, "usage: tvl-printer-sim --state DIR", ""},
        {{}, 2, "", "--state is required"},
        {{"--state"}, 2, "", "--state needs a value"},
        {{"--state", "/nonexistent/state"}, 1, "", "no state folder /nonexistent/state"},
    };
    for (const Case& c : cases) {
        // The program's own path goes first, as argument zero, and the arguments of the case
        // follow.
        std::vector<std::string> argv{testsupport::SimProcess::Program().string()};
        argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
        const testsupport::CommandResult result = testsupport::RunCommand(argv, {}, true);
        const std::string what = c.arguments.empty() ? "(none)" : c.arguments.front();
        EXPECT_EQ(result.exitCode, c.exitCode) << what;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The rest of the help text may change freely.
        EXPECT_EQ(result.output.rfind(c.output, 0), 0u) << what << ": " << result.output;
        EXPECT_NE(result.errors.find(c.said), std::string::npos) << what << ": " << result.errors;
    }
    const std::string help =
        testsupport::RunCommand({testsupport::SimProcess::Program().string(), "--help"}).output;
    // Looks only for the entries a user of the simulator depends on, wherever they stand in the
    // help.
    for (const char* option : {"--fault RULE", "--wire-log DIR", "--pty", "Exit codes:"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
