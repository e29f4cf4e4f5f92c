// The add list without a window: the status of each row against the
// printer, the checks before the checked media are handed on, and which
// way the conversion of another model's custom media takes.

#include <gtest/gtest.h>

#include "tests/add_media/add_media_fixture.h"

using namespace addtest;

namespace {

// Runs AddMediaListPresenter against a fake list view and a document that holds one printer set
// and one package, both built from MediaSpec values. A test registers the sets under keys, marks
// which is the printer's and which is the add presenter, lets the presenter make the rows, checks
// rows by index and then compares return codes, messages and stored ids. Row index and id index
// must agree throughout, because the checks are given as row numbers. The conversion tests replace
// the presenter's services with lambdas, so export, printer lookup and clock give fixed answers.
const MediaSpec kGloss{"gloss", "Gloss", "Glossy Paper", "1111", {{0, "G-1"}, {7, "20"}}};
const MediaSpec kMatte{"matte", "Matte", "Matte Paper", "2222", {{0, "M-1"}}};
const MediaSpec kFilm{"film", "Film", "Clear Film", "3333", {{0, "F-1"}}};

// Takes the spec by value, so the shared constant stays as it is and each case gets its own
// altered copy. The change is a plain function pointer, so the lambdas passed here cannot capture
// anything.
MediaSpec With(MediaSpec spec, void (*change)(MediaSpec&))
{
    change(spec);
    return spec;
}

}  // namespace

