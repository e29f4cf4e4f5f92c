// The sending exports of libqunbclMedia.so against the scripted fake
// transport: the requests of each media job and the completion wait.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/quibmedia/exchanges/media_exchange_support.h"

namespace mediatest {
namespace {

using ::testing::ElementsAre;
using faketransport::Code;
using faketransport::Ng;
using faketransport::Ok;

// Fixture for the exports that send media jobs. A job goes from StartJob through its data and,
// where the change is to be committed, UpdateData to EndJob; after that GetStatus is polled for
// the outcome. The constructor writes an archive and a POP header for the calls to send, and
// ExpectOneJob compares the recorded commands with that pattern.
class MediaSendTest : public MediaExchangeTest {
protected:
    MediaSendTest()
    {
        // 13 is 7 + 1 + 5: the explicit length keeps the zero byte and what follows it.
        miniPop_ = File("media.tar", std::string("MINIPOP\0BYTES", 13)).string();
        popHeader_ = File("POP_header.xml", "<ulvo:param_set/>").string();
    }

    // Every command of the job names the same job.
    void ExpectOneJob(const std::vector<std::string>& bodies)
    {
        std::vector<std::string> operations;
        std::string jobId;
        for (const Command& command : fake_.Commands()) {
            // Status polls name no job, so they have no place in this check.
            if (command.operation == "GetStatus") continue;
            operations.push_back(command.operation);
            EXPECT_EQ(command.service, "media");
            // This has to come before the value is read below. A fatal assertion leaves just this
            // helper; the calling test goes on.
            ASSERT_TRUE(command.Param("ulvo:jobID").has_value()) << command.operation;
            // The first command sets the identifier that the others are compared with.
            if (jobId.empty()) jobId = *command.Param("ulvo:jobID");
            EXPECT_EQ(command.Param("ulvo:jobID"), jobId) << command.operation;
        }
        // bodies lists what lies between StartJob and EndJob, which are added here. Both the order
        // and the number of commands have to match.
        std::vector<std::string> expected{"StartJob"};
        expected.insert(expected.end(), bodies.begin(), bodies.end());
        expected.push_back("EndJob");
        EXPECT_EQ(operations, expected);
        EXPECT_EQ(jobId.size(), 8u);
    }

