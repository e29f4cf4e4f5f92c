// The five batch operations and the deletable-media decision against a
// printer in memory; the result log is read back as the file it is.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "common/batch/tavolin_admin.h"
#include "common/foundation/ui_texts.h"
#include "tests/batch/fake_batch_services.h"
#include "tests/support/small_tmpfs.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The address lies in a range reserved for documentation, so it belongs to no real printer.
// Everything the operations learn about the printer comes from the fake services.
constexpr const char* kAddress = "192.0.2.7";
// The presenter's results of a header not read back and of a list the
// printer stopped taking.
constexpr TVL_STATUS kReceiveFailed = 14;
constexpr TVL_STATUS kSendFailed = 20;
constexpr const char* kDevice = "P7";

// GoogleTest builds a new fixture for each test, so the printer state, folders and clock start
// afresh. Within one test they persist: a test that runs several operations removes the log
// between them and resets the state fields it changed.
class BatchOperations : public ::testing::Test {
protected:
    // The starting printer shows A and B and hides C, each with the default checksum 0001. With
    // the database time 0x10 this sums to 0x10 + 3 = 0x13, the "13" that many summary lines below
    // expect.
    BatchOperations()
    {
        // The folder has to exist before an operation runs, and ExpectTempEmpty would throw on a
        // missing one.
        fs::create_directories(temp_);
        SetPrinterMedia(*state_, {{"A"}, {"B"}, {"C", false}}, 0x10);
    }

    // Each call gives a fresh object for one operation, while the log path, clock, services and
    // printer state are the fixture's. In the tests it is mostly a temporary, gone by the end of
    // the statement that runs the operation.
    std::unique_ptr<CTavolinAdmin> Admin()
    {
        return std::make_unique<CTavolinAdmin>(CLogFileAdmin("HDR", log_.string(), clock_), kDevice, kAddress,
                                               services_, clock_, temp_.string());
    }

    // The log's lines without the time lines.
    std::vector<std::string> LogLines() const
    {
        // A line is dropped when it holds nothing but digits and dashes, as a time line does.
        // "HDR" or a media line has other characters and stays. An empty line would be dropped
        // too, so these comparisons do not notice one.
        std::vector<std::string> lines;
        const std::string text = testsupport::ReadFile(log_);
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            const std::string line = text.substr(start, end - start);
            if (line.find_first_not_of("0123456789-") != std::string::npos)
                lines.push_back(line);
        }
        // After the loop, start stands behind the last CR LF. Text left over there means that the
        // final line was not terminated, and it would otherwise be missing from the result without
        // a word.
        EXPECT_EQ(start, text.size()) << "the log ends with CR LF";
        return lines;
    }

    // Builds the line that follows the header: address, device, database checksum in hex, result
    // word and message text. The text is loaded by its id, so the expectation follows the text
    // table instead of repeating its wording.
    std::string Summary(const std::string& checksum, const std::string& word, uint32_t message) const
    {
        return std::string(kAddress) + "," + kDevice + "," + checksum + "," + word + "," + LoadUiString(message);
    }
    // The same columns with a checksum of 0, for outcomes that report no database checksum: a
    // package that cannot be used, for instance, or a finished backup that could not be copied to
    // its destination.
    std::string FailureLine(const std::string& word, uint32_t message) const
    {
        return std::string(kAddress) + "," + kDevice + ",0," + word + "," + LoadUiString(message);
    }

    void ExpectTempEmpty() const { EXPECT_TRUE(fs::is_empty(temp_)) << "work folder or its file left"; }

    // The order of these members matters, because C++ initializes them as declared: temp_ and log_
    // are built from dir_, and services_ takes its share of state_. A test can therefore change
    // state_ after construction and the services see it.
    testsupport::TempDir dir_;
    fs::path temp_ = dir_ / "tmp";
    fs::path log_ = dir_ / "result.log";
    platform::ManualClock clock_;
    std::shared_ptr<FakePrinterState> state_ = std::make_shared<FakePrinterState>();
    FakeBatchServices services_{state_};
};

