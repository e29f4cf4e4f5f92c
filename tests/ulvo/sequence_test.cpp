/*
 * Drives command sequences against a fake transport and checks what reaches it: operations and
 * their order, parameters, retries, pauses, cancels after failures, and the result code. A test
 * scripts answers, builds a sequence, a request or chain of requests and a filter, then calls
 * startAll once, as a sequence can't run twice; afterwards the filter holds the answer and the
 * session. A recording clock stands in for the real one, so pauses are noted instead of waited
 * for. Further tests call the transport callbacks directly, resolve connect records through
 * scripted names, and measure pauses slept in slices.
 */
#include "src/ulvoseq/sequence.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "src/iptracker/name_resolver.h"
#include "tests/ulvo/scripted_names.h"
#include "src/shared/core_clock.h"
#include "src/shared/printer_open_jobs.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/ulvo/fake_transport/fake_transport.h"
#include "tests/ulvo/plain_exchange.h"

namespace {

using faketransport::Answer;
using faketransport::CallbackCall;
using faketransport::CapturedLog;
using faketransport::Command;
using faketransport::Element;
using faketransport::FakeTransport;
using faketransport::Node;
using faketransport::Reply;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Records every pause instead of waiting.
class RecordingClock : public platform::Clock {
public:
    // Time moves only through Sleep, so code that measures elapsed time sees each recorded pause
    // as having passed in full.
    SteadyTime Now() override { return SteadyTime{} + total_; }
    WallTime WallNow() override { return WallTime{} + total_; }
    void Sleep(std::chrono::milliseconds duration) override
    {
        sleeps.push_back(duration.count());
        total_ += duration;
    }
    std::vector<long long> sleeps;

private:
    std::chrono::milliseconds total_{0};
};

// The record is zeroed first, so it has no extension unless a test adds one. The address is cut to
// its field and stays terminated.
PrinterConnectInfo MakeConnect(uint32_t portTypeWord, const char* address)
{
    PrinterConnectInfo connect{};
    connect.portTypeWord = portTypeWord;
    std::snprintf(connect.address, sizeof connect.address, "%s", address);
    // Five retries allow up to six attempts. Tests that need a single attempt set the count to 0
    // themselves.
    connect.retryCount = 5;
    connect.retryTiming = 7;
    return connect;
}

using Params = std::vector<std::pair<std::string, std::string>>;

// Keeps the order of the parameters, so comparing the result checks their order as well as their
// values.
Params ParamsOf(const Command& command)
{
    Params params;
    for (const Node& node : command.params) params.emplace_back(node.name, node.Value());
    return params;
}

std::pair<std::string, std::string> P(std::string name, std::string value)
{
    return {std::move(name), std::move(value)};
}

Answer Status(const std::string& status)
{
    return faketransport::Ok({Element("ulvo:status", status)});
}

class SequenceTest : public ::testing::Test {
protected:
    // The clock is handed over by pointer. The destructor takes it out again before the member
    // itself is destroyed, so no later code can reach a dead clock.
    SequenceTest() { core::SetClockForTesting(&clock_); }
    ~SequenceTest() override { core::SetClockForTesting(nullptr); }

    FakeTransport fake_;
    RecordingClock clock_;
    CapturedLog log_;
    PrinterConnectInfo connect_ = MakeConnect(PORT_TYPE_IPV4, "192.0.2.10");
};

TEST_F(SequenceTest, SingleCommandReachesTheTransport)
{
    connect_.value1 = 11;
    connect_.value2 = 12;
    connect_.value3 = 13;
    connect_.value4 = 14;
    // A pattern that would be easy to spot if it reached the command. The option expected below
    // has 9 in its upper 32 bits and just the mode's flag in the lower ones.
    connect_.optionLow = 0x7777;
    connect_.optionHigh = 9;
    fake_.On("GetCapability", faketransport::Ok({Element("ulvo:model", "X1")}));
    CSimpleSeq sequence;
    // The pre-check is asked for on USB, but this connection is a network one, so no status query
    // precedes the command and one command is expected.
    sequence.SetMode(kModePreCheckUsb | kModeOptionFlag1);
    CSimpleRequest request("print", 0, sequence.GetJobDescription(), kPhaseStart);
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    EXPECT_STREQ(filter.GetElementValue("ulvo:model"), "X1");

    auto sessions = fake_.Sessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].service, "print");
    EXPECT_EQ(sessions[0].operation, "GetCapability");
    auto commands = fake_.Commands();
    ASSERT_EQ(commands.size(), 1u);
    const Command& command = commands[0];
    EXPECT_EQ(command.service, "print");
    EXPECT_EQ(command.operation, "GetCapability");
    EXPECT_THAT(ParamsOf(command), ElementsAre(P("ulvo:job_description", sequence.GetJobDescription())));
    EXPECT_EQ(std::strlen(sequence.GetJobDescription()), 36u);
    EXPECT_EQ(command.connect.portType, PORT_TYPE_IPV4);
    EXPECT_STREQ(command.connect.address, "192.0.2.10");
    EXPECT_EQ(command.connect.value1, 11);
    EXPECT_EQ(command.connect.value4, 14);
    EXPECT_EQ(command.retry.retryCount, 5);
    EXPECT_EQ(command.retry.retryTiming, 7);
    // The value at offset 540 has no effect; 544 is the high half.
    EXPECT_EQ(command.option, (9ull << 32) | QMORLET_OPTION_FLAG_1);
    EXPECT_THAT(command.namespaces,
                ElementsAre(P("vxn", "http://" TVL_MAKER_NAMESPACE_HOST "/ns/cmd/2008/07/oxlen/")));
    EXPECT_TRUE(command.callbackKinds.empty());
    EXPECT_TRUE(log_.Contains("[START] print/GetCapability"));
    EXPECT_TRUE(log_.Contains("[END] print/GetCapability"));
    EXPECT_TRUE(log_.Contains("[RESULT] OK"));

    // The filter holds the session until it goes; the sequence cannot run again.
    EXPECT_FALSE(fake_.Sessions()[0].terminated);
    // The second run is refused with 1 before anything is sent, which is why the command count
    // stays at 1.
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 1u);
    EXPECT_TRUE(log_.Contains("session is null:this sequence may be already used. sequence can not be re-used."));
    EXPECT_EQ(fake_.Commands().size(), 1u);
}

TEST_F(SequenceTest, SessionEndsWithTheFilter)
{
    {
        // Declared outside the inner block so that it outlives the sequence and the request, and
        // alone decides how long the response and the session last.
        CResponseFilter filter;
        {
            CSimpleSeq sequence;
            CSimpleRequest request("print", 0, nullptr, kPhaseStart);
            ASSERT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
        }
        EXPECT_FALSE(fake_.Sessions()[0].terminated);
        EXPECT_EQ(fake_.state().liveResponseArrays, 1);
    }
    EXPECT_TRUE(fake_.Sessions()[0].terminated);
    EXPECT_EQ(fake_.state().liveResponseArrays, 0);
    auto events = fake_.Events();
    // The response goes back first because it is freed through the session that ends right after
    // it.
    EXPECT_THAT(std::vector<std::string>(events.end() - 2, events.end()), ElementsAre("free", "Terminate"));
}

