// libqunbclPrint.so end to end: the real transport against the printer
// simulator and its default state (a 44-inch roll and sheet printer).

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "src/quibprint/qunbclPrint.h"
#include "tests/support/sim_process.h"
#include "tests/support/test_support.h"
#include "tests/ulvo/service_library.h"
#include "tests/ulvo/sim_library_test.h"

namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

class PrintSimTest : public faketransport::SimLibraryTest {
protected:
    explicit PrintSimTest(bool pty = false) : SimLibraryTest("libqunbclPrint.so", "PPSetClockForTesting", pty) {}

    // Replaces one element of the printer's status answer.
    void EditStatus(const std::string& from, const std::string& to)
    {
        const fs::path file = printer_.State() / "status.xml";
        std::string text = testsupport::ReadFile(file);
        const size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
        testsupport::WriteFile(file, text);
    }
};

#define PP(name) Fn<decltype(::name)>(#name)

TEST_F(PrintSimTest, Status)
{
    STATUS_INFO* info = nullptr;
    uint32_t flags = 0x3F;
    ASSERT_EQ(PP(PPGetStatusInfo)(&connect_, &info, &flags), 0u);
    EXPECT_EQ(flags, 0x3Fu);
    EXPECT_STREQ(info->status, "idle");
    ASSERT_EQ(info->statusDetailCount, 1u);
    EXPECT_EQ(info->statusDetails[0].errorCode, 0x3A01u);
    ASSERT_EQ(info->statusDetails[0].colorCount, 1u);
    EXPECT_STREQ(info->statusDetails[0].colors[0], "light_cyan");
    ASSERT_EQ(info->markerCount, 6u);
    EXPECT_STREQ(info->markers[4].color, "light_cyan");
    EXPECT_EQ(info->markers[4].level, 8);
    EXPECT_EQ(info->markers[5].level, -1);
    ASSERT_EQ(info->inputBinStatusCount, 2u);
    EXPECT_STREQ(info->inputBinStatuses[0].bin, "roll1");
    EXPECT_EQ(std::memcmp(info->inputBinStatuses[0].detectionPosition, "set\0print\0", 11), 0);
    EXPECT_EQ(info->inputBinStatuses[0].lingerPercent, 72);
    ASSERT_EQ(info->currentPaperTypeCount, 2u);
    EXPECT_STREQ(info->currentPaperTypes[0].value, "photo_glossy");
    EXPECT_STREQ(info->currentPaperTypes[1].value, "");  // the empty sheet feeder
    ASSERT_EQ(info->currentCustomPaperTypeCount, 1u);
    PP(PPReleaseStatusInfo)(info);

    uint32_t mask[2] = {0xC1, 0};
    IString* texts = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(PP(PPGetStatuses)(&connect_, mask, &texts, &count), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(texts[1].value, "SIM0000001:0001");
    PP(PPReleaseIString)(texts, count);

    CURRENT_PAPERSIZE_INFO current{};
    ASSERT_EQ(PP(PPGetCurrentPapersizeInfo)(&connect_, "roll1", &current), 0u);
    EXPECT_STREQ(current.paperSize, "roll_44in");
    EXPECT_EQ(current.width, 111760u);  // a 44-inch roll in 1/100 mm
    EXPECT_EQ(PP(PPGetCurrentPapersizeInfo)(&connect_, "sheet1", &current), 10u);
}

TEST_F(PrintSimTest, Capabilities)
{
    CAPABILITY_INFO* info = nullptr;
    uint32_t flags = 0x3F | 0x10000 | 0x20000 | 0x10000000;
    ASSERT_EQ(PP(PPGetCapabilityInfo)(&connect_, &info, &flags), 0u);
    EXPECT_EQ(flags, 0x3F | 0x10000 | 0x20000u);
    ASSERT_EQ(info->inputBins.count, 3u);
    EXPECT_EQ(info->physicalInputBins.count, 2u);
    EXPECT_EQ(info->inputBinLogicalNameCount, 3u);
    EXPECT_EQ(info->physicalInputBinLogicalNameCount, 2u);
    EXPECT_EQ(info->inputBinIdCount, 3u);
    EXPECT_EQ(info->rollMediaWidths.count, 6u);
    // A roll printer: only the sizes the manual feed takes.
    std::vector<std::string> sizes;
    for (uint32_t i = 0; i < info->paperSizes.count; ++i) sizes.push_back(info->paperSizes.items[i]);
    EXPECT_THAT(sizes, ElementsAre("a4", "a3", "a2", "a1"));
    PP(PPReleaseCapabilityInfo)(info);

    uint32_t mask[2] = {0, 0x1E};
    IString* texts = nullptr;
    uint32_t count = 0;
    ASSERT_EQ(PP(PPGetCapabilities)(&connect_, mask, &texts, &count), 0u);
    EXPECT_EQ(count, 4u);
    PP(PPReleaseIString)(texts, count);

    PAPERSIZE_CAP cap{};
    ASSERT_EQ(PP(PPGetPapersizeCap)(&connect_, "a3", &cap), 0u);
    EXPECT_THAT(cap.size, ElementsAre(29700u, 42000u));
    EXPECT_THAT(cap.borderlessMargins, ElementsAre(0, 0, -200, -200));
    EXPECT_STREQ(cap.availableInputBins, "sheet1,manual1");
    EXPECT_EQ(PP(PPGetPapersizeCap)(&connect_, "letter", &cap), 10u);

    uint32_t from[2] = {};
    uint32_t to[2] = {};
    ASSERT_EQ(PP(PPGetCustomPapersizeRange)(&connect_, "roll1", from, to), 0u);
    EXPECT_THAT(from, ElementsAre(25400u, 12700u));
    EXPECT_THAT(to, ElementsAre(111760u, 1800000u));
}

TEST_F(PrintSimTest, Jobs)
{
    char slots[4][PP_JOB_ID_SIZE] = {};
    uint32_t count = 4;
    ASSERT_EQ(PP(PPGetQueuedJobId)(&connect_, slots, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(slots[0], "00000501");
    EXPECT_STREQ(slots[1], "00000502");
    count = 1;
    EXPECT_EQ(PP(PPGetQueuedJobId)(&connect_, slots, &count), 9u);
    EXPECT_EQ(count, 2u);

    const char ids[3][PP_JOB_ID_SIZE] = {"00000502", "00000500", "00000501"};
    JOB_DETAIL details[3] = {};
    count = 3;
    ASSERT_EQ(PP(PPGetJobDetail)(&connect_, &count, ids, details, PP_JOB_DETAIL_QUEUED | PP_JOB_DETAIL_COMPLETED), 0u);
    ASSERT_EQ(count, 3u);
    EXPECT_STREQ(details[0].jobname, "Site plan rev C.dwg");
    EXPECT_STREQ(details[0].state, "held");
    EXPECT_STREQ(details[1].jobprogress, "success");
    EXPECT_STREQ(details[2].papersize, "a0");
    EXPECT_EQ(details[2].job_datasize, 48213760u);
    EXPECT_EQ(details[2].estimate_time_page, 420u);

    // A job the printer does not hold is not waited for: its answer says so.
    const char unknown[2][PP_JOB_ID_SIZE] = {"00000777", "00000502"};
    count = 2;
    ASSERT_EQ(PP(PPGetJobDetail)(&connect_, &count, unknown, details, PP_JOB_DETAIL_QUEUED), 0u);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(details[0].jobname, "Site plan rev C.dwg");
    EXPECT_EQ(clock_.TotalSlept(), std::chrono::milliseconds(0));
}

TEST_F(PrintSimTest, BusyPrinterStillListsItsJobs)
{
    // The job query meets a busy printer; its plain status still lists them.
    printer_.SetFaults({"print/GetStatus busy times=1"});
    const char ids[1][PP_JOB_ID_SIZE] = {"00000501"};
    JOB_DETAIL details[1] = {};
    uint32_t count = 1;
    ASSERT_EQ(PP(PPGetJobDetail)(&connect_, &count, ids, details, PP_JOB_DETAIL_QUEUED), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(details[0].jobname, "Poster spring sale.pdf");

    printer_.SetFaults({"print/GetStatus busy times=1"});
    STATUS_INFO* info = nullptr;
    uint32_t flags = 1;
    EXPECT_EQ(PP(PPGetStatusInfo)(&connect_, &info, &flags), 2u);
    EXPECT_EQ(info, nullptr);
}

// Over USB the command core asks for the printer's status before a command;
// a printer that is printing refuses the command with 2, and the job queries
// read their jobs from its plain status instead.
class PrintSimUsbTest : public PrintSimTest {
protected:
    PrintSimUsbTest() : PrintSimTest(true) {}
};

TEST_F(PrintSimUsbTest, PrinterThatIsPrinting)
{
    EditStatus("<ulvo:status>idle</ulvo:status>", "<ulvo:status>printing</ulvo:status>");

    char slots[4][PP_JOB_ID_SIZE] = {};
    uint32_t count = 4;
    ASSERT_EQ(PP(PPGetQueuedJobId)(&connect_, slots, &count), 0u);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(slots[1], "00000502");

    const char ids[1][PP_JOB_ID_SIZE] = {"00000501"};
    JOB_DETAIL details[1] = {};
    count = 1;
    ASSERT_EQ(PP(PPGetJobDetail)(&connect_, &count, ids, details, PP_JOB_DETAIL_QUEUED), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(details[0].jobname, "Poster spring sale.pdf");

    // The status itself is never held back by the status check.
    STATUS_INFO* info = nullptr;
    uint32_t flags = 1;
    ASSERT_EQ(PP(PPGetStatusInfo)(&connect_, &info, &flags), 0u);
    EXPECT_STREQ(info->status, "printing");
    PP(PPReleaseStatusInfo)(info);

    CAPABILITY_INFO* capability = nullptr;
    flags = 0x1;
    EXPECT_EQ(PP(PPGetCapabilityInfo)(&connect_, &capability, &flags), 2u);
    EXPECT_EQ(capability, nullptr);
    EXPECT_EQ(flags, 0u);
    testsupport::TempDir dir;
    EXPECT_EQ(PP(PPGetCapabilityRaw)(&connect_, (dir.Path() / "capability.xml").c_str()), 2u);
    EXPECT_FALSE(fs::exists(dir.Path() / "capability.xml"));

    // Idle again: the same link serves the capabilities.
    EditStatus("<ulvo:status>printing</ulvo:status>", "<ulvo:status>idle</ulvo:status>");
    flags = 0x1;
    ASSERT_EQ(PP(PPGetCapabilityInfo)(&connect_, &capability, &flags), 0u);
    EXPECT_EQ(capability->inputBins.count, 3u);
    PP(PPReleaseCapabilityInfo)(capability);
}

TEST_F(PrintSimTest, MissingElementNgDetailAndTimeOut)
{
    EditStatus("<ulvo:status>idle</ulvo:status>", "");
    STATUS_INFO* info = nullptr;
    uint32_t flags = 0x5;
    EXPECT_EQ(PP(PPGetStatusInfo)(&connect_, &info, &flags), 8u);
    EXPECT_EQ(flags, 0u);
    flags = 0x4;  // the markers alone are still there
    ASSERT_EQ(PP(PPGetStatusInfo)(&connect_, &info, &flags), 0u);
    EXPECT_EQ(flags, 0x4u);
    PP(PPReleaseStatusInfo)(info);

    printer_.SetFaults({"print/GetCapability ng Suspended times=1"});
    CAPABILITY_INFO* capability = nullptr;
    flags = 0x1;
    EXPECT_EQ(PP(PPGetCapabilityInfo)(&connect_, &capability, &flags), 20u);

    settings_->Set("AnswerTimeoutMs", 300);
    printer_.SetFaults({"print/GetCapability delay 1500 times=1"});
    uint32_t from[2] = {};
    uint32_t to[2] = {};
    EXPECT_EQ(PP(PPGetCustomPapersizeRange)(&connect_, "roll1", from, to), 4u);
    // With one retry the second attempt gets its answer.
    printer_.SetFaults({"print/GetCapability delay 1500 times=1"});
    connect_.retryCount = 1;
    EXPECT_EQ(PP(PPGetCustomPapersizeRange)(&connect_, "roll1", from, to), 0u);
    EXPECT_EQ(clock_.TotalSlept(), std::chrono::milliseconds(1000));
}

TEST_F(PrintSimTest, FirmwareIsTakenAndDiscarded)
{
    testsupport::TempDir dir;
    const fs::path firmware = dir.Path() / "firmware.bin";
    testsupport::WriteFile(firmware, std::string(200000, '\x5A'));
    struct Seen {
        uint32_t last = 0;
        int calls = 0;
    } seen;
    ProgressCallbackInfo progress{[](const char*, int sent, void* user) {
                                      auto* s = static_cast<Seen*>(user);
                                      s->last = static_cast<uint32_t>(sent);
                                      ++s->calls;
                                      return 0;
                                  },
                                  &seen, 0};
    ASSERT_EQ(PP(PPUpdateFirmware)(&connect_, firmware.c_str(), &progress, "fw-1.2", 65536), 0u);
    EXPECT_GT(seen.calls, 0);
    EXPECT_EQ(seen.last, 200000u);
    EXPECT_FALSE(fs::exists(printer_.State() / "received"));  // nothing kept

    // The printer took it as a job that ended well.
    STATUS_INFO* info = nullptr;
    uint32_t flags = 1;
    ASSERT_EQ(PP(PPGetStatusInfo)(&connect_, &info, &flags), 0u);
    EXPECT_STREQ(info->status, "idle");
    PP(PPReleaseStatusInfo)(info);
}

TEST_F(PrintSimTest, RawCaptures)
{
    testsupport::TempDir dir;
    const fs::path capability = dir.Path() / "capability.xml";
    ASSERT_EQ(PP(PPGetCapabilityRaw)(&connect_, capability.c_str()), 0u);
    const std::string xml = testsupport::ReadFile(capability);
    EXPECT_NE(xml.find("roll_media_width"), std::string::npos);
    EXPECT_NE(xml.find("25400,33000,43180,61000,91440,111760"), std::string::npos);
    if (testsupport::HaveCommand("xmllint")) {
        auto lint = testsupport::RunCommand({"xmllint", "--noout", capability.string()});
        EXPECT_EQ(lint.exitCode, 0) << lint.output;
    }
    EXPECT_EQ(PP(PPGetCapabilityRaw)(&connect_, capability.c_str()), 33u);
    EXPECT_EQ(testsupport::ReadFile(capability), xml);

    const fs::path status = dir.Path() / "status.xml";
    ASSERT_EQ(PP(PPGetStatusRaw)(&connect_, status.c_str()), 0u);
    EXPECT_NE(testsupport::ReadFile(status).find("light_cyan"), std::string::npos);
    EXPECT_EQ(PP(PPGetStatusRaw)(&connect_, (dir.Path() / "none" / "s.xml").c_str()), 31u);
}

}  // namespace
