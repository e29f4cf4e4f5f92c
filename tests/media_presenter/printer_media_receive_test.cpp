// Reading a printer's whole media database into the presenter, both ways
// (quality-parameter sets and one archive per media), against the
// simulator's state folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/media_presenter/printer_sim_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace presentertest;

// ReceiveLatestMediaData takes the language by pointer, so the tests need an object with an
// address and not just the enumerator.
constexpr int32_t kEnglish = LANGUAGE_EN;

// What the store holds of each media, as text.
std::map<std::string, std::string> MediaContents(const CMediaDataStore& store)
{
    // One line of text per key (media key, prefix, English name, then id=value for each MIT
    // parameter) lets two receives be compared with a single map comparison. The archive path is
    // left out of the text and checked on its own.
    std::map<std::string, std::string> contents;
    for (const auto& [key, media] : store.GetMediaMap()) {
        std::string text = media.GetMediaKey() + "|" + media.GetMiniPopPrefix() + "|" +
                           media.GetHmiData().GetMediaName(LANGUAGE_EN);
        for (const auto& [id, value] : media.GetMitData().GetParams()) text += "|" + std::to_string(id) + "=" + value;
        contents[key] = text;
    }
    return contents;
}

class PrinterMediaReceiveTest : public PrinterSimFixture {
protected:
    // Listed as C, A, B with A hidden, so that the header's order and its flags both carry
    // something to compare.
    static SimPrinterSpec ThreeMedia()
    {
        return {.productId = "9B0A", .media = {{.guid = "GUID-C"}, {.guid = "GUID-A", .hidden = 1}, {.guid = "GUID-B"}}};
    }

    // Reads the header straight from the printer's state folder, as the reference for what the
    // presenter received. A read error marks the test as failed but still returns the header.
    CPopHeader PrinterHeader()
    {
        CPopHeader header;
        EXPECT_EQ(ReadPopHeader(header, (Printer().State() / "media" / "pop_header.xml").string()), 0);
        return header;
    }
    // The received file is named after the bare GUID, whereas the printer's own archive is named
    // after Key(guid); the comparison below has to use both forms.
    fs::path ReceivedArchive(const std::string& guid) const
    {
        return Root() / "printer" / "mediaFile" / ("miniPOP_" + guid + ".tar");
    }
};

TEST_F(PrinterMediaReceiveTest, TheStoreHoldsThePrintersDatabaseEitherWay)
{
    StartPrinter(ThreeMedia());
    // Filled by the first pass and compared in the second, so the plain way must stay first in the
    // loop.
    std::map<std::string, std::string> plain;
    for (bool quality : {false, true}) {
        SCOPED_TRACE(quality ? "quality parameters" : "one archive per media");
        // Both passes use the same media folder. The second finds the archives of the first there,
        // and its check that they are absent holds only because a receive empties the folder
        // before it fills it.
        CPrinterMediaPresenter presenter = Presenter();
        ASSERT_EQ(presenter.ReceiveLatestMediaData(&kEnglish, quality), 0);
        const CMediaDataStore& store = presenter.GetMediaDataStore();
        EXPECT_EQ(HeaderText(store.GetPopHeader()), HeaderText(PrinterHeader()));
        EXPECT_EQ(store.GetMitMapPath(), (Root() / "printer" / "mediaFile" / "mit_map.xml").string());
        std::string productId;
        ASSERT_EQ(presenter.GetUsbProductId(productId), 0u);
        EXPECT_EQ(productId, "9B0A");
        ASSERT_EQ(store.GetMediaMap().size(), 3u);
        for (const std::string guid : {"GUID-A", "GUID-B", "GUID-C"}) {
            CMiniPOP media;
            ASSERT_EQ(presenter.PullMiniPop(Key(guid), media), 0u) << guid;
            // The medium names its archive path either way, even after the quality-parameter way,
            // when no file stands at that path.
            EXPECT_EQ(media.GetArchivePath(), ReceivedArchive(guid).string());
            EXPECT_FALSE(media.GetMitData().GetParams().empty());
            // Only the plain way fetches the archives themselves.
            if (quality) {
                EXPECT_FALSE(fs::exists(ReceivedArchive(guid)));
            } else {
                EXPECT_EQ(testsupport::ReadFile(ReceivedArchive(guid)),
                          testsupport::ReadFile(Printer().State() / "media" / "minipop" / (Key(guid) + ".tar")));
            }
        }
        if (quality) {
            // Same keys, names and MIT parameters, although this pass got them without fetching
            // the archives.
            EXPECT_EQ(MediaContents(store), plain);
        } else {
            plain = MediaContents(store);
        }
    }
}