TEST_F(SequenceTest, RetriesAfterTimeouts)
{
    struct Case {
        const char* name;
        int32_t retryCount;
        std::optional<PrinterConnectExtension> extension;
        std::vector<int> codes;  // transport code per attempt; OK afterwards
        uint32_t result;
        size_t attempts;
        long long pause;
    };
    // With 5 retries, six timeouts make six attempts, and transport code 12 is reported as 32.
    // Retries and pause set in the extension replace the record's: 2 and 250 give three attempts
    // 250 ms apart, though the record allows 5. Zeros there leave the record's own count, 2 in the
    // next case, and the usual pause of 1000. A negative count behaves like 0, and code 3 ends the
    // run at the first attempt.
    const Case cases[] = {
        {"timeout every time", 5, std::nullopt, {4, 4, 4, 4, 4, 4}, 4, 6, 1000},
        {"data timeout", 5, std::nullopt, {12, 12, 12, 12, 12, 12}, 32, 6, 1000},
        {"extension", 5, PrinterConnectExtension{0, 2, 250, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
         {4, 4, 4, 4}, 4, 3, 250},
        {"extension of the program", 2,
         PrinterConnectExtension{60, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}, {4, 4, 4, 4}, 4, 3, 1000},
        {"no retries", 0, std::nullopt, {4}, 4, 1, 0},
        {"negative retry count", -3, std::nullopt, {4}, 4, 1, 0},
        {"recovers", 5, std::nullopt, {4, 12}, 0, 3, 1000},
        {"other failures are not retried", 5, std::nullopt, {3}, 3, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the rules and the recorded traffic of the previous case, so that attempts and
        // sessions are counted from zero.
        fake_.Reset();
        clock_.sleeps.clear();
        // Ties each code to one attempt number and one use. Attempts beyond the list get the
        // fake's default answer: with {4, 12} the third one succeeds.
        for (size_t i = 0; i < c.codes.size(); ++i)
            fake_.On("GetCapability", faketransport::Code(c.codes[i]), 1, static_cast<int>(i));
        PrinterConnectInfo connect = connect_;
        connect.retryCount = c.retryCount;
        if (c.extension) {
            // The sequence takes the extension into account according to this version, so it is
            // set together with the pointer.
            connect.extensionVersion = 1;
            connect.extension = &*c.extension;
        }
        CSimpleSeq sequence;
        CSimpleRequest request("print", 0, nullptr, kPhaseStart);
        CResponseFilter filter;
        EXPECT_EQ(sequence.startAll(&request, &connect, &filter), c.result);
        auto commands = fake_.Commands();
        ASSERT_EQ(commands.size(), c.attempts);
        for (size_t i = 0; i < commands.size(); ++i) {
            EXPECT_EQ(commands[i].Attempt(), i);
            const uint16_t extensionValue = c.extension ? c.extension->extensionValue : 0;
            // The extension's value travels in 16 bits of the option word, starting at bit 6: a
            // value of 60 would add 60 * 64 = 3840. Without an extension those bits are zero.
            EXPECT_EQ((commands[i].option >> 6) & 0xFFFF, extensionValue);
        }
        // Pauses lie between attempts, with none before the first or after the last: six attempts
        // make five pauses, and a single attempt leaves the list empty.
        EXPECT_EQ(clock_.sleeps, std::vector<long long>(c.attempts - 1, c.pause));
        EXPECT_EQ(fake_.Sessions().size(), 1u);  // one session across all attempts
    }
    EXPECT_GE(log_.Count("[[RETRY]] by timeout"), 5);
}

// A caller that listens is told of each exchange the link failed, the
// retried ones included, but not of a stop it asked for itself.
TEST_F(SequenceTest, LinkFailuresAreToldToTheCaller)
{
    // State shared by both callbacks, which reach it through their context pointers.
    struct Heard {
        std::vector<int> codes;
        bool stop = false;
    } heard;
    PrinterConnectExtension extension{};
    // A lambda without captures converts to a plain function pointer, so what it needs has to come
    // through the context.
    extension.linkFailed = [](void* context, int code) { static_cast<Heard*>(context)->codes.push_back(code); };
    extension.linkContext = &heard;
    extension.stopRequested = [](void* context) { return static_cast<Heard*>(context)->stop ? 1 : 0; };
    extension.stopContext = &heard;
    PrinterConnectInfo connect = connect_;
    connect.retryCount = 5;
    connect.extension = &extension;

    // The same extension is used with both versions. Below version 4 linkFailed is not called
    // although it is set, so the version decides which fields count.
    for (uint32_t version : {3u, 4u}) {
        SCOPED_TRACE(version);
        fake_.Reset();
        heard.codes.clear();
        // The first attempt times out with 4 and is retried. The second fails with 5, which ends
        // the run although four retries are left, and 5 becomes the result. A version 4 caller
        // therefore hears 4, then 5.
        fake_.On("GetCapability", faketransport::Code(4), 1, 0);
        fake_.On("GetCapability", faketransport::Code(5), 1, 1);
        connect.extensionVersion = version;
        CSimpleSeq sequence;
        CSimpleRequest request("print", 0, nullptr, kPhaseStart);
        CResponseFilter filter;
        EXPECT_EQ(sequence.startAll(&request, &connect, &filter), 5u);
        const std::vector<int> told = version >= 4 ? std::vector<int>{4, 5} : std::vector<int>{};
        EXPECT_EQ(heard.codes, told);
    }

    fake_.Reset();
    heard.codes.clear();
    // The version is still 4 from the last pass of the loop, so the silence checked below comes
    // from the requested stop and not from an older extension.
    heard.stop = true;
    fake_.On("GetCapability", faketransport::Code(10), 1, 0);
    CSimpleSeq sequence;
    CSimpleRequest request("print", 0, nullptr, kPhaseStart);
    CResponseFilter filter;
    EXPECT_NE(sequence.startAll(&request, &connect, &filter), 0u);
    EXPECT_TRUE(heard.codes.empty());
}

TEST_F(SequenceTest, EveryRetryUsesANewJobIdentifier)
{
    // Two starts time out and the third succeeds, all within the five retries of the fixture.
    fake_.On("StartJob", faketransport::Code(4), 2);
    CJobSeq sequence;
    // With operation 8 the host names the job in the start command; with operation 4, used in
    // other tests, the printer assigns the identifier.
    CSimpleRequest request("media", 8, sequence.GetJobDescription(), kPhaseBody);
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    std::set<std::string> starts;
    for (const Command& command : fake_.Commands()) {
        if (command.operation == "StartJob") starts.insert(command.Param("ulvo:jobID").value_or(""));
    }
    // The set drops duplicates, so a size of 3 means three starts with three different
    // identifiers. Starts without one would fall together into a single empty entry.
    EXPECT_EQ(starts.size(), 3u);
}

TEST_F(SequenceTest, PreCheck)
{
    struct Case {
        const char* name;
        uint32_t portTypeWord;
        uint32_t mode;
        Answer status;
        uint32_t result;
        bool queried;
        const char* message;  // expected in the log, or null
    };
    // The low part of the port type word is the port type and the upper bits are switches. Mode
    // bit 0x1 asks for the check on USB, 0x2 on a network, and 0x8 lets the run go on when the
    // query itself fails. For 0x10003 the port type is 3 and the switch does what 0x8 does: the
    // query fails with 3, yet GetCapability is sent and the result is 0. A printer that reports
    // "printing" blocks the run with 2.
    const Case cases[] = {
        {"usb idle", 3, 0x1, Status("idle"), 0, true, nullptr},
        {"usb sleep in capitals", 5, 0x1, Status("SLEEP"), 0, true, nullptr},
        {"usb busy", 3, 0x1, Status("printing"), 2, true, "PreCheck blocks farther process: status=printing"},
        {"network by default", 1, 0x1, Status("printing"), 0, false, "PreCheck through by conntype/mode: 1/0x1"},
        {"usb as others", 0x40003, 0x1, Status("printing"), 0, false, nullptr},
        {"network asked for", 1, 0x2, Status("printing"), 2, true, nullptr},
        {"usb not asked for", 3, 0x2, Status("printing"), 0, false, nullptr},
        {"override", 0x20003, 0x1, Status("printing"), 0, false, "PreCheck through by override switch"},
        {"no status", 3, 0x1, faketransport::Ok(), 1, true, "status not found in response, in PreCheck."},
        {"query fails", 3, 0x1, faketransport::Code(3), 3, true, nullptr},
        {"query fails, flag", 0x10003, 0x1, faketransport::Code(3), 0, true,
         "PreCheck failed with code 3, but ignored by mode-setting."},
        {"query fails, mode", 3, 0x9, faketransport::Code(3), 0, true, nullptr},
        {"query answers NG", 3, 0x1, faketransport::Ng("Initializing"), 28, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.Reset();
        fake_.On("GetStatus", c.status);
        // The address is the same in the network cases too; the port type word and the mode decide
        // whether the printer is asked.
        PrinterConnectInfo connect = MakeConnect(c.portTypeWord, "/dev/usb/lp0");
        CSimpleSeq sequence;
        sequence.SetMode(c.mode);
        CSimpleRequest request("media", 0, sequence.GetJobDescription(), kPhaseStart);
        CResponseFilter filter;
        EXPECT_EQ(sequence.startAll(&request, &connect, &filter), c.result);
        // The query appears whenever the check runs, and the requested command follows only if the
        // check let the run go on.
        std::vector<std::string> expected;
        if (c.queried) expected.push_back("GetStatus");
        if (c.result == 0) expected.push_back("GetCapability");
        EXPECT_EQ(fake_.Operations(), expected);
        if (c.queried) {
            const Command query = fake_.Commands().front();
            // The query goes to the print service although the request is for media, and it
            // carries a description of its own, different from the one of the sequence.
            EXPECT_EQ(query.service, "print");
            EXPECT_EQ(query.Param("ulvo:job_description").value_or("").size(), 36u);
            EXPECT_NE(query.Param("ulvo:job_description"), std::string(sequence.GetJobDescription()));
        }
        if (c.message != nullptr) {
            EXPECT_TRUE(log_.Contains(c.message));
        }
    }
}

TEST_F(SequenceTest, PreCheckIsSkippedForTheStatusQueriesThemselves)
{
    struct Case {
        const char* service;
        int32_t operation;
        uint32_t mode;
        bool queried;
    };
    // print/1 and maintenance/13 skip the check, with the service name compared without regard to
    // case. Service and operation count together: maintenance/1 is checked. Mode bit 0x40, part of
    // 0x41, brings the check back even for print/1.
    const Case cases[] = {
        {"print", 1, 0x1, false},
        {"PRINT", 1, 0x1, false},
        {"maintenance", 13, 0x1, false},
        {"print", 1, 0x41, true},
        {"maintenance", 1, 0x1, true},
    };
    for (const Case& c : cases) {
        fake_.Reset();
        // Every operation gets the same idle answer, so a check passes and shows up purely in the
        // command count: two commands with it, one without.
        fake_.SetDefault(Status("idle"));
        PrinterConnectInfo connect = MakeConnect(PORT_TYPE_USB, "/dev/usb/lp0");
        CSimpleSeq sequence;
        sequence.SetMode(c.mode);
        CSimpleRequest request(c.service, c.operation, nullptr, kPhaseStart);
        CResponseFilter filter;
        ASSERT_EQ(sequence.startAll(&request, &connect, &filter), 0u) << c.service << "/" << c.operation;
        EXPECT_EQ(fake_.Commands().size(), c.queried ? 2u : 1u) << c.service << "/" << c.operation;
    }
    EXPECT_TRUE(log_.Contains("PreCheck through by serv/op: maintenance/13"));
}

TEST_F(SequenceTest, BusyPrinterIsNotRetried)
{
    // The answer has no use limit, so a second query would meet a busy printer as well. The run
    // still ends after one query and without a pause, since busy is not a timeout.
    fake_.On("GetStatus", Status("busy"), -1);
    PrinterConnectInfo connect = MakeConnect(PORT_TYPE_USB, "/dev/usb/lp0");
    CJobSeq sequence;
    CSimpleRequest request("media", 8, sequence.GetJobDescription(), kPhaseBody);
    CResponseFilter filter;
    EXPECT_EQ(sequence.startAll(&request, &connect, &filter), 2u);
    EXPECT_THAT(fake_.Operations(), ElementsAre("GetStatus"));
    EXPECT_TRUE(clock_.sleeps.empty());
    EXPECT_TRUE(log_.Contains("PreCheck blocked process."));
}

TEST_F(SequenceTest, OptionBitsOfTheModes)
{
    fake_.SetDefault(Status("idle"));
    PrinterConnectInfo connect = MakeConnect(PORT_TYPE_USB, "/dev/usb/lp0");
    CSimpleSeq sequence;
    sequence.SetMode(kModePreCheckUsb | kModeOptionFlag2);
    CSimpleRequest request("print", 1, nullptr, kPhaseStart);
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&request, &connect, &filter), 0u);
    auto commands = fake_.Commands();
    // Two commands go out although print/1 is itself a status query: with this mode flag the
    // pre-check is not skipped for it.
    ASSERT_EQ(commands.size(), 2u);
    // The mask keeps the lower half, where the mode flags are; the upper half comes from the
    // connect record.
    EXPECT_EQ(commands[0].option & 0xFFFFFFFF, 0u);                     // the pre-check's own query
    EXPECT_EQ(commands[1].option & 0xFFFFFFFF, QMORLET_OPTION_FLAG_2);  // every other command
}

TEST_F(SequenceTest, JobRunSendsStartConfigurationBodyAndEnd)
{
    fake_.On("StartJob", faketransport::Ok({Element("ulvo:jobID", "00004711")}));
    CJobSeq sequence;
    // Job parameters go out with the start command, after the sequence's own parameters, and keep
    // their flag, which is checked on commands[0] below.
    sequence.AddJobParameter(node_t("ulvo:jobname", "Tavolin", true));
    // Configuration parameters add a SetJobConfiguration command between the start and the first
    // body request.
    sequence.SetJobConfigParams({node_t("vxn:wqmode", "fast")});
    CSimpleRequest first("media", 4, sequence.GetJobDescription(), kPhaseBody);
    first.addParam("ulvo:format", "pop_header");
    first.SetAppData("HEADER", 6);
    CSimpleRequest second("media", 4, sequence.GetJobDescription(), kPhaseBody);
    second.addParam("ulvo:format", "minipop");
    second.setAppDataPath("/tmp/media.tar", 4096);
    // The linked request is a second body request within the same job, so a single start and a
    // single end enclose both: with the configuration that makes five commands.
    first.SetLinkedRequest(&second);
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&first, &connect_, &filter), 0u);

    const std::string description = sequence.GetJobDescription();
    auto commands = fake_.Commands();
    ASSERT_EQ(commands.size(), 5u);
    struct Expected {
        const char* operation;
        Params params;
    };
    // The parameter order is part of the check. In a body command the sequence's identifier and
    // description come before the parameters the request was given. "ulvo:bidi" is "1" because the
    // printer is to assign the identifier.
    const Expected expected[] = {
        {"StartJob", {P("ulvo:bidi", "1"), P("ulvo:job_description", description), P("ulvo:jobname", "Tavolin")}},
        {"SetJobConfiguration",
         {P("ulvo:jobID", "00004711"), P("vxn:wqmode", "fast"), P("ulvo:job_description", description)}},
        {"SendData",
         {P("ulvo:jobID", "00004711"), P("ulvo:job_description", description), P("ulvo:format", "pop_header")}},
        // The printer's identifier goes to the first body request only.
        {"SendData", {P("ulvo:job_description", description), P("ulvo:format", "minipop")}},
        {"EndJob", {P("ulvo:jobID", "00004711"), P("ulvo:job_description", description)}},
    };
    for (size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(commands[i].service, "media") << i;
        EXPECT_EQ(commands[i].operation, expected[i].operation) << i;
        EXPECT_EQ(ParamsOf(commands[i]), expected[i].params) << i;
    }
    EXPECT_EQ(commands[0].params[2].flag, true);
    EXPECT_EQ(commands[2].appData, "HEADER");
    EXPECT_EQ(commands[3].appDataPath, "/tmp/media.tar");
    EXPECT_EQ(commands[3].memSize, 4096u);
    // The data size callback is registered for the body command although this test sets no
    // callback.
    EXPECT_THAT(commands[2].callbackKinds, ElementsAre(QMORLET_CALLBACK_DATA_SIZE));
    // The start answer's elements are kept as pairs.
    ASSERT_NE(filter.GetNodeList(), nullptr);
    // The two pairs are the result and the job identifier of the start answer, still there after
    // the later commands ran.
    EXPECT_EQ(filter.GetNodeList()->size(), 2u);
}