// The expected status follows from two questions in turn. A media that is not listed, or listed
// with an equal checksum, gives kAdd. With another checksum the content decides: equal content
// gives kAdded, and a difference in a name, a parameter or a header item gives kUpdate.
TEST_F(AddMediaTest, StatusComparesChecksumThenContent)
{
    struct Case {
        const char* name;
        std::vector<MediaSpec> registered;  // on the printer, in order
        MediaSpec package;
        AddMediaStatus status;
    };
    // Each content case also sets the checksum to 9999, since an equal checksum would settle the
    // status before the content counts. Gloss with checksum 9999 and nothing else changed is
    // kAdded; with parameter 7 also going from 20 to 21 it is kUpdate.
    const Case cases[] = {
        {"printer lists nothing", {}, kGloss, AddMediaStatus::kAdd},
        {"not listed", {kMatte}, kGloss, AddMediaStatus::kAdd},
        {"same checksum", {kMatte, kGloss}, kGloss, AddMediaStatus::kAdd},
        {"other checksum, same content",
         {kGloss},
         With(kGloss, [](MediaSpec& s) { s.checksum = "9999"; }),
         AddMediaStatus::kAdded},
        {"other panel name",
         {kGloss},
         With(kGloss, [](MediaSpec& s) { s.checksum = "9999", s.panel = "Gloss 2"; }),
         AddMediaStatus::kUpdate},
        {"other driver name",
         {kGloss},
         With(kGloss, [](MediaSpec& s) { s.checksum = "9999", s.driver = "Glossy 2"; }),
         AddMediaStatus::kUpdate},
        {"other parameter",
         {kGloss},
         With(kGloss, [](MediaSpec& s) { s.checksum = "9999", s.mit[7] = "21"; }),
         AddMediaStatus::kUpdate},
        {"other header item",
         {kGloss},
         With(kGloss, [](MediaSpec& s) { s.checksum = "9999", s.inputBin = "sheet"; }),
         AddMediaStatus::kUpdate},
        {"other first text",
         {kGloss},
         With(kGloss, [](MediaSpec& s) { s.checksum = "9999", s.version = "2"; }),
         AddMediaStatus::kUpdate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The sets are built anew for each case, so a media registered for one case is not listed
        // in the next.
        PrinterSet printer(Root(), Folder("printer"), "9B02");
        for (const MediaSpec& spec : c.registered) printer.Add(spec);
        PackageSet package(Root(), Folder("package"), "9B02");
        package.Add(c.package);
        // Starting at kUpdate makes the kAdd and kAdded cases fail if ComputeStatus returns
        // without writing a status.
        AddMediaStatus status = AddMediaStatus::kUpdate;
        ASSERT_EQ(ComputeStatus(printer, package, c.package.key, c.package.panel, c.package.driver, LANGUAGE_EN,
                                &status),
                  StatusFailure::kNone);
        EXPECT_EQ(status, c.status);
    }
    PrinterSet printer(Root(), Folder("printer"), "9B02");
    PackageSet package(Root(), Folder("package"), "9B02");
    AddMediaStatus status;
    // The printer set is empty here too, yet the failure names the add side: an id the package
    // lacks is an error, while a media the printer lacks is just new. The status is not read after
    // a failure.
    EXPECT_EQ(ComputeStatus(printer, package, "absent", "", "", LANGUAGE_EN, &status), StatusFailure::kAddSide);
}

TEST_F(AddMediaTest, RowsShowTheStatusWordsAndKeepOneIdPerRow)
{
    PrinterSet printer(Root(), Folder("printer"), "9B02");
    printer.Add(kGloss).Add(kMatte);
    UsePrinter(printer);
    PackageSet package(Root(), Folder("package"), "9B02");
    // The sixth value, 14, is set on the media these tests treat as custom; film, gloss and matte
    // leave it at its default.
    MediaSpec custom{"custom", "Own", "Own Paper", "4444", {{0, "C-1"}}, "14"};
    package.Add(kFilm).Add(custom).Add(With(kGloss, [](MediaSpec& s) { s.checksum = "9"; }))
        .Add(With(kMatte, [](MediaSpec& s) { s.checksum = "9", s.panel = "Matte new"; }));
    UsePackage(package);

    AddMediaListPresenter list(document, kAddMediaDlgTraits, view);
    // Four ids go in and three rows come out. AddList must drop the custom id as well, or row 1
    // would stand for custom while showing gloss.
    ASSERT_EQ(list.ShowMediaList({"film", "custom", "gloss", "matte"}), 0u);
    // The package's custom media get no row until an import: the ids stay
    // in step with the rows.
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(list.AddList(), (std::vector<std::string>{"film", "gloss", "matte"}));
    // Film is not on the printer and is shown as new. Gloss differs by checksum alone and is shown
    // as added; matte has another panel name too and is shown as an update.
    EXPECT_EQ(view.rows[0].statusText, LoadUiString(1704));
    EXPECT_EQ(view.rows[1].statusText, LoadUiString(1395));
    EXPECT_EQ(view.rows[2].statusText, LoadUiString(1705));
    // The row shows the name from the package, not the name Matte under which the printer lists
    // the media.
    EXPECT_EQ(view.rows[2].panelName, "Matte new");

    FakeListView selectView;
    // The same document with the other traits: custom media now get a row, and the status texts
    // come from another set of string ids.
    AddMediaListPresenter select(document, kSelectAddMediaDlgTraits, selectView);
    // The second list names the media to check from the start. An id in it without a row, here
    // other, is passed over without an error.
    ASSERT_EQ(select.ShowMediaList({"film", "custom", "gloss"}, {"custom", "other"}), 0u);
    ASSERT_EQ(selectView.rows.size(), 3u);
    EXPECT_EQ(selectView.checks, (std::vector<bool>{false, true, false}));
    // Gloss has the added status as in the first list, but these traits word it with text 1862
    // instead of 1395.
    EXPECT_EQ(selectView.rows[2].statusText, LoadUiString(1862));

    // Ids are taken in order: film gets its row, unknown ends the call, and gloss is not reached.
    // The count of one also shows that the three rows of the call before are gone.
    EXPECT_EQ(select.ShowMediaList({"film", "unknown", "gloss"}), kAmMsgUnexpected);
    EXPECT_EQ(selectView.rows.size(), 1u) << "rows made before the failure stay";
}

// Each case checks rows and calls SetAddMedia, which either stores the checked ids in the package
// presenter or stops with a message. The stored list must stay empty whenever the result is not
// kAmResultOk.
TEST_F(AddMediaTest, CheckedRowsAreCheckedBeforeTheyAreHandedOn)
{
    struct Case {
        const char* name;
        int maximum;
        std::vector<MediaSpec> registered;
        std::vector<MediaSpec> package;
        // Row numbers, which equal positions in the package list because every media of these
        // cases gets a row.
        std::vector<size_t> checked;
        std::vector<int> answers;  // to the overwrite question
        int result;
        std::vector<uint32_t> messages;
        std::vector<std::string> stored;
    };
    const MediaSpec longName = With(kFilm, [](MediaSpec& s) { s.panel = "A panel name far too long to show"; });
    const MediaSpec takenName = With(kFilm, [](MediaSpec& s) { s.panel = "Gloss"; });
    const MediaSpec longDriver =
        With(kFilm, [](MediaSpec& s) { s.driver = "A driver name far longer than thirty-two characters"; });
    const MediaSpec oddName = With(kFilm, [](MediaSpec& s) { s.panel = "Film #1"; });
    // The long panel name is accepted by itself, so this spec shows that the driver name is still
    // compared with the other media afterwards.
    const MediaSpec longTakenDriver = With(kFilm, [](MediaSpec& s) {
        s.panel = "A panel name far too long to show", s.driver = "Glossy Paper";
    });
    // Two forms of a listed gloss: with another driver name it is an update and goes through
    // without a question, while with just another checksum it counts as added and the operator is
    // asked before it is overwritten.
    const MediaSpec glossChanged = With(kGloss, [](MediaSpec& s) { s.checksum = "9", s.driver = "Glossy 2"; });
    const MediaSpec glossAdded = With(kGloss, [](MediaSpec& s) { s.checksum = "9"; });
    // The capacity cases use a maximum of 1 with gloss registered. Film would need a second slot
    // and is refused, while gloss itself or its update takes the slot it already has. The name
    // cases use a maximum of 10, so the capacity check cannot be what stops them.
    const Case cases[] = {
        {"nothing checked", 10, {kGloss}, {kFilm}, {}, {}, kAmResultFailed, {kAmMsgNothingChecked}, {}},
        {"new media", 10, {kGloss}, {kFilm, kMatte}, {1}, {}, kAmResultOk, {}, {"matte"}},
        {"full printer, new media", 1, {kGloss}, {kFilm}, {0}, {}, kAmResultFailed, {kAmMsgNoFreeSlot}, {}},
        // A media the printer lists with the same checksum replaces itself.
        {"full printer, same media", 1, {kGloss}, {kGloss}, {0}, {}, kAmResultOk, {}, {"gloss"}},
        {"full printer, update", 1, {kGloss}, {glossChanged}, {0}, {}, kAmResultOk, {}, {"gloss"}},
        {"name of another media", 10, {kGloss}, {takenName}, {0}, {}, kAmResultFailed, {kAmMsgNameTaken}, {}},
        // Only a clash with another media stops the add: the maker's names
        // may be longer than the panel shows or hold characters the
        // operator could not type.
        {"panel name too long", 10, {kGloss}, {longName}, {0}, {}, kAmResultOk, {}, {"film"}},
        {"driver name too long", 10, {kGloss}, {longDriver}, {0}, {}, kAmResultOk, {}, {"film"}},
        {"character not allowed", 10, {kGloss}, {oddName}, {0}, {}, kAmResultOk, {}, {"film"}},
        {"long panel name, driver name of another media", 10, {kGloss}, {longTakenDriver}, {0}, {},
         kAmResultFailed, {kAmMsgNameTaken}, {}},
        {"added declined", 10, {kGloss}, {glossAdded}, {0}, {IDNO}, kAmResultStopped, {kAmMsgOverwriteAdded}, {}},
        {"added confirmed", 10, {kGloss}, {glossAdded, kFilm}, {0, 1}, {IDYES}, kAmResultOk,
         {kAmMsgOverwriteAdded}, {"gloss", "film"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A document per case keeps presenters and keys of the case before out of this one.
        CTVLDoc doc;
        PrinterSet printer(Root(), Folder("printer"), "9B02", c.maximum);
        for (const MediaSpec& spec : c.registered) printer.Add(spec);
        doc.AddPrinterMediaPresenter("printer", printer);
        doc.SetMasterPresenterKey("printer");
        doc.SetPresenterKey("printer");
        PackageSet package(Root(), Folder("package"), "9B02");
        // Collected in package order, so that the row numbers in the case point at the intended
        // media.
        std::vector<std::string> ids;
        for (const MediaSpec& spec : c.package) {
            package.Add(spec);
            ids.push_back(spec.key);
        }
        doc.AddServerMediaPresenter("package", package);
        doc.SetAddPresenterKey("package");
        // The recorder belongs to the fixture and lives across the cases. Without this reset,
        // messages and unused answers of one case would count in the next.
        boxes.shown.clear();
        boxes.answers.assign(c.answers.begin(), c.answers.end());

        FakeListView rows;
        AddMediaListPresenter list(doc, kSelectAddMediaDlgTraits, rows);
        ASSERT_EQ(list.ShowMediaList(ids), 0u);
        // The rows must exist before they can be checked, so this follows ShowMediaList.
        rows.Check(c.checked);
        EXPECT_EQ(list.SetAddMedia(), c.result);
        EXPECT_EQ(Messages({kAmMsgNothingChecked, kAmMsgNoFreeSlot, kAmMsgNameTaken, kAmMsgOverwriteAdded}),
                  c.messages);
        // The result is read from the presenter the document hands out, the one the list presenter
        // worked on, and not from the local package.
        CServerMediaPresenter* stored = nullptr;
        ASSERT_TRUE(doc.GetServerMediaPresenter("package", &stored));
        EXPECT_EQ(stored->GetConvertedMediaIdList(), c.stored);
    }
}

// The excess is the number of checked media that need a new slot minus the free slots. The printer
// has room for 3 and holds 2, which leaves 1 free slot.
TEST_F(AddMediaTest, ExcessCountsOnlyMediaThatTakeANewSlot)
{
    PrinterSet printer(Root(), Folder("printer"), "9B02", 3);
    printer.Add(kGloss).Add(kMatte);
    UsePrinter(printer);
    PackageSet package(Root(), Folder("package"), "9B02");
    MediaSpec a{"a", "A", "A paper", "1", {}}, b{"b", "B", "B paper", "2", {}};
    package.Add(kGloss).Add(a).Add(b).Add(With(kMatte, [](MediaSpec& s) { s.checksum = "8", s.panel = "M2"; }));
    UsePackage(package);
    AddMediaListPresenter list(document, kSelectAddMediaDlgTraits, view);
    ASSERT_EQ(list.ShowMediaList({"gloss", "a", "b", "matte"}), 0u);
    long long excess = 0;
    view.Check({0, 3});
    ASSERT_TRUE(list.ExcessOfChecked(&excess));
    // Gloss is already listed and matte is an update, so neither needs a slot: 0 - 1 = -1. A
    // negative value means that slots are left over.
    EXPECT_EQ(excess, -1);
    view.Check({1, 2});
    ASSERT_TRUE(list.ExcessOfChecked(&excess));
    // Both a and b are new to the printer: 2 - 1 = 1, one media too many.
    EXPECT_EQ(excess, 1);
}

// ---------------------------------------------------------------- conversion

namespace {

// The printer's base media and a package of another model with custom
// media on them.
const MediaSpec kBaseGloss{"custom-media-type-oxlen-G-1", "Gloss", "Glossy", "1", {{0, "G-1"}, {6, "1"}}};
const MediaSpec kBaseMatte{"custom-media-type-oxlen-M-1", "Matte", "Matte", "2", {{0, "M-1"}, {6, "1"}}};
// Parameter 2 of a custom media names its base by the base's parameter 0: own1 and own2 point at
// G-1, own3 at M-1. The conversion has to find a media with that value on the printer or in the
// convert presenter.
const MediaSpec kOwnOnGloss{"own1", "Own 1", "Own one", "5", {{0, "O-1"}, {2, "G-1"}}, "14"};
const MediaSpec kOwnOnGloss2{"own2", "Own 2", "Own two", "6", {{0, "O-2"}, {2, "G-1"}}, "14"};
const MediaSpec kOwnOnMatte{"own3", "Own 3", "Own three", "7", {{0, "O-3"}, {2, "M-1"}}, "14"};

}  // namespace

// Three sources are possible for the bases. A convert presenter that has a reference POP and all
// bases is used as it is; otherwise the bases are exported from the printer if it holds them all;
// if it lacks one, the read dialog is asked. The recorded calls tell which way was taken.
TEST_F(AddMediaTest, ConversionTakesTheBaseMediaFromWhereTheyAre)
{
    struct Case {
        const char* name;
        std::vector<MediaSpec> onPrinter;
        std::vector<MediaSpec> inConvert;  // an earlier convert presenter; empty: none
        bool referencePop;
        bool dialogOk;
        uint32_t result;
        std::vector<std::vector<std::string>> readBase;  // the dialog's base ids
        std::vector<std::vector<std::string>> exports;   // the exported keys
    };
    // Three custom media on two bases give three entries, G-1, G-1, M-1, in the order of the media
    // and with the repeat kept. The dialog gets the full list even when just M-1 is missing, and
    // an export gets the matching keys of the printer's media in the same way.
    const Case cases[] = {
        {"base missing, read", {kBaseGloss}, {}, false, true, 0, {{"G-1", "G-1", "M-1"}}, {}},
        {"base missing, dialog left", {kBaseGloss}, {}, false, false, kAmMsgConvertDeclined,
         {{"G-1", "G-1", "M-1"}}, {}},
        {"all on the printer",
         {kBaseMatte, kBaseGloss},
         {},
         false,
         true,
         0,
         {},
         {{kBaseGloss.key, kBaseGloss.key, kBaseMatte.key}}},
        {"reusable convert presenter", {kBaseGloss, kBaseMatte}, {kBaseGloss, kBaseMatte}, true, true, 0, {}, {}},
        {"convert presenter without reference",
         {kBaseGloss, kBaseMatte},
         {kBaseGloss, kBaseMatte},
         false,
         true,
         0,
         {},
         {{kBaseGloss.key, kBaseGloss.key, kBaseMatte.key}}},
        {"convert presenter lacks a base",
         {kBaseGloss, kBaseMatte},
         {kBaseGloss},
         true,
         true,
         0,
         {},
         {{kBaseGloss.key, kBaseGloss.key, kBaseMatte.key}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTVLDoc doc;
        // The printer is 9B15 and the package 9B02, which makes the package another model's.
        PrinterSet printer(Root(), Folder("printer"), "9B15");
        for (const MediaSpec& spec : c.onPrinter) printer.Add(spec);
        doc.AddPrinterMediaPresenter("printer", printer);
        doc.SetMasterPresenterKey("printer");
        doc.SetPresenterKey("printer");
        PackageSet package(Root(), Folder("package"), "9B02");
        package.Add(kOwnOnGloss).Add(kOwnOnGloss2).Add(kOwnOnMatte);
        doc.AddServerMediaPresenter("package", package);
        doc.SetAddPresenterKey("package");
        // An empty list means that no convert presenter is registered at all, which differs from
        // one that lacks a base.
        if (!c.inConvert.empty()) {
            PackageSet convert(Root(), Folder("convert"), "9B15");
            for (const MediaSpec& spec : c.inConvert) convert.Add(spec);
            if (c.referencePop) convert.PutReferencePop(CReferencePOP());
            doc.AddServerMediaPresenter("convert", convert);
            doc.SetConvertPresenterKey("convert");
        }

        // Declared before the list presenter, whose services hold references to them, so they
        // outlive it.
        std::vector<std::vector<std::string>> readBase, exports;
        FakeListView rows;
        AddMediaListPresenter list(doc, kAddMediaDlgTraits, rows);
        AddMediaServices& services = list.Services();
        // Stands in for the dialog: it records the ids it was asked for and answers as if the
        // operator had confirmed or left it.
        services.readBaseMedia = [&](const std::vector<std::string>& ids) {
            readBase.push_back(ids);
            return c.dialogOk;
        };
        // The model name returned here becomes the first half of the working folder's name.
        services.findPrinter = [](CTVLDoc&, const CPrinterDiscoverData&, CPrinterDiscoverData* found) {
            *found = Printer("WQ-2400");
            return true;
        };
        services.exportMedia = [&](CPrinterMediaPresenter&, const std::vector<std::string>& keys,
                                   const std::string& path) {
            exports.push_back(keys);
            // An exported package of the printer's own media.
            testsupport::WriteFile(path, "package");
            return 0;
        };
        // The exported file is just a placeholder text, so reading it is replaced by a plain
        // success.
        services.readExport = [](CServerMediaPresenter&, const std::string&, int32_t) { return 0; };
        // A fixed clock makes the second half of the folder name predictable.
        services.now = [] { return 1700000000LL; };
        const uint32_t result = list.CreateConvertPresenter({"own1", "own2", "own3"});
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(readBase, c.readBase);
        EXPECT_EQ(exports, c.exports);
        // A new convert presenter is named by its working folder.
        std::string key;
        doc.GetConvertPresenterKey(&key);
        // Compared in both directions: an export must yield the new name, and a run without an
        // export must not. The return value of the key lookup is left unchecked because some cases
        // end without a convert presenter.
        EXPECT_EQ(key == "WQ-2400_1700000000", !c.exports.empty());
    }
}

// The import names its folder and its presenter by the model and the
// second; a conversion within the same second must not take its place.
TEST_F(AddMediaTest, AConversionWithinTheSecondOfItsImportKeepsTheImport)
{
    PrinterSet printer(Root(), Folder("printer"), "9B15");
    printer.Add(kBaseGloss).Add(kBaseMatte);
    UsePrinter(printer);
    PackageSet package(Root(), Folder("package"), "9B02");
    package.Add(kOwnOnGloss).Add(kOwnOnMatte);
    // The package is registered under the very name that the fixed clock and the model would
    // produce for the conversion.
    UsePackage(package, "WQ-2400_1700000000");

    AddMediaListPresenter list(document, kSelectAddMediaDlgTraits, view);
    AddMediaServices& services = list.Services();
    services.findPrinter = [](CTVLDoc&, const CPrinterDiscoverData&, CPrinterDiscoverData* found) {
        *found = Printer("WQ-2400");
        return true;
    };
    services.exportMedia = [](CPrinterMediaPresenter&, const std::vector<std::string>&, const std::string& path) {
        testsupport::WriteFile(path, "package");
        return 0;
    };
    services.readExport = [](CServerMediaPresenter&, const std::string&, int32_t) { return 0; };
    services.now = [] { return 1700000000LL; };
    ASSERT_EQ(list.CreateConvertPresenter({"own1", "own3"}), 0u);

    std::string convertKey, addKey;
    ASSERT_TRUE(document.GetConvertPresenterKey(&convertKey));
    ASSERT_TRUE(document.GetAddPresenterKey(&addKey));
    // The name for second 1700000000 is taken by the import, so the conversion moves on to the
    // next second.
    EXPECT_EQ(convertKey, "WQ-2400_1700000001");
    EXPECT_EQ(addKey, "WQ-2400_1700000000");
    // The import must also keep its content: had the conversion been put under the same key, the
    // order would no longer be own1, own3.
    EXPECT_EQ(Server(addKey)->GetMediaDataStore().GetPopHeader().GetMediaOrder(),
              (std::vector<std::string>{"own1", "own3"}));
}

// The printer's presenter has a folder of the same form in the document's
// temporary folder: a package is never read into it.
TEST_F(AddMediaTest, AWorkingFolderNeverTakesThePrintersFolder)
{
    ASSERT_TRUE(document.CreateTvlTempDir());
    std::string temp;
    ASSERT_TRUE(document.GetTvlTempDir(&temp));
    // Just a folder on disk, with no presenter of that name in the document: the folder alone must
    // block the name.
    std::filesystem::create_directory(std::filesystem::path(temp) / "WQ-2400_1700000000");
    EXPECT_EQ(NewWorkingFolderName(document, "WQ-2400", 1700000000), "WQ-2400_1700000001");
    // The model is part of the name, so another model may still use the same second.
    EXPECT_EQ(NewWorkingFolderName(document, "WQ-6400", 1700000000), "WQ-6400_1700000000");
}

// The add presenter may change to the convert presenter after every media has been converted, and
// not before. A failure must leave the key as it was, so that the operator's package is still the
// one to add.
TEST_F(AddMediaTest, AFailedConversionKeepsTheAddPresenter)
{
    PrinterSet printer(Root(), Folder("printer"), "9B15");
    printer.Add(kBaseGloss).Add(kBaseMatte);
    UsePrinter(printer);
    PackageSet package(Root(), Folder("package"), "9B02");
    package.Add(kOwnOnGloss).Add(kOwnOnGloss2).Add(kOwnOnMatte);
    UsePackage(package);
    PackageSet convert(Root(), Folder("convert"), "9B15");
    convert.Add(kBaseGloss).Add(kBaseMatte);
    document.AddServerMediaPresenter("convert", convert);
    document.SetConvertPresenterKey("convert");

    AddMediaListPresenter list(document, kSelectAddMediaDlgTraits, view);
    std::vector<std::string> converted;
    // Succeeds for own1 and own2 and fails for own3, so the failure comes after two media have
    // already been converted.
    list.Services().convert = [&](CMediaPresenter&, CPrinterMediaPresenter&, CMediaPresenter&, const std::string& id,
                                  int32_t, CTVLDoc&) {
        converted.push_back(id);
        return id != "own3";
    };
    std::vector<std::string> ids{"own1", "own2", "own3"};
    EXPECT_FALSE(list.ConvertAddMedia(ids));
    EXPECT_EQ(converted, ids);
    // Three conversions with one failure lead to a single message.
    EXPECT_EQ(Messages({kAmMsgUnexpected}), std::vector<uint32_t>{kAmMsgUnexpected});
    std::string key;
    document.GetAddPresenterKey(&key);
    EXPECT_EQ(key, "package");

    // Clears the message of the failed run, so the check for no messages at the end covers the
    // second run alone.
    boxes.shown.clear();
    ids = {"own1", "own2"};
    EXPECT_TRUE(list.ConvertAddMedia(ids));
    document.GetAddPresenterKey(&key);
    // The same presenter and document work again after the failure, and with all media converted
    // the convert presenter takes over as the add presenter.
    EXPECT_EQ(key, "convert");
    EXPECT_TRUE(boxes.shown.empty());
}