TEST_F(PrinterMediaReceiveTest, APrinterWithoutMediaGivesAnEmptyStore)
{
    // The default spec has no media but still a valid header and MIT map, so the receive succeeds
    // with an empty store and is not treated as a failure.
    StartPrinter({});
    CPrinterMediaPresenter presenter = Presenter();
    ASSERT_EQ(presenter.ReceiveLatestMediaData(&kEnglish, true), 0);
    EXPECT_TRUE(presenter.GetMediaDataStore().GetMediaMap().empty());
    EXPECT_TRUE(presenter.GetMediaDataStore().GetPopHeader().GetMediaOrder().empty());
    // 300 is the maximum the fixture wrote into the printer's header, which shows that the header
    // was read and not merely left empty.
    EXPECT_EQ(presenter.GetMediaDataStore().GetPopHeader().GetMaxMediumNum(), 300);
    EXPECT_FALSE(presenter.GetMediaDataStore().GetMitMapPath().empty());
}

// The two faults are used up in turn: the delay lets the first transfer through, and the refusal
// then hits the second. Both carry times=1, so no fault is left when the presenter starts over
// with single archives, and the receive as a whole still returns 0.
TEST_F(PrinterMediaReceiveTest, AFailingQualityParameterWayFallsBackToOneArchivePerMedia)
{
    // The MIT map is the first data received, the quality-parameter sets
    // the second.
    StartPrinter({.productId = "9B0A",
                  .media = ThreeMedia().media,
                  .faults = {"media/ReceiveData delay 1 times=1", "media/ReceiveData ng NotFoundFile times=1"}});
    CPrinterMediaPresenter presenter = Presenter();
    ASSERT_EQ(presenter.ReceiveLatestMediaData(&kEnglish, true), 0);
    EXPECT_EQ(presenter.GetMediaDataStore().GetMediaMap().size(), 3u);
    // The archives on disk tell which way succeeded, since the quality-parameter way leaves none
    // behind.
    for (const std::string guid : {"GUID-A", "GUID-B", "GUID-C"}) EXPECT_TRUE(fs::exists(ReceivedArchive(guid)));
}

// A receive deletes what the media folder holds, so the presenter must refuse a folder that is not
// inside its own root. Each refused folder gets a witness file that has to survive; afterwards a
// proper folder shows that emptying does take place.
TEST_F(PrinterMediaReceiveTest, OnlyAnOwnMediaFolderIsEmptied)
{
    StartPrinter(ThreeMedia());
    // The root itself, folders beside it, an empty text: nothing is deleted.
    for (const fs::path& folder : {Root(), dir / "elsewhere", Root() / ".." / "elsewhere", fs::path()}) {
        SCOPED_TRACE(folder.string());
        // An empty folder text could be taken for the working directory, so in that case the
        // witness is placed there.
        const fs::path witness = (folder.empty() ? fs::current_path() : folder) / "keep.txt";
        fs::create_directories(witness.parent_path());
        testsupport::WriteFile(witness, "keep");
        CPrinterMediaPresenter foreign(PrinterRecord(), Root().string(), folder.string(), true, false);
        EXPECT_EQ(foreign.ReceiveLatestMediaData(&kEnglish, false), 54);
        EXPECT_TRUE(fs::exists(witness));
        // The working directory lies outside the test's temporary folder, so this witness has to
        // be removed by hand.
        if (folder.empty()) fs::remove(witness);
    }

    // No language: refused before the printer is asked or a file deleted.
    fs::create_directories(Root() / "printer");
    testsupport::WriteFile(Root() / "printer" / "old.txt", "left over");
    CPrinterMediaPresenter presenter = Presenter();
    // A number the presenter does not accept as a language; a null pointer gets the same answer,
    // 2.
    const int32_t none = 10;
    EXPECT_EQ(presenter.ReceiveLatestMediaData(&none, false), 2);
    EXPECT_EQ(presenter.ReceiveLatestMediaData(nullptr, false), 2);
    EXPECT_TRUE(fs::exists(Root() / "printer" / "old.txt"));
    // Same presenter and same folder, now with a valid language: the receive goes through and the
    // left-over file is gone.
    ASSERT_EQ(presenter.ReceiveLatestMediaData(&kEnglish, false), 0);
    EXPECT_FALSE(fs::exists(Root() / "printer" / "old.txt"));
}