TEST_F(SequenceTest, HostAssignedJobKeepsItsIdentifierThroughout)
{
    CJobSeq sequence;
    CSimpleRequest request("media", 6, sequence.GetJobDescription(), kPhaseBody);
    char jobId[16];
    // Identifiers are sent as at least eight digits with leading zeros, so 42 becomes "00000042".
    // The buffer has room for the ten digits of the largest 32-bit number.
    std::snprintf(jobId, sizeof jobId, "%08u", request.GetJobIdNumber());
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    auto commands = fake_.Commands();
    ASSERT_EQ(commands.size(), 3u);
    // "0" goes with an identifier chosen by the host, which the start command then has to carry; a
    // job numbered by the printer sends "1" and no identifier.
    EXPECT_EQ(commands[0].Param("ulvo:bidi"), "0");
    for (const Command& command : commands) EXPECT_EQ(command.Param("ulvo:jobID"), jobId) << command.operation;
    EXPECT_THAT(fake_.Operations(), ElementsAre("StartJob", "DeleteData", "EndJob"));
}

TEST_F(SequenceTest, FailuresAlongTheJob)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Answer>> answers;
        uint32_t result;
        std::vector<std::string> operations;
        const char* message;
    };
    const std::vector<std::string> all = {"StartJob", "SendData", "EndJob"};
    // How far a run gets decides how it is closed. A start answer without an identifier ends the
    // run with 0 and no body, while an empty identifier gives 1. A refused body is still followed
    // by EndJob, and its own code stays the result: "OutOfRange" gives 19 although the end
    // succeeds. A refused end is followed by CancelJob. An answer with a missing or unknown result
    // gives 8.
    const Case cases[] = {
        {"NG at the start", {{"StartJob", faketransport::Ng("Suspended")}}, 20, {"StartJob"},
         "CUnitSeq::fullSequence failed at start-request."},
        {"no job identifier", {{"StartJob", faketransport::Ok()}}, 0, {"StartJob"}, nullptr},
        {"empty job identifier", {{"StartJob", faketransport::Ok({Element("ulvo:jobID", "")})}}, 1, {"StartJob"},
         nullptr},
        {"NG in the body still closes the job", {{"SendData", faketransport::Ng("OutOfRange")}}, 19, all,
         "CUnitSeq::fullSequence failed at body-request."},
        {"NG at the end cancels the job", {{"EndJob", faketransport::Ng("ParameterError")}}, 16,
         {"StartJob", "SendData", "EndJob", "CancelJob"}, "CUnitSeq::fullSequence failed at end-request."},
        {"missing response", {{"SendData", faketransport::Respond(Reply(""))}}, 8, all, "[RESULT] no response:unexpected"},
        {"unknown response", {{"EndJob", faketransport::Respond(Reply("MAYBE"))}}, 8,
         {"StartJob", "SendData", "EndJob", "CancelJob"}, "[RESULT] unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.Reset();
        // Supplies the usual start answer for the cases that script a later step.
        fake_.On("StartJob", faketransport::Ok({Element("ulvo:jobID", "00000077")}), 1);
        for (const auto& [operation, answer] : c.answers) {
            // Scripted answers come before the default start answer above.
            fake_.state().rules.insert(fake_.state().rules.begin(), faketransport::Rule{operation, "", -1, 1, answer});
        }
        connect_.retryCount = 0;
        CJobSeq sequence;
        CSimpleRequest request("media", 4, sequence.GetJobDescription(), kPhaseBody);
        CResponseFilter filter;
        EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), c.result);
        EXPECT_EQ(fake_.Operations(), c.operations);
        if (c.message != nullptr) {
            EXPECT_TRUE(log_.Contains(c.message));
        }
    }
}

