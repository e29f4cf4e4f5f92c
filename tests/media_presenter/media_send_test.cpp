// Sending media, the media-table update and deletion, end to end against
// the simulated printer through the real transport. After every operation,
// failed or not, the presenter's store must describe the database the
// printer holds, so that the next operation is not refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/sent_media_stamp.h"
#include "platform/clock.h"
#include "src/quibmedia/qunbclMedia.h"
#include "tests/media_presenter/printer_sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using presentertest::Key;

constexpr int32_t kPrinterDbTime = 1700000000;

// A header as text: time, then key|flag|checksum in order.
std::string Describe(const CPopHeader& header)
{
    std::string text = std::to_string(header.GetPopDbTime()) + ":";
    for (const std::string& key : header.GetMediaOrder()) {
        const auto flag = header.GetHiddenFlags().find(key);
        const auto sum = header.GetChecksums().find(key);
        text += key.substr(key.rfind('-') + 1) + "|" +
                (flag == header.GetHiddenFlags().end() ? "?" : std::to_string(flag->second)) + "|" +
                (sum == header.GetChecksums().end() ? "?" : sum->second) + ";";
    }
    return text;
}

// Every media the printer lists has its archive there, and the checksum the
// header records for it was formed from that archive (the byte sum, or the
// byte sum plus 1 to 99 as a send records it).
void ExpectEveryListedMediaHeld(const fs::path& state)
{
    CPopHeader header;
    ASSERT_EQ(LoadPopHeaderFile((state / "media" / "pop_header.xml").string(), header), 0);
    for (const std::string& key : header.GetMediaOrder()) {
        const fs::path archive = state / "media" / "minipop" / (key + ".tar");
        ASSERT_TRUE(fs::exists(archive)) << key;
        unsigned sum = 0;
        for (unsigned char c : testsupport::ReadFile(archive)) sum = (sum + c) & 0xFFFF;
        const unsigned recorded = static_cast<unsigned>(std::stoul(header.GetChecksums().at(key), nullptr, 16));
        EXPECT_LE((recorded - sum) & 0xFFFF, 99u) << key;
    }
}

// The operation of each exchange the printer logged, in order
// ("000012-SendData-request.xml").
std::vector<std::string> LoggedExchanges(const fs::path& wireLog)
{
    std::map<std::string, std::string> operations;
    if (!fs::exists(wireLog)) return {};
    for (const auto& entry : fs::directory_iterator(wireLog)) {
        const std::string name = entry.path().filename().string();
        const size_t dash = name.find('-');
        if (name.ends_with("-request.xml"))
            operations[name.substr(0, dash)] = name.substr(dash + 1, name.size() - dash - 1 - 12);
    }
    std::vector<std::string> steps;
    for (const auto& [number, operation] : operations) steps.push_back(operation);
    return steps;
}

// The single faults a sweep puts on one exchange: refusals, a lost link, a
// lost or broken answer, a request answered but not carried out.
const char* const kFaultKinds[] = {"ng", "drop", "ignore", "cut 0", "busy", "ng Suspended", "malformed"};

// A fault that plays a printer beyond what its answers and header can show
// becomes a refusal: one that answers OK to data it drops, or that never
// ends a job.
std::string FaultOn(const std::string& operation, const std::string& kind, size_t step)
{
    const bool beyond = kind == "ignore" && (operation == "SendData" || operation == "EndJob" ||
                                             operation == "EndResource" || operation == "CancelJob");
    return "* " + (beyond ? std::string("ng") : kind) + " skip=" + std::to_string(step) + " times=1";
}

bool Lists(const CPopHeader& header, const std::string& key)
{
    const std::vector<std::string>& order = header.GetMediaOrder();
    return std::find(order.begin(), order.end(), key) != order.end();
}

class MediaSendTest : public presentertest::PrinterSimFixture {
protected:
    void SetUp() override
    {
        PrinterSimFixture::SetUp();
        // Held open, the media library keeps the clock its job waits use.
        mediaLibrary = LoadMediaLibrary();
        ASSERT_TRUE(mediaLibrary.IsLoaded());
        mediaLibrary.Function<decltype(::MediaSetClockForTesting)>("MediaSetClockForTesting")(&libraryClock);
    }
    void TearDown() override
    {
        mediaLibrary.Function<decltype(::MediaSetClockForTesting)>("MediaSetClockForTesting")(nullptr);
        PrinterSimFixture::TearDown();
    }

    // The printer: model 9B0A, MIT format version 3, the media of `guids`
    // (those in `hidden` hidden), room for `maximum`.
    void StartPrinter(const std::vector<std::string>& guids, int32_t maximum = 50,
                      const std::vector<std::string>& hidden = {}, bool wireLog = false)
    {
        presentertest::SimPrinterSpec spec;
        for (const std::string& guid : guids) {
            const bool isHidden = std::find(hidden.begin(), hidden.end(), guid) != hidden.end();
            spec.media.push_back({guid, isHidden ? 1 : 0});
        }
        spec.maxMedia = maximum;
        spec.wireLog = wireLog;
        PrinterSimFixture::StartPrinter(spec);
        state = State();
    }

    void WritePrinterHeader(const CPopHeader& header)
    {
        ASSERT_EQ(::WritePopHeader(header, (state / "media" / "pop_header.xml").string()), 0);
    }

    CPopHeader PrinterHeader() const
    {
        CPopHeader header;
        EXPECT_EQ(LoadPopHeaderFile((state / "media" / "pop_header.xml").string(), header), 0);
        return header;
    }

    CPrinterMediaPresenter Presenter(const std::string& name = "printer")
    {
        return PrinterSimFixture::Presenter(name, clock);
    }

    // The presenter's store filled from the printer.
    void ReadPrinter(CPrinterMediaPresenter& presenter)
    {
        const int32_t english = LANGUAGE_EN;
        ASSERT_EQ(presenter.ReceiveLatestMediaData(&english, false), 0);
    }

    // A media to send, as a package carries it.
    std::string MediaFile(const std::string& guid, const std::string& typeText = presentertest::kMediaType,
                          const std::map<std::string, std::string>& extra = {})
    {
        const fs::path path = dir / "send" / ("miniPOP_" + guid + ".tar");
        fs::remove(path);
        MediaArchive(path, guid, extra, {}, false, typeText);
        return path.string();
    }

    uint32_t Seconds() { return PopDbTimeNow(clock); }

    void ExpectStoreIsPrinter(const CPrinterMediaPresenter& presenter)
    {
        EXPECT_EQ(Describe(presenter.GetMediaDataStore().GetPopHeader()), Describe(PrinterHeader()));
    }

