// Each transport code from a real cause, seen twice: as the code of the
// transport's SendCommand, and as the result of a command sequence of the
// device command core that meets the same cause.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "src/shared/core_clock.h"
#include "src/ulvoseq/sequence.h"
#include "tests/transport/loaded_transport.h"

namespace {

using testsupport::SimOptions;
using testsupport::SimProcess;
using testsupport::TransportSettingsScope;
using transporttest::Command;
using transporttest::Session;
using transporttest::ValueOf;

// Selects the commands of a case. RunTransport sends them one by one, and RunSequence lets the
// command core drive the same exchange.
enum class Run {
    kStatus,        // GetStatus
    kReceive,       // StartResource, ReceiveData of a 1000-byte resource
    kSendFile,      // StartJob, SendData of a file that does not exist
    kSendCancelled, // StartJob, SendData whose progress report asks to stop
};

// Selects what the connection points at. The two pty kinds start the simulator on a
// pseudo-terminal; the others start it on TCP, even where its port is then not used.
enum class Link {
    kTcp,
    kRefused,      // a TCP port nobody listens on
    kPortType7,    // a port type the transport does not know
    kPty,
    kPtyHeld,      // the device held by another session
};

// One cause with the two numbers it has to produce. The numbering differs between the layers: a
// QMORLET_E_TIMEOUT of the transport, for example, is result 4 of a sequence.
struct Case {
    const char* name;
    Link link;
    Run run;
    // Lines for the simulator, each a command name and what goes wrong with it, as in "GetStatus
    // delay 2000".
    std::vector<std::string> faults;
    // Transport settings by name, applied on top of the scope's own. They shorten limits so that a
    // fault trips them quickly.
    std::vector<std::pair<std::string, uint32_t>> settings;
    int transportCode;
    uint32_t sequenceResult;
};

// The numbers of a row belong together. A delay of 2000 ms has to exceed the answer limit of 300
// ms by a clear margin, and the data limit of 999 is one byte less than the 1000-byte resource
// that SetUp writes. Change one and the other has to follow.
const Case kCases[] = {
    {"Refused", Link::kRefused, Run::kStatus, {}, {}, QMORLET_E_CONNECT, 3},
    {"NoAnswerInTime", Link::kTcp, Run::kStatus, {"GetStatus delay 2000"}, {{"AnswerTimeoutMs", 300}},
     QMORLET_E_TIMEOUT, 4},
    {"NoAnswerInTimeOnDevice", Link::kPty, Run::kStatus, {"GetStatus delay 2000"}, {{"AnswerTimeoutMs", 300}},
     QMORLET_E_TIMEOUT, 4},
    {"AnswerCutShort", Link::kTcp, Run::kStatus, {"GetStatus cut 60"}, {}, QMORLET_E_IO, 5},
    {"ConnectionDropped", Link::kTcp, Run::kStatus, {"GetStatus drop"}, {}, QMORLET_E_IO, 5},
    {"MalformedAnswer", Link::kTcp, Run::kStatus, {"GetStatus malformed"}, {}, QMORLET_E_RESPONSE, 8},
    {"MalformedAnswerOnDevice", Link::kPty, Run::kStatus, {"GetStatus malformed"}, {}, QMORLET_E_RESPONSE, 8},
    {"PrinterBusy", Link::kTcp, Run::kStatus, {"GetStatus busy"}, {}, QMORLET_E_BUSY, 2},
    {"DeviceHeldElsewhere", Link::kPtyHeld, Run::kStatus, {}, {}, QMORLET_E_BUSY, 2},
    {"DataBeyondTheLimit", Link::kTcp, Run::kReceive, {}, {{"MaxDataBytes", 999}}, QMORLET_E_NOMEMORY, 7},
    {"DataAnnouncedBeyondAnyLimit", Link::kTcp, Run::kReceive, {"ReceiveData oversize"}, {}, QMORLET_E_NOMEMORY, 7},
    {"DataStalls", Link::kTcp, Run::kReceive, {"ReceiveData stall"}, {{"DataTimeoutMs", 300}},
     QMORLET_E_DATA_TIMEOUT, 32},
    // Bytes keep moving, but the whole exchange has its limit.
    {"EndlessStatusReports", Link::kTcp, Run::kStatus, {"GetStatus reports 100000 20"}, {{"ExchangeTimeoutMs", 300}},
     QMORLET_E_TIMEOUT, 4},
    {"AnswerTrickles", Link::kTcp, Run::kStatus, {"GetStatus trickle 20"}, {{"ExchangeTimeoutMs", 300}},
     QMORLET_E_TIMEOUT, 4},
    {"AnswersToOtherExchanges", Link::kTcp, Run::kStatus, {"GetStatus stray 100000 5"},
     {{"ExchangeTimeoutMs", 300}}, QMORLET_E_TIMEOUT, 4},
    {"AnswerTricklesOnDevice", Link::kPty, Run::kStatus, {"GetStatus trickle 20"}, {{"ExchangeTimeoutMs", 300}},
     QMORLET_E_TIMEOUT, 4},
    {"DataFileMissing", Link::kTcp, Run::kSendFile, {}, {}, QMORLET_E_DATAFILE, 30},
    {"CallerStops", Link::kTcp, Run::kSendCancelled, {}, {}, QMORLET_E_CANCELLED, 27},
    {"UnknownPortType", Link::kPortType7, Run::kStatus, {}, {}, QMORLET_E_UNSUPPORTED, 36},
};

// A loopback port that refuses connections: bound once, then closed.
uint16_t RefusingPort()
{
    // The address has port 0, so the system picks a free port at bind, and getsockname then tells
    // which one. The socket never listens, and after the close a connection to that port is
    // refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), length);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A return value other than 0 asks the transport to stop sending. StopReport does the same for the
// command core, whose callback has another signature.
int StopAtOnce(const cmdspec_t*, void*, void*)
{
    return 1;
}

int StopReport(const char*, int, void*)
{
    return 1;
}

// Runs one row of the table. The simulator and the settings are held by pointer, because their
// construction depends on the row and has to wait for SetUp.
class FailureCodes : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        // Replaces the clock of the command core for the whole process; TearDown takes it away
        // again before clock_ is destroyed.
        core::SetClockForTesting(&clock_);
        const Case& c = GetParam();
        SimOptions options;
        options.pty = c.link == Link::kPty || c.link == Link::kPtyHeld;
        options.faults = c.faults;
        printer_ = std::make_unique<SimProcess>(options);
        ASSERT_TRUE(printer_->Started()) << printer_->StartError();
        std::filesystem::create_directories(printer_->State() / "resources");
        // The resource that the receive cases ask for by the name "blob".
        testsupport::WriteFile(printer_->State() / "resources" / "blob", std::string(1000, 'b'));
        // In the refused case the simulator runs all the same, but the settings lead to a port
        // without a listener.
        settings_ = std::make_unique<TransportSettingsScope>(c.link == Link::kRefused ? RefusingPort()
                                                                                       : printer_->Port());
        for (const auto& [name, value] : c.settings) settings_->Set(name, value);
        connect_ = printer_->Connect();
        // The pre-check would answer for the device before the command does.
        connect_.portTypeWord |= CONNECT_FLAG_NO_PRECHECK;
        // Swaps the type bits alone, so the flag set just above stays in the word.
        if (c.link == Link::kPortType7) connect_.portTypeWord = (connect_.portTypeWord & ~PORT_TYPE_MASK) | 7;
        // A second session sends one command to take hold of the device and stays alive in
        // holder_. Both runs of the test then find the device in use.
        if (c.link == Link::kPtyHeld) {
            holder_ = std::make_unique<Session>(transport_, transporttest::ConnectDataOf(connect_));
            Command status("print", "GetStatus");
            ASSERT_EQ(holder_->Send(status), QMORLET_OK);
        }
    }
    void TearDown() override { core::SetClockForTesting(nullptr); }

