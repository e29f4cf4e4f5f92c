// The local copy of a printer's media, end to end: the presenter reads the
// simulated printer's media, registers them in the package store, and a
// second presenter reads the copy back without the printer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/media_presenter/printer_media_presenter.h"
#include "src/shared/maker_namespace.h"
#include "tests/media_presenter/package_fixture.h"
#include "tests/support/sim_process.h"

namespace {

namespace fs = std::filesystem;
using presentertest::Key;

constexpr const char* kSerial = "SIM0000001";
// Printer() gives the presenter the serial number but no MAC address, while the lookup of a stored
// copy names both.
constexpr const char* kMac = "00:26:AB:5C:10:7E";

// Changes the first match only. It returns void because ASSERT_NE leaves the function by a plain
// return, and that ends this helper, not the test that called it.
void Replace(const fs::path& file, const std::string& from, const std::string& to)
{
    std::string text = testsupport::ReadFile(file);
    const size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
    testsupport::WriteFile(file, text);
}

// What a store holds, as text, for comparing two stores.
std::map<std::string, std::string> Contents(const CMediaDataStore& store)
{
    std::map<std::string, std::string> contents;
    const CPopHeader header = store.GetPopHeader();
    std::string order;
    // Flags and checksums are kept in maps, so walking the media order is what makes a changed
    // order show. A listed key without a flag or checksum throws from at() and fails the test.
    for (const std::string& key : header.GetMediaOrder()) {
        order += key + "|" + std::to_string(header.GetHiddenFlags().at(key)) + "|" + header.GetChecksums().at(key) + ";";
    }
    contents["header"] = order + std::to_string(header.GetProductId());
    for (const auto& [key, media] : store.GetMediaMap()) {
        std::string text = media.GetMiniPopPrefix() + "|" + media.GetHmiData().GetMediaName(LANGUAGE_EN);
        // Parameters go in with their ids, so a value moved to another id makes the texts differ.
        // A medium lost on the way shows as a missing map entry.
        for (const auto& [id, value] : media.GetMitData().GetParams()) text += "|" + std::to_string(id) + "=" + value;
        contents[key] = text;
    }
    return contents;
}

class LocalPrinterMediaCacheTest : public presentertest::PackageFixture {
protected:

    // The printer's state: model 9B0A, MIT format version 3, two media.
    fs::path PrinterState()
    {
        // The default state is copied first and then patched in place, so the texts searched for
        // below must match the simulator's default files.
        const fs::path state = dir / "state";
        testsupport::SimProcess::CopyDefaultState(state);
        Replace(state / "model.ini", "product_id=0000", "product_id=9B0A");
        Replace(state / "capability.xml", "<ulvo:mit_format_version>0100<", "<ulvo:mit_format_version>3<");
        fs::create_directories(state / "media" / "minipop");
        CPopHeader header;
        header.SetMaxMediumNum(50);
        header.SetProductId(0x9B0A);
        header.SetDbFormatVer("1.02");
        header.SetPopDbTime(1700000000);
        // B comes before A on purpose: a copy that sorted its keys would return A first, and the
        // order check of the read-back would catch it. Only A is hidden, so mixed-up flags show
        // too.
        for (const std::string guid : {"GUID-B", "GUID-A"}) {
            // The archive is named after the same key the header lists; that name connects a
            // listed medium with its file.
            const fs::path archive = state / "media" / "minipop" / (Key(guid) + ".tar");
            MediaArchive(archive, guid);
            EXPECT_TRUE(header.AddMediaKey(Key(guid)));
            EXPECT_TRUE(header.AddHiddenFlag(guid == std::string("GUID-A") ? 1 : 0, Key(guid)));
            EXPECT_TRUE(header.AddChecksum(Key(guid), "1A2B"));
        }
        // The writer fills an existing document in the build's namespace.
        const fs::path index = state / "media" / "pop_header.xml";
        testsupport::WriteFile(index, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ulvo:param_set xmlns:ulvo=\"" +
                                          core::MakerNamespaceUri(core::kCommonCommandPath) + "\"/>\n");
        EXPECT_EQ(WritePopHeader(header, index.string()), 0);
        return state;
    }

