// The transport library against the printer simulator: answers, jobs with
// data in both directions, callbacks, the XML it writes, sessions on threads.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "outside/transport/wire_document.h"
#include "tests/transport/loaded_transport.h"

namespace {

using testsupport::SimOptions;
using testsupport::SimProcess;
using testsupport::TransportSettingsScope;
using transporttest::Command;
using transporttest::DataOf;
using transporttest::LoadedTransport;
using transporttest::Session;
using transporttest::ValueOf;

// Bytes that a text protocol would mangle: NULs, line ends, high bytes.
std::string BinaryBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    // The step 131 is odd, so any 256 bytes in a row hold each byte value once, and the seed
    // shifts the sequence: seed 7 starts with 7, 138, 13. Two calls with different seeds therefore
    // give different data from the first generated byte on.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed) % 256);
    // The length 4 is passed because the literal holds a NUL, at which a plain C string would end.
    // Four bytes replace four, so the size the caller asked for stays the same.
    if (size > 4) bytes.replace(0, 4, "\r\n\0\xff", 4);
    return bytes;
}

// Walks the tree depth first and ends where a node has no children. A node with no attributes must
// still have a non-null array, so a reader can take the pointer without looking at the count
// first. The check is an EXPECT, so one bad node doesn't hide the others.
void ExpectEveryElementHasAttributes(const transport_node_t* nodes, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_NE(nodes[i].attributes, nullptr) << nodes[i].name;
        ExpectEveryElementHasAttributes(nodes[i].children, nodes[i].childCount);
    }
}

// Each test runs once per link, the parameter choosing between TCP and a pseudo terminal. Members
// are destroyed in reverse order, so the settings go first, then the printer, and the transport
// last. Sessions are locals of the test bodies and are gone before any of them.
class TransportAgainstPrinter : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test calls into a
        // library that didn't load.
        ASSERT_TRUE(transport_.library.IsLoaded()) << transport_.library.Error();
        SimOptions options;
        options.pty = GetParam();
        options.wireLog = true;
        // Fills both printer_ and settings_. The connect data below comes from the running
        // printer, so it can be built only after this.
        ASSERT_TRUE(transporttest::StartPrinter(options, printer_, settings_));
        connect_ = transporttest::ConnectDataOf(printer_->Connect());
    }

    // Serves StartJob and StartResource alike, since both answer with a job ID that the later
    // commands must carry. A function that returns a value can't use ASSERT, so a failed send is
    // recorded and the test goes on.
    std::string OpenJob(Session& session, const char* start)
    {
        Command command("media", start);
        command.Param("ulvo:bidi", "1").Param("ulvo:job_description", "a5c1e3");
        EXPECT_EQ(session.Send(command), QMORLET_OK);
        return ValueOf(session.Answer(), "ulvo:jobID");
    }

    LoadedTransport transport_;
    std::unique_ptr<SimProcess> printer_;
    std::unique_ptr<TransportSettingsScope> settings_;
    TransportConnectData connect_{};
};

TEST_P(TransportAgainstPrinter, StatusAnswerIsOneDocumentOfElementsWithAttributeArrays)
{
    Session session(transport_, connect_);
    Command status("print", "GetStatus");
    status.ParamWithAttribute("ulvo:jobinfo", "jobID", "00000042");
    ASSERT_EQ(session.Send(status), QMORLET_OK);
    ASSERT_EQ(session.AnswerCount(), 1u);
    const cmdspec_t& answer = session.Answer();
    EXPECT_STREQ(answer.service, "print");
    EXPECT_STREQ(answer.operation, "GetStatus");
    EXPECT_EQ(ValueOf(answer, "ulvo:response"), "OK");
    EXPECT_EQ(ValueOf(answer, "ulvo:status"), "idle");
    EXPECT_EQ(answer.appData, nullptr);
    ExpectEveryElementHasAttributes(answer.params, answer.paramCount);

    // The session stays usable for the next command of a sequence.
    Command again("print", "GetCapability");
    ASSERT_EQ(session.Send(again), QMORLET_OK);
    EXPECT_EQ(ValueOf(session.Answer(), "ulvo:mit_format_version"), "0100");
}

