// The exports of libqunbclMaintenance.so against the scripted fake
// transport.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/module_loader.h"
#include "src/quibmaintenance/qunbclMaintenance.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/fake_logger/captured_log.h"
#include "tests/ulvo/fake_transport/fake_transport.h"
#include "tests/ulvo/service_library.h"

namespace {

using faketransport::Answer;
using faketransport::CallbackCall;
using faketransport::CapturedLog;
using faketransport::Command;
using faketransport::Element;
using faketransport::FakeTransport;
using faketransport::Node;
using faketransport::Ok;
using faketransport::Reply;
using ::testing::ElementsAre;
using Params = std::vector<std::pair<std::string, std::string>>;

// Builds an element with a single attribute. A value of nullopt leaves it without text, which
// suits elements that only carry children.
Node Attributed(const std::string& name, std::optional<std::string> value, const std::string& key,
                const std::string& attribute)
{
    Node node(name, std::move(value));
    node.Attribute(key, attribute);
    return node;
}

// Wraps a state in an element marked with the job's id. Running and completed jobs share this
// shape and differ only in the two element names.
Node Job(const std::string& name, const std::string& id, const std::string& stateElement, const std::string& state)
{
    Node job = Attributed(name, std::nullopt, "jobID", id);
    job.Child(Element(stateElement, state));
    return job;
}

// Keeps names and values in the order sent, so tests can compare order as well. Attributes are
// lost here, and a test that needs them must look at the command's params directly.
Params ParamsOf(const Command& command)
{
    Params params;
    for (const Node& node : command.params) params.emplace_back(node.name, node.Value());
    return params;
}

// Value initialisation leaves the text fields empty and the paper size null, and temp_buffer 2 is
// a value for which no parameter is sent. A print with this detail therefore names just the job
// and the type.
TESTPRINT_PARAM_EX Detail(int type)
{
    TESTPRINT_PARAM_EX detail{};
    detail.type = type;
    detail.temp_buffer = 2;
    return detail;
}

// Gives each test the maintenance library, a fake transport, a captured log and a clock that moves
// only by hand or by sleeping. Print drives the usual test print, and its return value, response
// and lastJobId_ are what the tests look at.
class MaintenanceExportsTest : public ::testing::Test {
protected:
    MaintenanceExportsTest()
    {
        // With the manual clock in place the library's pauses are added up instead of waited for,
        // so tests can check their exact length.
        Fn<decltype(pmSetClockForTesting)>("pmSetClockForTesting")(&clock_);
        conn_.portTypeWord = PORT_TYPE_IPV4;
        std::strcpy(conn_.address, "192.0.2.20");
        Reset();
    }

    // A printer that names the job it opens.
    void Reset()
    {
        // Tests also call this between cases to start with an empty command list. The clock and
        // the connection are left as they are, so a test that compares pauses must note the total
        // first.
        fake_.Reset();
        // This answers each operation that a test has not scripted itself, which is why a test
        // needs to script only the step it is about.
        fake_.SetDefault(Ok({Element("ulvo:jobID", "00000042")}));
    }
    // The library holds a pointer to clock_, a member of this fixture, so it has to be taken back
    // before the member is destroyed.
    ~MaintenanceExportsTest() override { Fn<decltype(pmSetClockForTesting)>("pmSetClockForTesting")(nullptr); }

    template <class F>
    F* Fn(const char* name)
    {
        // The type comes from the caller and the lookup goes by the string, so the two must name
        // the same export. The PM macro below ensures this by using one name for both.
        return library_.Fn<F>(name);
    }

    std::vector<Command> Sent(const std::string& operation) { return faketransport::SentOf(fake_, operation); }