    std::string miniPop_;
    std::string popHeader_;
};

TEST_F(MediaSendTest, MediaJobCarriesArchiveHeaderAndUpdate)
{
    fake_.On("GetStatus", Completed("success"));
    ASSERT_EQ(MEDIA(SendMediaData)(&connect_, miniPop_.c_str(), popHeader_.c_str(), "key-1"), 0u);
    ExpectOneJob({"SendData", "SendData", "UpdateData"});

    const Command start = Sent("StartJob").at(0);
    EXPECT_EQ(start.Param("ulvo:bidi"), "0");
    EXPECT_EQ(start.Param("ulvo:job_execution_mode"), "not_store");
    EXPECT_EQ(start.Param("ulvo:job_execution_timing"), "wait_script_end");
    EXPECT_EQ(start.Param("ulvo:jobname"), "Tavolin");
    // This holds in both directions: the flag must be set on these two nodes and clear on the
    // others.
    for (const Node& node : start.params) EXPECT_EQ(node.flag, node.name == "ulvo:jobname" || node.name == "ulvo:job_description") << node.name;
    // Kept so that the loop further down can require the same text in each command of the job.
    const std::string description = *start.Param("ulvo:job_description");
    EXPECT_EQ(description.size(), 36u);

    const std::vector<Command> sends = Sent("SendData");
    // The archive names its medium by paper type and key; the POP header sent after it carries
    // neither.
    EXPECT_THAT(sends[0].ParamNames(),
                ElementsAre("ulvo:jobID", "ulvo:job_description", "ulvo:format", "ulvo:datasize", "ulvo:papertype",
                            "ulvo:custom_papertype", "ulvo:continue"));
    EXPECT_EQ(sends[0].Param("ulvo:format"), "media_unique_block");
    EXPECT_EQ(sends[0].Param("ulvo:papertype"), "custom-media-type-oxlen-custom");
    EXPECT_EQ(sends[0].Param("ulvo:custom_papertype"), "key-1");
    // The count covers the zero byte and the text behind it, so it is 13 and not 7.
    EXPECT_EQ(sends[0].Param("ulvo:datasize"), "13");
    EXPECT_EQ(sends[0].Param("ulvo:continue"), "OFF");
    EXPECT_EQ(sends[0].appData, std::string("MINIPOP\0BYTES", 13));
    EXPECT_THAT(sends[1].ParamNames(), ElementsAre("ulvo:jobID", "ulvo:job_description", "ulvo:format",
                                                   "ulvo:datasize", "ulvo:continue"));
    EXPECT_EQ(sends[1].Param("ulvo:format"), "pop_header");
    EXPECT_EQ(sends[1].Param("ulvo:datasize"), "17");
    EXPECT_EQ(sends[1].appData, "<ulvo:param_set/>");
    for (const Command& command : fake_.Commands()) {
        if (command.operation == "GetStatus") continue;
        EXPECT_EQ(command.Param("ulvo:job_description"), description);
    }

    // One poll, after one pause, asks the media service without a job.
    const std::vector<Command> polls = Sent("GetStatus");
    ASSERT_EQ(polls.size(), 1u);
    EXPECT_EQ(polls[0].service, "media");
    EXPECT_EQ(polls[0].Param("ulvo:job_description"), std::nullopt);
    EXPECT_EQ(clock_.TotalSlept(), std::chrono::milliseconds(2000));
    EXPECT_TRUE(log_.Contains("SendMediaData sequence start success (PaperType = key-1)"));
    EXPECT_TRUE(log_.Contains("SendMediaData end (result = 0)"));
}

TEST_F(MediaSendTest, TemporaryMediaIsNotCommitted)
{
    fake_.On("GetStatus", Completed("success"));
    ASSERT_EQ(MEDIA(SendTempMediaData)(&connect_, miniPop_.c_str(), popHeader_.c_str(), "key-1"), 0u);
    // The exchange is that of SendMediaData without UpdateData, the step that commits the data.
    ExpectOneJob({"SendData", "SendData"});
    // The log lines name SendMediaData for this export as well, so they do not tell the two apart.
    EXPECT_TRUE(log_.Contains("SendMediaData sequence start success (PaperType = key-1)"));
    EXPECT_TRUE(log_.Contains("SendMediaData end (result = 0)"));
}

TEST_F(MediaSendTest, EmptyArchiveIsAnnouncedWithoutData)
{
    fake_.On("GetStatus", Completed("success"));
    // An existing file of size 0 is accepted and its job runs to the end, whereas a missing file
    // is refused before StartJob.
    const std::string empty = File("empty.tar", "").string();
    ASSERT_EQ(MEDIA(SendMediaData)(&connect_, empty.c_str(), popHeader_.c_str(), "key-1"), 0u);
    const Command send = Sent("SendData").at(0);
    EXPECT_EQ(send.Param("ulvo:datasize"), "0");
    EXPECT_TRUE(send.appData.empty());
}

TEST_F(MediaSendTest, PopHeaderAloneAndDeletion)
{
    fake_.On("GetStatus", Completed("success"), 2);
    ASSERT_EQ(MEDIA(SendPopHeader)(&connect_, popHeader_.c_str()), 0u);
    ExpectOneJob({"SendData", "UpdateData"});
    EXPECT_EQ(Sent("SendData").at(0).Param("ulvo:format"), "pop_header");
    EXPECT_TRUE(log_.Contains("SendPopHeader end (result = 0)"));

    fake_.Reset();
    fake_.On("GetStatus", Completed("success"));
    ASSERT_EQ(MEDIA(DeleteMedia)(&connect_, 1, "key-1", popHeader_.c_str()), 0u);
    // Deletion takes the same steps as sending a POP header alone: the header goes out and
    // UpdateData follows.
    ExpectOneJob({"SendData", "UpdateData"});
    // The delete type and the key are not part of the exchange.
    for (const Command& command : fake_.Commands()) EXPECT_EQ(command.Param("ulvo:custom_papertype"), std::nullopt);
    EXPECT_TRUE(log_.Contains("DeleteMedia sequence start success (deleteType = 1, PaperType = key-1)"));

    fake_.Reset();
    EXPECT_EQ(MEDIA(DeleteMedia)(&connect_, 2, "key-1", popHeader_.c_str()), 6u);
    // The start line is logged before the delete type is checked, so it appears even though the
    // call is refused with 6.
    EXPECT_TRUE(log_.Contains("DeleteMedia sequence start success (deleteType = 2, PaperType = key-1)"));
    EXPECT_TRUE(fake_.Commands().empty());
}

TEST_F(MediaSendTest, ArgumentsAndFilesAreCheckedBeforeAnythingIsSent)
{
    // Held in a named string because the lambdas below take c_str() from it when they run.
    const std::string missing = (dir_.Path() / "missing.tar").string();
    struct Case {
        const char* what;
        uint32_t result;
        std::function<uint32_t()> call;
        const char* message;
    };
    // Null arguments give 6 and unusable files give 1. The message tells which of the two files
    // failed. A folder is no substitute for a header file and fails at the same size check as a
    // missing one.
    const Case cases[] = {
        {"null connect", 6, [&] { return MEDIA(SendMediaData)(nullptr, miniPop_.c_str(), popHeader_.c_str(), "k"); }, "parameter error"},
        {"null key", 6, [&] { return MEDIA(SendTempMediaData)(&connect_, miniPop_.c_str(), popHeader_.c_str(), nullptr); }, "parameter error"},
        {"null header", 6, [&] { return MEDIA(SendPopHeader)(&connect_, nullptr); }, "parameter error"},
        {"null delete key", 6, [&] { return MEDIA(DeleteMedia)(&connect_, 0, nullptr, popHeader_.c_str()); }, "parameter error"},
        {"missing archive", 1, [&] { return MEDIA(SendMediaData)(&connect_, missing.c_str(), popHeader_.c_str(), "k"); }, "fail get size miniPOP"},
        {"missing header", 1, [&] { return MEDIA(SendMediaData)(&connect_, miniPop_.c_str(), missing.c_str(), "k"); }, "fail get size popHeader"},
        {"folder as header", 1, [&] { return MEDIA(SendPopHeader)(&connect_, dir_.Path().c_str()); }, "fail get size popHeader"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.result) << c.what;
        EXPECT_TRUE(log_.Contains(c.message)) << c.what;
    }
    // Checked once after the loop: no row resets the fake, so a command sent by any of them would
    // show here.
    EXPECT_TRUE(fake_.Commands().empty());
}

TEST_F(MediaSendTest, RefusedJobIsNotWaitedFor)
{
    // A refused StartJob ends the exchange at once: neither EndJob nor a status poll follows, and
    // the refusal's own result, 20, is returned.
    fake_.On("StartJob", Ng("Suspended"));
    EXPECT_EQ(MEDIA(SendMediaData)(&connect_, miniPop_.c_str(), popHeader_.c_str(), "k"), 20u);
    EXPECT_THAT(fake_.Operations(), ElementsAre("StartJob"));
    EXPECT_TRUE(log_.Contains("fail sequence start"));
    EXPECT_TRUE(log_.Contains("SendMediaData end (result = 20)"));
}

TEST_F(MediaSendTest, RetriedJobNamesItsNewIdentifierThroughout)
{
    // The first SendData of the first attempt times out; the whole job is
    // run again under a new identifier, which every request then carries.
    connect_.retryCount = 1;
    fake_.On("SendData", Code(QMORLET_E_TIMEOUT), 1, 0);
    fake_.On("GetStatus", Completed("success"));
    ASSERT_EQ(MEDIA(SendMediaData)(&connect_, miniPop_.c_str(), popHeader_.c_str(), "k"), 0u);
    std::vector<std::string> second;
    for (const Command& command : fake_.Commands()) {
        // Attempts count from 0, so 1 is the repeat. Status polls are left out because they name
        // no job, and there would be no identifier to read.
        if (command.Attempt() == 1 && command.operation != "GetStatus") second.push_back(*command.Param("ulvo:jobID"));
    }
    // StartJob, two SendData, UpdateData and EndJob make five.
    ASSERT_EQ(second.size(), 5u);
    for (const std::string& id : second) EXPECT_EQ(id, second.front());
    // at(0) is the StartJob of the first attempt, whose identifier must not be used again.
    EXPECT_NE(second.front(), *Sent("StartJob").at(0).Param("ulvo:jobID"));
}

// ---- several media in one job ----

class MediaListTest : public MediaSendTest {
protected:
    // The archives are 100, 200 and 300 bytes long, so a mix-up between the media shows in the
    // announced sizes.
    MediaListTest()
    {
        for (int i = 1; i <= 3; ++i) {
            const std::string n = std::to_string(i);
            paths_.push_back({"key-" + n, File("POP_" + n + ".xml", "<pop" + n + "/>").string(),
                              File("media_" + n + ".tar", std::string(100 * i, 'a')).string()});
        }
        // The items hold bare pointers into the strings of paths_. They are taken in a second loop
        // because a growing vector may move its strings and leave earlier pointers dangling. The
        // order is key, POP header, archive, which differs from the argument order of
        // SendMediaData.
        for (const auto& path : paths_) items_.push_back({path[0].c_str(), path[1].c_str(), path[2].c_str()});
    }