// The timed-out job is cancelled before the retry opens its own: a printer
// takes one job at a time, and a late body request of the first must find
// it closed.
TEST_F(SequenceTest, BodyTimeoutCancelsTheJobAndRetries)
{
    // Rules for one operation are used in the order they were added, so the first start gets job
    // 00000001 and the retry gets 00000002.
    fake_.On("StartJob", faketransport::Ok({Element("ulvo:jobID", "00000001")}), 1);
    // Code 12 is the data timeout, which is retried like code 4; the fixture's record leaves
    // enough retries for a second attempt.
    fake_.On("SendData", faketransport::Code(12), 1);
    fake_.On("StartJob", faketransport::Ok({Element("ulvo:jobID", "00000002")}), 1);
    CJobSeq sequence;
    CSimpleRequest request("media", 4, sequence.GetJobDescription(), kPhaseBody);
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    EXPECT_THAT(fake_.Operations(), ElementsAre("StartJob", "SendData", "CancelJob", "StartJob", "SendData", "EndJob"));
    const auto commands = fake_.Commands();
    EXPECT_EQ(commands[2].service, "media");
    // The cancel names the first attempt's job, and the final EndJob, at index 5, names the second
    // one.
    EXPECT_EQ(commands[2].Param("ulvo:jobID"), "00000001");
    EXPECT_EQ(commands[5].Param("ulvo:jobID"), "00000002");
}