    // Runs a test print of `detail`; the job id is freed.
    int Print(TESTPRINT_PARAM_EX detail, int* response = nullptr, const ProgressCallbackInfo* progress = nullptr)
    {
        // The parameter block points to this function's own copy of the detail, which lasts for
        // the whole call.
        TESTPRINT_PARAM param{0, &detail};
        char* jobId = nullptr;
        int ignored = 0;
        const int result =
            Fn<decltype(pmTestPrint)>("pmTestPrint")(&conn_, &param, &jobId, response ? response : &ignored, progress);
        // The id is copied before it is released, since the buffer may not be read afterwards.
        // "(none)" marks a call that gave no id and can't be confused with an empty one.
        lastJobId_ = jobId != nullptr ? jobId : "(none)";
        Fn<decltype(pmReleaseJobID)>("pmReleaseJobID")(jobId);
        return result;
    }

    FakeTransport fake_;
    CapturedLog log_;
    platform::ManualClock clock_;
    // Declared after the transport, log and clock, so it is created later and destroyed earlier
    // than these three.
    faketransport::ServiceLibrary library_{"libqunbclMaintenance.so"};
    PrinterConnectInfo conn_{};
    std::string lastJobId_;
};

// Uses the fixture's Fn, so it works only inside tests of this fixture.
#define PM(name) Fn<decltype(::name)>(#name)

TEST_F(MaintenanceExportsTest, TypeTableDecidesWhatIsSent)
{
    // This id differs from the default 00000042, so finding it in the TestPrint parameters shows
    // that it was taken from the StartJob answer.
    fake_.On("StartJob", Ok({Element("ulvo:jobID", "00001234")}));
    int response = -1;
    ASSERT_EQ(Print(Detail(19), &response), 0);
    EXPECT_EQ(response, 0);
    EXPECT_EQ(lastJobId_, "00001234");
    // The open jobs are listed before the start: a job whose start answer
    // is lost is the one new among them.
    EXPECT_THAT(fake_.Operations(), ElementsAre("GetCapability", "GetStatus", "StartJob", "TestPrint", "EndJob"));
    EXPECT_THAT(ParamsOf(Sent("TestPrint").front()),
                ElementsAre(std::pair<std::string, std::string>{"ulvo:jobID", "00001234"},
                            std::pair<std::string, std::string>{"ulvo:type", "lf_adjust_2"}));
    // Holds for the whole sequence, not only the print: each command goes to the maintenance
    // service, and none carries a job description.
    for (const Command& command : fake_.Commands()) {
        EXPECT_EQ(command.service, "maintenance");
        EXPECT_EQ(command.Param("ulvo:job_description"), std::nullopt);
    }

    // 0 and 20 lie just outside 1 and 19, which these tests print with success. The refusal comes
    // before any traffic, so even the capability query must be missing, and the response is set to
    // 100.
    for (int type : {0, 20}) {
        Reset();
        EXPECT_EQ(Print(Detail(type), &response), 1) << type;
        EXPECT_EQ(response, 100);
        EXPECT_TRUE(fake_.Commands().empty()) << type;
        EXPECT_TRUE(log_.Contains("Illegal typeNo. [" + std::to_string(type) + "]"));
    }
}

TEST_F(MaintenanceExportsTest, ParameterPresence)
{
    struct Case {
        const char* papertype;
        const char* custom;
        const char* inputbin;
        int tempBuffer;
        const char* papersize;
        std::vector<std::string> sent;  // parameters after "ulvo:type", in order
    };
    // An empty or null text is left out, and a custom paper type goes along only with a paper
    // type: the second case gives "k1" without one and it is dropped. For temp_buffer, 0 sends OFF
    // and 1 sends ON, while 2 and -1 send nothing.
    const Case cases[] = {
        {"plain", "k1", "roll1", 0, "a4",
         {"ulvo:papersize=a4", "ulvo:papertype=plain", "ulvo:custom_papertype=k1", "ulvo:inputbin=roll1",
          "ulvo:temp_buffer=OFF"}},
        {"", "k1", "roll1", 1, nullptr, {"ulvo:inputbin=roll1", "ulvo:temp_buffer=ON"}},
        {"plain", "", "", 2, "", {"ulvo:papertype=plain"}},
        {"", "", "", -1, nullptr, {}},
    };
    for (const Case& c : cases) {
        Reset();
        TESTPRINT_PARAM_EX detail = Detail(1);
        // These three fields are arrays inside the struct, so the case texts must fit them. The
        // paper size is a pointer and can be null, which is why it is simply assigned.
        std::strcpy(detail.papertype, c.papertype);
        std::strcpy(detail.custom_papertype, c.custom);
        std::strcpy(detail.inputbin, c.inputbin);
        detail.temp_buffer = c.tempBuffer;
        detail.papersize = c.papersize;
        ASSERT_EQ(Print(detail), 0);
        const std::vector<Command> printed = Sent("TestPrint");
        // Stops the test before front() is used on an empty list, and prints the operations that
        // were sent instead.
        ASSERT_EQ(printed.size(), 1u) << ::testing::PrintToString(fake_.Operations());
        std::vector<std::string> sent;
        // The job id and type go with each print and are tested elsewhere. The rest keeps its
        // order, so a changed order of parameters fails too.
        for (const auto& [name, value] : ParamsOf(printed.front())) {
            if (name != "ulvo:jobID" && name != "ulvo:type") sent.push_back(name + "=" + value);
        }
        EXPECT_EQ(sent, c.sent) << c.papertype << "/" << c.custom << "/" << c.tempBuffer;
    }
}

// The same detail with a paper size goes through both wrappers. Nothing is reset in between, so
// the loop at the end looks at the prints of both calls.
TEST_F(MaintenanceExportsTest, WrappersNeverSendAPaperSize)
{
    TESTPRINT_PARAM_EX detail = Detail(1);
    detail.papersize = "a4";
    char* jobId = nullptr;
    int response = -1;
    ASSERT_EQ(PM(pmExecJobTestPrint)(&conn_, &detail, &jobId, &response), 0);
    // Each call hands out an id of its own, and jobId is reused for the next, so it must be
    // released first or the earlier one is lost.
    PM(pmReleaseJobID)(jobId);
    ASSERT_EQ(PM(pmExecJobTestPrintS)(&conn_, &detail, &jobId, &response, nullptr), 0);
    PM(pmReleaseJobID)(jobId);
    for (const Command& command : Sent("TestPrint")) EXPECT_EQ(command.Param("ulvo:papersize"), std::nullopt);
    // A null detail is refused with 6, and releasing a null id is allowed.
    EXPECT_EQ(PM(pmExecJobTestPrint)(&conn_, nullptr, &jobId, &response), 6);
    PM(pmReleaseJobID)(nullptr);
}

TEST_F(MaintenanceExportsTest, MismatchModeNone)
{
    struct Case {
        const char* modes;
        bool configured;
    };
    // The modes are split at commas and compared without regard to case, but blanks are not
    // trimmed: "auto,NONE" counts as having the mode, whereas " none" with its leading blank does
    // not.
    const Case cases[] = {{"auto,NONE", true}, {"auto, none", false}, {"auto", false}};
    for (const Case& c : cases) {
        Reset();
        fake_.On("GetCapability", Ok({Element("ulvo:mismatch_mode", c.modes)}));
        ASSERT_EQ(Print(Detail(1)), 0);
        std::vector<Command> configuration = Sent("SetJobConfiguration");
        ASSERT_EQ(configuration.size(), c.configured ? 1u : 0u) << c.modes;
        if (!c.configured) continue;
        // The expected stamp is made from the same manual clock the library uses, in local time,
        // so real time passing during the test can't make the two differ. It has 14 digits, which
        // fit the 16 bytes with their terminator.
        const std::time_t now = std::chrono::system_clock::to_time_t(clock_.WallNow());
        std::tm local{};
        localtime_r(&now, &local);
        char stamp[16];
        std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &local);
        EXPECT_EQ(configuration[0].Param("ulvo:datetime"), stamp);
        EXPECT_EQ(configuration[0].Param("ulvo:mismatch_mode"), "none");
        EXPECT_EQ(configuration[0].Param("ulvo:paper_size_detection"), "auto");
        // The configuration belongs to an open job, so it must come after StartJob, and before
        // TestPrint to have an effect on the print.
        EXPECT_THAT(fake_.Operations(), ElementsAre("GetCapability", "GetStatus", "StartJob", "SetJobConfiguration",
                                                    "TestPrint", "EndJob"));
    }
    // A capability query that fails is silent: the print goes on.
    Reset();
    fake_.On("GetCapability", faketransport::Ng("NotSupportService"));
    EXPECT_EQ(Print(Detail(1)), 0);
    EXPECT_TRUE(Sent("SetJobConfiguration").empty());
}