TEST_F(PrinterMediaReceiveTest, APrinterHeaderThatListsAKeyTwiceIsRefusedBeforeAnyMedia)
{
    StartPrinter(ThreeMedia());
    const fs::path index = Printer().State() / "media" / "pop_header.xml";
    std::string text = testsupport::ReadFile(index);
    // Cuts out the first paper-type element, closing tag included, and inserts it again just
    // before the list's end tag. The document stays well formed and differs only in naming one key
    // twice.
    const size_t first = text.find("<ulvo:papertype_info ");
    const size_t end = text.find("</ulvo:papertype_info>", first) + std::string("</ulvo:papertype_info>").size();
    text.insert(text.find("</ulvo:papertype_info_list>"), text.substr(first, end - first));
    testsupport::WriteFile(index, text);

    CPrinterMediaPresenter presenter = Presenter();
    // The header reader itself refuses a second entry of one key, so the
    // header counts as unreadable.
    EXPECT_EQ(presenter.ReceiveLatestMediaData(&kEnglish, false), 11);
    // No archive on disk and no medium in the store: the receive ended at the header.
    for (const std::string guid : {"GUID-A", "GUID-B", "GUID-C"}) EXPECT_FALSE(fs::exists(ReceivedArchive(guid)));
    EXPECT_TRUE(presenter.GetMediaDataStore().GetMediaMap().empty());
}

// Each row breaks the receive at a different stage and expects that stage's code. In the last row
// the delay covers two transfers, the MIT map and one archive, and the refusal hits the next; a
// map and a medium that are not sent both give 14.
TEST_F(PrinterMediaReceiveTest, PrinterFailuresEndTheReceiveWithTheirCodes)
{
    struct Case {
        const char* name;
        std::vector<std::string> faults;
        // Text to put in place of "idle" in the printer's status file, or null to leave the status
        // alone.
        const char* status;
        int32_t expected;
    };
    const Case cases[] = {
        {"status query fails", {"print/GetStatus ng Suspended"}, nullptr, 21},
        {"printer stopped", {}, "stopped", 10},
        {"POP header refused", {"media/GetCapability ng NotFoundFile"}, nullptr, 15},
        {"MIT map not sent", {"media/ReceiveData ng NotFoundFile times=1"}, nullptr, 14},
        {"a media not sent", {"media/ReceiveData delay 1 times=2", "media/ReceiveData ng NotFoundFile times=1"}, nullptr,
         14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new printer for each row, so faults one row did not use up cannot reach the next.
        StartPrinter({.productId = "9B0A", .media = ThreeMedia().media, .faults = c.faults});
        if (c.status != nullptr) {
            // The status file is changed after the printer has started and before the presenter
            // exists, so the receive's own status query meets the new text.
            Replace(Printer().State() / "status.xml", "<ulvo:status>idle<",
                    std::string("<ulvo:status>") + c.status + "<");
        }
        CPrinterMediaPresenter presenter = Presenter();
        EXPECT_EQ(presenter.ReceiveLatestMediaData(&kEnglish, false), c.expected);
    }
}

}  // namespace