// A start whose answer was lost may still have opened the job, which would
// hold the printer against every later job: the job the host named, or the
// one the printer lists under the run's description, is cancelled.
TEST_F(SequenceTest, AStartWhoseAnswerWasLostClosesTheJobItMayHaveOpened)
{
    // The identifier is an attribute and the description a child element. The list is scripted
    // before the sequence and its description exist, so the fake's constant takes the place of the
    // text.
    Node listed("ulvo:jobinfo", "");
    listed.Attribute("jobID", "00001001").Child(Element("ulvo:job_description", faketransport::kLatestJobDescription));
    Node other("ulvo:jobinfo", "");
    other.Attribute("jobID", "00000555").Child(Element("ulvo:job_description", "another host's job"));
    struct Case {
        const char* name;
        int32_t operation;
        Answer start;
        std::vector<Node> jobs;  // the printer's job list
        std::vector<std::string> operations;
        const char* cancelled;
    };
    // Codes 5 and 8 leave open whether the job was started, so it is looked for. A refusal or code
    // 2 settles that it was not, and nothing follows. In the first case the list holds 00000555
    // with a foreign description and 00001001 with the run's own, so 00001001 is cancelled. A job
    // named by the host needs no list and is cancelled directly.
    const Case cases[] = {
        {"printer's identifier", 4, faketransport::Code(5), {other, listed},
         {"StartJob", "GetStatus", "CancelJob"}, "00001001"},
        {"printer's identifier, malformed answer", 4, faketransport::Code(8), {listed},
         {"StartJob", "GetStatus", "CancelJob"}, "00001001"},
        {"no job opened", 4, faketransport::Code(5), {other}, {"StartJob", "GetStatus"}, nullptr},
        {"host's identifier", 8, faketransport::Code(5), {}, {"StartJob", "CancelJob"}, "host"},
        {"refused", 4, faketransport::Ng("Suspended"), {listed}, {"StartJob"}, nullptr},
        {"busy", 4, faketransport::Code(2), {listed}, {"StartJob"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.Reset();
        fake_.On("StartJob", c.start, 1);
        fake_.On("GetStatus", faketransport::Ok(c.jobs));
        // Without retries the recorded operations belong to one attempt and its clean-up.
        connect_.retryCount = 0;
        CJobSeq sequence;
        CSimpleRequest request("media", c.operation, sequence.GetJobDescription(), kPhaseBody);
        CResponseFilter filter;
        EXPECT_NE(sequence.startAll(&request, &connect_, &filter), 0u);
        EXPECT_EQ(fake_.Operations(), c.operations);
        if (c.cancelled == nullptr) continue;
        const auto commands = fake_.Commands();
        // The host's identifier is known only once the run has made it, so it is read back from
        // the start command. The "?" makes the comparison fail if the start carried none.
        const std::string expected =
            std::string(c.cancelled) == "host" ? commands[0].Param("ulvo:jobID").value_or("?") : c.cancelled;
        EXPECT_EQ(commands.back().Param("ulvo:jobID"), expected);
    }
}

// A receive carries no description: the job its lost start answer may have
// opened is the one open job without a description that the printer did not
// list before the start. Any other job (another host's) stays.
TEST_F(SequenceTest, AReceiveWhoseStartAnswerWasLostClosesTheOneNewJob)
{
    // A null description leaves the element out, while an empty one adds it without text; the
    // sequence treats both as a job without a description.
    auto job = [](const char* id, const char* description) {
        Node node("ulvo:jobinfo", "");
        node.Attribute("jobID", id);
        if (description != nullptr) node.Child(Element("ulvo:job_description", description));
        return node;
    };
    const Node ours = job("00001002", nullptr);
    const Node earlier = job("00001001", "");
    const Node described = job("00000555", "another host's job");
    struct Case {
        const char* name;
        Answer before;  // the printer's answer to the status query before the start
        std::vector<Node> after;
        std::vector<std::string> operations;
        const char* cancelled;
    };
    // The lists before and after the start are compared. In the first case 00000555 is in both and
    // 00001002 is new and has no description, so it is cancelled. Where 00001001 and 00001002 are
    // both new, neither is touched, as one may belong to another host. If the first query is
    // refused the start is still sent, but with nothing to compare against no second query
    // follows.
    const Case cases[] = {
        {"opened", faketransport::Ok({described}), {described, ours},
         {"GetStatus", "StartResource", "GetStatus", "CancelJob"}, "00001002"},
        {"opened, listed with an empty description", faketransport::Ok({}), {job("00001002", "")},
         {"GetStatus", "StartResource", "GetStatus", "CancelJob"}, "00001002"},
        {"another host's receive was open before", faketransport::Ok({earlier}), {earlier},
         {"GetStatus", "StartResource", "GetStatus"}, nullptr},
        {"only a described job is new", faketransport::Ok({}), {described},
         {"GetStatus", "StartResource", "GetStatus"}, nullptr},
        {"two new jobs cannot be told apart", faketransport::Ok({}), {earlier, ours},
         {"GetStatus", "StartResource", "GetStatus"}, nullptr},
        {"no list before the start", faketransport::Ng("Suspended"), {ours}, {"GetStatus", "StartResource"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake_.Reset();
        // Each status answer serves once: the first goes to the query before the start, the second
        // to the one after it.
        fake_.On("GetStatus", c.before, 1);
        fake_.On("GetStatus", faketransport::Ok(c.after), 1);
        fake_.On("StartResource", faketransport::Code(5), 1);
        connect_.retryCount = 0;
        CJobSeq sequence(0, false);
        // Operation 2 receives: it opens the job with StartResource, reads with ReceiveData and
        // closes with EndResource.
        CSimpleRequest request("media", 2, "", kPhaseBody);
        CResponseFilter filter;
        EXPECT_NE(sequence.startAll(&request, &connect_, &filter), 0u);
        EXPECT_EQ(fake_.Operations(), c.operations);
        if (c.cancelled != nullptr) {
            EXPECT_EQ(fake_.Commands().back().Param("ulvo:jobID"), c.cancelled);
        }
    }

    // A printer silent to the query would be silent to the start too: the
    // attempt ends there, and the retry starts over.
    fake_.Reset();
    // The query times out in the first attempt, so no StartResource is sent there. The single
    // retry asks again and then runs to its end, which gives two queries but one start.
    fake_.On("GetStatus", faketransport::Code(4), 1);
    fake_.On("GetStatus", faketransport::Ok({}), 1);
    fake_.On("StartResource", faketransport::Ok({Element("ulvo:jobID", "00001003")}), 1);
    connect_.retryCount = 1;
    CJobSeq sequence(0, false);
    CSimpleRequest request("media", 2, "", kPhaseBody);
    CResponseFilter filter;
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    EXPECT_EQ(fake_.Operations(),
              (std::vector<std::string>{"GetStatus", "GetStatus", "StartResource", "ReceiveData", "EndResource"}));
}

// A run whose caller keeps the printer's open jobs (extension version 6)
// asks for them before its first start only: a job that closed cleanly left
// them as they were. A job that did not close cleanly, a caller without the
// record, or an older record, and the next start asks again; after a lost
// start the kept list still tells the one new job.
TEST_F(SequenceTest, ARunOfReceivesListsTheOpenJobsOnlyWhileEachJobClosesCleanly)
{
    auto job = [](const char* id) {
        Node node("ulvo:jobinfo", "");
        node.Attribute("jobID", id);
        return node;
    };
    // The record lives outside the sequences, which reach it through the extension pointer, so
    // what one receive leaves in it is there for the next.
    PrinterOpenJobs openJobs;
    PrinterConnectExtension extension{};
    extension.openJobs = &openJobs;
    PrinterConnectInfo connect = connect_;
    connect.retryCount = 0;
    connect.extension = &extension;
    // The operations of one receive.
    const auto receive = [&](uint32_t version, const char* service, uint32_t* result = nullptr) {
        connect.extensionVersion = version;
        // The fake is not reset between receives, because the scripted answers run on across them.
        // The operations of one receive are therefore those recorded after this count.
        const size_t before = fake_.Operations().size();
        CJobSeq sequence(0, false);
        CSimpleRequest request(service, 2, "", kPhaseBody);
        CResponseFilter filter;
        const uint32_t run = sequence.startAll(&request, &connect, &filter);
        if (result != nullptr) *result = run;
        // A caller passes the result pointer exactly when it expects a failure, so this checks
        // success and failure alike.
        EXPECT_EQ(run == 0, result == nullptr);
        const std::vector<std::string> all = fake_.Operations();
        return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    };
    const std::vector<std::string> listed = {"GetStatus", "StartResource", "ReceiveData", "EndResource"};
    const std::vector<std::string> kept = {"StartResource", "ReceiveData", "EndResource"};
    // Answers in the order the receives below use them.
    fake_.On("StartResource", faketransport::Ok({Element("ulvo:jobID", "00001001")}), 8);
    // Counted over the whole test: eight starts succeed, the ninth is lost and the later ones
    // succeed again. Adding or removing a receive below shifts which of them meets the lost start.
    fake_.On("StartResource", faketransport::Code(5), 1);
    fake_.On("StartResource", faketransport::Ok({Element("ulvo:jobID", "00001003")}), -1);
    // The queries of the first, third, fifth, sixth and eighth receive use up these five. The
    // sixth query, made after the lost start, then lists 00001002 as the new job.
    fake_.On("GetStatus", faketransport::Ok({job("00000501")}), 5);
    fake_.On("GetStatus", faketransport::Ok({job("00000501"), job("00001002")}), 1);
    fake_.On("GetStatus", faketransport::Ok({job("00000501")}), -1);
    // Six ends succeed and the seventh is refused, which makes the seventh receive the one that
    // does not close cleanly.
    fake_.On("EndResource", faketransport::Ok(), 6);
    fake_.On("EndResource", faketransport::Ng("Busy"), 1);

    EXPECT_EQ(receive(6, "media"), listed);
    EXPECT_EQ(openJobs.ids, (std::set<std::string>{"00000501"}));
    EXPECT_EQ(receive(6, "media"), kept);
    // The record holds another service's jobs.
    EXPECT_EQ(receive(6, "print"), listed);
    EXPECT_EQ(receive(6, "print"), kept);
    // A caller that does not know the record.
    EXPECT_EQ(receive(5, "print"), listed);
    // The record was last filled for the print service, so the change back to media already calls
    // for a new list.
    EXPECT_EQ(receive(6, "media"), listed);

    uint32_t failed = 0;
    // The kept list spares this receive its query, but the refused end leads to a cancel and marks
    // the record as no longer known.
    EXPECT_EQ(receive(6, "media", &failed), (std::vector<std::string>{"StartResource", "ReceiveData", "EndResource",
                                                                      "CancelJob"}));
    EXPECT_FALSE(openJobs.known);
    EXPECT_EQ(receive(6, "media"), listed);

    // The one query here comes after the lost start; the list kept from the previous receive
    // serves as the one before. 00000501 is in both lists, so 00001002 is the new job.
    EXPECT_EQ(receive(6, "media", &failed), (std::vector<std::string>{"StartResource", "GetStatus", "CancelJob"}));
    EXPECT_EQ(fake_.Commands().back().Param("ulvo:jobID"), "00001002");
    // A lost start makes the kept list unusable as well, so the next receive asks again.
    EXPECT_EQ(receive(6, "media"), listed);
}

TEST_F(SequenceTest, RetriedHostAssignedChainNamesTheNewJob)
{
    // The first attempt's job stays open on the printer after its body timed
    // out, so every request of the retry must name the new job.
    connect_.retryCount = 1;
    // One timeout in the first body request, so the other two requests of the chain are not
    // reached until the retry.
    fake_.On("SendData", faketransport::Code(4), 1);
    CJobSeq sequence;
    CSimpleRequest first("media", 8, sequence.GetJobDescription(), kPhaseBody);
    CSimpleRequest second("media", 8, sequence.GetJobDescription(), kPhaseBody);
    CSimpleRequest update("media", 11, sequence.GetJobDescription(), kPhaseBody);
    first.SetLinkedRequest(&second);
    // A second call on the same request extends the chain instead of replacing the link: the retry
    // sends SendData twice and then UpdateData, in the order of linking.
    first.SetLinkedRequest(&update);
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&first, &connect_, &filter), 0u);
    EXPECT_THAT(fake_.Operations(), ElementsAre("StartJob", "SendData", "CancelJob", "StartJob", "SendData",
                                                "SendData", "UpdateData", "EndJob"));
    const auto commands = fake_.Commands();
    const std::string abandoned = commands[0].Param("ulvo:jobID").value_or("");
    const std::string retried = commands[3].Param("ulvo:jobID").value_or("");
    EXPECT_NE(retried, abandoned);
    // The cancel still has to name the abandoned job, although the new one is chosen for the
    // commands right after it.
    EXPECT_EQ(commands[2].Param("ulvo:jobID"), abandoned);
    for (size_t i = 3; i < commands.size(); ++i) EXPECT_EQ(commands[i].Param("ulvo:jobID"), retried) << i;
}

TEST_F(SequenceTest, ResponseNotExpectedWhenTheTransportSaysSo)
{
    Answer silent;
    // The answer has no documents, and the transport also says that none were to be expected, so
    // the run succeeds. Without this flag an answer that lacks a result gives 8.
    silent.clearResponseExpected = true;
    fake_.On("GetCapability", silent);
    CSimpleSeq sequence;
    CSimpleRequest request("print", 0, nullptr, kPhaseStart);
    CResponseFilter filter;
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    EXPECT_TRUE(log_.Contains("[RESULT] no response:expected"));
}

TEST_F(SequenceTest, SimpleSequenceSendsOneCommandEvenWithAJobIdentifier)
{
    CSimpleSeq sequence;
    CSimpleRequest request("media", 4, nullptr, kPhaseStart);
    // A job sequence would go on with body and end once it has an identifier; the simple sequence
    // stops after its one command even if the request already carries one.
    request.setJobId("00000123");
    CResponseFilter filter;
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    EXPECT_THAT(fake_.Operations(), ElementsAre("StartJob"));
}

TEST_F(SequenceTest, FailedJobConfigurationIsOnlyLogged)
{
    fake_.On("StartJob", faketransport::Ok({Element("ulvo:jobID", "00000009")}));
    // The refusal neither stops the job nor shows in the result: body and end follow and the run
    // returns 0.
    fake_.On("SetJobConfiguration", faketransport::Ng("ParameterError"));
    CJobSeq sequence;
    sequence.SetJobConfigParams({node_t("vxn:wqmode", "x")});
    CSimpleRequest request("media", 4, sequence.GetJobDescription(), kPhaseBody);
    CResponseFilter filter;
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    EXPECT_THAT(fake_.Operations(), ElementsAre("StartJob", "SetJobConfiguration", "SendData", "EndJob"));
    EXPECT_TRUE(log_.Contains("CUnitSeq::fullSequence failed at setjobconf, ignoring."));
}

class CountingHandler : public CResponseHandler {
public:
    // Whatever this returns becomes the result of the run. It asks for an element the default
    // answer does not have, so a response that is otherwise OK ends with 77.
    uint32_t CheckResponse(CResponseFilter* filter, CRequest*) override
    {
        ++calls;
        return filter->GetElementValue("ulvo:ready") != nullptr ? 0 : 77;
    }
    int calls = 0;
};

TEST_F(SequenceTest, ResponseHandlerDecides)
{
    CountingHandler handler;
    CSimpleSeq sequence;
    CSimpleRequest request("print", 0, nullptr, kPhaseStart);
    request.SetResponseHandler(&handler);
    CResponseFilter filter;
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 77u);
    // One call shows that a code from the handler does not lead to a retry.
    EXPECT_EQ(handler.calls, 1);
}

TEST_F(SequenceTest, UnfillableRequestIsNotSent)
{
    CSimpleSeq sequence;
    // A service name of 300 characters is too long to be filled into a command, so the run ends
    // with 1 before anything is sent.
    CSimpleRequest request(std::string(300, 's').c_str(), 0, nullptr, kPhaseStart);
    CResponseFilter filter;
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 1u);
    EXPECT_TRUE(fake_.Commands().empty());
}