TEST_F(MaintenanceExportsTest, FailedPrintStillGivesTheJobId)
{
    fake_.On("StartJob", Ok({Element("ulvo:jobID", "00000777")}));
    // The job is already open when the print is refused. The caller gets the error 21 and the id
    // as well, and so still has to release it.
    fake_.On("TestPrint", faketransport::Ng("DeviceUseOtherJob"));
    int response = -1;
    EXPECT_EQ(Print(Detail(1), &response), 21);
    EXPECT_EQ(lastJobId_, "00000777");
    EXPECT_EQ(response, 100);  // only a successful run is evaluated
}

// `answer` is what Report returns to the library: 0 goes on, and 1 asks to stop.
struct Reports {
    std::vector<std::pair<std::string, int>> seen;
    int answer = 0;
};

// `user` must point to a Reports that outlives the print. A null text is stored as "(null)",
// because building a string from a null pointer is undefined, and it stays distinct from the empty
// text.
int Report(const char* text, int code, void* user)
{
    auto* reports = static_cast<Reports*>(user);
    reports->seen.emplace_back(text != nullptr ? text : "(null)", code);
    return reports->answer;
}

TEST_F(MaintenanceExportsTest, ProgressWhileTheEndIsAnswered)
{
    // The three callbacks are played while EndJob is being answered: one with a running job, one
    // with a reply naming no job, and one without a reply. The first is reported with code 10, the
    // second with an empty text and 99, and the third not at all.
    Answer end = Ok();
    end.callbacks.push_back(CallbackCall{QMORLET_CALLBACK_STATUS,
                                         Reply("OK", {Job("ulvo:jobinfo", "1", "ulvo:jobprogress", "Processing")}), 0});
    end.callbacks.push_back(CallbackCall{QMORLET_CALLBACK_STATUS, Reply("OK", {}), 0});
    end.callbacks.push_back(CallbackCall{QMORLET_CALLBACK_STATUS, std::nullopt, 0});  // skipped
    fake_.On("EndJob", end);
    Reports reports;
    ProgressCallbackInfo progress{&Report, &reports, 20};
    ASSERT_EQ(Print(Detail(1), nullptr, &progress), 0);
    EXPECT_THAT(reports.seen, ElementsAre(std::pair<std::string, int>{"Processing", 10},
                                          std::pair<std::string, int>{"", 99}));
    // Two reports with a pause of 100 ms each make 200. Without the lower limit it would be 40,
    // and a pause for the skipped callback would show up as 300.
    EXPECT_EQ(clock_.TotalSlept(), std::chrono::milliseconds(200));  // 20 ms acts as 100
    EXPECT_THAT(Sent("EndJob").front().callbackKinds, ElementsAre(QMORLET_CALLBACK_STATUS));

    // A callback that asks to stop is not followed by a pause.
    Reset();
    Answer stop = Ok();
    stop.callbacks.push_back(CallbackCall{QMORLET_CALLBACK_STATUS, Reply("OK", {}), 0});
    fake_.On("EndJob", stop);
    // `progress` still points to this object, so the changed answer takes effect in the next print
    // without a new callback setup.
    reports.answer = 1;
    // Reset does not turn the clock back, so the 200 ms from the first part are still in the total
    // and only the difference counts.
    const auto before = clock_.TotalSlept();
    Print(Detail(1), nullptr, &progress);
    EXPECT_EQ(clock_.TotalSlept(), before);
    // The stop request has to reach the transport as the callback's own result, or the wait for
    // the end would go on.
    EXPECT_THAT(Sent("EndJob").front().callbackResults, ElementsAre(1));
}

