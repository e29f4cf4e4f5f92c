// libqunbclMaintenance.so end to end: the real transport against the printer
// simulator, whose test prints go on printing for three status queries
// (sim/default_state/maintenance.ini).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "src/quibmaintenance/qunbclMaintenance.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/service_library.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Drives the maintenance library through its exported functions against a running simulator, once
// over a network link and once over a pseudo-terminal that stands for USB. The fixture starts the
// simulator, points the transport settings at its port, connects and puts a manual clock into the
// library. Tests then start prints, ask for their state and read the wire log to see what was
// sent. The simulator counts status queries, so the number and order of calls decide what a print
// reports.
testsupport::SimOptions Options(bool pty)
{
    testsupport::SimOptions options;
    options.pty = pty;
    options.wireLog = true;
    return options;
}

class MaintenanceSimTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(printer_.Started()) << printer_.StartError();
        settings_ = std::make_unique<testsupport::TransportSettingsScope>(printer_.Port());
        conn_ = printer_.Connect();
        Fn<decltype(pmSetClockForTesting)>("pmSetClockForTesting")(&clock_);
    }
    // The library was given a pointer to clock_, so it is taken back while the fixture still
    // exists.
    void TearDown() override { Fn<decltype(pmSetClockForTesting)>("pmSetClockForTesting")(nullptr); }

    template <class F>
    F* Fn(const char* name)
    {
        return library_.Fn<F>(name);
    }

    // Starts a test print of `type`; its job id.
    std::string Print(int type, int* result, const ProgressCallbackInfo* progress = nullptr)
    {
        TESTPRINT_PARAM_EX detail{};
        detail.type = type;
        std::strcpy(detail.papertype, "plain");
        std::strcpy(detail.inputbin, "roll1");
        detail.temp_buffer = 0;
        char* jobId = nullptr;
        int response = -1;
        *result = Fn<decltype(pmExecJobTestPrintS)>("pmExecJobTestPrintS")(&conn_, &detail, &jobId, &response,
                                                                           progress);
        EXPECT_EQ(response, 0);
        // The id is copied before the library's string is released; after that the pointer must
        // not be used.
        std::string id = jobId != nullptr ? jobId : "";
        Fn<decltype(pmReleaseJobID)>("pmReleaseJobID")(jobId);
        return id;
    }

    // Each call spends one of the status queries for which the simulated print stays in progress,
    // so an extra call in a test shifts the later results.
    int Status(const std::string& jobId)
    {
        int status = -1;
        int response = -1;
        EXPECT_EQ(Fn<decltype(pmGetJobExecStatus)>("pmGetJobExecStatus")(&conn_, jobId.c_str(), &status, &response), 0);
        EXPECT_EQ(response, 0);
        return status;
    }

    // Names of the documents of one operation in the wire log.
    std::vector<fs::path> Logged(const std::string& operation, const std::string& kind)
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(printer_.WireLog())) {
            const std::string name = entry.path().filename().string();
            // The dashes bound the operation name: -TestPrint-request does not match a longer name
            // that merely begins or ends with TestPrint.
            if (name.find("-" + operation + "-" + kind) != std::string::npos) files.push_back(entry.path());
        }
        // A directory is listed in no fixed order; sorting gives callers that take the first file
        // a stable choice.
        std::sort(files.begin(), files.end());
        return files;
    }

    // Members are destroyed in reverse order, so the library and the settings go before the
    // simulator they depend on.
    testsupport::SimProcess printer_{Options(GetParam())};
    std::unique_ptr<testsupport::TransportSettingsScope> settings_;
    PrinterConnectInfo conn_{};
    platform::ManualClock clock_;
    faketransport::ServiceLibrary library_{"libqunbclMaintenance.so"};
};

// Takes both the function type and the name to look up from one token, so that the two cannot
// disagree.
#define PM(name) Fn<decltype(::name)>(#name)

TEST_P(MaintenanceSimTest, CapabilitiesAndEndJobAnswer)
{
    MAINT_CAP* cap = nullptr;
    uint32_t flags = PM_CAP_TESTPRINT;
    ASSERT_EQ(PM(pmGetCapabilityInfo)(&conn_, &cap, &flags), 0);
    EXPECT_EQ(flags, PM_CAP_TESTPRINT);
    ASSERT_NE(cap, nullptr);
    ASSERT_EQ(cap->testPrintCount, 5);
    std::vector<int> types;
    for (int i = 0; i < cap->testPrintCount; ++i) types.push_back(cap->testPrints[i].type);
    EXPECT_THAT(types, ElementsAre(1, 2, 13, 19, 8));
    EXPECT_STREQ(cap->testPrints[3].custom_papertype, "custom-media-type-oxlen-00001234");
    EXPECT_EQ(cap->testPrints[4].id, 8u);
    PM(pmReleaseCapabilityInfo)(cap);

    int sync = -1;
    ASSERT_EQ(PM(pmGetTestPrintSyncType)(&conn_, &sync), 0);
    EXPECT_EQ(sync, GetParam() ? 1 : 0);  // the USB link waits for the print
}