    // Later than the printer's database time.
    platform::ManualClock clock{platform::Clock::WallTime{std::chrono::seconds{1'800'000'000}}};
    platform::ManualClock libraryClock;
    platform::DynamicLibrary mediaLibrary;
    fs::path state;
};

TEST_F(MediaSendTest, ANewMediaIsAppendedAndAChangedOneKeepsItsPlaceShown)
{
    StartPrinter({"GUID-A", "GUID-B"}, 50, {"GUID-A"});
    CPrinterMediaPresenter presenter = Presenter();

    EXPECT_EQ(presenter.SendMedia("", false, LANGUAGE_EN, false), 2);
    const std::string added = MediaFile("GUID-C");
    ASSERT_EQ(presenter.SendMedia(added, false, LANGUAGE_EN, false), 0);
    CPopHeader held = PrinterHeader();
    EXPECT_EQ(held.GetMediaOrder(), (std::vector<std::string>{Key("GUID-A"), Key("GUID-B"), Key("GUID-C")}));
    EXPECT_EQ(held.GetPopDbTime(), static_cast<int32_t>(Seconds()));
    EXPECT_EQ(held.GetHiddenFlags().at(Key("GUID-C")), 0);
    uint16_t sum = 0;
    for (unsigned char c : testsupport::ReadFile(added)) sum = static_cast<uint16_t>(sum + c);
    EXPECT_EQ(held.GetChecksums().at(Key("GUID-C")), SentMediaChecksumText(sum, Seconds()));
    EXPECT_EQ(testsupport::ReadFile(state / "media" / "minipop" / (Key("GUID-C") + ".tar")),
              testsupport::ReadFile(added));
    ExpectStoreIsPrinter(presenter);
    EXPECT_EQ(presenter.GetMediaDataStore().GetMediaMap().count(Key("GUID-C")), 1u);

    // The hidden first media, changed, comes back shown in its place.
    clock.Advance(std::chrono::seconds(5));
    const std::string changed = MediaFile("GUID-A", presentertest::kMediaType, {{"note.txt", "changed"}});
    ASSERT_EQ(presenter.SendMedia(changed, false, LANGUAGE_EN, false), 0);
    held = PrinterHeader();
    EXPECT_EQ(held.GetMediaOrder(), (std::vector<std::string>{Key("GUID-A"), Key("GUID-B"), Key("GUID-C")}));
    EXPECT_EQ(held.GetHiddenFlags().at(Key("GUID-A")), 0);
    EXPECT_EQ(held.GetPopDbTime(), static_cast<int32_t>(Seconds()));
    EXPECT_EQ(testsupport::ReadFile(state / "media" / "minipop" / (Key("GUID-A") + ".tar")),
              testsupport::ReadFile(changed));
    ExpectStoreIsPrinter(presenter);
}

// The requests the printer logged whose operation is `operation` and whose
// document holds `text` (empty: every one of them) or, with `without`, does
// not hold it.
size_t LoggedRequests(const fs::path& wireLog, const std::string& operation, const std::string& text,
                      bool without = false)
{
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(wireLog)) {
        if (!entry.path().filename().string().ends_with("-" + operation + "-request.xml")) continue;
        const bool holds = testsupport::ReadFile(entry.path()).find(text) != std::string::npos;
        if (holds != without) ++count;
    }
    return count;
}

// A run of sends asks the printer once for what its firmware fixes; every
// media is checked against it and lands as a single send would leave it.
TEST_F(MediaSendTest, ARunOfSendsAsksForTheFirmwareTablesOnce)
{
    StartPrinter({"GUID-A"}, 50, {}, true);
    CPrinterMediaPresenter presenter = Presenter();
    const auto versionQueries = [&] { return LoggedRequests(Printer().WireLog(), "GetCapability", "pop_header", true); };
    const auto mapReceives = [&] { return LoggedRequests(Printer().WireLog(), "ReceiveData", "mit_map"); };
    const auto headerReads = [&] { return LoggedRequests(Printer().WireLog(), "GetCapability", "pop_header"); };
    const auto readinessQueries = [&] { return LoggedRequests(Printer().WireLog(), "GetStatus", "\"print\""); };

    presenter.KeepFirmwareTablesForRun(true);
    for (const char* guid : {"GUID-B", "GUID-C", "GUID-D"}) {
        clock.Advance(std::chrono::seconds(2));
        ASSERT_EQ(presenter.SendMedia(MediaFile(guid), false, LANGUAGE_EN, false), 0) << guid;
        // What a send leaves in the working folder goes between sends (the
        // batch add deletes it); the kept map is written back.
        fs::remove_all(fs::path(presenter.GetMediaFolder()) / "mediaFile");
    }
    EXPECT_EQ(PrinterHeader().GetMediaOrder(),
              (std::vector<std::string>{Key("GUID-A"), Key("GUID-B"), Key("GUID-C"), Key("GUID-D")}));
    ExpectStoreIsPrinter(presenter);
    EXPECT_EQ(versionQueries(), 1u);
    EXPECT_EQ(mapReceives(), 1u);
    // The first send reads the printer's header, checks it inside the job
    // and reads it back; a later one starts from that read-back, and asks
    // whether the printer is ready only just before its job.
    EXPECT_EQ(headerReads(), 3u + 2u + 2u);
    EXPECT_EQ(readinessQueries(), 2u + 1u + 1u);
    // A media of another format is still refused by the kept version.
    EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-E", "01019B0A04"), false, LANGUAGE_EN, false), 17);
    EXPECT_EQ(headerReads(), 7u);

    // Off, every send asks again.
    presenter.KeepFirmwareTablesForRun(false);
    clock.Advance(std::chrono::seconds(2));
    ASSERT_EQ(presenter.SendMedia(MediaFile("GUID-F"), false, LANGUAGE_EN, false), 0);
    EXPECT_EQ(versionQueries(), 2u);
    EXPECT_EQ(mapReceives(), 2u);
    EXPECT_EQ(headerReads(), 7u + 3u);
    EXPECT_EQ(readinessQueries(), 4u + 2u);
    ExpectStoreIsPrinter(presenter);
}

// A run whose caller received the printer's header and MIT map just before
// starts from them: its first send asks for neither again, and a change
// another host made in between is still refused, by the job.
TEST_F(MediaSendTest, ARunStartsFromTheTablesReceivedBeforeIt)
{
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "changed in between" : "unchanged");
        StartPrinter({"GUID-A"}, 50, {}, true);
        CPrinterMediaPresenter presenter = Presenter();
        const auto mapReceives = [&] { return LoggedRequests(Printer().WireLog(), "ReceiveData", "mit_map"); };
        const auto headerReads = [&] { return LoggedRequests(Printer().WireLog(), "GetCapability", "pop_header"); };
        ASSERT_EQ(presenter.ReceivePopHeaderFile(), 0u);
        ASSERT_EQ(presenter.ReceiveMitMapFile(), 0u);
        const size_t headers = headerReads();
        const size_t maps = mapReceives();
        if (changed) {
            CPopHeader other = PrinterHeader();
            other.SetPopDbTime(kPrinterDbTime + 7);
            WritePrinterHeader(other);
        }
        const std::string before = testsupport::ReadFile(state / "media" / "pop_header.xml");

        presenter.KeepFirmwareTablesForRun(true);
        presenter.TakeReceivedTablesForRun();
        clock.Advance(std::chrono::seconds(2));
        EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-B"), false, LANGUAGE_EN, false), changed ? 16 : 0);
        EXPECT_EQ(mapReceives(), maps);
        // Checked inside the job and read back after it; not read before.
        EXPECT_EQ(headerReads(), headers + 2);
        if (changed) {
            EXPECT_EQ(testsupport::ReadFile(state / "media" / "pop_header.xml"), before);
        } else {
            EXPECT_EQ(PrinterHeader().GetMediaOrder(), (std::vector<std::string>{Key("GUID-A"), Key("GUID-B")}));
            ExpectStoreIsPrinter(presenter);
        }
    }
}

TEST_F(MediaSendTest, VersionsAndRoomDecideBeforeAnythingIsSent)
{
    StartPrinter({"GUID-A", "GUID-B"}, 2);
    const std::string before = testsupport::ReadFile(state / "media" / "pop_header.xml");
    struct Case {
        const char* name;
        std::string guid;
        std::string typeText;  // type, MiniPOP version, model, format version
        bool allowOlder;
        int32_t result;
    };
    const Case cases[] = {
        {"new media, table full", "GUID-C", "01019B0A03", false, 19},
        {"format newer than the printer's", "GUID-A", "01019B0A04", false, 17},
        {"format older than the printer's", "GUID-A", "01019B0A02", false, 18},
        {"older MiniPOP version than the printer's copy", "GUID-A", "01009B0A03", false, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrinterMediaPresenter presenter = Presenter();
        EXPECT_EQ(presenter.SendMedia(MediaFile(c.guid, c.typeText), false, LANGUAGE_EN, c.allowOlder), c.result);
        EXPECT_EQ(testsupport::ReadFile(state / "media" / "pop_header.xml"), before) << "nothing was sent";
        EXPECT_FALSE(fs::exists(state / "received"));
        ExpectStoreIsPrinter(presenter);
    }
    // The same older version is taken when allowed, and a media already on
    // a full printer needs no room.
    CPrinterMediaPresenter presenter = Presenter();
    EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-A", "01009B0A03"), false, LANGUAGE_EN, true), 0);
    EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-B"), false, LANGUAGE_EN, false), 0);
    ExpectStoreIsPrinter(presenter);
}

// Another host changes the printer's media between two sends. Within a run
// the second send starts from the header the first one read back, so the
// job's own check of the printer's header is what refuses it.
TEST_F(MediaSendTest, ADatabaseChangedUnderneathIsRefusedUntilReadAgain)
{
    for (const bool run : {false, true}) {
        SCOPED_TRACE(run ? "in a run" : "single sends");
        StartPrinter({"GUID-A"});
        CPrinterMediaPresenter presenter = Presenter();
        presenter.KeepFirmwareTablesForRun(run);
        ASSERT_EQ(presenter.SendMedia(MediaFile("GUID-B"), false, LANGUAGE_EN, false), 0);

        CPopHeader other = PrinterHeader();
        other.SetPopDbTime(kPrinterDbTime + 7);
        WritePrinterHeader(other);
        const std::string before = testsupport::ReadFile(state / "media" / "pop_header.xml");
        clock.Advance(std::chrono::seconds(3));
        EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-C"), false, LANGUAGE_EN, false), 16);
        EXPECT_EQ(testsupport::ReadFile(state / "media" / "pop_header.xml"), before);
        EXPECT_FALSE(fs::exists(state / "media" / "minipop" / (Key("GUID-C") + ".tar")));
        clock.Advance(std::chrono::seconds(3));
        EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-D"), false, LANGUAGE_EN, false), 16);
        EXPECT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), 16);
        EXPECT_EQ(testsupport::ReadFile(state / "media" / "pop_header.xml"), before);
    }
}