TEST_F(MaintenanceExportsTest, JobExecStatus)
{
    struct Case {
        const char* what;
        Answer answer;
        int result;
        int status;
        int response;
    };
    // The entry is picked by job id: in the warning case J9 is still processing, but J1 completed,
    // so the status is 3. An unknown state text gives 99. A job that isn't listed gives 14, and so
    // do both failures, so a caller must look at the result before trusting a 14.
    const Case cases[] = {
        {"processing", Ok({Job("ulvo:jobinfo", "J1", "ulvo:jobprogress", "processing")}), 0, 10, 0},
        {"completed with a warning",
         Ok({Job("ulvo:jobinfo", "J9", "ulvo:jobprogress", "processing"),
             Job("ulvo:jobcompletion_info", "J1", "ulvo:jobcompletion_status", "warning")}),
         0, 3, 0},
        {"odd text", Ok({Job("ulvo:jobinfo", "J1", "ulvo:jobprogress", "dreaming")}), 0, 99, 0},
        {"unknown job", Ok(), 0, 14, 0},
        {"printer suspended", faketransport::Ng("Suspended"), 20, 14, 100},
        {"neither OK nor NG", faketransport::Respond(Reply("maybe")), 8, 14, 100},
    };
    for (const Case& c : cases) {
        Reset();
        fake_.On("GetStatus", c.answer);
        int status = -1;
        int response = -1;
        EXPECT_EQ(PM(pmGetJobExecStatus)(&conn_, "J1", &status, &response), c.result) << c.what;
        EXPECT_EQ(status, c.status) << c.what;
        EXPECT_EQ(response, c.response) << c.what;
    }
    // Looks at the query of the last case. It asks for running and completed jobs together, and
    // the completed ones are narrowed to J1 by the jobID attribute.
    const Command sent = fake_.Commands().back();
    EXPECT_EQ(sent.service, "maintenance");
    ASSERT_EQ(sent.params.size(), 2u);
    EXPECT_EQ(sent.params[0].name, "ulvo:jobinfo");
    EXPECT_EQ(sent.params[1].name, "ulvo:jobcompletion_info");
    EXPECT_EQ(sent.params[1].attributes, (std::vector<std::pair<std::string, std::string>>{{"jobID", "J1"}}));
}