TEST_P(TransportAgainstPrinter, JobAndResourceCarryDataBothWays)
{
    // Larger than a pipe or terminal buffer, so it moves in many pieces.
    const std::string sent = BinaryBytes(200000, 7);
    // Another size and seed than the sent data, so a mix-up of the two directions can't pass.
    const std::string served = BinaryBytes(150000, 3);
    std::filesystem::create_directories(printer_->State() / "resources");
    // The resource's file name is the ulvo:format value that ReceiveData asks for below, which is
    // how the request finds these bytes.
    testsupport::WriteFile(printer_->State() / "resources" / "media_name", served);

    Session session(transport_, connect_);
    const std::string job = OpenJob(session, "StartJob");
    // Fatal, because the ID goes into the commands that follow and into the name of the received
    // file.
    ASSERT_EQ(job.size(), 8u);
    Command send("media", "SendData");
    send.Param("ulvo:jobID", job)
        .Param("ulvo:format", "media_unique_block")
        .Param("ulvo:custom_papertype", "custom-media-type-oxlen-00000001")
        .Data(sent);
    ASSERT_EQ(session.Send(send), QMORLET_OK);
    EXPECT_EQ(ValueOf(session.Answer(), "ulvo:response"), "OK");
    Command end("media", "EndJob");
    end.Param("ulvo:jobID", job);
    ASSERT_EQ(session.Send(end), QMORLET_OK);
    // The received file's name is the job ID, a three-digit number and the format: job 00000001
    // would give 00000001-001-media_unique_block.
    EXPECT_EQ(testsupport::ReadFile(printer_->State() / "received" / (job + "-001-media_unique_block")), sent);

    const std::string resource = OpenJob(session, "StartResource");
    Command receive("media", "ReceiveData");
    receive.Param("ulvo:jobID", resource).Param("ulvo:format", "media_name");
    ASSERT_EQ(session.Send(receive), QMORLET_OK);
    EXPECT_EQ(ValueOf(session.Answer(), "ulvo:datasize"), std::to_string(served.size()));
    // Compared inside EXPECT_TRUE so that a mismatch doesn't print 150000 binary bytes.
    EXPECT_TRUE(DataOf(session.Answer()) == served);
    Command close("media", "EndResource");
    close.Param("ulvo:jobID", resource);
    ASSERT_EQ(session.Send(close), QMORLET_OK);

    // The printer reports both as completed.
    Command status("media", "GetStatus");
    ASSERT_EQ(session.Send(status), QMORLET_OK);
    std::string completed;
    const cmdspec_t& answer = session.Answer();
    for (uint32_t i = 0; i < answer.paramCount; ++i) {
        const transport_node_t& node = answer.params[i];
        if (std::string(node.name) != "ulvo:jobcompletion_info") continue;
        // Guards the read of attributes[0] in the next statement, the attribute that holds the
        // job's ID.
        ASSERT_EQ(node.attributeCount, 1u);
        // Adds one "id=status " piece per completed job, in the answer's order. With the IDs
        // 00000001 and 00000002 the text becomes "00000001=success 00000002=success ", so the
        // check below covers order and number as well as status.
        completed += std::string(node.attributes[0].value) + "=" +
                     transporttest::FindValue(node.children, node.childCount, "ulvo:jobcompletion_status") + " ";
    }
    EXPECT_EQ(completed, job + "=success " + resource + "=success ");
}