// The printer fails somewhere in the middle of a send. Whatever it ended up
// holding, the store holds the same, and sending again succeeds.
TEST_F(MediaSendTest, AFailureMidSendLeavesTheStoreEqualToThePrinter)
{
    struct Case {
        const char* fault;
        int32_t result;
    };
    const Case cases[] = {
        {"media/SendData ng skip=1 times=1", 20},   // the POP header after the MiniPOP refused
        {"media/SendData drop skip=1 times=1", 20}, // the link lost while sending the POP header
        {"media/UpdateData ng times=1", 20},
        {"media/UpdateData cut 0 times=1", 0},      // taken, but the answer lost
        {"media/UpdateData ignore times=1", 16},    // answered, not taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        StartPrinter({"GUID-A", "GUID-B"});
        CPrinterMediaPresenter presenter = Presenter();
        ReadPrinter(presenter);
        Printer().SetFaults({c.fault});
        clock.Advance(std::chrono::seconds(1));
        EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-C"), false, LANGUAGE_EN, false), c.result);
        ExpectStoreIsPrinter(presenter);
        CPopHeader local;
        ASSERT_EQ(LoadPopHeaderFile((dir / "root" / "printer" / "mediaFile" / "pop-header.xml").string(), local), 0);
        EXPECT_EQ(Describe(local), Describe(PrinterHeader())) << "the local copy's header file";
        EXPECT_EQ(presenter.GetMediaDataStore().GetMediaMap().count(Key("GUID-C")),
                  PrinterHeader().GetChecksums().count(Key("GUID-C")));

        Printer().SetFaults({});
        clock.Advance(std::chrono::seconds(1));
        EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-C"), false, LANGUAGE_EN, false), 0);
        ExpectStoreIsPrinter(presenter);
        EXPECT_EQ(PrinterHeader().GetMediaOrder().size(), 3u);
    }
}

// The printer took the media, but its header cannot be read back at once:
// it is read again for a while, and when it stays unreadable the next step
// (or the settling a batch run ends with) asks the printer first and takes
// on what it holds.
TEST_F(MediaSendTest, ALostConfirmationIsReadAgainOrSettledByTheNextStep)
{
    StartPrinter({"GUID-A", "GUID-B"});
    CPrinterMediaPresenter presenter = Presenter();
    ReadPrinter(presenter);

    // A busy spell of some twenty seconds after the commit.
    Printer().SetFaults({"media/GetCapability busy after=UpdateData times=10"});
    clock.Advance(std::chrono::seconds(1));
    const std::chrono::milliseconds slept = clock.TotalSlept();
    EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-C"), false, LANGUAGE_EN, false), 0);
    EXPECT_GE(clock.TotalSlept() - slept, std::chrono::seconds(20));
    ExpectStoreIsPrinter(presenter);

    Printer().SetFaults({"media/GetCapability drop after=UpdateData"});
    clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-D"), false, LANGUAGE_EN, false), 14);
    EXPECT_EQ(PrinterHeader().GetMediaOrder().size(), 4u) << "the printer took it";
    Printer().SetFaults({});
    clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-E"), false, LANGUAGE_EN, false), 0);
    ExpectStoreIsPrinter(presenter);
    EXPECT_EQ(presenter.GetMediaDataStore().GetMediaMap().count(Key("GUID-D")), 1u);

    // The same for a table update: the edit stays listed until the printer
    // is seen to hold it.
    ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("GUID-A"), "Panel A", "Driver A", LANGUAGE_EN), 0u);
    Printer().SetFaults({"media/GetCapability busy after=UpdateData"});
    clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), 14);
    EXPECT_EQ(presenter.GetEditedMediaIdList(), (std::vector<std::string>{Key("GUID-A")}));
    Printer().SetFaults({});
    clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-F"), false, LANGUAGE_EN, false), 0);
    ExpectStoreIsPrinter(presenter);
    EXPECT_TRUE(presenter.GetEditedMediaIdList().empty());
    EXPECT_EQ(PrinterHeader().GetMediaOrder().size(), 6u);

    // Settled without a further step: the printer's header read once more.
    Printer().SetFaults({"media/GetCapability drop after=UpdateData"});
    clock.Advance(std::chrono::seconds(1));
    const std::string file = MediaFile("GUID-G");
    EXPECT_EQ(presenter.SendMedia(file, false, LANGUAGE_EN, false), 14);
    EXPECT_EQ(presenter.SettleWithPrinter(), 14) << "the printer still hides its header";
    Printer().SetFaults({});
    EXPECT_EQ(presenter.SettleWithPrinter(), 0);
    ExpectStoreIsPrinter(presenter);
    EXPECT_EQ(presenter.GetMediaDataStore().GetMediaMap().count(Key("GUID-G")), 1u);
    EXPECT_EQ(PrinterHeader().GetChecksums().at(Key("GUID-G")), presenter.SentChecksum(Key("GUID-G")));
}

// The job of a commit that timed out is cancelled before the retry: the
// printer takes one job at a time, and the commit that reaches it late is
// refused instead of changing the database the operation confirmed.
TEST_F(MediaSendTest, ALateCommitOfATimedOutJobIsRefused)
{
    presentertest::SimPrinterSpec spec;
    spec.media = {{"GUID-A"}};
    spec.wireLog = true;
    PrinterSimFixture::StartPrinter(spec);
    state = State();
    Settings().Set("AnswerTimeoutMs", 300);
    CPrinterMediaPresenter presenter = Presenter();
    ReadPrinter(presenter);
    Printer().SetFaults({"media/UpdateData delay 1200 times=1"});
    clock.Advance(std::chrono::seconds(1));
    ASSERT_EQ(presenter.SendMedia(MediaFile("GUID-B"), false, LANGUAGE_EN, false), 0);
    ExpectStoreIsPrinter(presenter);
    const std::string confirmed = Describe(PrinterHeader());

    const auto lateAnswer = [&]() -> std::string {
        for (const auto& entry : fs::directory_iterator(Printer().WireLog())) {
            const std::string name = entry.path().filename().string();
            if (name.find("-UpdateData-answer") == std::string::npos) continue;
            const std::string text = testsupport::ReadFile(entry.path());
            if (text.find("NG") != std::string::npos) return text;
        }
        return {};
    };
    std::string refused;
    for (int i = 0; i < 500 && refused.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        refused = lateAnswer();
    }
    EXPECT_NE(refused.find("IllegalJobID"), std::string::npos) << refused;
    EXPECT_EQ(Describe(PrinterHeader()), confirmed);
}