TEST_F(MaintenanceExportsTest, JobExecStatusOfABusyPrinter)
{
    conn_.portTypeWord = PORT_TYPE_USB;
    std::strcpy(conn_.address, "/dev/usb/lp0");
    // One answer serves both requests: the printer's own status tells the pre-check that it is
    // busy, and the job entry supplies the state "stopped", which is expected as 12.
    fake_.SetDefault(Ok({Element("ulvo:status", "printing"), Job("ulvo:jobinfo", "J1", "ulvo:jobprogress", "stopped")}));
    int status = -1;
    int response = -1;
    ASSERT_EQ(PM(pmGetJobExecStatus)(&conn_, "J1", &status, &response), 0);
    EXPECT_EQ(status, 12);
    std::vector<Command> sent = Sent("GetStatus");
    ASSERT_EQ(sent.size(), 2u);  // the pre-check, then the plain print status
    EXPECT_EQ(sent[1].service, "print");
    EXPECT_TRUE(sent[1].params.empty());
    // Only this one flag is tested, so other option bits may be set without failing the check.
    EXPECT_EQ(sent[1].option & QMORLET_OPTION_FLAG_1, QMORLET_OPTION_FLAG_1);
}

TEST_F(MaintenanceExportsTest, CancelJob)
{
    conn_.portTypeWord = PORT_TYPE_USB;  // never pre-checked
    // An unknown job id sets a response of its own, 16, next to the result 23. The shutdown
    // refusal further down gives 29 with the general 100.
    fake_.On("CancelJob", faketransport::Ng("IllegalJobID"));
    int response = -1;
    EXPECT_EQ(PM(pmCancelJob)(&conn_, "00001234", &response), 23);
    EXPECT_EQ(response, 16);
    EXPECT_THAT(fake_.Operations(), ElementsAre("CancelJob"));
    EXPECT_EQ(fake_.Commands().front().Param("ulvo:jobID"), "00001234");

    fake_.On("CancelJob", faketransport::Ng("ShuttingDown"));
    EXPECT_EQ(PM(pmCancelJob)(&conn_, "00001234", &response), 29);
    EXPECT_EQ(response, 100);
    // A null job id is refused with 6, like the missing detail of a test print.
    EXPECT_EQ(PM(pmCancelJob)(&conn_, nullptr, &response), 6);
}