TEST_P(TransportAgainstPrinter, EveryDocumentOnTheWireIsWellFormed)
{
    if (!testsupport::HaveCommand("xmllint")) GTEST_SKIP() << "xmllint missing";
    // Makes the printer send one report before its answer, so that a report document is among
    // those checked.
    printer_->SetFaults({"GetStatus reports 1"});
    Session session(transport_, connect_);
    // Texts and attributes that need escaping, in both directions.
    Command status("print", "GetStatus");
    // Holds the characters XML gives a meaning, the section end ]]>, a carriage return and a
    // two-byte UTF-8 letter. One written raw where markup is read, such as < or &, would make
    // xmllint refuse the document.
    status.Param("ulvo:job_description", "a < b & \"c\" 'd' ]]> \r\n\xc3\xa9")
        .ParamWithAttribute("vxn:wqoperation", "kind", "<&>\"");
    ASSERT_EQ(session.Send(status), QMORLET_OK);
    const std::string job = OpenJob(session, "StartJob");
    Command send("media", "SendData");
    send.Param("ulvo:jobID", job).Data(BinaryBytes(1000, 1));
    ASSERT_EQ(session.Send(send), QMORLET_OK);

    std::vector<std::string> names = transporttest::WireLogNames(printer_->WireLog());
    // Commands stand in the order sent, but within one command the names are alphabetical, so the
    // answer comes before its request. The 1000 data bytes add no document of their own.
    EXPECT_EQ(names, (std::vector<std::string>{"GetStatus-answer", "GetStatus-report-1", "GetStatus-request",
                                               "StartJob-answer", "StartJob-request", "SendData-answer",
                                               "SendData-request"}));
    // A broken document is reported by its path and the loop goes on to the rest.
    for (const auto& entry : std::filesystem::directory_iterator(printer_->WireLog())) {
        auto checked = testsupport::RunCommand({"xmllint", "--noout", "--nonet", entry.path().string()});
        EXPECT_EQ(checked.exitCode, 0) << entry.path();
    }
}