    // Gives only the loopback address. The simulator's port number is supplied by the
    // TransportSettingsScope each test opens.
    static CPrinterDiscoverData Printer()
    {
        CPrinterDiscoverData printer;
        printer.SetItem(kDiscoverItemDeviceName, "Tavolin Printer Simulator");
        printer.SetItem(kDiscoverItemSerialNumber, kSerial);
        printer.SetItem(kDiscoverItemPort, "127.0.0.1");
        printer.SetItem(kDiscoverItemPortType, "1");
        return printer;
    }

    // Presenters in a test share the root but get their own media folders, so what the second one
    // reads must have come through the store under the root.
    CPrinterMediaPresenter Presenter(const fs::path& mediaFolder) const
    {
        return CPrinterMediaPresenter(Printer(), Root().string(), mediaFolder.string(), true, false);
    }
    fs::path Root() const { return dir / "root"; }

    // The printer's media read as the program reads them.
    void ReadPrinter(CPrinterMediaPresenter& presenter)
    {
        // The order counts: the header supplies the keys for the media read last, and the MIT map
        // has to be on disk before its path is handed over.
        ASSERT_EQ(presenter.ReceivePopHeaderFile(), 0u);
        ASSERT_EQ(presenter.ReceiveMitMapFile(), 0u);
        presenter.PutMitMapPath((fs::path(presenter.GetMediaFolder()) / "mediaFile" / "mit_map.xml").string());
        // Copied out before the loop, so the iteration does not depend on the store while media
        // are being received into it.
        const std::vector<std::string> order = presenter.GetMediaDataStore().GetPopHeader().GetMediaOrder();
        for (const std::string& key : order) {
            ASSERT_EQ(presenter.ReceiveMiniPopFile(key, LANGUAGE_EN), 0u) << key;
        }
    }
};

// Media read through the quality-parameter sets are spread into folders and
// leave no archive in "mediaFile" (here: the archives of a plain read
// removed, their folders kept): the copy stored from there, rearchived or
// not, still holds every media, or the next start would find the printer's
// slot with its headers alone.
TEST_F(LocalPrinterMediaCacheTest, ACopyStoredWithoutArchivesInMediaFileHoldsEveryMedia)
{
    testsupport::SimOptions options;
    // The state folder has to be complete before the simulator process is started on it.
    options.state = PrinterState();
    testsupport::SimProcess printer(options);
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    // Opened after the start was confirmed, as the port comes from the running process, and kept
    // to the end of the test because the presenters connect several times.
    testsupport::TransportSettingsScope settings(printer.Port());

    PrinterConnectIdItem item;
    item.serialNumber = kSerial;
    item.macAddress = kMac;
    const int32_t english = LANGUAGE_EN;
    for (const bool rearchive : {false, true}) {
        SCOPED_TRACE(rearchive ? "rearchived" : "as received");
        // A new presenter receives the media again in the second round, because the first round
        // removed the archives from "mediaFile".
        CPrinterMediaPresenter online = Presenter(Root() / "online");
        ASSERT_EQ(online.ReceiveLatestMediaData(&english, false), 0);
        ASSERT_EQ(online.GetMediaDataStore().GetMediaMap().size(), 2u);
        size_t archives = 0;
        for (const auto& entry : fs::directory_iterator(Root() / "online" / "mediaFile")) {
            // Only the archives go; the header, the MIT map and the folders the media were spread
            // into stay, and the stored copy must be built from those.
            if (entry.path().extension() != ".tar") continue;
            fs::remove(entry.path());
            ++archives;
        }
        // Proves that there was something to remove, one archive for each medium. Without it the
        // test could pass on a folder that had no archives in the first place.
        ASSERT_EQ(archives, 2u);
        ASSERT_EQ(online.RegisterLocalPrinterMediaFile(nullptr, rearchive, {}), 0);

        CPrinterMediaPresenter offline = Presenter(Root() / "offline");
        ASSERT_EQ(offline.GetLocalPrinterMif(item, &english), 0);
        // Compares the copy with what the online presenter holds in memory, so a copy with its
        // headers alone would lack both media entries.
        EXPECT_EQ(Contents(offline.GetMediaDataStore()), Contents(online.GetMediaDataStore()));
    }
}

TEST_F(LocalPrinterMediaCacheTest, ARegisteredPrinterIsReadBackWithoutThePrinter)
{
    testsupport::SimOptions options;
    options.state = PrinterState();
    testsupport::SimProcess printer(options);
    ASSERT_TRUE(printer.Started()) << printer.StartError();
    testsupport::TransportSettingsScope settings(printer.Port());

    CPrinterMediaPresenter online = Presenter(Root() / "online");
    ReadPrinter(online);
    ASSERT_EQ(online.GetMediaDataStore().GetMediaMap().size(), 2u);
    ASSERT_EQ(online.RegisterLocalPrinterMediaFile(nullptr, false, {{3, "High"}}), 0);
    EXPECT_FALSE(fs::exists(Root() / "online" / "mediaFile" / "backup_printerMif.amb")) << "the backup is transient";

    PrinterConnectIdItem item;
    item.serialNumber = kSerial;
    item.macAddress = kMac;
    const int32_t english = LANGUAGE_EN;
    CPrinterMediaPresenter offline = Presenter(Root() / "offline");
    // A file planted in the second presenter's folder; it has to be gone after the read, or media
    // of an earlier import could mix with the new ones.
    fs::create_directories(Root() / "offline" / "left-over");
    testsupport::WriteFile(Root() / "offline" / "left-over" / "old.txt", "from an earlier import");
    // Only the serial number, the MAC address and the language are given here; the media must come
    // from the copy registered above.
    ASSERT_EQ(offline.GetLocalPrinterMif(item, &english), 0);
    EXPECT_EQ(Contents(offline.GetMediaDataStore()), Contents(online.GetMediaDataStore()));
    EXPECT_EQ(offline.GetMediaDataStore().GetPopHeader().GetMediaOrder(),
              (std::vector<std::string>{Key("GUID-B"), Key("GUID-A")}));
    std::string productId;
    // The copy carries the printer's identity as well as its media: the id set in model.ini comes
    // back as hexadecimal text.
    ASSERT_EQ(offline.GetUsbProductId(productId), 0u);
    EXPECT_EQ(productId, "9B0A");
    EXPECT_FALSE(fs::exists(Root() / "offline" / "left-over" / "old.txt"));

    // Rearchived from the folders the media were read into.
    ASSERT_EQ(online.RegisterLocalPrinterMediaFile(nullptr, true, {}), 0);
    // The same offline presenter reads again, so its store and folder already hold the first copy
    // and have to be replaced, not added to.
    ASSERT_EQ(offline.GetLocalPrinterMif(item, &english), 0);
    EXPECT_EQ(Contents(offline.GetMediaDataStore()), Contents(online.GetMediaDataStore()));

    // Changed media go back into the copy.
    ASSERT_EQ(online.ToggleShowFlag(Key("GUID-A")), 0u);
    // The toggle changes the presenter's own header; saving puts it into "mediaFile", the folder
    // the update works from. Left out, the copy would keep the old flag.
    ASSERT_EQ(online.SavePopHeaderFile((Root() / "online" / "mediaFile" / "pop-header.xml").string()), 0u);
    ASSERT_EQ(online.UpdateLocalPrinterMediaFile(), 0);
    ASSERT_EQ(offline.GetLocalPrinterMif(item, &english), 0);
    EXPECT_EQ(offline.GetMediaDataStore().GetPopHeader().GetHiddenFlags().at(Key("GUID-A")), 0);

    // Starts as false, so the true expected below can only have been set by the call. A null
    // pointer is answered with 54 instead of being written through.
    bool supported = false;
    EXPECT_EQ(online.CheckSupportAutoDistinction(&supported), 0);
    EXPECT_TRUE(supported);
    EXPECT_EQ(online.CheckSupportAutoDistinction(nullptr), 54);

    // Without a "mediaFile" folder there is nothing to update.
    EXPECT_EQ(Presenter(Root() / "never").UpdateLocalPrinterMediaFile(), 0);
}

TEST_F(LocalPrinterMediaCacheTest, ReadingTheCopyEmptiesOnlyAFolderOfItsOwn)
{
    PrinterConnectIdItem item;
    item.serialNumber = kSerial;
    item.macAddress = kMac;
    const int32_t english = LANGUAGE_EN;
    // A language value the call does not accept; it is answered with 2, like a null pointer.
    const int32_t none = 10;

    // The root itself, a folder beside it, an empty text: nothing is deleted.
    for (const fs::path& folder : {Root(), dir / "elsewhere", Root() / ".." / "elsewhere", fs::path()}) {
        // The third folder lies under the root as text but resolves to the one beside it, so
        // comparing path prefixes alone would accept it and empty a folder outside.
        SCOPED_TRACE(folder.string());
        const fs::path witness = (folder.empty() ? dir / "cwd" : folder) / "keep.txt";
        fs::create_directories(witness.parent_path());
        testsupport::WriteFile(witness, "keep");
        CPrinterMediaPresenter foreign = Presenter(folder);
        // The refusal has to come before any deletion, since the call empties a folder it accepts;
        // the witness file shows which came first.
        EXPECT_EQ(foreign.GetLocalPrinterMif(item, &english), 54);
        EXPECT_TRUE(fs::exists(witness));
    }

    // A folder directly below the root is one the call may empty. No copy is registered in this
    // test, so an accepted call gets as far as finding nothing.
    const fs::path own = Root() / "printer";
    fs::create_directories(own);
    testsupport::WriteFile(own / "old.txt", "old");
    CPrinterMediaPresenter presenter = Presenter(own);
    // Both language refusals run while old.txt is still there; the accepted call further down
    // deletes it, so the steps cannot change places.
    EXPECT_EQ(presenter.GetLocalPrinterMif(item, &none), 2);
    EXPECT_EQ(presenter.GetLocalPrinterMif(item, nullptr), 2);
    EXPECT_TRUE(fs::exists(own / "old.txt")) << "a refused language touches no file";
    // Never registered: the folder is emptied, then the copy is missing.
    EXPECT_EQ(presenter.GetLocalPrinterMif(item, &english), 48);
    EXPECT_FALSE(fs::exists(own / "old.txt"));
    // A missing copy leaves the store empty, so a caller that overlooks the 48 finds no media
    // rather than half of them.
    EXPECT_TRUE(presenter.GetMediaDataStore().GetMediaMap().empty());
}

// A presenter whose header a test sets.
class HeaderPresenter : public CPrinterMediaPresenter {
public:
    using CPrinterMediaPresenter::CPrinterMediaPresenter;
    // Puts a header straight into the store, so a key can be tried that did not come from a
    // printer or through the header reader.
    void SetHeader(const CPopHeader& header) { CMediaPresenter::Store().SetPopHeader(header); }
};

TEST_F(LocalPrinterMediaCacheTest, AKeyThatIsNoPlainFileNameNamesNoArchive)
{
    // No simulator runs here, so the refusal has to come from the key itself.
    HeaderPresenter presenter(Printer(), Root().string(), (Root() / "p").string(), true, false);
    // The first key climbs out of its folder, the second holds a separator, and the third lacks
    // the prefix the other keys share. One rule has to turn away all three.
    for (const std::string key : {"custom-media-type-oxlen-../../escape", "custom-media-type-oxlen-a/b", "other-key"}) {
        SCOPED_TRACE(key);
        CPopHeader header;
        header.SetMaxMediumNum(5);
        ASSERT_TRUE(header.AddMediaKey(key));
        presenter.SetHeader(header);
        // Asks for rearchiving, where each key would become the name of an archive. The result 7
        // has to come before a file is written under such a name.
        EXPECT_EQ(presenter.RegisterLocalPrinterMediaFile(nullptr, true, {}), 7);
    }
    // The media folder is "p" below the root, so these are the two levels above it, where a name
    // with ".." in it could have put the archive.
    EXPECT_FALSE(fs::exists(dir / "escape.tar"));
    EXPECT_FALSE(fs::exists(Root() / "escape.tar"));
}

}  // namespace
