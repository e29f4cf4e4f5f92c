// The document's side of a send run: what is sent for each addition
// origin, the change summaries, the events of each printer, and the slave
// printers the update media dialog registers.

#include "common/update_send/document_send.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/document/tvl_doc.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/update_send/update_media_presenter.h"
#include "tests/support/test_support.h"

namespace update_send {
namespace {

// One discovery record from four text items. The default port type "1" is used for printers found
// at an address; the slave printer test passes "-1" with a USB port for the printer that
// registration must refuse.
CPrinterDiscoverData Found(const std::string& model, const std::string& serial, const std::string& port,
                           const std::string& type = "1")
{
    CPrinterDiscoverData data;
    data.SetItem(kDiscoverItemDeviceName, model);
    data.SetItem(kDiscoverItemSerialNumber, serial);
    data.SetItem(kDiscoverItemPort, port);
    data.SetItem(kDiscoverItemPortType, type);
    return data;
}

class DocumentSendTest : public ::testing::Test {
protected:
    // The one printer S1 is both master and current presenter, so each test starts with a single
    // row and adds slaves itself. The temporary folder is asked for first because the presenter's
    // own folder lies below it.
    DocumentSendTest()
    {
        document.GetTvlTempDir(&temp);
        document.AddPrinterMediaPresenter(
            "master", CPrinterMediaPresenter(Found("WQ-4400", "S1", "10.0.0.1"), temp, temp + "/master", true, false));
        document.SetMasterPresenterKey("master");
        document.SetPresenterKey("master");
    }
    // Stays null unless the document fills it in. The pointer is the document's own presenter, so
    // tests can compare it with the rows of GetUpdatePresenterList by address.
    CPrinterMediaPresenter* Printer(const std::string& key)
    {
        CPrinterMediaPresenter* printer = nullptr;
        document.GetPrinterMediaPresenter(key, &printer);
        return printer;
    }