TEST_F(SequenceTest, TransportLoadFailureGivesOne)
{
    // The session can't be set up, which startAll reports as 1 along with a log entry.
    fake_.state().failInitialize = true;
    CSimpleSeq sequence;
    CSimpleRequest request("print", 0, nullptr, kPhaseStart);
    CResponseFilter filter;
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 1u);
    EXPECT_TRUE(log_.Contains("Initialize() failed."));
}

// A filter that turns a report into its "ulvo:progress" text and number.
class ProgressFilter : public CResponseFilter {
public:
    // A missing element clears the text and gives 10, so a report without a progress value can be
    // told from one that has it.
    uint32_t ExtractValueText(std::string& out) override
    {
        const char* value = GetElementValue("ulvo:progress");
        out = value != nullptr ? value : "";
        return value != nullptr ? 0 : 10;
    }
    // A null text gives -1. A text without leading digits gives 0 through atoi, the same as a real
    // "0".
    int ExtractValueNumber(const char* text) override { return text != nullptr ? std::atoi(text) : -1; }
};

struct Report {
    std::string text;
    // The text member is empty for a null as well as for an empty text; this flag keeps the two
    // apart.
    bool nullText = false;
    int number = 0;
};

// The user pointer is the list to append to. Callbacks for different commands can share one list,
// and the count that triggers the stop then runs across all of them.
int RecordReport(const char* text, int number, void* user)
{
    auto* reports = static_cast<std::vector<Report>*>(user);
    reports->push_back({text != nullptr ? text : "", text == nullptr, number});
    return reports->size() >= 3 ? 1 : 0;  // stops at the third report
}