TEST_F(BatchOperations, AddSendsEveryMediaAndCleansUp)
{
    // The content is a mere placeholder: the media of the package come from packageIds. The file
    // still has to exist, since a missing package ends the operation before anything is sent.
    testsupport::WriteFile(dir_ / "p.am1x", "package");
    state_->packageIds = {"M1", "M2"};
    EXPECT_EQ(Admin()->BusinessAdd((dir_ / "p.am1x").string(), 1, ""), TVL_OK);
    EXPECT_EQ(state_->sent, (std::vector<std::string>{"M1", "M2"}));
    // The checksum stays 13 although two media were sent, because a send does not add to the
    // header of the printer in memory. Tests that need a media on the printer put it there with
    // SetPrinterMedia.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR", Summary("13", "add_ok", kMsgSuccess),
                                                    "M1,MIT M1,HMI M1,add_ok", "M2,MIT M2,HMI M2,add_ok"}));
    EXPECT_EQ(services_.lastPrinter.GetItem(kDiscoverItemPortType), "1");
    ExpectTempEmpty();
}

TEST_F(BatchOperations, AddStopsAtTheFirstFailedSend)
{
    testsupport::WriteFile(dir_ / "p.am1x", "package");
    state_->packageIds = {"M1", "M2", "M3", "M4", "M5"};
    // M1 goes through and M2 is refused, so M3 to M5 are never tried and get no line in the log.
    // The result of the send is returned as it is, and the exit code for it is the general one of
    // a failed add.
    state_->sendResults["M2"] = 19;
    const TVL_STATUS result = Admin()->BusinessAdd((dir_ / "p.am1x").string(), 1, "");
    EXPECT_EQ(result, 19);
    EXPECT_EQ(BatchExitCode("/add", result), 2);
    std::string detail = LoadUiString(kMsgCannotAddMedia);
    // The message counts the media that did not reach the printer: five in the package less the
    // one sent gives 4, the refused M2 included. Should the text lose its %d, replace throws and
    // the test fails here.
    detail.replace(detail.find("%d"), 2, "4");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR", std::string(kAddress) + ",P7,13,add_ng," + detail,
                                                    "M1,MIT M1,HMI M1,add_ok", "M2,MIT M2,HMI M2,add_ng"}));
    ExpectTempEmpty();
}

TEST_F(BatchOperations, AddKeepsTheMediaResultWhenCleanUpFails)
{
    testsupport::WriteFile(dir_ / "p.am1x", "package");
    state_->packageIds = {"M1"};
    // Deleting such an archive as a file fails because it is a non-empty folder. That must change
    // neither the result nor the media line, and the work folder around it must still be gone at
    // the end.
    state_->undeletableMiniPops = true;
    EXPECT_EQ(Admin()->BusinessAdd((dir_ / "p.am1x").string(), 1, ""), TVL_OK);
    EXPECT_EQ(LogLines(),
              (std::vector<std::string>{"HDR", Summary("13", "add_ok", kMsgSuccess), "M1,MIT M1,HMI M1,add_ok"}));
    ExpectTempEmpty();
}