    // Meets the cause with bare transport calls and returns the first code that is not QMORLET_OK.
    // The data cases first start a job, because ReceiveData and SendData have to name its id.
    int RunTransport()
    {
        const Case& c = GetParam();
        Session session(transport_, transporttest::ConnectDataOf(connect_));
        if (c.run == Run::kStatus) {
            Command status("print", "GetStatus");
            return session.Send(status);
        }
        Command start("media", c.run == Run::kReceive ? "StartResource" : "StartJob");
        start.Param("ulvo:bidi", "1");
        if (int code = session.Send(start); code != QMORLET_OK) return code;
        const std::string job = ValueOf(session.Answer(), "ulvo:jobID");
        // The printer takes one media job at a time: the sequence's run
        // that follows needs this one gone.
        struct Cancel {
            // The destructor runs after the return value has been computed, so the cancel cannot
            // change the code under test; its own result is ignored. It uses session and job by
            // reference and is declared after both, so they still exist when it runs.
            Session& session;
            const std::string& job;
            ~Cancel()
            {
                Command cancel("media", "CancelJob");
                cancel.Param("ulvo:jobID", job);
                session.Send(cancel);
            }
        } cancel{session, job};
        if (c.run == Run::kReceive) {
            Command receive("media", "ReceiveData");
            receive.Param("ulvo:jobID", job).Param("ulvo:format", "blob");
            return session.Send(receive);
        }
        Command send("media", "SendData");
        send.Param("ulvo:jobID", job);
        if (c.run == Run::kSendFile) {
            send.DataFile(testsupport::BinaryFolder() / "no-such-file.bin", 0);
            return session.Send(send);
        }
        // The callback entry needs a context pointer, but StopAtOnce never reads it.
        uint32_t counter = 0;
        send.Data(std::string(300000, 'd'));
        return session.Send(send, {{&StopAtOnce, &counter, nullptr, QMORLET_CALLBACK_PROGRESS}});
    }