TEST_F(SequenceTest, ReportsDuringTheJob)
{
    std::vector<Report> reports;
    ProgressFilter reportFilter;
    // The last number is the interval in milliseconds. The 20 here lies below the minimum of 100
    // for status reports, so their pause is 100; the progress callback below takes its 0 as it is.
    const ProgressCallbackInfo status{&RecordReport, &reports, 20};
    const ProgressCallbackInfo progress{&RecordReport, &reports, 0};

    fake_.On("StartJob", faketransport::Ok({Element("ulvo:jobID", "00000005")}));
    Answer body = faketransport::Ok();
    // A size report is answered by the sequence itself and does not reach the caller. Of the five
    // scripted callbacks three are therefore recorded: progress 1234, status 40 and status 100.
    body.callbacks.push_back({QMORLET_CALLBACK_DATA_SIZE, Reply("", {Element("ulvo:datasize", "4096")}), 0});
    body.callbacks.push_back({QMORLET_CALLBACK_PROGRESS, std::nullopt, 1234});
    body.callbacks.push_back({QMORLET_CALLBACK_STATUS, Reply("", {Element("ulvo:progress", "40")}), 0});
    body.callbacks.push_back({QMORLET_CALLBACK_STATUS, std::nullopt, 0});  // needs a document: skipped
    fake_.On("SendData", body);
    Answer end = faketransport::Ok();
    end.callbacks.push_back({QMORLET_CALLBACK_STATUS, Reply("", {Element("ulvo:progress", "100")}), 0});
    fake_.On("EndJob", end);

    CJobSeq sequence;
    sequence.SetBodyProgress(&progress, 0);
    // The filter turns a status document into the text and the number that the callback gets.
    sequence.SetBodyCallback(&status, &reportFilter);
    sequence.SetEndCallback(&status, &reportFilter);
    CSimpleRequest request("media", 4, sequence.GetJobDescription(), kPhaseBody);
    CResponseFilter filter;
    // The third report answers 1: the transport stops the end exchange.
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 27u);

    ASSERT_EQ(reports.size(), 3u);
    // A progress report comes without a document, so the caller gets a null text and the
    // transport's number unchanged.
    EXPECT_TRUE(reports[0].nullText);
    EXPECT_EQ(reports[0].number, 1234);
    EXPECT_EQ(reports[1].text, "40");
    EXPECT_EQ(reports[1].number, 40);
    EXPECT_EQ(reports[2].text, "100");
    // Progress pauses its interval (0); status reports at least 100 ms; a
    // report that stops the transport does not pause.
    EXPECT_EQ(clock_.sleeps, (std::vector<long long>{0, 100}));

    auto commands = fake_.Commands();
    EXPECT_THAT(commands[1].callbackKinds,
                ElementsAre(QMORLET_CALLBACK_DATA_SIZE, QMORLET_CALLBACK_PROGRESS, QMORLET_CALLBACK_STATUS));
    // The skipped status report also answers 0, which lets the transport go on; that is why there
    // are four results for two recorded reports.
    EXPECT_THAT(commands[1].callbackResults, ElementsAre(0, 0, 0, 0));
    EXPECT_THAT(commands[2].callbackKinds, ElementsAre(QMORLET_CALLBACK_STATUS));
    // The caller's 1 is handed on to the transport unchanged, and the stopped exchange makes the
    // run return 27.
    EXPECT_THAT(commands[2].callbackResults, ElementsAre(1));
}

TEST_F(SequenceTest, StartReports)
{
    std::vector<Report> reports;
    ProgressFilter reportFilter;
    // An interval above the minimum of 100 is used as given, so both reports pause for 250.
    const ProgressCallbackInfo status{&RecordReport, &reports, 250};
    Answer start = faketransport::Ok();
    start.callbacks.push_back({QMORLET_CALLBACK_STATUS, std::nullopt, 0});
    start.callbacks.push_back({QMORLET_CALLBACK_START_STATUS, Reply("", {Element("ulvo:progress", "7")}), 0});
    fake_.On("GetCapability", start);

    CSimpleSeq sequence;
    sequence.SetMode(kModePreCheckUsb | kModeReportWithoutResponse);
    sequence.SetStartCallback(&status, &reportFilter);
    // The two start settings belong to different callback kinds, so both are registered and each
    // scripted report goes to its own kind.
    sequence.SetStartExtra(&status, &reportFilter);
    CSimpleRequest request("print", 0, nullptr, kPhaseStart);
    CResponseFilter filter;
    EXPECT_EQ(sequence.startAll(&request, &connect_, &filter), 0u);
    // With mode 0x10 a report without a document reaches the caller too.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].text, "");
    EXPECT_EQ(reports[0].number, 0);
    EXPECT_EQ(reports[1].text, "7");
    EXPECT_EQ(clock_.sleeps, (std::vector<long long>{250, 250}));
    EXPECT_THAT(fake_.Commands()[0].callbackKinds, ElementsAre(QMORLET_CALLBACK_STATUS, QMORLET_CALLBACK_START_STATUS));
}