TEST_F(BatchOperations, AddFailuresBeforeSending)
{
    struct Case {
        const char* name;
        std::function<void(FakePrinterState&)> setUp;
        bool packageExists;
        TVL_STATUS result;
        std::vector<uint32_t> messages;
    };
    // The message tells the two sides apart: trouble with the package gives kMsgWrongFileInfo,
    // trouble with the printer kMsgUnexpected. The status is finer: a missing package is
    // TVL_FAILURE, while one that cannot be read, or is for another model with no conversion
    // package given, is TVL_READ_FAILED.
    const Case cases[] = {
        {"package missing", [](FakePrinterState&) {}, false, TVL_FAILURE, {kMsgWrongFileInfo}},
        {"no media service", [](FakePrinterState& s) { s.serviceKind = 185; }, true, TVL_NOT_SUPPORTED,
         {kMsgUnexpected}},
        {"printer silent", [](FakePrinterState& s) { s.capabilityResult = 41; }, true, TVL_NOT_SUPPORTED,
         {kMsgUnexpected}},
        {"header not received", [](FakePrinterState& s) { s.receivePopHeader = 14; }, true, TVL_RECEIVE_FAILED,
         {kMsgUnexpected}},
        {"other model, no conversion package", [](FakePrinterState& s) { s.packageProductId = "9999"; }, true,
         TVL_READ_FAILED, {kMsgWrongFileInfo}},
        {"package unreadable", [](FakePrinterState& s) { s.importResult = 5; }, true, TVL_READ_FAILED,
         {kMsgWrongFileInfo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log_);
        // Every case changes its own copy of the printer and has its own services, so that one
        // failure set up here cannot leak into the next case.
        auto state = std::make_shared<FakePrinterState>(*state_);
        c.setUp(*state);
        FakeBatchServices services(state);
        // The package of an earlier case may still be there, so its absence is made explicitly.
        // Removing a file that does not exist is no error, which the first case relies on.
        if (c.packageExists) testsupport::WriteFile(dir_ / "p.am1x", "package");
        else fs::remove(dir_ / "p.am1x");
        {
            // The inner block ends the object before the log and the work folder are examined.
            CTavolinAdmin admin(CLogFileAdmin("HDR", log_.string(), clock_), kDevice, kAddress, services, clock_,
                                temp_.string());
            EXPECT_EQ(admin.BusinessAdd((dir_ / "p.am1x").string(), 1, ""), c.result);
        }
        std::vector<std::string> expected;
        for (uint32_t message : c.messages) {
            expected.push_back("HDR");
            expected.push_back(FailureLine("add_ng", message));
        }
        EXPECT_EQ(LogLines(), expected);
        EXPECT_TRUE(state->sent.empty());
        ExpectTempEmpty();
    }
}

TEST_F(BatchOperations, DeviceNameThatIsNoFileNameGivesNoFolder)
{
    testsupport::WriteFile(dir_ / "p.am1x", "package");
    // The work folder's name is made of the device name and the clock's time. Taken literally,
    // "../up" would lead out of temp_ and create the folder beside it in dir_, which the last
    // check rules out.
    CTavolinAdmin admin(CLogFileAdmin("HDR", log_.string(), clock_), "../up", kAddress, services_, clock_,
                        temp_.string());
    EXPECT_EQ(admin.BusinessAdd((dir_ / "p.am1x").string(), 1, ""), TVL_FOLDER_FAILED);
    EXPECT_EQ(BatchExitCode("/add", TVL_FOLDER_FAILED), 2);
    EXPECT_FALSE(fs::exists(dir_ / "up_1700000000"));
}

TEST_F(BatchOperations, RestoreWritesTheRestoredSet)
{
    testsupport::WriteFile(dir_ / "b.amb", "backup");
    SetPrinterMedia(*state_, {{"A"}}, 0);
    // SetPrinterMedia can only write the printer's current header, so it serves as a builder here:
    // the present header is put aside, the set to be restored is built and moved to
    // restoredHeader, and the present one is put back.
    const CPopHeader before = state_->header;
    SetPrinterMedia(*state_, {{"R1", true, "00FF"}, {"R2", true, "0001"}}, 0x12345);
    state_->restoredHeader = state_->header;
    state_->header = before;
    EXPECT_EQ(Admin()->BusinessRestore((dir_ / "b.amb").string(), 1), TVL_OK);
    // The sum is that of the restored set, not of the single media held before: 0x12345 + 0xFF + 1
    // = 0x12445, of which the lower 16 bits, 2445, are logged.
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR", Summary("2445", "restore_ok", kMsgSuccess),
                                                    "R1,MIT R1,HMI R1,restore_ok", "R2,MIT R2,HMI R2,restore_ok"}));
    EXPECT_TRUE(fs::exists(dir_ / "b.amb")) << "only the copy is handed over for deletion";
    ExpectTempEmpty();
}

TEST_F(BatchOperations, RestoreOutcomes)
{
    struct Case {
        uint32_t restore;
        TVL_STATUS result;
        int exitCode;
        // True when the line carries the printer's checksum, false when it carries 0.
        bool summary;
        uint32_t message;
    };
    // The first two results mean that the backup itself is of no use, which gives exit code 10 and
    // no checksum. The other two come from the printer: both become TVL_FAILURE with exit code 4,
    // and only the message still tells a busy printer from one that needs a newer program.
    for (const Case& c : {Case{17, TVL_READ_FAILED, 10, false, kMsgWrongFileInfo},
                          Case{18, TVL_READ_FAILED, 10, false, kMsgWrongFileInfo},
                          Case{10, TVL_FAILURE, 4, true, kMsgStopPrinter},
                          Case{58, TVL_FAILURE, 4, true, kMsgProgramVersionUp}}) {
        SCOPED_TRACE(c.restore);
        fs::remove(log_);
        testsupport::WriteFile(dir_ / "b.amb", "backup");
        state_->restore = c.restore;
        const TVL_STATUS result = Admin()->BusinessRestore((dir_ / "b.amb").string(), 1);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(BatchExitCode("/restore", result), c.exitCode);
        const std::vector<std::string> lines = LogLines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[1], c.summary ? Summary("13", "restore_ng", c.message) : FailureLine("restore_ng", c.message));
        // Nothing was restored that a media line could name.
        EXPECT_EQ(lines.size(), 2u);
    }
}