// A worker that gives up on a silent printer is not kept waiting for the
// printer's time-outs: neither by a query nor by a print file, over the
// network or to a USB printer whose device takes nothing.
TEST_F(MediaSendTest, AWorkerCancelsCallsToASilentPrinter)
{
    StartPrinter({"GUID-A"});
    Settings().Set("AnswerTimeoutMs", 20000);
    CPrinterMediaPresenter presenter = Presenter();
    testsupport::SimOptions usbOptions;
    usbOptions.pty = true;
    testsupport::SimProcess usbPrinter(usbOptions);
    ASSERT_TRUE(usbPrinter.Started()) << usbPrinter.StartError();
    CPrinterDiscoverData usbRecord = PrinterRecord();
    usbRecord.SetItem(kDiscoverItemPort, usbPrinter.Device());
    usbRecord.SetItem(kDiscoverItemPortType, "3");
    CPrinterMediaPresenter usbPresenter(usbRecord, Root().string(), (Root() / "usb").string(), true, false, clock);

    std::atomic<bool> cancel{false};
    presenter.SetCancelFlag(&cancel);
    usbPresenter.SetCancelFlag(&cancel);
    const fs::path printFile = dir / "print.prn";
    // More than a device buffers, so that the write has to wait.
    testsupport::WriteFile(printFile, std::string(4 << 20, 'p'));
    struct Case {
        const char* name;
        const testsupport::SimProcess& printer;
        const char* fault;
        std::function<uint32_t()> call;
    };
    const Case cases[] = {
        {"query", Printer(), "GetStatus delay 30000", [&] {
             bool available = true;
             return presenter.CheckAvailableSendMedia(&available);
         }},
        {"print file", Printer(), "raw/Write delay 30000", [&] { return presenter.StartTestPrint(printFile.string()); }},
        {"print file to a USB printer", usbPrinter, "raw/Write delay 30000",
         [&] { return usbPresenter.StartTestPrint(printFile.string()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancel = false;
        c.printer.SetFaults({c.fault});
        std::thread worker([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            cancel = true;
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_NE(c.call(), 0u);
        worker.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
}

// Under one fault at any exchange of a send, the result says whether the
// printer took the media, the store equals the printer, nothing listed
// lacks its archive, and the next send is not refused. The exchanges are
// shared out among the parameter's parts, which run apart.
class SendFaultTest : public MediaSendTest, public ::testing::WithParamInterface<size_t> {
public:
    static constexpr size_t kParts = 3;
};

TEST_P(SendFaultTest, AnyFaultAlongASendGivesAnHonestResult)
{
    StartPrinter({"GUID-A", "GUID-B"}, 50, {}, true);
    std::vector<std::string> steps;
    {
        CPrinterMediaPresenter presenter = Presenter();
        ReadPrinter(presenter);
        const size_t before = LoggedExchanges(Printer().WireLog()).size();
        clock.Advance(std::chrono::seconds(1));
        ASSERT_EQ(presenter.SendMedia(MediaFile("GUID-C"), false, LANGUAGE_EN, false), 0);
        steps = LoggedExchanges(Printer().WireLog());
        steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(before));
    }
    ASSERT_GT(steps.size(), 8u);

    for (size_t step = GetParam(); step < steps.size(); step += kParts) {
        for (const char* kind : kFaultKinds) {
            const std::string fault = FaultOn(steps[step], kind, step);
            SCOPED_TRACE(steps[step] + ": " + fault);
            StartPrinter({"GUID-A", "GUID-B"});
            CPrinterMediaPresenter presenter = Presenter();
            ReadPrinter(presenter);
            Printer().SetFaults({fault});
            clock.Advance(std::chrono::seconds(1));
            const std::string file = MediaFile("GUID-C");
            const int32_t result = presenter.SendMedia(file, false, LANGUAGE_EN, false);
            Printer().SetFaults({});
            const CPopHeader held = PrinterHeader();
            EXPECT_EQ(result == 0, Lists(held, Key("GUID-C"))) << "result " << result;
            if (Lists(held, Key("GUID-C"))) {
                EXPECT_EQ(testsupport::ReadFile(state / "media" / "minipop" / (Key("GUID-C") + ".tar")),
                          testsupport::ReadFile(file));
            }
            EXPECT_TRUE(Lists(held, Key("GUID-A")) && Lists(held, Key("GUID-B")));
            ExpectEveryListedMediaHeld(state);
            ExpectStoreIsPrinter(presenter);

            clock.Advance(std::chrono::seconds(1));
            const int32_t next = presenter.SendMedia(MediaFile("GUID-D"), false, LANGUAGE_EN, false);
            ExpectStoreIsPrinter(presenter);
            EXPECT_EQ(next, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, SendFaultTest, ::testing::Range<size_t>(0, SendFaultTest::kParts));

// ---- mask sets ----

class MaskSendTest : public MediaSendTest {
protected:
    void StartMaskPrinter(bool maskSupported, const std::vector<std::string>& guids = {"GUID-A"})
    {
        presentertest::SimPrinterSpec spec;
        for (const std::string& guid : guids) spec.media.push_back({guid});
        if (maskSupported) spec.maskSetId = "MSK9B0A_";
        PrinterSimFixture::StartPrinter(spec);
        state = State();
    }
    fs::path MaskSent(const std::string& id) const { return state / "media" / "mask" / (id + ".tar"); }
};

TEST_F(MaskSendTest, TheMaskSetBesideTheMediaGoesFirst)
{
    StartMaskPrinter(true);
    const std::string media = MediaFile("GUID-B");
    testsupport::WriteFile(fs::path(media).parent_path() / "MSK9B0A_01.tar", "mask set bytes");
    CPrinterMediaPresenter presenter = Presenter();
    ASSERT_EQ(presenter.SendMedia(media, true, LANGUAGE_EN, false), 0);
    EXPECT_EQ(testsupport::ReadFile(MaskSent("MSK9B0A_01")), "mask set bytes");
    EXPECT_TRUE(fs::exists(dir / "root" / "printer" / "mediaFile" / "MSK9B0A_01.tar"));
    ExpectStoreIsPrinter(presenter);

    // An older format with mask data asked for.
    EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-C", "01019B0A02"), true, LANGUAGE_EN, false), 58);
    EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-C", "01019B0A02"), false, LANGUAGE_EN, false), 18);
}

TEST_F(MaskSendTest, APrinterWithoutMaskSupportIsAskedNothingMore)
{
    StartMaskPrinter(false);
    const std::string media = MediaFile("GUID-B");
    testsupport::WriteFile(fs::path(media).parent_path() / "MSK9B0A_01.tar", "mask set bytes");
    CPrinterMediaPresenter presenter = Presenter();
    EXPECT_EQ(presenter.SendMedia(media, true, LANGUAGE_EN, false), 17);
    EXPECT_FALSE(fs::exists(dir / "root" / "printer" / "mediaFile" / "mit_map.xml")) << "stopped before the MIT map";
    EXPECT_FALSE(fs::exists(state / "received"));
}

TEST_F(MaskSendTest, MaskDataIsTheWholeFileNamedByItsId)
{
    StartMaskPrinter(true);
    CPrinterMediaPresenter presenter = Presenter();
    const fs::path masks = dir / "masks";
    fs::create_directories(masks);
    testsupport::WriteFile(masks / "MSK9B0A_07.tar", std::string("mask\0set", 8));
    testsupport::WriteFile(masks / "MSK9B0A_08.tar", "");
    testsupport::WriteFile(masks / "plainname", "no extension");
    EXPECT_EQ(presenter.SendMaskData(""), 2);
    EXPECT_EQ(presenter.SendMaskData((masks / "missing.tar").string()), 10);
    EXPECT_EQ(presenter.SendMaskData((masks / "MSK9B0A_08.tar").string()), 20);
    EXPECT_FALSE(fs::exists(MaskSent("MSK9B0A_08")));
    ASSERT_EQ(presenter.SendMaskData((masks / "MSK9B0A_07.tar").string()), 0);
    EXPECT_EQ(testsupport::ReadFile(MaskSent("MSK9B0A_07")), std::string("mask\0set", 8));
    ASSERT_EQ(presenter.SendMaskData((masks / "plainname").string()), 0);
    EXPECT_EQ(testsupport::ReadFile(MaskSent("plainname")), "no extension");
    Printer().SetFaults({"media/SendData ng times=1"});
    EXPECT_EQ(presenter.SendMaskData((masks / "MSK9B0A_07.tar").string()), 20);
}

// ---- the media-table update and deletion ----

std::string ArchiveChecksum(const std::string& path, uint32_t seconds)
{
    uint16_t sum = 0;
    for (unsigned char c : testsupport::ReadFile(path)) sum = static_cast<uint16_t>(sum + c);
    return SentMediaChecksumText(sum, seconds);
}

TEST_F(MediaSendTest, TwoEditedMediaGoAsOneListWithASnapshotEach)
{
    StartPrinter({"GUID-A", "GUID-B", "GUID-C"});
    CPrinterMediaPresenter presenter = Presenter();
    ReadPrinter(presenter);
    const CPopHeader before = presenter.GetMediaDataStore().GetPopHeader();
    ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("GUID-A"), "Panel A", "Driver A", LANGUAGE_EN), 0u);
    // A custom media: its names are written for English, then the language.
    ASSERT_EQ(presenter.PutHmiParam(Key("GUID-C"), 0, "14"), 0u);
    clock.Advance(std::chrono::seconds(30));

    ASSERT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), 0);
    const auto& media = presenter.GetMediaDataStore().GetMediaMap();
    const std::string archiveA = media.at(Key("GUID-A")).GetArchivePath();
    const std::string archiveC = media.at(Key("GUID-C")).GetArchivePath();
    const std::string sumA = ArchiveChecksum(archiveA, Seconds());
    const std::string sumC = ArchiveChecksum(archiveC, Seconds());
    const fs::path custom = dir / "root" / "printer" / "custom";
    CPopHeader first;
    CPopHeader second;
    ASSERT_EQ(LoadPopHeaderFile((custom / "0_send-pop-header.xml").string(), first), 0);
    ASSERT_EQ(LoadPopHeaderFile((custom / "1_send-pop-header.xml").string(), second), 0);
    EXPECT_FALSE(fs::exists(custom / "2_send-pop-header.xml"));
    EXPECT_EQ(first.GetChecksums().at(Key("GUID-A")), sumA);
    EXPECT_EQ(first.GetChecksums().at(Key("GUID-C")), before.GetChecksums().at(Key("GUID-C")));
    EXPECT_EQ(second.GetChecksums().at(Key("GUID-A")), sumA);
    EXPECT_EQ(second.GetChecksums().at(Key("GUID-C")), sumC);
    EXPECT_EQ(second.GetChecksums().at(Key("GUID-B")), before.GetChecksums().at(Key("GUID-B")));

    EXPECT_EQ(PrinterHeader().GetPopDbTime(), static_cast<int32_t>(Seconds()));
    ExpectStoreIsPrinter(presenter);
    EXPECT_TRUE(presenter.GetEditedMediaIdList().empty());
    EXPECT_EQ(testsupport::ReadFile(state / "media" / "minipop" / (Key("GUID-A") + ".tar")),
              testsupport::ReadFile(archiveA));
    EXPECT_EQ(testsupport::ReadFile(state / "media" / "minipop" / (Key("GUID-C") + ".tar")),
              testsupport::ReadFile(archiveC));

    // What the printer holds reads back with the edits.
    CPrinterMediaPresenter reader = Presenter("reader");
    ReadPrinter(reader);
    std::string panel;
    std::string driver;
    ASSERT_EQ(reader.GetMediaNamebyMediaID(Key("GUID-A"), panel, driver, LANGUAGE_EN), 0u);
    EXPECT_EQ(panel, "Panel A");
    std::string category;
    ASSERT_EQ(reader.PullHmiParam(Key("GUID-C"), 0, category), 0u);
    EXPECT_EQ(category, "14");
}

TEST_F(MediaSendTest, DeletionsAndAnEditOfADeletedMediaSendTheHeaderOnly)
{
    StartPrinter({"GUID-A", "GUID-B", "GUID-C"});
    CPrinterMediaPresenter presenter = Presenter();
    ReadPrinter(presenter);

    EXPECT_EQ(presenter.DeleteMedia(""), 2);
    EXPECT_EQ(presenter.DeleteMedia(Key("GUID-X")), 7);
    ASSERT_EQ(presenter.PutMitParam(Key("GUID-C"), CMitData::MitParamId(5), "1"), 0u);
    EXPECT_EQ(presenter.DeleteMedia(Key("GUID-C")), 9);
    ASSERT_EQ(presenter.PutMitParam(Key("GUID-C"), CMitData::MitParamId(5), "0"), 0u);
    ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("GUID-B"), "Panel B", "Driver B", LANGUAGE_EN), 0u);
    ASSERT_EQ(presenter.PutMitParam(Key("GUID-B"), CMitData::MitParamId(5), "0"), 0u);
    ASSERT_EQ(presenter.DeleteMedia(Key("GUID-B")), 0);
    EXPECT_EQ(presenter.DeleteMedia(Key("GUID-B")), 7) << "no longer in the store";
    ASSERT_EQ(presenter.ToggleShowFlag(Key("GUID-A")), 0u);
    // C was edited but stays: it goes with the header.
    presenter.DeleteMedia(Key("GUID-C"));
    EXPECT_EQ(presenter.GetPendingDeletions(), (std::vector<std::string>{Key("GUID-B"), Key("GUID-C")}));
    clock.Advance(std::chrono::seconds(30));

    ASSERT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), 0);
    const CPopHeader held = PrinterHeader();
    EXPECT_EQ(held.GetMediaOrder(), (std::vector<std::string>{Key("GUID-A")}));
    EXPECT_EQ(held.GetHiddenFlags().at(Key("GUID-A")), 1);
    EXPECT_EQ(held.GetPopDbTime(), static_cast<int32_t>(Seconds()));
    EXPECT_FALSE(fs::exists(state / "media" / "minipop" / (Key("GUID-B") + ".tar")));
    EXPECT_FALSE(fs::exists(dir / "root" / "printer" / "custom" / "0_send-pop-header.xml"));
    ExpectStoreIsPrinter(presenter);
    EXPECT_TRUE(presenter.GetPendingDeletions().empty());
    EXPECT_TRUE(presenter.GetEditedMediaIdList().empty());
}