    // Meets the same cause through the command core, which opens its own connection. The requests
    // carry numbers where RunTransport has names: 1 for GetStatus, 2 for ReceiveData and 8 for
    // SendData. A status is sent as the start phase of a simple sequence, a data command as the
    // body of a job sequence.
    uint32_t RunSequence()
    {
        const Case& c = GetParam();
        CResponseFilter filter;
        if (c.run == Run::kStatus) {
            CSimpleSeq sequence;
            CSimpleRequest status("print", 1, sequence.GetJobDescription(), kPhaseStart);
            return sequence.startAll(&status, &connect_, &filter);
        }
        if (c.run == Run::kReceive) {
            CJobSeq sequence(0, false);
            CSimpleRequest receive("media", 2, "", kPhaseBody);
            receive.addParam("ulvo:format", "blob");
            return sequence.startAll(&receive, &connect_, &filter);
        }
        CJobSeq sequence;
        CSimpleRequest send("media", 8, sequence.GetJobDescription(), kPhaseBody);
        // The sequence gets a pointer to this record, so it is declared out here, where it lives
        // until startAll returns.
        ProgressCallbackInfo stop{&StopReport, nullptr, 0};
        if (c.run == Run::kSendFile) {
            send.setAppDataPath((testsupport::BinaryFolder() / "no-such-file.bin").c_str(), 0);
        } else {
            std::string data(300000, 'd');
            send.SetAppData(data.data(), static_cast<uint32_t>(data.size()));
            sequence.SetBodyProgress(&stop, 0);
        }
        return sequence.startAll(&send, &connect_, &filter);
    }

    transporttest::PrivateComlibLog log_;
    platform::ManualClock clock_;
    transporttest::LoadedTransport transport_;
    std::unique_ptr<SimProcess> printer_;
    std::unique_ptr<TransportSettingsScope> settings_;
    // Members are destroyed in reverse order, so the holding session goes before the settings, the
    // simulator and the transport it depends on.
    std::unique_ptr<Session> holder_;
    PrinterConnectInfo connect_{};
};

TEST_P(FailureCodes, SurfaceAsTransportCodeAndSequenceResult)
{
    // The transport goes first and cancels its job on the way out; otherwise the sequence could
    // meet an occupied printer instead of the cause under test.
    EXPECT_EQ(RunTransport(), GetParam().transportCode);
    EXPECT_EQ(RunSequence(), GetParam().sequenceResult);
}

// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Causes, FailureCodes, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Codes that only a caller's mistake produces.
TEST(FailureCodesOfCallers, BadArgumentsAndSessions)
{
    transporttest::LoadedTransport transport;
    SimProcess printer;
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    TransportSettingsScope settings(printer.Port());
    const TransportConnectData connect = transporttest::ConnectDataOf(printer.Connect());
    Session session(transport, connect);
    cmdspec_t* responses = nullptr;
    uint32_t count = 0;
    // The connection and the session are valid here, so the missing command is the one thing that
    // can be refused.
    EXPECT_EQ(transport.sendCommand(&connect, nullptr, nullptr, nullptr, nullptr, 0, &responses, &count, nullptr,
                                    session.Handle(), nullptr, 0),
              QMORLET_E_PARAMETER);

    struct Bad {
        const char* what;
        std::string name;
        std::string value;
    };
    // The first, second and fourth break the rules for names and the third those for values: XML
    // 1.0 allows no blank in a name and no character 1 in text.
    for (const Bad& bad : {Bad{"name with a blank", "ulvo:bad name", "x"}, Bad{"undeclared prefix", "foo:x", "1"},
                           Bad{"control character", "ulvo:format", std::string("a\x01", 2)},
                           Bad{"namespace declaration", "xmlns:ulvo", "u"}}) {
        Command command("print", "GetStatus");
        command.Param(bad.name, bad.value);
        EXPECT_EQ(session.Send(command), QMORLET_E_PARAMETER) << bad.what;
    }
    // Memory data and a file at once.
    Command both("print", "GetStatus");
    // Either source would do alone; the command is refused because it has both.
    both.Data("x").DataFile("/dev/null", 0);
    EXPECT_EQ(session.Send(both), QMORLET_E_PARAMETER);

    TransportConnectData other = connect;
    // Just the address differs, so the refusal has to come from comparing it with the one the
    // session was opened for.
    std::snprintf(other.address, sizeof other.address, "127.0.0.2");
    Command status("print", "GetStatus");
    EXPECT_EQ(transport.sendCommand(&other, nullptr, nullptr, status.Spec(), nullptr, 0, &responses, &count, nullptr,
                                    session.Handle(), nullptr, 0),
              QMORLET_E_SESSION)
        << "a session belongs to the printer it was opened for";
    // The right printer but no session handle gives the same code as a foreign session.
    EXPECT_EQ(transport.sendCommand(&connect, nullptr, nullptr, status.Spec(), nullptr, 0, &responses, &count,
                                    nullptr, nullptr, nullptr, 0),
              QMORLET_E_SESSION);

    // The session still works after all that.
    EXPECT_EQ(session.Send(status), QMORLET_OK);
}

// Code 1 from a real cause: the system has no descriptor left for the
// connection. Only the transport is asked; the command core around it would
// fail earlier, at loading its libraries.
TEST(FailureCodesOfTheSystem, NoDescriptorLeftForTheConnection)
{
    transporttest::LoadedTransport transport;
    SimProcess printer;
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    TransportSettingsScope settings(printer.Port());
    Session session(transport, transporttest::ConnectDataOf(printer.Connect()));
    Command status("print", "GetStatus");

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    // The system hands out the lowest free descriptor, so this number marks where the next one
    // would go. If it is 7, then 0 to 6 are in use, and a limit of 7 leaves no room even though 7
    // itself is closed again.
    const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    rlimit exhausted = saved;
    // Lowers the soft limit alone; the hard limit stays, so the old value can be set again without
    // special rights.
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    // The code is kept and compared after the limit is back. An assertion that fails in between
    // could leave the function with the limit still lowered for the tests that follow.
    const int code = session.Send(status);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
    EXPECT_EQ(code, QMORLET_E_FAILED);

    // With descriptors back the same session connects.
    EXPECT_EQ(session.Send(status), QMORLET_OK);
}

TEST(FailureCodesOfCallers, DevicePathMustNameADevice)
{
    transporttest::LoadedTransport transport;
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "plain", "keep me");
    // A regular file, a path with nothing behind it and a relative path: three ways of not naming
    // a device, all reported as a failed connection.
    for (const std::string& path : {(dir / "plain").string(), (dir / "missing").string(), std::string("relative")}) {
        TransportConnectData connect{};
        connect.portType = PORT_TYPE_USB;
        std::snprintf(connect.address, sizeof connect.address, "%s", path.c_str());
        Session session(transport, connect);
        Command status("print", "GetStatus");
        EXPECT_EQ(session.Send(status), QMORLET_E_CONNECT) << path;
    }
    // The refusal has to come before anything is written, or the command would have changed the
    // file.
    EXPECT_EQ(testsupport::ReadFile(dir / "plain"), "keep me");
}

}  // namespace