    testsupport::TempDir dir;
    // Members are built in the order they are declared: TMPDIR must point into the test's folder
    // before the document is constructed and asked for its temporary folder. Moving this below the
    // document would change that.
    testsupport::ScopedEnv tmp_{"TMPDIR", dir.Path().string()};
    CTVLDoc document;
    std::string temp;
};

}  // namespace

TEST_F(DocumentSendTest, WhatIsSentForEachOrigin)
{
    // The flag `prepared` is the expected return value and also decides whether a failure text is
    // expected; `entries` is the expected length of the list afterwards.
    struct Case {
        const char* what;
        int origin;
        std::string addKey;
        std::string restorePath;
        bool prepared;
        size_t entries;
    };
    // Having nothing to send is a success with an empty list, as for an add without a key or a
    // restore without a backup path. A key that leads nowhere and an origin outside 0 to 2 are
    // failures.
    const Case cases[] = {
        {"add without an add presenter: nothing to send", 0, "", "", true, 0},
        {"add with a key of no package", 0, "gone", "", false, 0},
        {"edit with a key of no custom media", 1, "gone", "", false, 0},
        {"restore of a backup", 2, "", "/backups/printer.tvb", true, 1},
        {"restore without a backup", 2, "", "", true, 0},
        {"an origin of no road", 7, "", "", false, 0},
    };
    for (const Case& c : cases) {
        document.additionOrigin = c.origin;
        document.SetAddPresenterKey(c.addKey);
        document.restoreFilePath = c.restorePath;
        // The stale entry must be gone in every case, failed ones included: the expected counts of
        // 0 would otherwise be 1.
        std::vector<UpdateMediaEntry> entries{{"stale", false, "", ""}};
        std::string failure;
        EXPECT_EQ(PrepareDocumentEntries(document, entries, failure), c.prepared) << c.what;
        EXPECT_EQ(entries.size(), c.entries) << c.what;
        EXPECT_EQ(failure.empty(), c.prepared) << c.what;
        // The restore is the one case with an entry, and its file must be the backup path itself.
        if (c.entries == 1) {
            EXPECT_EQ(entries[0].mediaFilePath, c.restorePath) << c.what;
        }
    }
}

TEST_F(DocumentSendTest, RowsAreTheCurrentPrinterThenTheSlaves)
{
    document.AddPrinterMediaPresenter(
        "slave", CPrinterMediaPresenter(Found("WQ-4400", "S2", "10.0.0.2"), temp, temp + "/slave", true, false));
    document.SlavePrinterKeys() = {"slave"};
    std::vector<CPrinterMediaPresenter*> rows;
    std::string failure;
    ASSERT_TRUE(GetUpdatePresenterList(document, &rows, &failure));
    EXPECT_EQ(rows, (std::vector<CPrinterMediaPresenter*>{Printer("master"), Printer("slave")}));
    // A single key without a presenter fails the whole list instead of being skipped, even though
    // the other slave is known.
    document.SlavePrinterKeys() = {"slave", "unknown"};
    EXPECT_FALSE(GetUpdatePresenterList(document, &rows, &failure));
    EXPECT_EQ(failure, "fail GetSlavePrinterPresenter");
}

TEST(ChangeSummaries, OneFlagPerValue)
{
    MechaParameterValues before, after;
    // Sixteen equal pairs, one for each name in the summary, so every flag starts at 0.
    for (size_t i = 0; i < 16; ++i) before.values[i] = after.values[i] = std::to_string(i);
    EXPECT_EQ(MakeMechaParameterChangeSummary(before, after),
              "D:0,DS:0,CT:0,TS:0,TO:0,Le:0,Tc:0,Du:0,LT:0,PT:0,RT:0,Sl:0,Ev:0,LM:0,Hd:0,Ad:0");
    // The first and the last value change, which shows that the flags follow the order of the
    // array: D and Ad turn to 1 and the rest stay. Emptying a value counts as a change like any
    // other.
    after.values[0] = "changed";
    after.values[15] = "";
    EXPECT_EQ(MakeMechaParameterChangeSummary(before, after),
              "D:1,DS:0,CT:0,TS:0,TO:0,Le:0,Tc:0,Du:0,LT:0,PT:0,RT:0,Sl:0,Ev:0,LM:0,Hd:0,Ad:1");
    EXPECT_EQ(MakeInkUseChangeSummary(false, false, false), "Photo{0}, CAD{0}, Fluorescence{0}");
    EXPECT_EQ(MakeInkUseChangeSummary(true, false, true), "Photo{1}, CAD{0}, Fluorescence{1}");
}

TEST_F(DocumentSendTest, EachPrinterSendsItsOwnEvents)
{
    document.AddPrinterMediaPresenter(
        "slave", CPrinterMediaPresenter(Found("WQ-4400", "S2", "10.0.0.2"), temp, temp + "/slave", true, false));
    std::vector<std::pair<int, std::map<int, std::string>>> events;
    UpdateMediaServices services;
    // Records the events in the order they are sent, so that the checks below can rely on
    // positions.
    services.sendEvent = [&](int event, const std::map<int, std::string>& parameters) {
        events.emplace_back(event, parameters);
    };
    document.additionOrigin = 0;
    document.additionKind = 2;
    document.convertedAdd = true;
    // The position in this list is the row number used below: 0 is the master and 1 the slave.
    SendRunReporter reporter(document, {Printer("master"), Printer("slave")}, services);
    const UpdateMediaEntry first{"/m/a.tar", false, "id-a", "base-a"};
    const UpdateMediaEntry second{"/m/b.tar", false, "id-b", ""};
    // The calls of the two rows are interleaved on purpose. Each row must collect its own media,
    // and nothing is sent before that row's PrinterDone.
    reporter.MediaSent(1, first, 0);
    reporter.MediaSent(0, first, 0);
    reporter.MediaSent(1, second, 19);  // refused for a full table: still reported
    reporter.MediaSent(0, second, 7);   // failed: no report
    reporter.PrinterDone(1, kStateTableFull);

    // The slave's converted media first, then one "UpdateMedia" per report.
    ASSERT_EQ(events.size(), 4u);
    // The slave has two reported media, the one sent and the one refused with 19, so there are two
    // import events and then two update events, each pair in the order of sending.
    EXPECT_EQ(events[0].first, kEventImportMedia);
    EXPECT_EQ(events[0].second.at(kParamBaseMediaId), "base-a");
    EXPECT_EQ(events[0].second.at(kParamMediaId), "id-a");
    EXPECT_EQ(events[0].second.at(32), "True");
    EXPECT_EQ(events[1].first, kEventImportMedia);
    EXPECT_EQ(events[2].first, kEventUpdateMedia);
    // The report carries "1" for the row that ended with a full table, not the 19 that its second
    // media returned.
    EXPECT_EQ(events[2].second.at(kParamResult), "1");
    EXPECT_EQ(events[2].second.at(kParamBaseMediaId), "base-a");
    // An empty base id is still sent as a parameter: `at` would throw if the key were left out.
    EXPECT_EQ(events[3].second.at(kParamBaseMediaId), "");

    // The master's events come only now, with its own PrinterDone. Its second media failed with 7
    // and leaves no trace, so one import and one update remain.
    events.clear();
    reporter.PrinterDone(0, kStateFailure);
    ASSERT_EQ(events.size(), 2u) << "the master's one converted media and its report";
    EXPECT_EQ(events[1].second.at(kParamResult), "7");

    events.clear();
    // A restore needs no MediaSent before it. It sends a single event with exactly these two
    // parameters, the count written as text.
    reporter.RestoreDone(1, 12, kStateSuccess);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].first, kEventRestoreMedia);
    EXPECT_EQ(events[0].second, (std::map<int, std::string>{{kParamMediaNum, "12"}, {kParamResult, "0"}}));
}