TEST_F(MediaSendTest, AnUpdateThePrinterDidNotTakeKeepsTheUsersChanges)
{
    StartPrinter({"GUID-A", "GUID-B", "GUID-C"});
    CPrinterMediaPresenter presenter = Presenter();
    ReadPrinter(presenter);
    ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("GUID-A"), "Panel A", "Driver A", LANGUAGE_EN), 0u);
    ASSERT_EQ(presenter.PutMitParam(Key("GUID-B"), CMitData::MitParamId(5), "0"), 0u);
    ASSERT_EQ(presenter.DeleteMedia(Key("GUID-B")), 0);
    const std::vector<std::string> edited = presenter.GetEditedMediaIdList();
    const std::vector<std::string> pending = presenter.GetPendingDeletions();

    // Someone else changed the printer's media first: nothing is sent.
    const CPopHeader original = PrinterHeader();
    CPopHeader other = original;
    other.SetPopDbTime(kPrinterDbTime + 1);
    WritePrinterHeader(other);
    EXPECT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), 16);
    EXPECT_EQ(Describe(PrinterHeader()), Describe(other));
    EXPECT_EQ(presenter.GetEditedMediaIdList(), edited);
    EXPECT_EQ(presenter.GetPendingDeletions(), pending);
    WritePrinterHeader(original);

    struct Case {
        const char* fault;
        int32_t result;
    };
    const Case cases[] = {
        {"media/SendData ng times=1", 20},
        {"media/UpdateData drop times=1", 20},
        {"media/UpdateData ignore times=1", 16},
    };
    // The store keeps the user's changes, and the database time the
    // printer still has.
    const std::string changes = Describe(presenter.GetMediaDataStore().GetPopHeader());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        Printer().SetFaults({c.fault});
        clock.Advance(std::chrono::seconds(1));
        EXPECT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), c.result);
        EXPECT_EQ(Describe(PrinterHeader()), Describe(original));
        EXPECT_EQ(Describe(presenter.GetMediaDataStore().GetPopHeader()), changes);
        EXPECT_EQ(presenter.GetEditedMediaIdList(), edited);
        EXPECT_EQ(presenter.GetPendingDeletions(), pending);
    }
    Printer().SetFaults({});
    clock.Advance(std::chrono::seconds(1));
    ASSERT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), 0);
    ExpectStoreIsPrinter(presenter);
    EXPECT_EQ(PrinterHeader().GetMediaOrder(), (std::vector<std::string>{Key("GUID-A"), Key("GUID-C")}));
    EXPECT_TRUE(presenter.GetEditedMediaIdList().empty());
    EXPECT_TRUE(presenter.GetPendingDeletions().empty());
}

// The printer applies the list one media at a time and fails on the
// second: the store takes the first, and only the second stays edited.
TEST_F(MediaSendTest, AListFailingHalfwayKeepsOnlyWhatThePrinterLacks)
{
    StartPrinter({"GUID-A", "GUID-B", "GUID-C"});
    CPrinterMediaPresenter presenter = Presenter();
    ReadPrinter(presenter);
    ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("GUID-A"), "Panel A", "Driver A", LANGUAGE_EN), 0u);
    ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("GUID-C"), "Panel C", "Driver C", LANGUAGE_EN), 0u);
    Printer().SetFaults({"media/UpdateData ng skip=1 times=1"});
    clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), 20);
    CPopHeader first;
    ASSERT_EQ(LoadPopHeaderFile((dir / "root" / "printer" / "custom" / "0_send-pop-header.xml").string(), first), 0);
    EXPECT_EQ(Describe(PrinterHeader()), Describe(first));
    ExpectStoreIsPrinter(presenter);
    EXPECT_EQ(presenter.GetEditedMediaIdList(), (std::vector<std::string>{Key("GUID-C")}));

    Printer().SetFaults({});
    clock.Advance(std::chrono::seconds(1));
    ASSERT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), 0);
    ExpectStoreIsPrinter(presenter);
    EXPECT_TRUE(presenter.GetEditedMediaIdList().empty());
}


// Under one fault at any exchange of a table update (two edited media, one
// deleted), the store keeps the printer's database time, every change the
// printer lacks stays listed, nothing listed lacks its archive, and the
// next update completes it.
class UpdateFaultTest : public MediaSendTest, public ::testing::WithParamInterface<size_t> {
public:
    static constexpr size_t kParts = 3;

    void Edit(CPrinterMediaPresenter& presenter)
    {
        ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("GUID-A"), "Panel A", "Driver A", LANGUAGE_EN), 0u);
        ASSERT_EQ(presenter.SetMediaNameByMediaId(Key("GUID-C"), "Panel C", "Driver C", LANGUAGE_EN), 0u);
        ASSERT_EQ(presenter.PutMitParam(Key("GUID-B"), CMitData::MitParamId(5), "0"), 0u);
        ASSERT_EQ(presenter.DeleteMedia(Key("GUID-B")), 0);
    }

    // The printer holds the presenter's edit of the media.
    bool HoldsEdit(const CPrinterMediaPresenter& presenter, const std::string& guid)
    {
        const std::string archive = presenter.GetMediaDataStore().GetMediaMap().at(Key(guid)).GetArchivePath();
        return testsupport::ReadFile(state / "media" / "minipop" / (Key(guid) + ".tar")) ==
               testsupport::ReadFile(archive);
    }
};