TEST_F(BatchOperations, BackupCopiesOnlyASuccessfulBackup)
{
    const fs::path destination = dir_ / "out.amb";
    // A backup covers hidden media as well, so C has its line beside A and B.
    EXPECT_EQ(Admin()->BusinessBackup(destination.string(), 1), TVL_OK);
    EXPECT_EQ(testsupport::ReadFile(destination), "backup of the printer");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR", Summary("13", "backup_ok", kMsgSaved),
                                                    "A,MIT A,HMI A,backup_ok", "B,MIT B,HMI B,backup_ok",
                                                    "C,MIT C,HMI C,backup_ok"}));
    // The presenter holds what it wrote, with English names: the file is
    // not read again, unless the log wants another language.
    const auto readBack = [&] {
        return std::count(state_->calls.begin(), state_->calls.end(), "ImportMediaFile 4");
    };
    EXPECT_EQ(readBack(), 0);
    fs::remove(log_);
    // The calls are collected over the whole test and not cleared, so the count goes from 0 to 1
    // with this single run in another language.
    EXPECT_EQ(Admin()->BusinessBackup(destination.string(), 2), TVL_OK);
    EXPECT_EQ(readBack(), 1);

    fs::remove(log_);
    // The known old content shows whether a failed backup touches its destination. A busy printer
    // still yields a summary with its checksum, but no media lines.
    testsupport::WriteFile(destination, "older");
    state_->backup = 10;
    const TVL_STATUS busy = Admin()->BusinessBackup(destination.string(), 1);
    EXPECT_EQ(busy, TVL_FAILURE);
    EXPECT_EQ(BatchExitCode("/backup", busy), 3);
    EXPECT_EQ(testsupport::ReadFile(destination), "older");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR", Summary("13", "backup_ng", kMsgStopPrinter)}));

    fs::remove(log_);
    state_->backup = 0;
    // Here the printer's part succeeds and only the copy fails, as the destination's folder does
    // not exist. The log then reports a plain failure with checksum 0 instead of the printer's 13.
    EXPECT_EQ(Admin()->BusinessBackup((dir_ / "missing" / "out.amb").string(), 1), TVL_FAILURE);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR", FailureLine("backup_ng", kMsgUnexpected)}));
    ExpectTempEmpty();
}