    // The connect record keeps a pointer to extension_, which is therefore a fixture member and
    // not a local variable. The settings take effect through version 2; with version 1 they are
    // ignored.
    void SetPolling(uint32_t count, uint32_t seconds)
    {
        extension_.completionPollCount = count;
        extension_.completionPollIntervalSec = seconds;
        connect_.extensionVersion = 2;
        connect_.extension = &extension_;
    }

    // Owns the text that items_ points to, so it must stay unchanged while items_ is in use.
    std::vector<std::array<std::string, 3>> paths_;
    std::vector<MEDIA_DATA_ITEM> items_;
    PrinterConnectExtension extension_{};
};

TEST_F(MediaListTest, ThreeMediaInOneJob)
{
    // One completion answer is enough, since the three media form one job with one wait.
    fake_.On("GetStatus", Completed("success"));
    ASSERT_EQ(MEDIA(SendMediaDataList)(&connect_, items_.data(), 3), 0u);
    // Each medium is committed by its own UpdateData before the next one begins, which gives 3
    // times 3 commands between StartJob and EndJob.
    ExpectOneJob({"SendData", "SendData", "UpdateData", "SendData", "SendData", "UpdateData", "SendData", "SendData",
                  "UpdateData"});
    const std::vector<Command> sends = Sent("SendData");
    ASSERT_EQ(sends.size(), 6u);
    // Archive and header alternate, so medium i has the sends 2i and 2i + 1. For i = 1 these are 2
    // and 3, and the archive announces 200 bytes.
    for (size_t i = 0; i < 3; ++i) {
        const Command& archive = sends[2 * i];
        const Command& header = sends[2 * i + 1];
        EXPECT_EQ(archive.Param("ulvo:format"), "media_unique_block");
        EXPECT_EQ(archive.Param("ulvo:custom_papertype"), paths_[i][0]);
        EXPECT_EQ(archive.Param("ulvo:datasize"), std::to_string(100 * (i + 1)));
        // The transport reads the files itself.
        EXPECT_EQ(archive.appDataPath, paths_[i][2]);
        EXPECT_EQ(archive.memSize, 100 * (i + 1));
        // SendMediaData attaches the bytes to the request; this export hands over a path and a
        // size instead.
        EXPECT_TRUE(archive.appData.empty());
        EXPECT_EQ(header.Param("ulvo:format"), "pop_header");
        EXPECT_EQ(header.appDataPath, paths_[i][1]);
        // "<pop1/>" and its two siblings are seven characters long.
        EXPECT_EQ(header.Param("ulvo:datasize"), "7");
    }
    EXPECT_TRUE(log_.Contains("SendMediaDataList end (result = 0)"));
}

TEST_F(MediaListTest, ItemsAreCheckedBeforeAnythingIsSent)
{
    // One bad item refuses the whole list, even when it comes last after two good ones.
    items_[2].popHeaderPath = nullptr;
    EXPECT_EQ(MEDIA(SendMediaDataList)(&connect_, items_.data(), 3), 6u);
    EXPECT_EQ(MEDIA(SendMediaDataList)(&connect_, items_.data(), 0), 6u);
    EXPECT_EQ(MEDIA(SendMediaDataList)(&connect_, nullptr, 1), 6u);

    // A media whose file is gone would be listed by its POP header without
    // data; the job is not started.
    const std::string missing = (dir_.Path() / "gone.tar").string();
    // The header path is restored first, so that the missing archive is the one remaining reason
    // to fail.
    items_[2].popHeaderPath = paths_[2][1].c_str();
    items_[1].miniPopPath = missing.c_str();
    EXPECT_EQ(MEDIA(SendMediaDataList)(&connect_, items_.data(), 3), 1u);
    EXPECT_TRUE(log_.Contains("fail get file size (path = " + missing + ")"));
    EXPECT_TRUE(fake_.Commands().empty());
}

// Each script of poll answers is run through both exports. The list export tells the outcomes
// apart: 40 for an error, 41 for a cancelled job, 42 when the polls are used up and 43 when
// monitoring is given up early. The single export returns 1 for all four.
TEST_F(MediaListTest, CompletionOutcomes)
{
    // An accepted answer that reports no completed job, which keeps the wait going.
    const Answer notYet = Ok({Element("ulvo:status", "idle")});
    struct Case {
        const char* what;
        std::vector<Answer> polls;  // answers of the status queries in turn
        uint32_t listResult;
        uint32_t singleResult;
        int queries;
    };
    // A job not yet listed, a busy printer and DeviceUseOtherJob lead to another poll. A time-out,
    // ShuttingDown, a suspended printer or an unknown status ends the wait at once, although the
    // polls are not used up.
    const std::vector<Case> cases = {
        {"success", {Completed("success")}, 0, 0, 1},
        {"success in capitals", {Completed("SUCCESS")}, 0, 0, 1},
        {"error", {Completed("error")}, 40, 1, 1},
        {"cancelled", {Completed("Cancelled")}, 41, 1, 1},
        {"unknown status", {Completed("aborted")}, 43, 1, 1},
        {"shutting down", {Ng("ShuttingDown")}, 43, 1, 1},
        {"suspended", {Ng("suspended")}, 43, 1, 1},
        {"time-out", {Code(QMORLET_E_TIMEOUT)}, 43, 1, 1},
        {"not listed yet, then done", {notYet, Completed("success")}, 0, 0, 2},
        {"busy, then done", {Code(QMORLET_E_BUSY), Completed("success")}, 0, 0, 2},
        {"other job in the way", {Ng("DeviceUseOtherJob"), Completed("error")}, 40, 1, 2},
        {"never done", {notYet, notYet, notYet}, 42, 1, 3},
    };
    // At most three polls, exactly the number that the last row uses up.
    SetPolling(3, 5);
    for (const Case& c : cases) {
        for (bool list : {true, false}) {
            fake_.Reset();
            for (const Answer& answer : c.polls) fake_.On("GetStatus", answer);
            // Reset acts on the fake transport, not on the clock, so the sleeps of this run are
            // counted from here.
            const int sleeps = clock_.SleepCount();
            const uint32_t result = list ? MEDIA(SendMediaDataList)(&connect_, items_.data(), 1)
                                         : MEDIA(SendMediaData)(&connect_, miniPop_.c_str(), popHeader_.c_str(), "k");
            EXPECT_EQ(result, list ? c.listResult : c.singleResult) << c.what << (list ? " (list)" : " (single)");
            // The single-media exports always poll up to 900 times.
            if (list) {
                EXPECT_EQ(static_cast<int>(Sent("GetStatus").size()), c.queries) << c.what;
                // Each poll has a pause of its own, so even a job that is done at the first query
                // costs one interval.
                EXPECT_EQ(clock_.SleepCount() - sleeps, c.queries) << c.what;
            }
        }
    }
    EXPECT_TRUE(log_.Contains("job did not complete in specified time-out period"));
    EXPECT_TRUE(log_.Contains("job monitoring was abandoned before time-out comes"));
    EXPECT_TRUE(log_.Contains("fail jobCompletion (retWaitJob = 5, jobStatus = 0"));
}

TEST_F(MediaListTest, PollSettingsOfTheConnectRecord)
{
    // Version 2: the record's count and interval.
    SetPolling(4, 3);
    // A default answer is used because it serves however many polls the export makes, while a
    // scripted one is used up.
    fake_.SetDefault(Ok({Element("ulvo:status", "idle")}));
    auto before = clock_.TotalSlept();
    EXPECT_EQ(MEDIA(SendMediaDataList)(&connect_, items_.data(), 1), 42u);
    EXPECT_EQ(Sent("GetStatus").size(), 4u);
    // Four polls with a pause of 3 s for each come to 12 s.
    EXPECT_EQ(clock_.TotalSlept() - before, std::chrono::milliseconds(4 * 3000));

    // Version 1 holds no poll settings, whatever its extension says: 900
    // polls 2 s apart.
    fake_.Reset();
    fake_.SetDefault(Ok({Element("ulvo:status", "idle")}));
    // The extension pointer stays set and still holds 4 and 3; the version number alone decides
    // that they are not used.
    connect_.extensionVersion = 1;
    before = clock_.TotalSlept();
    EXPECT_EQ(MEDIA(SendMediaDataList)(&connect_, items_.data(), 1), 42u);
    EXPECT_EQ(Sent("GetStatus").size(), 900u);
    // 900 pauses of 2 s come to 1800 s, counted as a difference because the first half of the test
    // has already added 12 s.
    EXPECT_EQ(clock_.TotalSlept() - before, std::chrono::milliseconds(900 * 2000));
}

}  // namespace
}  // namespace mediatest