TEST_F(MaintenanceExportsTest, CapabilityInfoAndSyncType)
{
    // One reply feeds both exports under test: the TestPrint element lists the print types, and
    // the EndJob element says how each transport is synchronised.
    Node testPrint("ulvo:TestPrint", std::nullopt);
    testPrint.Child(Node("ulvo:type", std::nullopt).Attribute("value", "nozzle_check"));
    Node endJob("vxn:EndJobResponse", std::nullopt);
    endJob.Child(Attributed("ulvo:type", "after_completion", "transport", "usb"));
    fake_.SetDefault(Ok({testPrint, endJob}));

    // Starts as a pointer that is neither null nor usable, so the null check below proves that the
    // call wrote to it even though no flags were asked for.
    MAINT_CAP* cap = reinterpret_cast<MAINT_CAP*>(1);
    uint32_t flags = 0;
    ASSERT_EQ(PM(pmGetCapabilityInfo)(&conn_, &cap, &flags), 0);
    EXPECT_EQ(cap, nullptr);
    EXPECT_EQ(flags, 0u);
    // The flags go both ways: bits 1, 2 and 4 are requested, and only 4 comes back, for the one
    // list this reply can fill.
    flags = 0x7;
    ASSERT_EQ(PM(pmGetCapabilityInfo)(&conn_, &cap, &flags), 0);
    EXPECT_EQ(flags, 4u);
    ASSERT_NE(cap, nullptr);
    ASSERT_EQ(cap->testPrintCount, 1);
    // "nozzle_check" in the reply is turned into type 1, the number a caller would put into a test
    // print.
    EXPECT_EQ(cap->testPrints[0].type, 1);
    EXPECT_EQ(cap->reservedList1, nullptr);
    PM(pmReleaseCapabilityInfo)(cap);
    PM(pmReleaseCapabilityInfo)(nullptr);

    int sync = -1;
    ASSERT_EQ(PM(pmGetTestPrintSyncType)(&conn_, &sync), 0);
    EXPECT_EQ(sync, 0);  // network0 has no entry
    // Now the "usb" entry applies, and "after_completion" is expected as 1. The added flag must
    // not keep the port from being recognised as USB.
    conn_.portTypeWord = PORT_TYPE_USB_2 | CONNECT_FLAG_NO_PRECHECK;
    ASSERT_EQ(PM(pmGetTestPrintSyncType)(&conn_, &sync), 0);
    EXPECT_EQ(sync, 1);

    fake_.SetDefault(faketransport::Ng("Initializing"));
    flags = 4;
    EXPECT_EQ(PM(pmGetCapabilityInfo)(&conn_, &cap, &flags), 28);
    // The requested 4 has to be cleared when the query fails, so a caller going by the flags
    // doesn't look for a list that was not delivered.
    EXPECT_EQ(flags, 0u);
}

}  // namespace