TEST_F(SequenceTest, DataSizeAnswers)
{
    struct Case {
        std::optional<std::string> size;
        int answer;
        uint32_t stored;
    };
    // Spaces around the number are ignored, and a missing or empty size is stored as 0 with answer
    // 0. Text that is no number gives -1, and so does 4294967296, one more than a 32-bit value can
    // hold; both leave the stored value at 99.
    const Case cases[] = {
        {"4096", 0, 4096}, {" 17 ", 0, 17}, {std::nullopt, 0, 0}, {"", 0, 0}, {"abc", -1, 99}, {"4294967296", -1, 99},
    };
    for (const Case& c : cases) {
        CDataSizeFilter filter;
        faketransport::Document document = Reply("");
        if (c.size) document.elements.push_back(Element("ulvo:datasize", *c.size));
        // Hand-made document: build it through a one-off exchange.
        fake_.Reset();
        fake_.On("", faketransport::Respond(document));
        CMorletMng morlet;
        TransportConnectData data{};
        ASSERT_TRUE(morlet.Initialize(&data, 1, "media", "SendData"));
        auto exchanged = faketransport::PlainExchange(morlet);
        ASSERT_EQ(exchanged.code, 0);
        // A start value that no case yields as a size, so an untouched result can be recognized.
        uint32_t stored = 99;
        EXPECT_EQ(sequence_callbacks::DataSize(exchanged.documents, static_cast<CResponseFilter*>(&filter), &stored),
                  c.answer);
        EXPECT_EQ(stored, c.stored);
        EXPECT_EQ(filter.GetResponseCount(), 0u);  // let go again
        // The callback only borrows the documents, so another filter takes them over to have them
        // freed. It is declared after the session and therefore gives them back before the session
        // ends.
        CResponseFilter owner;
        owner.AttachResponse(exchanged.documents, exchanged.count, &morlet);
    }
    uint32_t stored = 0;
    // Without a document and a filter the size callback reports an error with -1, while the two
    // report callbacks answer 0 and let the transport go on.
    EXPECT_EQ(sequence_callbacks::DataSize(nullptr, nullptr, &stored), -1);
    EXPECT_EQ(sequence_callbacks::StatusReportWithResponse(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(sequence_callbacks::Progress(nullptr, nullptr, nullptr), 0);
}

// ---- connect records and name resolution ----

class ConnectTest : public ::testing::Test {
protected:
    // The scripted names are installed by pointer and taken out in the destructor, which runs
    // before the member is destroyed.
    ConnectTest() { iptracker::SetNameServiceForTesting(&names_); }
    ~ConnectTest() override { iptracker::SetNameServiceForTesting(nullptr); }
    faketransport::ScriptedNames names_;
    CapturedLog log_;
};

TEST_F(ConnectTest, NamesAreResolvedToAddresses)
{
    struct Case {
        const char* name;
        const char* address;
        int error;
        std::vector<std::pair<int, std::string>> answers;
        uint32_t result;
        int32_t portType;
        const char* resolved;
        int32_t value4;
    };
    // An IPv4 address is preferred even when an IPv6 address comes first; with IPv6 alone the
    // first one is taken. value4 then holds the address's scope, 4 here, and 0 for IPv4. A name
    // that is unknown or has no address gives 65573, a temporary failure 65574 and any other
    // 65575. The service name is refused with 65575 although an address is scripted for it.
    const Case cases[] = {
        {"both", "PRN01", 0, {{AF_INET6, "fe80::1"}, {AF_INET, "192.0.2.5"}}, 0, 1, "192.0.2.5", 0},
        {"v6 only", "PRN02", 0, {{AF_INET6, "fe80::2"}, {AF_INET6, "fe80::3"}}, 0, 2, "fe80::2", 4},
        {"v4 literal", "192.0.2.9", 0, {{AF_INET, "192.0.2.9"}}, 0, 1, "192.0.2.9", 0},
        {"no address", "PRN03", 0, {}, 65573, 0, nullptr, 0},
        {"unknown name", "PRN04", EAI_NONAME, {}, 65573, 0, nullptr, 0},
        {"name service down", "PRN05", EAI_AGAIN, {}, 65574, 0, nullptr, 0},
        {"other failure", "PRN06", EAI_FAIL, {}, 65575, 0, nullptr, 0},
        {"service name", "printer._ipp._tcp.local", 0, {{AF_INET, "192.0.2.1"}}, 65575, 0, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        names_.error = c.error;
        names_.answers = c.answers;
        names_.scope = 4;
        // The flag shares a word with the port type, so this also checks that the resolver takes
        // the type without its flags.
        PrinterConnectInfo connect = MakeConnect(PORT_TYPE_NAME | CONNECT_FLAG_NO_PRECHECK, c.address);
        connect.value1 = 1;
        // Set to a value that no case expects, to show that resolving a name replaces it; value1
        // is passed on as it is.
        connect.value4 = 99;
        TransportConnectData data{};
        TransportRetryPair retry{};
        uint64_t source = 0;
        EXPECT_EQ(ResolveConnectAddress(&connect, &data, &retry, &source), c.result);
        if (c.result == 0) {
            EXPECT_EQ(data.portType, c.portType);
            EXPECT_STREQ(data.address, c.resolved);
            EXPECT_EQ(data.value4, c.value4);
            EXPECT_EQ(data.value1, 1);
            EXPECT_EQ(retry.retryCount, 5);
        }
    }
    EXPECT_TRUE(log_.Contains("could not resolve IP address from bonjour name(PRN04)."));
}

TEST_F(ConnectTest, RecordsAreCheckedAndCopied)
{
    TransportConnectData data{};
    TransportRetryPair retry{};
    uint64_t source = 0;
    // A null record is refused with 1 before any output is used.
    EXPECT_EQ(ResolveConnectAddress(nullptr, &data, &retry, &source), 1u);
    EXPECT_TRUE(log_.Contains("invalid parameter."));

    PrinterConnectInfo connect = MakeConnect(0x10000 | 7, "USB001");
    connect.value4 = 44;
    connect.optionLow = 3;
    // All bits set: the high half becomes 0xFFFFFFFF and the low half keeps 3, so the source below
    // shows that neither half spills into the other.
    connect.optionHigh = -1;
    ASSERT_EQ(ResolveConnectAddress(&connect, &data, &retry, &source), 0u);
    EXPECT_EQ(data.portType, 7);  // other port types pass unchanged, without the flags
    EXPECT_STREQ(data.address, "USB001");
    // For a port type that needs no resolving, value4 comes from the record, unlike with a
    // resolved name, where it is replaced.
    EXPECT_EQ(data.value4, 44);
    EXPECT_EQ(source, 0xFFFFFFFF00000003ull);

    // An address that fills its field without a terminator is refused.
    std::memset(connect.address, 'a', sizeof connect.address);
    EXPECT_EQ(ResolveConnectAddress(&connect, &data, &retry, &source), 1u);
}

TEST_F(ConnectTest, ResolvedAddressReachesTheTransport)
{
    // The fixture scripts the names only, so this test, which runs a whole sequence, needs a
    // transport of its own.
    FakeTransport fake;
    names_.answers = {{AF_INET6, "fe80::7"}};
    names_.scope = 3;
    PrinterConnectInfo connect = MakeConnect(PORT_TYPE_NAME, "PRN07");
    CSimpleSeq sequence;
    CSimpleRequest request("print", 0, nullptr, kPhaseStart);
    CResponseFilter filter;
    ASSERT_EQ(sequence.startAll(&request, &connect, &filter), 0u);
    ASSERT_EQ(fake.Sessions().size(), 1u);
    // The transport is given the resolved port type and address, while the connection word still
    // tells that the caller connected by name.
    EXPECT_EQ(fake.Sessions()[0].connect.portType, PORT_TYPE_IPV6);
    EXPECT_EQ(fake.Sessions()[0].connectionWord, static_cast<uint32_t>(PORT_TYPE_NAME));
    EXPECT_STREQ(fake.Commands()[0].connect.address, "fe80::7");
    // The scope of the IPv6 address, scripted as 3 above, has to come along: a link-local address
    // is ambiguous without it.
    EXPECT_EQ(fake.Commands()[0].connect.value4, 3);
}

}  // namespace

namespace {

// A system that wakes every sleeper `late` after the time asked for.
class LateWakingClock : public platform::Clock {
public:
    explicit LateWakingClock(std::chrono::microseconds late) : late_(late) {}
    SteadyTime Now() override { return SteadyTime{} + total_; }
    WallTime WallNow() override { return WallTime{} + total_; }
    // The total is kept in microseconds, so a delay of 900 adds up over several sleeps instead of
    // being lost to rounding.
    void Sleep(std::chrono::milliseconds duration) override { total_ += duration + late_; }

private:
    std::chrono::microseconds late_;
    std::chrono::microseconds total_{0};
};

// Asks for nothing, but its presence makes the pause one that can be stopped, which is the sliced
// kind this test is about.
int NeverStop(void*)
{
    return 0;
}

// A pause a caller may stop is slept in slices; slices the system wakes late
// from must not add up to a pause longer than the one asked for (a job's
// completion wait is a fixed time the printer is given), not even by the
// fractions of a millisecond of each slice; nor may it end early.
TEST(PauseTest, LateWakingSlicesDoNotLengthenThePause)
{
    using std::chrono::microseconds;
    PrinterConnectExtension extension{};
    extension.stopRequested = &NeverStop;
    PrinterConnectInfo connect{};
    // The version must be high enough for stopRequested to count. The context stays null, which
    // the callback ignores.
    connect.extensionVersion = 3;
    connect.extension = &extension;
    // The delays run from none through less than a millisecond and several milliseconds to a
    // quarter of a second.
    for (const auto late : {microseconds(0), microseconds(900), microseconds(7000), microseconds(250000)}) {
        LateWakingClock clock(late);
        // The clock is local to one pass, so it is taken out again before the pass ends and the
        // next one installs its own.
        core::SetClockForTesting(&clock);
        const platform::Clock::SteadyTime start = clock.Now();
        // True means the pause ran its full length without being stopped.
        EXPECT_TRUE(core::PauseUnlessStopped(&connect, std::chrono::milliseconds(2000)));
        const auto paused = std::chrono::duration_cast<microseconds>(clock.Now() - start);
        core::SetClockForTesting(nullptr);
        // With a delay of 900 the pause must last from 2000000 to 2001900 microseconds. If each
        // slice slept its nominal time regardless of the clock, twenty slices would add 20 * 900 =
        // 18000 and go past that limit, so the remaining time has to be measured anew after each
        // one.
        EXPECT_GE(paused.count(), 2000000) << late.count();
        // At most the last slice's late waking and its rounding up to a
        // whole millisecond.
        EXPECT_LE(paused.count(), 2001000 + late.count()) << late.count();
    }
}

}  // namespace