TEST_P(UpdateFaultTest, AnyFaultAlongAnUpdateGivesAnHonestResult)
{
    const std::vector<std::string> printerMedia{"GUID-A", "GUID-B", "GUID-C"};
    StartPrinter(printerMedia, 50, {}, true);
    std::vector<std::string> steps;
    {
        CPrinterMediaPresenter presenter = Presenter();
        ReadPrinter(presenter);
        Edit(presenter);
        const size_t before = LoggedExchanges(Printer().WireLog()).size();
        clock.Advance(std::chrono::seconds(1));
        ASSERT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), 0);
        steps = LoggedExchanges(Printer().WireLog());
        steps.erase(steps.begin(), steps.begin() + static_cast<std::ptrdiff_t>(before));
    }
    ASSERT_GT(steps.size(), 8u);

    for (size_t step = GetParam(); step < steps.size(); step += kParts) {
        for (const char* kind : kFaultKinds) {
            const std::string fault = FaultOn(steps[step], kind, step);
            SCOPED_TRACE(steps[step] + ": " + fault);
            StartPrinter(printerMedia);
            CPrinterMediaPresenter presenter = Presenter();
            ReadPrinter(presenter);
            Edit(presenter);
            Printer().SetFaults({fault});
            clock.Advance(std::chrono::seconds(1));
            const int32_t result = presenter.UpdateEditMediaTable(LANGUAGE_EN);
            Printer().SetFaults({});
            const CPopHeader held = PrinterHeader();
            ExpectEveryListedMediaHeld(state);
            EXPECT_EQ(presenter.GetMediaDataStore().GetPopHeader().GetPopDbTime(), held.GetPopDbTime());
            EXPECT_TRUE(Lists(held, Key("GUID-A")) && Lists(held, Key("GUID-C")));
            const std::vector<std::string>& edited = presenter.GetEditedMediaIdList();
            for (const std::string guid : {"GUID-A", "GUID-C"}) {
                const bool listed = std::find(edited.begin(), edited.end(), Key(guid)) != edited.end();
                EXPECT_TRUE(listed || HoldsEdit(presenter, guid)) << guid << " lost its edit";
            }
            const std::vector<std::string>& pending = presenter.GetPendingDeletions();
            EXPECT_EQ(Lists(held, Key("GUID-B")), std::find(pending.begin(), pending.end(), Key("GUID-B")) != pending.end());
            if (result == 0) {
                ExpectStoreIsPrinter(presenter);
                EXPECT_TRUE(HoldsEdit(presenter, "GUID-A") && HoldsEdit(presenter, "GUID-C"));
                EXPECT_FALSE(Lists(held, Key("GUID-B")));
            }

            clock.Advance(std::chrono::seconds(1));
            EXPECT_EQ(presenter.UpdateEditMediaTable(LANGUAGE_EN), 0);
            EXPECT_EQ(PrinterHeader().GetMediaOrder(), (std::vector<std::string>{Key("GUID-A"), Key("GUID-C")}));
            EXPECT_TRUE(HoldsEdit(presenter, "GUID-A") && HoldsEdit(presenter, "GUID-C"));
            ExpectStoreIsPrinter(presenter);
            EXPECT_TRUE(presenter.GetEditedMediaIdList().empty());
            EXPECT_TRUE(presenter.GetPendingDeletions().empty());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, UpdateFaultTest, ::testing::Range<size_t>(0, UpdateFaultTest::kParts));


// ---- restore ----

class MediaRestoreTest : public MediaSendTest {
protected:
    // A backup of the media of `guids` in that order (those in `hidden`
    // hidden), as the backup writes it: POP header, MIT map, archives.
    std::string Backup(const std::vector<std::string>& guids, const std::vector<std::string>& hidden = {},
                       const std::string& typeText = "04009B0A03")
    {
        CPopHeader header;
        header.SetMaxMediumNum(50);
        header.SetProductId(0x9B0A);
        header.SetDbFormatVer("1.02");
        header.SetPopDbTime(1500000000);
        std::map<std::string, std::string> members{{"backup/mit_map.xml", "file:" + (dir / "mit_map.xml").string()}};
        for (const std::string& guid : guids) {
            const fs::path archive = dir / "backup-media" / ("miniPOP_" + guid + ".tar");
            MediaArchive(archive, guid);
            const bool isHidden = std::find(hidden.begin(), hidden.end(), guid) != hidden.end();
            EXPECT_TRUE(header.AddMediaKey(Key(guid)));
            EXPECT_TRUE(header.AddHiddenFlag(isHidden ? 1 : 0, Key(guid)));
            EXPECT_TRUE(header.AddChecksum(Key(guid), presentertest::ChecksumOf(archive.string())));
            members["backup/miniPOP_" + guid + ".tar"] = "file:" + archive.string();
        }
        const fs::path headerFile = dir / "backup-header" / "pop-header.xml";
        fs::create_directories(headerFile.parent_path());
        testsupport::WriteFile(headerFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" +
                                               core::MakerNamespaceUri(core::kCommonCommandPath) + "\"/>\n");
        EXPECT_EQ(::WritePopHeader(header, headerFile.string()), 0);
        members["backup/pop-header.xml"] = "file:" + headerFile.string();
        return Container("printer.amb", members, typeText);
    }

    std::vector<std::string> Keys(const std::vector<std::string>& guids)
    {
        std::vector<std::string> keys;
        for (const std::string& guid : guids) keys.push_back(Key(guid));
        return keys;
    }
};

TEST_F(MediaRestoreTest, ThePrinterEndsWithTheBackupsMediaSet)
{
    struct Case {
        const char* name;
        std::vector<std::string> onPrinter;
        std::vector<std::string> inBackup;
        bool withoutPrinterHeader;
        std::vector<std::string> expectedOrder;
    };
    const Case cases[] = {
        {"all common", {"GUID-A", "GUID-B"}, {"GUID-B", "GUID-A"}, false, {"GUID-B", "GUID-A"}},
        {"some new", {"GUID-A"}, {"GUID-A", "GUID-B", "GUID-C"}, false, {"GUID-A", "GUID-B", "GUID-C"}},
        {"printer-only media", {"GUID-A", "GUID-X"}, {"GUID-A", "GUID-B"}, false, {"GUID-A", "GUID-B"}},
        {"none common", {"GUID-X"}, {"GUID-B", "GUID-A"}, false, {"GUID-B", "GUID-A"}},
        {"a printer without a header", {}, {"GUID-A", "GUID-B"}, true, {"GUID-A", "GUID-B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StartPrinter(c.onPrinter);
        if (c.withoutPrinterHeader) fs::remove(state / "media" / "pop_header.xml");
        const std::string backup = Backup(c.inBackup, {"GUID-B"});
        CPrinterMediaPresenter presenter = Presenter();
        int32_t count = 0;
        clock.Advance(std::chrono::seconds(10));
        ASSERT_EQ(presenter.RestoreMedia(backup, &count, LANGUAGE_EN, 0, "", false), 0);
        EXPECT_EQ(count, static_cast<int32_t>(c.inBackup.size()));
        const CPopHeader held = PrinterHeader();
        EXPECT_EQ(held.GetMediaOrder(), Keys(c.expectedOrder));
        EXPECT_EQ(held.GetHiddenFlags().at(Key("GUID-B")), 1);
        EXPECT_EQ(held.GetHiddenFlags().at(Key("GUID-A")), 0);
        EXPECT_EQ(held.GetPopDbTime(), static_cast<int32_t>(Seconds()));
        EXPECT_FALSE(fs::exists(state / "media" / "minipop" / (Key("GUID-X") + ".tar")));
        for (const std::string& guid : c.inBackup) {
            EXPECT_EQ(testsupport::ReadFile(state / "media" / "minipop" / (Key(guid) + ".tar")),
                      testsupport::ReadFile(dir / "backup-media" / ("miniPOP_" + guid + ".tar")));
        }
        EXPECT_TRUE(fs::exists(backup)) << "the caller's file is kept";
        EXPECT_FALSE(fs::exists(dir / "root" / "printer" / "Tavolin Printer Simulator_backup.amb"));
    }
}

TEST_F(MediaRestoreTest, ABackupOfAnotherFormatIsRefusedBeforeAnythingIsSent)
{
    StartPrinter({"GUID-A"});
    const std::string before = testsupport::ReadFile(state / "media" / "pop_header.xml");
    for (const auto& [typeText, result] : std::vector<std::pair<std::string, int32_t>>{{"04009B0A04", 17},
                                                                                     {"04009B0A02", 18}}) {
        SCOPED_TRACE(typeText);
        CPrinterMediaPresenter presenter = Presenter();
        EXPECT_EQ(presenter.RestoreMedia(Backup({"GUID-A", "GUID-B"}, {}, typeText), nullptr, LANGUAGE_EN, 0, "",
                                         false),
                  result);
        EXPECT_EQ(testsupport::ReadFile(state / "media" / "pop_header.xml"), before);
    }
    CPrinterMediaPresenter presenter = Presenter();
    EXPECT_EQ(presenter.RestoreMedia("", nullptr, LANGUAGE_EN, 0, "", false), 2);
    EXPECT_EQ(presenter.RestoreMedia(Backup({"GUID-A"}), nullptr, LANGUAGE_EN, 2, "", false), 20)
        << "nothing prepared";
    EXPECT_EQ(presenter.RestoreMedia(Backup({"GUID-A"}), nullptr, LANGUAGE_EN, 0, "9B99", false), 11)
        << "a backup of another model";
    EXPECT_EQ(testsupport::ReadFile(state / "media" / "pop_header.xml"), before);
}

// A list that stops half-way leaves every media the printer held and those
// restored so far; the store says so, and a new restore completes it.
TEST_F(MediaRestoreTest, AListStoppingHalfwayLosesNothingAndARetryCompletesIt)
{
    StartPrinter({"GUID-A", "GUID-X", "GUID-B"});
    const std::string backup = Backup({"GUID-B", "GUID-A", "GUID-C", "GUID-D"});
    CPrinterMediaPresenter presenter = Presenter();
    // Sent as B (kept in place), C, D, A: the third is refused.
    Printer().SetFaults({"media/UpdateData ng skip=2 times=1"});
    clock.Advance(std::chrono::seconds(10));
    EXPECT_EQ(presenter.RestoreMedia(backup, nullptr, LANGUAGE_EN, 0, "", false), 20);
    const std::vector<std::string> held = PrinterHeader().GetMediaOrder();
    for (const std::string guid : {"GUID-A", "GUID-X", "GUID-B", "GUID-C"})
        EXPECT_NE(std::find(held.begin(), held.end(), Key(guid)), held.end()) << guid;
    EXPECT_EQ(std::find(held.begin(), held.end(), Key("GUID-D")), held.end());
    ExpectEveryListedMediaHeld(state);
    ExpectStoreIsPrinter(presenter);
    EXPECT_EQ(presenter.RestoreMedia(backup, nullptr, LANGUAGE_EN, 2, "", false), 20)
        << "what was prepared no longer fits the printer";

    Printer().SetFaults({});
    clock.Advance(std::chrono::seconds(10));
    ASSERT_EQ(presenter.RestoreMedia(backup, nullptr, LANGUAGE_EN, 0, "", false), 0);
    EXPECT_EQ(PrinterHeader().GetMediaOrder(), Keys({"GUID-B", "GUID-A", "GUID-C", "GUID-D"}));
    ExpectEveryListedMediaHeld(state);
    ExpectStoreIsPrinter(presenter);
}

// A preparation that fails sends nothing, and the store still describes the
// printer: the next send is not refused.
TEST_F(MediaRestoreTest, AFailedPreparationLeavesTheStoreAsItWas)
{
    StartPrinter({"GUID-A"});
    CPrinterMediaPresenter presenter = Presenter();
    ReadPrinter(presenter);
    const std::string backup = Backup({"GUID-B", "GUID-A"});
    for (const char* fault : {"media/GetCapability busy times=1", "media/GetCapability ng Suspended times=1"}) {
        SCOPED_TRACE(fault);
        Printer().SetFaults({fault});
        EXPECT_NE(presenter.RestoreMedia(backup, nullptr, LANGUAGE_EN, 0, "", false), 0);
        ExpectStoreIsPrinter(presenter);
    }
    Printer().SetFaults({});
    clock.Advance(std::chrono::seconds(1));
    EXPECT_EQ(presenter.SendMedia(MediaFile("GUID-C"), false, LANGUAGE_EN, false), 0);
}

// Under one fault at any exchange of a 36-media restore's list, a success
// means the printer holds exactly the backup, and whatever the result the
// store equals the printer and nothing the printer held is lost. The
// exchanges are shared out among the parameter's parts, which run apart.
class RestoreFaultTest : public MediaRestoreTest, public ::testing::WithParamInterface<size_t> {
public:
    static constexpr size_t kParts = 4;
};

TEST_P(RestoreFaultTest, AnyFaultAlongTheListGivesAnHonestResult)
{
    std::vector<std::string> onPrinter;
    std::vector<std::string> inBackup;
    for (int i = 0; i < 36; ++i) {
        const std::string guid = "GUID-" + std::to_string(100 + i);
        if (i < 18) onPrinter.push_back(guid);
        inBackup.push_back(guid);
    }
    for (int i = 0; i < 6; ++i) onPrinter.push_back("GUID-P" + std::to_string(i));
    std::reverse(inBackup.begin(), inBackup.end());
    StartPrinter(onPrinter);
    const fs::path original = State();
    const std::vector<std::string> before = PrinterHeader().GetMediaOrder();
    const std::string backup = Backup(inBackup);
    CPrinterMediaPresenter prepared = Presenter();
    ASSERT_EQ(prepared.RestoreMedia(backup, nullptr, LANGUAGE_EN, 1, "", false), 0);

    // The exchanges of the list without a fault.
    StartPrinterCopying(original, true);
    state = State();
    {
        CPrinterMediaPresenter copy(prepared);
        ASSERT_EQ(copy.RestoreMedia(backup, nullptr, LANGUAGE_EN, 2, "", false), 0);
    }
    const std::vector<std::string> steps = LoggedExchanges(Printer().WireLog());
    ASSERT_GT(steps.size(), 36u * 3);

    for (size_t step = GetParam(); step < steps.size(); step += kParts) {
        const std::string fault = FaultOn(steps[step], kFaultKinds[step % std::size(kFaultKinds)], step);
        SCOPED_TRACE(fault);
        StartPrinterCopying(original);
        state = State();
        Printer().SetFaults({fault});
        CPrinterMediaPresenter copy(prepared);
        const int32_t result = copy.RestoreMedia(backup, nullptr, LANGUAGE_EN, 2, "", false);
        const CPopHeader held = PrinterHeader();
        ExpectEveryListedMediaHeld(state);
        ExpectStoreIsPrinter(copy);
        if (result == 0) {
            EXPECT_EQ(held.GetMediaOrder(), Keys(inBackup));
            for (const std::string& guid : inBackup) {
                EXPECT_TRUE(testsupport::ReadFile(state / "media" / "minipop" / (Key(guid) + ".tar")) ==
                            testsupport::ReadFile(dir / "backup-media" / ("miniPOP_" + guid + ".tar")))
                    << guid;
            }
            continue;
        }
        for (const std::string& key : before)
            EXPECT_NE(std::find(held.GetMediaOrder().begin(), held.GetMediaOrder().end(), key),
                      held.GetMediaOrder().end())
                << key << " was lost";
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, RestoreFaultTest, ::testing::Range<size_t>(0, RestoreFaultTest::kParts));

// Wall time that moves on a second at every fifth reading, so that one
// restore's headers carry several database times.
class TickingClock : public platform::Clock {
public:
    SteadyTime Now() override { return base_.Now(); }
    WallTime WallNow() override { return base_.WallNow() + std::chrono::seconds(++reads_ / 5); }
    void Sleep(std::chrono::milliseconds duration) override { base_.Sleep(duration); }

private:
    platform::ManualClock base_;
    int reads_ = 0;
};

// Each header prepared for the list is, byte for byte, what the media
// library writes on the header before it, whatever form the printer's own
// file has: the list's header files are not all written by the library.
TEST_F(MediaRestoreTest, EachPreparedHeaderIsTheLibrarysRewriteOfTheOneBefore)
{
    std::vector<std::string> inBackup;
    for (int i = 0; i < 24; ++i) inBackup.push_back("GUID-" + std::to_string(100 + i));
    std::vector<std::string> onPrinter = {"GUID-P1", "GUID-P2"};
    for (size_t i = 0; i < inBackup.size(); i += 3) onPrinter.push_back(inBackup[i]);
    const std::string uri = core::MakerNamespaceUri(core::kCommonCommandPath);
    // The printer's file as the simulator writes it; on one line, with a
    // comment in the list; without a list and with an element of its own.
    const std::function<std::string(std::string)> forms[] = {
        [](std::string text) { return text; },
        [](std::string text) {
            text = std::regex_replace(text, std::regex(">\\s+<"), "><");
            const std::string list = "<ulvo:papertype_info_list>";
            const size_t at = text.find(list);
            EXPECT_NE(at, std::string::npos);
            if (at != std::string::npos) text.insert(at + list.size(), "<!-- the printer's -->");
            return text;
        },
        [&uri](const std::string&) {
            return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" + uri +
                   "\">\n<ulvo:db_format_ver>1.02</ulvo:db_format_ver><ulvo:product_id>9B0A</ulvo:product_id>"
                   "<ulvo:max_medium_num>25</ulvo:max_medium_num><ulvo:own>kept</ulvo:own>\n</ulvo:param_set>\n";
        },
    };
    for (size_t form = 0; form < std::size(forms); ++form) {
        SCOPED_TRACE(form);
        // Room for 25: the printer's own media make way before the end.
        StartPrinter(onPrinter, 25, {"GUID-P1"});
        const fs::path printerFile = state / "media" / "pop_header.xml";
        testsupport::WriteFile(printerFile, forms[form](testsupport::ReadFile(printerFile)));
        const std::string backup = Backup(inBackup, {"GUID-104", "GUID-111"});
        TickingClock ticking;
        CPrinterMediaPresenter presenter = PrinterSimFixture::Presenter("printer", ticking);
        int32_t count = 0;
        ASSERT_EQ(presenter.RestoreMedia(backup, &count, LANGUAGE_EN, 1, "", false), 0);
        ASSERT_EQ(count, 24);

        const fs::path custom = Root() / "printer" / "custom";
        const fs::path chained = dir / "chained.xml";
        fs::copy_file(custom / "0_send-pop-header.xml", chained, fs::copy_options::overwrite_existing);
        std::set<int32_t> times;
        for (int i = 1; i < count; ++i) {
            const fs::path sent = custom / (std::to_string(i) + "_send-pop-header.xml");
            CPopHeader header;
            ASSERT_EQ(::ReadPopHeader(header, sent.string()), 0) << i;
            times.insert(header.GetPopDbTime());
            ASSERT_EQ(::WritePopHeader(header, chained.string()), 0) << i;
            EXPECT_EQ(testsupport::ReadFile(sent), testsupport::ReadFile(chained)) << i;
        }
        EXPECT_GT(times.size(), 2u);
        EXPECT_EQ(testsupport::ReadFile(custom / "pop-header.xml"), testsupport::ReadFile(chained))
            << "the working header is the last one";
    }
}

// The update-result dialog prepares on one presenter and may send from a
// copy of it: the copy's entries are its own.
TEST_F(MediaRestoreTest, ACopyMadeAfterPreparingSendsAfterTheOriginalIsGone)
{
    StartPrinter({"GUID-A", "GUID-X"});
    const std::string given = Backup({"GUID-A", "GUID-B"});
    const fs::path source = dir / "given.amb";
    fs::copy_file(given, source);
    auto original = std::make_unique<CPrinterMediaPresenter>(Presenter());
    int32_t count = 0;
    ASSERT_EQ(original->RestoreMedia(source.string(), &count, LANGUAGE_EN, 1, "9B0A", true), 0);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(fs::exists(source)) << "the batch mode's temporary copy is deleted";
    EXPECT_EQ(PrinterHeader().GetMediaOrder(), Keys({"GUID-A", "GUID-X"})) << "phase 1 sends nothing";

    CPrinterMediaPresenter copy(*original);
    original.reset();
    ASSERT_EQ(copy.RestoreMedia(source.string(), nullptr, LANGUAGE_EN, 2, "", false), 0);
    EXPECT_EQ(PrinterHeader().GetMediaOrder(), Keys({"GUID-A", "GUID-B"}));
    ExpectStoreIsPrinter(copy);
}


// What a printer's media database holds, the recorded checksums and the
// database time aside: order, flags and each media's archive.
std::string DatabaseContents(const fs::path& state)
{
    CPopHeader header;
    EXPECT_EQ(LoadPopHeaderFile((state / "media" / "pop_header.xml").string(), header), 0);
    std::string text;
    for (const std::string& key : header.GetMediaOrder()) {
        text += key + "|" + std::to_string(header.GetHiddenFlags().at(key)) + "|" +
                std::to_string(std::hash<std::string>()(
                    testsupport::ReadFile(state / "media" / "minipop" / (key + ".tar")))) + ";";
    }
    return text;
}

TEST_F(MediaRestoreTest, ABackupRestoredOntoAFreshPrinterGivesTheSameDatabase)
{
    const std::string special = "00000000-0000-0000-0000-000000004028";
    presentertest::SimPrinterSpec spec{.productId = "9B02"};
    spec.media = {{"GUID-1"}, {"GUID-2", 1}, {special}, {"GUID-3"}};
    spec.maskSetId = "MSK9B02_";
    fs::create_directories(dir / "data" / "9B02");
    testsupport::WriteFile(dir / "data" / "9B02" / "MSK9B02_03.tar", "mask set");
    PrinterSimFixture::StartPrinter(spec);
    const fs::path original = State();
    const std::string backup = (dir / "printer_backup.amb").string();
    {
        // As the batch mode backs up: the presenter reads the media as well,
        // which tells the special media.
        CPrinterMediaPresenter presenter = Presenter("backup");
        ASSERT_EQ(presenter.BackupMedia(backup, nullptr, nullptr, true, true), 0);
    }

    // A fresh printer of the model, holding a media of its own.
    presentertest::SimPrinterSpec fresh{.productId = "9B02"};
    fresh.media = {{"GUID-X"}};
    fresh.maskSetId = "MSK9B02_";
    fs::remove_all(dir / "data" / "9B02");
    PrinterSimFixture::StartPrinter(fresh);
    state = State();
    CPrinterMediaPresenter presenter = Presenter("restore");
    int32_t count = 0;
    ASSERT_EQ(presenter.RestoreMedia(backup, &count, LANGUAGE_EN, 0, "9B02", false), 0);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(DatabaseContents(state), DatabaseContents(original));
    EXPECT_EQ(testsupport::ReadFile(state / "media" / "mask" / "MSK9B02_03.tar"), "mask set")
        << "the mask set came from the backup";
    ExpectStoreIsPrinter(presenter);
}

// A special calibration media whose format, lowered back, is not the
// printer's asks for the printer's mask data.
TEST_F(MediaRestoreTest, ASpecialMediaOfAnotherFormatIsRefused)
{
    const std::string special = "00000000-0000-0000-0000-000000004028";
    presentertest::SimPrinterSpec spec{.productId = "9B02"};
    spec.maskSetId = "MSK9B02_";
    fs::create_directories(dir / "data" / "9B02");
    testsupport::WriteFile(dir / "data" / "9B02" / "MSK9B02_03.tar", "mask set");
    for (const auto& [format, result] : std::vector<std::pair<std::string, int32_t>>{{"05", 58}, {"09", 17}, {"08", 0}}) {
        SCOPED_TRACE(format);
        PrinterSimFixture::StartPrinter(spec);
        state = State();
        const fs::path archive = dir / "special" / ("miniPOP_" + special + ".tar");
        fs::remove(archive);
        MediaArchive(archive, special, {}, {}, false, "01019B02" + format);
        CPopHeader header;
        header.SetMaxMediumNum(50);
        header.SetProductId(0x9B02);
        header.SetDbFormatVer("1.02");
        ASSERT_TRUE(header.AddMediaKey(Key(special)));
        ASSERT_TRUE(header.AddHiddenFlag(0, Key(special)));
        ASSERT_TRUE(header.AddChecksum(Key(special), "0000"));
        const fs::path headerFile = dir / "special" / "pop-header.xml";
        testsupport::WriteFile(headerFile, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" +
                                               core::MakerNamespaceUri(core::kCommonCommandPath) + "\"/>\n");
        ASSERT_EQ(::WritePopHeader(header, headerFile.string()), 0);
        const std::string backup = Container("special.amb",
                                             {{"b/mit_map.xml", "file:" + (dir / "mit_map.xml").string()},
                                              {"b/pop-header.xml", "file:" + headerFile.string()},
                                              {"b/miniPOP_" + special + ".tar", "file:" + archive.string()}},
                                             "04009B0203");
        CPrinterMediaPresenter presenter = Presenter("special");
        EXPECT_EQ(presenter.RestoreMedia(backup, nullptr, LANGUAGE_EN, 0, "", false), result);
        EXPECT_EQ(PrinterHeader().GetMediaOrder().size(), result == 0 ? 1u : 0u);
        EXPECT_EQ(fs::exists(state / "media" / "mask" / "MSK9B02_03.tar"), result == 0);
    }
}

}  // namespace