// The destination is replaced only by a whole copy: a full disk keeps the
// previous backup as it was, and a link keeps leading to the updated file.
TEST_F(BatchOperations, BackupReplacesTheDestinationWholeOrNotAtAll)
{
    // The destination gets a small file system of its own, so filling it up leaves the work folder
    // and the log with room to write. Where none can be mounted, the test is skipped.
    testsupport::SmallTmpfs disk(64 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Reason();
    const fs::path destination = disk / "out.amb";
    testsupport::WriteFile(destination, "older");
    ASSERT_TRUE(disk.FillUp());
    EXPECT_EQ(Admin()->BusinessBackup(destination.string(), 1), TVL_FAILURE);
    EXPECT_EQ(testsupport::ReadFile(destination), "older");
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR", FailureLine("backup_ng", kMsgUnexpected)}));
    disk.Free();

    fs::remove(log_);
    // The link lies in dir_ and its target on the small disk. Replacing the link itself would
    // leave the old backup unchanged behind it, so both the link and the target's content are
    // checked.
    fs::create_symlink(destination, dir_ / "linked.amb");
    EXPECT_EQ(Admin()->BusinessBackup((dir_ / "linked.amb").string(), 1), TVL_OK);
    EXPECT_TRUE(fs::is_symlink(dir_ / "linked.amb"));
    EXPECT_EQ(testsupport::ReadFile(destination), "backup of the printer");
    // The listing shows that neither the failed run nor the successful one left a partial copy
    // beside the destination.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.Path())) left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"out.amb"});
}

TEST_F(BatchOperations, Checksum)
{
    CPopHeader header;
    header.SetPopDbTime(0x12345);
    header.SetMaxMediumNum(10);
    header.AddMediaKey("A");
    header.AddChecksum("A", "00FF");
    header.AddMediaKey("B");
    header.AddChecksum("B", "0001");
    // "zz" is no hex number and adds nothing: 0x12345 + 0xFF + 1 = 0x12445 is logged as 2445, as
    // if C were not there. The header is served from memory under its path, so no such file exists
    // on disk.
    header.AddMediaKey("C");
    header.AddChecksum("C", "zz");
    state_->popHeaderFiles["/h.xml"] = header;
    EXPECT_EQ(Admin()->BusinessChecksum("/h.xml"), TVL_OK);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR", "192.0.2.7,P7,2445,checksum_ok,"}));
    ExpectTempEmpty();

    fs::remove(log_);
    const TVL_STATUS missing = Admin()->BusinessChecksum("/missing.xml");
    EXPECT_EQ(missing, TVL_READ_FAILED);
    EXPECT_EQ(BatchExitCode("/checksum", missing), 10);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR", FailureLine("checksum_ng", kMsgUnexpected)}));

    // The log is the operation's only output: not writing it is a failure.
    CTavolinAdmin unwritable(CLogFileAdmin("HDR", (dir_ / "no" / "log").string(), clock_), kDevice, kAddress,
                             services_, clock_, temp_.string());
    const TVL_STATUS lost = unwritable.BusinessChecksum("/h.xml");
    EXPECT_EQ(lost, TVL_LOG_FAILED);
    EXPECT_EQ(BatchExitCode("/checksum", lost), 11);
}

TEST(ChecksumText, Sums)
{
    struct Case {
        int32_t time;
        std::vector<std::string> checksums;
        const char* text;
    };
    // The text is the time plus all checksums, cut to 16 bits, in lower-case hex without leading
    // zeros. So 74565, which is 0x12345, gives 2445 with 0xFF and 1; 0xFFFF + 2 wraps to 1; a time
    // of 0x10000 alone becomes 0; and 10 with unreadable checksums stays "a".
    for (const Case& c : {Case{74565, {"00FF", "0001"}, "2445"}, Case{0, {"FFFF", "0002"}, "1"},
                          Case{0, {}, "0"}, Case{10, {"xyz", ""}, "a"}, Case{0x10000, {}, "0"}}) {
        CPopHeader header;
        header.SetPopDbTime(c.time);
        header.SetMaxMediumNum(10);
        for (size_t i = 0; i < c.checksums.size(); ++i) {
            header.AddMediaKey(std::to_string(i));
            header.AddChecksum(std::to_string(i), c.checksums[i]);
        }
        EXPECT_EQ(MakePopHeaderChecksumText(header), c.text);
    }
}

// A delete request file of the given (id, name) items.
std::string Request(const std::vector<std::pair<std::string, std::string>>& items)
{
    // The id sits one level deeper than the name, inside an info element. Both are inserted
    // without escaping, so callers must keep XML's special characters out of them.
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<delete_request><list>";
    for (const auto& [id, name] : items)
        xml += "<item><info><delete_papertype>" + id + "</delete_papertype></info><delete_papername>" + name +
               "</delete_papername></item>";
    return xml + "</list></delete_request>\n";
}

TEST_F(BatchOperations, DeleteOutcomes)
{
    struct Case {
        const char* name;
        std::vector<FakeMedia> printer;
        std::set<std::string> protectedMedia, calibrated;
        uint32_t updateTable;
        std::vector<std::pair<std::string, std::string>> request;
        TVL_STATUS result;
        int exitCode;
        std::string summary;  // result word
        uint32_t message;
        std::vector<std::string> records;
        // The ids in the printer's own order, read from its header after the run.
        std::vector<std::string> leftOnPrinter;
    };
    // Two rules refuse the whole request: it may not take every media, nor leave only hidden ones.
    // Otherwise protected and calibrated media are spared while the rest go. If both kinds occur,
    // the calibrated result wins, and taking every media outranks protection. An id the printer
    // lacks fails the run, though A is still deleted. Records come sorted by id, whatever the
    // order of the request, and a repeated id gives one record.
    const Case cases[] = {
        {"everything deleted", {{"A"}, {"B"}, {"C"}}, {}, {}, 0, {{"B", "Bee"}, {"A", "Ay"}}, TVL_OK, 0,
         "delete_ok", kMsgSuccess, {"A,,Ay,delete_ok", "B,,Bee,delete_ok"}, {"C"}},
        {"every media of the printer", {{"A"}, {"B"}}, {"A"}, {}, 0, {{"A", "a"}, {"B", "b"}}, TVL_DELETE_ALL, 14,
         "delete_ng", kMsgFailure, {"A,,a,delete_ng", "B,,b,delete_ng"}, {"A", "B"}},
        {"only hidden media would remain", {{"A"}, {"B", false}}, {}, {}, 0, {{"A", "a"}}, TVL_DELETE_NONE_SHOWN, 15,
         "delete_ng", kMsgFailure, {"A,,a,delete_ng"}, {"A", "B"}},
        {"a hidden media may go", {{"A"}, {"B", false}}, {}, {}, 0, {{"B", "b"}}, TVL_OK, 0, "delete_ok",
         kMsgSuccess, {"B,,b,delete_ok"}, {"A"}},
        {"one protected", {{"A"}, {"B"}, {"C"}}, {"B"}, {}, 0, {{"A", "a"}, {"B", "b"}}, TVL_DELETE_PROTECTED, 16,
         "delete_ng", kMsgFailure, {"A,,a,delete_ok", "B,,b,delete_ng"}, {"B", "C"}},
        {"every calibrated media is spared", {{"A"}, {"B"}, {"C"}, {"D"}}, {}, {"A", "C"}, 0,
         {{"A", "a"}, {"B", "b"}, {"C", "c"}}, TVL_DELETE_CALIBRATED, 17, "delete_ng", kMsgFailure,
         {"A,,a,delete_ng", "B,,b,delete_ok", "C,,c,delete_ng"}, {"A", "C", "D"}},
        {"protected and calibrated", {{"A"}, {"B"}, {"C"}, {"D"}}, {"A", "B"}, {"C"}, 0,
         {{"A", "a"}, {"B", "b"}, {"C", "c"}}, TVL_DELETE_CALIBRATED, 17, "delete_ng", kMsgFailure,
         {"A,,a,delete_ng", "B,,b,delete_ng", "C,,c,delete_ng"}, {"A", "B", "C", "D"}},
        {"printer busy when the table is sent", {{"A"}, {"B"}}, {}, {}, 10, {{"A", "a"}}, TVL_FAILURE, 13,
         "delete_ng", kMsgStopPrinter, {"A,,a,delete_ng"}, {"A", "B"}},
        {"an id the printer does not hold", {{"A"}, {"B"}}, {}, {}, 0, {{"A", "a"}, {"X", "x"}}, TVL_FAILURE, 13,
         "delete_ng", kMsgFailure, {"A,,a,delete_ok", "X,,x,delete_ng"}, {"B"}},
        {"a doubled id keeps the first name", {{"A"}, {"B"}}, {}, {}, 0, {{"A", "first"}, {"A", "second"}}, TVL_OK,
         0, "delete_ok", kMsgSuccess, {"A,,first,delete_ok"}, {"B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(log_);
        // All of the printer's settings that a case depends on are written anew, since the cases
        // share one state.
        SetPrinterMedia(*state_, c.printer, 0);
        state_->protectedMedia = c.protectedMedia;
        state_->calibrated = c.calibrated;
        state_->updateTable = c.updateTable;
        testsupport::WriteFile(dir_ / "request.xml", Request(c.request));
        const TVL_STATUS result = Admin()->BusinessDelete((dir_ / "request.xml").string(), 1);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(BatchExitCode("/delete", result), c.exitCode);
        // The checksum is computed after the run because a deletion changes the header it is made
        // from. Where nothing was deleted, it is that of the untouched set.
        std::vector<std::string> expected{"HDR", Summary(MakePopHeaderChecksumText(state_->header), c.summary,
                                                         c.message)};
        expected.insert(expected.end(), c.records.begin(), c.records.end());
        EXPECT_EQ(LogLines(), expected);
        EXPECT_EQ(state_->header.GetMediaOrder(), c.leftOnPrinter);
        ExpectTempEmpty();
    }
}

TEST_F(BatchOperations, DeleteRequestUnusable)
{
    // Well-formed XML without an item, an item without its name, and text that is no XML. All
    // three count as an unreadable request and end with checksum 0 and no record.
    for (const std::string& xml : {std::string("<r/>"), std::string("<r><item><delete_papertype>A</delete_papertype>"
                                                                    "</item></r>"),
                                   std::string("not xml")}) {
        SCOPED_TRACE(xml);
        fs::remove(log_);
        testsupport::WriteFile(dir_ / "request.xml", xml);
        const TVL_STATUS result = Admin()->BusinessDelete((dir_ / "request.xml").string(), 1);
        EXPECT_EQ(result, TVL_READ_FAILED);
        EXPECT_EQ(BatchExitCode("/delete", result), 10);
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR", FailureLine("delete_ng", kMsgUnexpected)}));
    }
}

TEST(BatchExitCodes, Table)
{
    struct Case {
        const char* operation;
        TVL_STATUS result;
        int exitCode;
    };
    // The same result can mean different codes: 54 is 2 for /add but 4 for /restore, and 59 is 14
    // for /delete but 11 for /checksum. A result with no code of its own falls back to the
    // operation's general failure: 2 add, 3 backup, 4 restore, 11 checksum, 13 delete. Others,
    // such as 3 and 42, give one code across the operations listed.
    for (const Case& c : {Case{"/add", 0, 0},        Case{"/add", 3, 9},       Case{"/backup", 42, 5},
                          Case{"/add", 11, 10},      Case{"/add", 54, 2},      Case{"/backup", 13, 3},
                          Case{"/restore", 54, 4},   Case{"/checksum", 7, 11}, Case{"/delete", 59, 14},
                          Case{"/delete", 61, 16},   Case{"/delete", 62, 17},  Case{"/delete", 42, 5},
                          Case{"/delete", 10, 13},   Case{"/checksum", 59, 11}, Case{"/restore", 3, 9}}) {
        SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.result));
        EXPECT_EQ(BatchExitCode(c.operation, c.result), c.exitCode);
    }
}

// A step whose confirmation was lost is judged by the printer's header,
// read once more before the log is written: a media the printer lists with
// the checksum sent was taken; one it cannot be asked about is unknown, not
// failed.
TEST_F(BatchOperations, WhatThePrinterHoldsDecidesEachMediaLine)
{
    testsupport::WriteFile(dir_ / "p.am1x", "package");
    state_->packageIds = {"M1", "M2"};
    struct Case {
        const char* what;
        std::string heldChecksum;  // of M2 on the printer; empty: not listed
        uint32_t settle;
        TVL_STATUS result;
        // Left empty where the exact line is not compared; the result word in it is checked for
        // every case.
        std::string summary;
        std::string line;
    };
    // M2 was sent with checksum 00A1. Only the same checksum on the printer proves that it
    // arrived, which turns the run into a success with 0x10 + 3 + 0xA1 = 0xb4. A different
    // checksum is an older copy and counts as not taken. In the last case the printer does hold
    // M2, but the header cannot be read, so the line must say unknown.
    const Case cases[] = {
        {"taken", "00A1", 0, TVL_OK, Summary("b4", "add_ok", kMsgSuccess), "M2,MIT M2,HMI M2,add_ok"},
        {"not taken", "", 0, kReceiveFailed, "", "M2,MIT M2,HMI M2,add_ng"},
        {"an older copy", "0007", 0, kReceiveFailed, "", "M2,MIT M2,HMI M2,add_ng"},
        {"printer gone", "00A1", 14, kReceiveFailed, "", "M2,MIT M2,HMI M2,add_unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(log_);
        std::vector<FakeMedia> printer = {{"A"}, {"B"}, {"C", false}};
        if (!c.heldChecksum.empty()) printer.push_back({"M2", true, c.heldChecksum});
        SetPrinterMedia(*state_, printer, 0x10);
        // The send reports a failure although the case decides what the printer ends up holding.
        // The checksum that the send gave M2 is set beside it, for the comparison.
        state_->sendResults["M2"] = kReceiveFailed;
        state_->sentChecksums["M2"] = "00A1";
        state_->settle = c.settle;
        const TVL_STATUS result = Admin()->BusinessAdd((dir_ / "p.am1x").string(), 1, "");
        EXPECT_EQ(result, c.result);
        const std::vector<std::string> lines = LogLines();
        // The header, the summary and one line each for M1 and M2; the size is asserted first
        // because the checks below index into the lines.
        ASSERT_EQ(lines.size(), 4u);
        if (!c.summary.empty()) {
            EXPECT_EQ(lines[1], c.summary);
        }
        EXPECT_NE(lines[1].find(c.result == TVL_OK ? ",add_ok," : ",add_ng,"), std::string::npos) << lines[1];
        EXPECT_EQ(lines[3], c.line);
    }

    // A table update alike.
    testsupport::WriteFile(dir_ / "request.xml", Request({{"A", "a"}}));
    // The update reports the lost confirmation in all three cases; updateTaken decides whether the
    // table reached the printer all the same.
    state_->updateTable = kReceiveFailed;
    struct Deletion {
        const char* what;
        bool taken;
        uint32_t settle;
        TVL_STATUS result;
        const char* record;
    };
    // Only a deletion that the header confirms is a success. The other two end with TVL_FAILURE,
    // not with the receive result an add would return, and the record alone tells a refused
    // deletion from one that could not be checked.
    for (const Deletion& d : {Deletion{"taken", true, 0, TVL_OK, "A,,a,delete_ok"},
                              Deletion{"not taken", false, 0, TVL_FAILURE, "A,,a,delete_ng"},
                              Deletion{"printer gone", true, 14, TVL_FAILURE, "A,,a,delete_unknown"}}) {
        SCOPED_TRACE(d.what);
        fs::remove(log_);
        SetPrinterMedia(*state_, {{"A"}, {"B"}}, 0);
        state_->updateTaken = d.taken;
        state_->settle = d.settle;
        EXPECT_EQ(Admin()->BusinessDelete((dir_ / "request.xml").string(), 1), d.result);
        EXPECT_EQ(LogLines().back(), d.record);
    }
}

TEST_F(BatchOperations, ARestoreThatStoppedHalfWayNamesEachMediasState)
{
    testsupport::WriteFile(dir_ / "b.amb", "backup");
    // The backup's set is built in the printer's header and copied to restoredHeader, before the
    // header is overwritten with what the printer holds after the stop.
    SetPrinterMedia(*state_, {{"R1", true, "00F1"}, {"R2", true, "00F2"}, {"R3", true, "00F3"}}, 0x20);
    state_->restoredHeader = state_->header;
    state_->sentChecksums = {{"R1", "00F1"}, {"R2", "00F2"}, {"R3", "00F3"}};
    // The printer took the first two; it still holds its own copy of the third.
    SetPrinterMedia(*state_, {{"R1", true, "00F1"}, {"R2", true, "00F2"}, {"R3", true, "0003"}}, 0x21);
    // R1 and R2 are held with the checksums sent, R3 with 0003 instead of 00F3, so only R3 failed.
    // The summary's checksum is the printer's and not the backup's: 0x21 + 0xF1 + 0xF2 + 3 =
    // 0x207.
    state_->restore = kSendFailed;
    EXPECT_EQ(Admin()->BusinessRestore((dir_ / "b.amb").string(), 1), TVL_FAILURE);
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"HDR",
                                                    Summary(MakePopHeaderChecksumText(state_->header), "restore_ng",
                                                            kMsgFailure),
                                                    "R1,MIT R1,HMI R1,restore_ok", "R2,MIT R2,HMI R2,restore_ok",
                                                    "R3,MIT R3,HMI R3,restore_ng"}));

    // Its list went through, only the confirmation was lost: a success.
    fs::remove(log_);
    testsupport::WriteFile(dir_ / "b.amb", "backup");
    // Now every held checksum equals the one sent, so the restore counts as complete even though
    // its own result was a failure.
    SetPrinterMedia(*state_, {{"R1", true, "00F1"}, {"R2", true, "00F2"}, {"R3", true, "00F3"}}, 0x20);
    state_->restore = kReceiveFailed;
    EXPECT_EQ(Admin()->BusinessRestore((dir_ / "b.amb").string(), 1), TVL_OK);
    EXPECT_EQ(LogLines()[1], Summary(MakePopHeaderChecksumText(state_->header), "restore_ok", kMsgSuccess));

    // A printer that cannot be asked leaves every media unknown.
    fs::remove(log_);
    testsupport::WriteFile(dir_ / "b.amb", "backup");
    // The printer still holds the whole set from the step before; the failed read alone turns the
    // success into TVL_FAILURE. The log keeps its five lines, the header, the summary and one for
    // each media.
    state_->settle = 14;
    EXPECT_EQ(Admin()->BusinessRestore((dir_ / "b.amb").string(), 1), TVL_FAILURE);
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[4], "R3,MIT R3,HMI R3,restore_unknown");
}

}  // namespace