INSTANTIATE_TEST_SUITE_P(Links, TransportAgainstPrinter, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Pty" : "Tcp"; });

// ---- callbacks ----

struct Calls {
    std::vector<std::string> seen;  // per call: the value looked for, or "null"
    // The default -1 matches no call index, so such a recorder answers 0 every time.
    int answerOn = -1;              // the call (0-based) that answers 1
    // The parameter whose value RecordDocument notes; a test sets it before sending to look for
    // another one.
    std::string looked = "ulvo:status";
    std::vector<uint32_t> progress;
};

// The recorder is the first of the two pointers registered with the callback; the second is unused
// here. RecordProgress has them the other way round, with the counter first.
int RecordDocument(const cmdspec_t* document, void* context, void*)
{
    auto* calls = static_cast<Calls*>(context);
    if (document == nullptr) {
        calls->seen.push_back("null");
    } else {
        // The "+data" mark lets a test see from the recorded text alone whether the data had come
        // by the time of the call.
        calls->seen.push_back(ValueOf(*document, calls->looked) + (document->appData != nullptr ? "+data" : ""));
    }
    // The call is already recorded, so size minus one is its index: with answerOn 2, the third
    // call gives 3 - 1 = 2 and returns 1.
    return static_cast<int>(calls->seen.size()) - 1 == calls->answerOn ? 1 : 0;
}

int RecordProgress(const cmdspec_t*, void* counter, void* context)
{
    // Copies the number at once, because the same counter variable serves every call and would
    // later show just the last value.
    static_cast<Calls*>(context)->progress.push_back(*static_cast<uint32_t*>(counter));
    return 0;
}

// Uses the default link, as these tests are about what the library reports during a command. The
// wire log must be on, because Requests counts from it.
class TransportCallbacks : public ::testing::Test {
protected:
    void SetUp() override
    {
        SimOptions options;
        options.wireLog = true;
        ASSERT_TRUE(transporttest::StartPrinter(options, printer_, settings_));
        connect_ = transporttest::ConnectDataOf(printer_->Connect());
    }

    // Counts over the whole log of this printer, so requests from all sessions of a test add up.
    size_t Requests(const std::string& operation) const
    {
        auto operations = transporttest::RequestedOperations(printer_->WireLog());
        return static_cast<size_t>(std::count(operations.begin(), operations.end(), operation));
    }

    LoadedTransport transport_;
    std::unique_ptr<SimProcess> printer_;
    std::unique_ptr<TransportSettingsScope> settings_;
    TransportConnectData connect_{};
};

TEST_F(TransportCallbacks, StatusReportsReachKindTwoAndTheAnswerStaysTheResult)
{
    printer_->SetFaults({"GetStatus reports 2"});
    Session session(transport_, connect_);
    Calls calls;
    Command status("print", "GetStatus");
    ASSERT_EQ(session.Send(status, {{&RecordDocument, &calls, nullptr, QMORLET_CALLBACK_STATUS}}), QMORLET_OK);
    // Two reports give exactly two calls. The final answer isn't passed to this callback, or a
    // third entry would stand here.
    EXPECT_EQ(calls.seen, (std::vector<std::string>{"idle", "idle"}));
    EXPECT_EQ(ValueOf(session.Answer(), "ulvo:response"), "OK");
}

TEST_F(TransportCallbacks, QuietWaitIsReportedWithoutDocument)
{
    // A 400 ms delay holds about eight intervals of 50 ms. The test asks for just three calls,
    // which leaves room for a slow machine.
    settings_->Set("StatusReportIntervalMs", 50);
    printer_->SetFaults({"GetStatus delay 400"});
    Session session(transport_, connect_);
    Calls calls;
    Command status("print", "GetStatus");
    ASSERT_EQ(session.Send(status, {{&RecordDocument, &calls, nullptr, QMORLET_CALLBACK_STATUS}}), QMORLET_OK);
    // Fatal, since front() on an empty list is undefined.
    ASSERT_GE(calls.seen.size(), 3u);
    EXPECT_EQ(calls.seen.front(), "null");
}

TEST_F(TransportCallbacks, DataSizeIsReportedBeforeTheDataArrives)
{
    std::filesystem::create_directories(printer_->State() / "resources");
    testsupport::WriteFile(printer_->State() / "resources" / "mit_map", std::string(5000, 'm'));
    Session session(transport_, connect_);
    Command start("media", "StartResource");
    start.Param("ulvo:bidi", "1");
    ASSERT_EQ(session.Send(start), QMORLET_OK);
    Command receive("media", "ReceiveData");
    receive.Param("ulvo:jobID", ValueOf(session.Answer(), "ulvo:jobID")).Param("ulvo:format", "mit_map");
    Calls calls;
    calls.looked = "ulvo:datasize";
    ASSERT_EQ(session.Send(receive, {{&RecordDocument, &calls, nullptr, QMORLET_CALLBACK_DATA_SIZE}}), QMORLET_OK);
    // The entry has no "+data", so the size was announced while the document carried no data yet.
    // The 5000 bytes are there once Send has returned.
    EXPECT_EQ(calls.seen, std::vector<std::string>{"5000"});
    EXPECT_EQ(session.Answer().appDataSize, 5000u);
}

TEST_F(TransportCallbacks, FileDataIsSentInPiecesOfTheMemoryBoundWithProgress)
{
    testsupport::TempDir dir;
    const std::string bytes = BinaryBytes(100000, 9);
    testsupport::WriteFile(dir / "firmware.bin", bytes);
    Session session(transport_, connect_);
    Command start("print", "StartJob");
    start.Param("ulvo:bidi", "1");
    ASSERT_EQ(session.Send(start), QMORLET_OK);
    const std::string job = ValueOf(session.Answer(), "ulvo:jobID");
    Command send("print", "SendData");
    // The second argument bounds the memory used for the file, and with it the size of each piece.
    send.Param("ulvo:jobID", job).Param("ulvo:format", "firmware").DataFile(dir / "firmware.bin", 10000);
    Calls calls;
    // The test itself doesn't change this variable: the library must update it before each
    // progress call. It has to live until Send returns.
    uint32_t counter = 0;
    ASSERT_EQ(session.Send(send, {{&RecordProgress, &counter, &calls, QMORLET_CALLBACK_PROGRESS}}), QMORLET_OK);
    std::vector<uint32_t> expected;
    // The progress is a running total, not a piece size: 100000 bytes in pieces of 10000 give ten
    // values, from 10000 to 100000.
    for (uint32_t sent = 10000; sent <= 100000; sent += 10000) expected.push_back(sent);
    EXPECT_EQ(calls.progress, expected);
    EXPECT_TRUE(testsupport::ReadFile(printer_->State() / "received" / (job + "-001-firmware")) == bytes);
}

TEST_F(TransportCallbacks, StartReportRepeatsTheCommandUntilItAgrees)
{
    Session session(transport_, connect_);
    Calls calls;
    // Calls 0 and 1 return 0 and make the library send the command again; call 2 returns 1 and
    // ends it. That makes three calls and three requests.
    calls.answerOn = 2;
    Command status("print", "GetStatus");
    ASSERT_EQ(session.Send(status, {{&RecordDocument, &calls, nullptr, QMORLET_CALLBACK_START_STATUS}}), QMORLET_OK);
    EXPECT_EQ(calls.seen.size(), 3u);
    EXPECT_EQ(Requests("GetStatus"), 3u);
}

TEST_F(TransportCallbacks, StartReportRepeatsAreBounded)
{
    // The count is of repeats after the first send, so 2 allows 1 + 2 = 3 requests. The recorder
    // keeps answering 0, yet Send succeeds with the last answer as its result.
    settings_->Set("StatusRepeatCount", 2);
    Session session(transport_, connect_);
    Calls calls;
    Command status("print", "GetStatus");
    ASSERT_EQ(session.Send(status, {{&RecordDocument, &calls, nullptr, QMORLET_CALLBACK_START_STATUS}}), QMORLET_OK);
    EXPECT_EQ(Requests("GetStatus"), 3u);
    EXPECT_EQ(ValueOf(session.Answer(), "ulvo:status"), "idle");

    // A wait for jobs the printer never names ends by the exchange limit,
    // however many repeats the count would still allow.
    settings_->Set("StatusRepeatCount", 1000000);
    settings_->Set("ExchangeTimeoutMs", 300);
    Session waiting(transport_, connect_);
    Calls never;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(waiting.Send(status, {{&RecordDocument, &never, nullptr, QMORLET_CALLBACK_START_STATUS}}),
              QMORLET_E_TIMEOUT);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // More than one call shows that the limit spans the repeats together, and that the time wasn't
    // spent waiting in a single exchange.
    EXPECT_GT(never.seen.size(), 1u);
}

// ---- the XML of a response document ----

TEST_F(TransportCallbacks, ResponseDocumentIsWrittenBackAsUlvoXml)
{
    testsupport::WriteFile(printer_->State() / "capability.xml",
                           "<ulvo:param_set xmlns:ulvo='u' xmlns:vxn='v'><ulvo:format>pop_header</ulvo:format>"
                           "<vxn:wqmode level='2'>3</vxn:wqmode><ulvo:papertype_info_list><ulvo:papertype_info "
                           "id='k1'><ulvo:visible>ON</ulvo:visible></ulvo:papertype_info></ulvo:papertype_info_list>"
                           "</ulvo:param_set>");
    Session session(transport_, connect_);
    Command capability("media", "GetCapability");
    ASSERT_EQ(session.Send(capability), QMORLET_OK);

    uint32_t size = 0;
    // A null buffer of size 0 asks for the size alone and counts as success. One byte too few, as
    // tried next, is refused but still reports the full size, so a caller can allocate and call
    // again.
    ASSERT_EQ(transport_.createXml(&session.Answer(), nullptr, 0, &size, nullptr, 0), QMORLET_OK);
    std::string text(size, '\0');
    uint32_t written = 0;
    EXPECT_EQ(transport_.createXml(&session.Answer(), text.data(), size - 1, &written, nullptr, 0),
              QMORLET_E_PARAMETER);
    EXPECT_EQ(written, size);
    ASSERT_EQ(transport_.createXml(&session.Answer(), text.data(), size, &written, nullptr, 0), QMORLET_OK);
    EXPECT_EQ(written, size);

    // Read back as the media library reads a saved answer: the vendor
    // prefix is declared although the caller passed no namespaces.
    ulvowire::Document document;
    ASSERT_TRUE(ulvowire::ParseDocument(text, ulvowire::kAnswerRoot,
                                        {{"vxn", transporttest::VendorUri()}}, {}, document))
        << text;
    // The file gives three parameters and the answer has one before them, so the format is at
    // index 1, vxn:wqmode at 2 and the list at 3. Fatal, because the checks below index into them.
    ASSERT_EQ(document.params.size(), 4u);
    EXPECT_EQ(document.params[2].name, "vxn:wqmode");
    EXPECT_EQ(document.params[2].attributes[0].value, "2");
    EXPECT_EQ(document.params[3].children[0].attributes[0].value, "k1");
    if (testsupport::HaveCommand("xmllint")) {
        // Matching by local name finds param_set at any depth and under any prefix, so a second
        // one nested inside the first would be counted too.
        auto count = testsupport::RunCommand(
            {"xmllint", "--xpath", "count(//*[local-name()='param_set'])", "-"}, text);
        EXPECT_EQ(count.output, "1\n");
    }
}

// ---- sessions ----

TEST_F(TransportCallbacks, TwoSessionsOnTwoThreadsEachGetTheirAnswers)
{
    // Both threads add to it, so it must be atomic.
    std::atomic<int> failures{0};
    auto run = [&](const char* service) {
        // Each thread has a session of its own, while the loaded library and the connect data are
        // shared.
        Session session(transport_, connect_);
        for (int i = 0; i < 20; ++i) {
            Command start(service, "StartJob");
            start.Param("ulvo:bidi", "1");
            if (session.Send(start) != QMORLET_OK) ++failures;
            Command end(service, "EndJob");
            end.Param("ulvo:jobID", ValueOf(session.Answer(), "ulvo:jobID"));
            // The answer is read only if the send succeeded. Comparing the service catches an
            // answer that went to the other thread's session, since the two threads use different
            // services.
            if (session.Send(end) != QMORLET_OK || ValueOf(session.Answer(), "ulvo:response") != "OK" ||
                std::string(session.Answer().service) != service)
                ++failures;
        }
    };
    std::thread first(run, "media");
    std::thread second(run, "print");
    // Both joins must come before the count is read and before the locals that the threads hold by
    // reference go away.
    first.join();
    second.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(TransportCallbacks, SessionHandlesAreCheckedAndAnswersFreedOnce)
{
    Session session(transport_, connect_);
    Command status("print", "GetStatus");
    ASSERT_EQ(session.Send(status), QMORLET_OK);
    // Kept as a bare pointer so that the same address can be passed again after it is freed; the
    // test doesn't read through it.
    cmdspec_t* answer = session.Responses();
    transport_.freeResponse(answer, 1);
    transport_.freeResponse(answer, 1);  // a second free of the same array is ignored
    session.Release();                   // (a third, through the helper)

    void* handle = transport_.initialize(&connect_, 1, "print", "GetStatus");
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(transport_.terminate(handle), QMORLET_OK);
    // A handle that has been ended must be recognised as unknown and give an error, not be ended
    // twice.
    EXPECT_EQ(transport_.terminate(handle), QMORLET_E_SESSION);
    cmdspec_t* responses = nullptr;
    // Starts at a value other than 0, so the check at the end shows that sendCommand clears it
    // even when it refuses the handle.
    uint32_t count = 7;
    Command again("print", "GetStatus");
    EXPECT_EQ(transport_.sendCommand(&connect_, nullptr, nullptr, again.Spec(), nullptr, 0, &responses, &count,
                                     nullptr, handle, nullptr, 0),
              QMORLET_E_SESSION);
    EXPECT_EQ(responses, nullptr);
    EXPECT_EQ(count, 0u);
}

}  // namespace