TEST_P(MaintenanceSimTest, TestPrintRunsToCompletion)
{
    struct Seen {
        std::vector<std::pair<std::string, int>> reports;
    } seen;
    // The callback captures nothing, since it has to convert to a plain function pointer; the list
    // of reports reaches it through the user pointer, so seen must outlive the print.
    ProgressCallbackInfo progress{[](const char* text, int code, void* user) {
                                      static_cast<Seen*>(user)->reports.emplace_back(text, code);
                                      return 0;
                                  },
                                  &seen, 250};
    int result = -1;
    const std::string jobId = Print(19, &result, &progress);
    ASSERT_EQ(result, 0);
    ASSERT_EQ(jobId.size(), 8u);

    // The printer may skip its paper checks: it is told to.
    ASSERT_EQ(Logged("SetJobConfiguration", "request").size(), 1u);
    const std::string configuration = testsupport::ReadFile(Logged("SetJobConfiguration", "request")[0]);
    EXPECT_NE(configuration.find("none</ulvo:mismatch_mode>"), std::string::npos);
    EXPECT_NE(configuration.find("auto</ulvo:paper_size_detection>"), std::string::npos);
    EXPECT_NE(testsupport::ReadFile(Logged("TestPrint", "request")[0]).find("lf_adjust_2"), std::string::npos);

    if (GetParam()) {
        // Over USB the EndJob answer waits for the print, which reports its
        // progress meanwhile; every report pauses by the caller's interval.
        EXPECT_THAT(seen.reports, ElementsAre(std::pair<std::string, int>{"processing", 10},
                                              std::pair<std::string, int>{"processing", 10},
                                              std::pair<std::string, int>{"processing", 10}));
        // Three reports of 250 ms each make 750 ms, which the manual clock only counts.
        EXPECT_EQ(clock_.TotalSlept(), std::chrono::milliseconds(750));
        // The three reports used up the queries during which the print runs, so the first one
        // asked here already finds it done.
        EXPECT_EQ(Status(jobId), PM_JOB_SUCCESS);
    } else {
        // Over the network EndJob is answered at once; the print goes on.
        EXPECT_TRUE(seen.reports.empty());
        EXPECT_EQ(Status(jobId), PM_JOB_PROCESSING);
        EXPECT_EQ(Status(jobId), PM_JOB_PROCESSING);
        EXPECT_EQ(Status(jobId), PM_JOB_PROCESSING);
        EXPECT_EQ(Status(jobId), PM_JOB_SUCCESS);
    }
}

TEST_P(MaintenanceSimTest, TestPrintCancelledMidway)
{
    if (GetParam()) GTEST_SKIP() << "over USB the print has ended before EndJob is answered";
    int result = -1;
    const std::string jobId = Print(1, &result);
    ASSERT_EQ(result, 0);
    // One query leaves the print with two more to go, so the cancel meets a running job.
    EXPECT_EQ(Status(jobId), PM_JOB_PROCESSING);
    int response = -1;
    ASSERT_EQ(PM(pmCancelJob)(&conn_, jobId.c_str(), &response), 0);
    EXPECT_EQ(response, 0);
    EXPECT_EQ(Status(jobId), PM_JOB_CANCELLED);

    // An ended job cannot be cancelled again.
    EXPECT_EQ(PM(pmCancelJob)(&conn_, jobId.c_str(), &response), 23);
    EXPECT_EQ(response, PM_RESPONSE_ILLEGAL_JOB_ID);
}

TEST_P(MaintenanceSimTest, PrinterWithoutMismatchModeNone)
{
    const fs::path file = printer_.State() / "maintenance_capability.xml";
    std::string text = testsupport::ReadFile(file);
    const std::string modes = "<ulvo:mismatch_mode>auto,none</ulvo:mismatch_mode>";
    // replace would throw if the text were not there, so a changed default state stops the test
    // here.
    ASSERT_NE(text.find(modes), std::string::npos);
    // The added blank puts a space in front of the second mode, which is then not taken as none:
    // the print succeeds, but no SetJobConfiguration is sent.
    text.replace(text.find(modes), modes.size(), "<ulvo:mismatch_mode>auto, none</ulvo:mismatch_mode>");
    testsupport::WriteFile(file, text);
    int result = -1;
    Print(2, &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Logged("SetJobConfiguration", "request").empty());
}

TEST_P(MaintenanceSimTest, BusyPrinterAndRefusedPrint)
{
    int result = -1;
    const std::string jobId = Print(1, &result);
    ASSERT_EQ(result, 0);
    // A busy printer refuses the job query; its print status still tells.
    printer_.SetFaults({"maintenance/GetStatus busy times=1"});
    int status = -1;
    int response = -1;
    EXPECT_EQ(PM(pmGetJobExecStatus)(&conn_, jobId.c_str(), &status, &response), 0);
    // Over USB the print ended before its id came back; over the network it is still running.
    EXPECT_EQ(status, GetParam() ? PM_JOB_SUCCESS : PM_JOB_PROCESSING);

    printer_.SetFaults({"maintenance/TestPrint ng DeviceUseOtherJob times=1"});
    TESTPRINT_PARAM_EX detail{};
    detail.type = 8;
    detail.temp_buffer = 2;
    char* failedId = nullptr;
    // The call fails with 21, yet hands out an id, so the caller has to release the id on failure
    // too.
    EXPECT_EQ(PM(pmExecJobTestPrint)(&conn_, &detail, &failedId, &response), 21);
    EXPECT_EQ(response, PM_RESPONSE_NONE);
    ASSERT_NE(failedId, nullptr);
    EXPECT_EQ(std::strlen(failedId), 8u);  // the job the printer opened
    PM(pmReleaseJobID)(failedId);
}

// false gives the Network runs and true the Usb runs; these words end up in the test names.
INSTANTIATE_TEST_SUITE_P(Links, MaintenanceSimTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Usb" : "Network"; });

}  // namespace