TEST_F(DocumentSendTest, SlavePrintersOfTheModelAreRegisteredUnderKeysOfTheirOwn)
{
    // The keys of registered slaves contain this time, so a fixed clock makes them predictable.
    int64_t now = 1765940000;
    // Stands in for the network search. The list has the master itself, a printer of another
    // model, one behind a USB port and two that can be registered.
    UpdateMediaPresenter presenter(document, [&] { return now; }, [](CPrinterDiscoverPresenter& discover) {
        discover.SetDiscoverList({Found("WQ-4400", "S1", "10.0.0.1"), Found("WQ-2400", "X1", "10.0.0.9"),
                                  Found("WQ-4400", "S2", "10.0.0.2"), Found("WQ-4400", "S3", "USB002", "-1"),
                                  Found("WQ-4400", "S4", "10.0.0.4")});
        return 0;
    });
    ASSERT_EQ(presenter.SearchPrinters(), 0);
    std::vector<SlavePrinterRow> rows;
    ASSERT_EQ(presenter.BuildRows("current printer", &rows), 0u);
    // Five printers were found; X1 is dropped for its model, which leaves S1, S2, S3 and S4 as
    // rows 0 to 3.
    ASSERT_EQ(rows.size(), 4u) << "the master once, the other model not at all";
    EXPECT_TRUE(rows[0].master);
    EXPECT_EQ(rows[0].name, "WQ-4400 (current printer)");
    EXPECT_EQ(rows[1].serial, "S2");

    // Nothing but the master ticked: an empty list.
    document.SlavePrinterKeys() = {"old"};
    EXPECT_EQ(presenter.RegisterSlavePrinters({{"S1", "10.0.0.1"}}).messageId, 0u);
    EXPECT_TRUE(document.SlavePrinterKeys().empty());

    // A printer reached through a driver the program cannot use stops it,
    // naming the printer, and leaves the keys as they were.
    document.SlavePrinterKeys() = {"old"};
    // S2 could be used and comes first, yet the old key is still there afterwards: the list
    // changes only when every chosen printer is accepted.
    const UpdateMediaPresenter::Outcome refused = presenter.RegisterSlavePrinters({{"S2", "10.0.0.2"}, {"S3", "USB002"}});
    EXPECT_EQ(refused.messageId, kUnusablePrinterDriverId);
    EXPECT_EQ(refused.address, "USB002");
    EXPECT_EQ(document.SlavePrinterKeys(), std::vector<std::string>{"old"});

    // Two printers in the same second differ by their index.
    EXPECT_EQ(presenter.RegisterSlavePrinters({{"S2", "10.0.0.2"}, {"S4", "10.0.0.4"}}).messageId, 0u);
    // The last number is the printer's row and not its place in the selection: S4 is the second
    // one chosen but stands in row 3, as S3 keeps row 2.
    EXPECT_EQ(document.SlavePrinterKeys(),
              (std::vector<std::string>{"WQ-4400_1765940000_1", "WQ-4400_1765940000_3"}));
    CPrinterMediaPresenter* slave = Printer("WQ-4400_1765940000_3");
    ASSERT_NE(slave, nullptr);
    // The key must lead to the printer of that row, so the serial number is read back through the
    // presenter.
    EXPECT_EQ(slave->GetConnector().GetDiscoverData().GetItem(kDiscoverItemSerialNumber), "S4");

    // A row the search no longer lists.
    EXPECT_EQ(presenter.RegisterSlavePrinters({{"S9", "10.0.0.9"}}).messageId, kUpdateMediaFailedId);
}

}  // namespace update_send
