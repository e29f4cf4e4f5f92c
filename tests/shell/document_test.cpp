// The document: its presenter registry and keys, the temporary folder, the
// word tables and the views it tells of changes.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/document/tvl_doc.h"
#include "common/foundation/ui_texts.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// Builds presenters that differ only in their media folder, so GetMediaFolder tells a test which
// registration it got back.
CPrinterMediaPresenter Presenter(const std::string& mediaFolder)
{
    CPrinterDiscoverData printer;
    printer.SetItem(kDiscoverItemDeviceName, "Printer");
    return CPrinterMediaPresenter(printer, "/root", mediaFolder, false, false);
}

class DocumentTest : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    // Declared after dir_ because its value is read from it: members are built in order and
    // destroyed in reverse, so the folder exists for as long as this setting does.
    testsupport::ScopedEnv tmp_{"TMPDIR", dir_.Path().string()};
};

TEST_F(DocumentTest, TheFirstRegistrationOfAKeyWins)
{
    CTVLDoc doc;
    doc.AddPrinterMediaPresenter("A", Presenter("first"));
    doc.AddPrinterMediaPresenter("A", Presenter("second"));
    CPrinterMediaPresenter* found = nullptr;
    ASSERT_TRUE(doc.GetPrinterMediaPresenter("A", &found));
    EXPECT_EQ(found->GetMediaFolder(), "first");
    // The same object each time: callers keep the pointer.
    EXPECT_EQ(doc.GetPrinterMediaPresenter("A"), found);

    // A failed lookup is only checked by its result here; the found pointer from the earlier call
    // is not used again.
    EXPECT_FALSE(doc.GetPrinterMediaPresenter("a", &found));  // keys are case-sensitive
    EXPECT_EQ(doc.GetServerMediaPresenter("A"), nullptr);      // the maps are apart
}

TEST_F(DocumentTest, EachKeyKeepsItsOwnConvertPresenterKey)
{
    CTVLDoc doc;
    std::string key;
    // With no presenter key chosen yet there is nothing to look the convert key up by, so the call
    // fails.
    EXPECT_FALSE(doc.GetConvertPresenterKey(&key));

    doc.SetPresenterKey("A");
    doc.SetConvertPresenterKey("convert-A");
    doc.SetPresenterKey("B");
    EXPECT_FALSE(doc.GetConvertPresenterKey(&key));  // B never had one
    doc.SetConvertPresenterKey("convert-B");
    // Going back to A after B stored its own value shows that the second store did not overwrite
    // the first.
    doc.SetPresenterKey("A");
    ASSERT_TRUE(doc.GetConvertPresenterKey(&key));
    EXPECT_EQ(key, "convert-A");
    doc.SetPresenterKey("B");
    ASSERT_TRUE(doc.GetConvertPresenterKey(&key));
    EXPECT_EQ(key, "convert-B");

    // A marker value: the getters that fail below must leave the caller's string as it was.
    // SetPresenterKey alone does not make GetPresenterKey succeed, as no presenter was registered
    // in this document.
    key = "untouched";
    EXPECT_FALSE(doc.GetPresenterKey(&key));
    EXPECT_FALSE(doc.GetAddPresenterKey(&key));
    EXPECT_EQ(key, "untouched");
}

TEST_F(DocumentTest, TheTemporaryFolderIsPrivateAndGoesWithTheDocument)
{
    std::string folder;
    {
        // The inner scope ends the document's life before the last check, which therefore sees
        // what its destructor left behind.
        CTVLDoc doc;
        ASSERT_TRUE(doc.GetTvlTempDir(&folder));
        EXPECT_EQ(fs::path(folder).parent_path(), dir_.Path());
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test; the rest of the name is free to vary.
        EXPECT_EQ(fs::path(folder).filename().string().rfind("tvlTemp", 0), 0u);
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        // The mask drops the file type bits and leaves the permissions: full access for the owner,
        // none for group or others.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
        // A nested folder with a file in it means the document must remove the tree recursively;
        // removing an empty folder would not be enough.
        fs::create_directories(fs::path(folder) / "work");
        testsupport::WriteFile(fs::path(folder) / "work" / "file.bin", "x");

        // Removed from outside: the path stays set, but it is no folder.
        CTVLDoc other;
        std::string second;
        ASSERT_TRUE(other.GetTvlTempDir(&second));
        EXPECT_NE(second, folder);
        fs::remove_all(second);
        // Creating reports success once a path is set and does not make the folder again, so the
        // getter, which needs a real folder, still fails afterwards.
        EXPECT_TRUE(other.CreateTvlTempDir());
        EXPECT_FALSE(other.GetTvlTempDir(&second));
    }
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DocumentTest, DeleteDirectoryTreeRemovesLinksWithoutFollowingThem)
{
    // The folder to keep lies outside the tree and is reachable from it only through the link, so
    // a deletion that followed the link would lose precious.txt.
    const fs::path keep = dir_ / "keep";
    fs::create_directories(keep);
    testsupport::WriteFile(keep / "precious.txt", "x");
    const fs::path tree = dir_ / "tree";
    fs::create_directories(tree / "a");
    testsupport::WriteFile(tree / "a" / "b.txt", "x");
    fs::create_directory_symlink(keep, tree / "link");
    EXPECT_TRUE(CTVLDoc::DeleteDirectoryTree(tree.string()));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_TRUE(fs::exists(keep / "precious.txt"));
    // A missing folder and an empty path count as failures, not as nothing to do.
    EXPECT_FALSE(CTVLDoc::DeleteDirectoryTree((dir_ / "missing").string()));
    EXPECT_FALSE(CTVLDoc::DeleteDirectoryTree(""));
}

// Presenters made within one second get folders of their own: the
// printer's and a package's media never share one.
TEST_F(DocumentTest, EachPresenterFolderIsANewOne)
{
    std::string key, folder;
    ASSERT_TRUE(CTVLDoc::MakeNewPresenterFolder(dir_.Path().string(), "Oxlen WQ-4400", 1700000000, &key, &folder));
    EXPECT_EQ(key, "Oxlen WQ-4400_1700000000");
    EXPECT_EQ(folder, (dir_ / "Oxlen WQ-4400_1700000000").string());
    // Same name and same second: the folder for 1700000000 already exists, so the number moves on
    // to 1700000001, and both the key and the folder carry the new number.
    ASSERT_TRUE(CTVLDoc::MakeNewPresenterFolder(dir_.Path().string(), "Oxlen WQ-4400", 1700000000, &key, &folder));
    EXPECT_EQ(key, "Oxlen WQ-4400_1700000001");
    EXPECT_TRUE(fs::is_directory(folder));
    // A name from the printer that is no plain folder name makes none.
    EXPECT_FALSE(CTVLDoc::MakeNewPresenterFolder(dir_.Path().string(), "../up", 1700000000, &key, &folder));
    // Joined to the folder, "../up" would land beside it as up_1700000000, so the parent is where
    // a stray folder would show.
    EXPECT_FALSE(fs::exists(dir_.Path().parent_path() / "up_1700000000"));
    EXPECT_FALSE(CTVLDoc::MakeNewPresenterFolder("", "WQ-4400", 1, &key, &folder));
}

TEST_F(DocumentTest, WordTypesShareOrKeepTheirTables)
{
    CTVLDoc doc;
    // These compare pointers, so equal means one shared table. Types 32 and 34 are separate tables
    // that merely start with equal contents, hence the comparison of the dereferenced values
    // further down.
    EXPECT_EQ(doc.GetWordIdTable(16), doc.GetWordIdTable(29));
    EXPECT_EQ(doc.GetWordIdTable(27), doc.GetWordIdTable(60));
    EXPECT_EQ(doc.GetWordIdTable(7), doc.GetWordIdTable(9));
    ASSERT_NE(doc.GetWordIdTable(32), nullptr);
    EXPECT_NE(doc.GetWordIdTable(32), doc.GetWordIdTable(33));
    EXPECT_NE(doc.GetWordIdTable(33), doc.GetWordIdTable(34));
    EXPECT_EQ(*doc.GetWordIdTable(32), *doc.GetWordIdTable(34));
    EXPECT_EQ(doc.GetWordIdTable(18), nullptr);
    EXPECT_EQ(doc.GetWordTableCopy(), (WordTable{{1, 1470}, {2, 1469}}));
    EXPECT_EQ(doc.GetKeyedWordTable().size(), 27u);
    EXPECT_EQ(doc.GetKeyedWordTable().at("32MBK"), 1677u);

    // Model 895 uses the second head-height table unless both flags are set.
    struct Case {
        int model;
        bool first;
        bool second;
        uint32_t idOfZero;
    };
    // One document serves all cases and only its fields change, so the table has to be chosen at
    // each lookup, not once at construction.
    for (const Case& c : {Case{185, false, false, 1540}, Case{895, false, false, 1743}, Case{895, true, false, 1743},
                          Case{895, true, true, 1540}}) {
        doc.printerModelNumber = c.model;
        doc.firstPrinterFlag = c.first;
        doc.secondPrinterFlag = c.second;
        EXPECT_EQ(doc.GetWordIdTable(29)->at(0), c.idOfZero) << c.model << c.first << c.second;
    }
}

TEST_F(DocumentTest, ThePrintersDryingTimesReplaceTheTables)
{
    CTVLDoc doc;
    std::vector<int32_t> values;
    ASSERT_TRUE(doc.GetDryTimeValues(values));
    EXPECT_EQ(values, (std::vector<int32_t>{0, 5, 10, 30, 50, 70, 90, 100, 105, 110, 130, 150, 170, 190}));

    CPrinterDataPresenter data;
    ConnectorCapabilityLists lists;
    lists.dryingTimesBetweenPages = {"45sec", "120min"};
    lists.dryingTimesBetweenScans = {"none", "3.0sec"};
    data.GetCapabilityData().SetPrintCapability({}, lists);
    doc.SetPrinterDataPresenter(data);
    // Table 25 is keyed in seconds: "45sec" gives 45 and "120min" gives 120 * 60 = 7200.
    EXPECT_EQ(*doc.GetWordIdTable(25), (WordTable{{45, 1431}, {7200, 1628}}));
    // Table 27 is keyed in tenths of a second: "none" gives 0 and "3.0sec" gives 30. Each time
    // appears a second time with 100 added, under a word of its own, which makes 100 and 130.
    EXPECT_EQ(*doc.GetWordIdTable(27), (WordTable{{0, 1500}, {30, 1884}, {100, 1507}, {130, 1885}}));

    // A printer without the lists leaves the tables as they were.
    doc.SetPrinterDataPresenter(CPrinterDataPresenter());
    EXPECT_EQ(doc.GetWordIdTable(25)->size(), 2u);
}

TEST_F(DocumentTest, HeadHeightNamesComeFromThePrinterOrFromTheWords)
{
    // Only two words get a text, so a head height whose word is any other one has no name to
    // return.
    UiTextTable english = *UiTextTable::Parse("1595=Auto\n1540=Lowest\n");
    SetUiTexts(std::make_shared<UiTexts>(english, english));
    CTVLDoc doc;
    std::string name = "untouched";
    EXPECT_TRUE(doc.GetHeadHeightName(127, name));
    EXPECT_EQ(name, "Auto");
    // A word without a text names nothing.
    name = "untouched";
    EXPECT_FALSE(doc.GetHeadHeightName(1, name));
    EXPECT_EQ(name, "untouched");
    EXPECT_FALSE(doc.GetHeadHeightName(6, name));

    // The printer's labels, once it gave them, are the only source.
    doc.SetHeadHeightLabels({{1, "Low (Max)"}});
    EXPECT_TRUE(doc.GetHeadHeightName(1, name));
    EXPECT_EQ(name, "Low (Max)");
    EXPECT_FALSE(doc.GetHeadHeightName(127, name));
    // The texts are shared beyond this document, so they are cleared for later tests. The checks
    // above are EXPECTs, which do not leave the test on failure, so this line is still reached.
    SetUiTexts(nullptr);
}

TEST_F(DocumentTest, CategoriesByMode)
{
    CTVLDoc doc;
    // The 42 must be gone afterwards: the call replaces the list instead of appending to it.
    std::vector<int> list{42};
    ASSERT_TRUE(doc.GetCategoryIdList(0, &list));
    EXPECT_EQ(list, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 11, 27, 26, 12, 13, 14, 0}));
    ASSERT_TRUE(doc.GetCategoryIdList(1, &list));
    EXPECT_EQ(list.size(), 21u);
    EXPECT_EQ(std::count(list.begin(), list.end(), 3), 0);
    // Mode 2 succeeds with no categories, and the 21 entries from the call before are cleared.
    ASSERT_TRUE(doc.GetCategoryIdList(2, &list));
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(doc.GetCategoryIdList(0, nullptr));
    std::map<int, uint32_t> names;
    ASSERT_TRUE(doc.GetCategoryIdMap(1, &names));
    EXPECT_EQ(names.at(100), 148u);
    EXPECT_EQ(names.at(0), 156u);
}

// Keeps the sender and hint code of each update in order, with -1 where no hint came, so a test
// can check who was told and by whom.
class RecordingView : public IDocumentView {
public:
    void OnUpdate(IDocumentView* sender, const CUpdateViewHint* hint) override
    {
        updates.push_back({sender, hint != nullptr ? hint->code : -1});
    }
    std::vector<std::pair<IDocumentView*, int>> updates;
};

// Stands in for the window that knows the active view: ActivateNextView reads the current one here
// and stores its successor. The pointer is not owned.
class Frame : public IViewActivation {
public:
    IDocumentView* ActiveView() const override { return active; }
    void ActivateView(IDocumentView* view) override { active = view; }
    IDocumentView* active = nullptr;
};

TEST_F(DocumentTest, ViewsHearOfChangesAndTakeTurnsBeingActive)
{
    CTVLDoc doc;
    RecordingView form, categories, media;
    doc.AddView(&form);
    doc.AddView(&categories);
    doc.AddView(&media);
    // A second registration of the same view must not count: media hears one update below, and the
    // turn passes from it back to form instead of staying on it.
    doc.AddView(&media);

    doc.UpdateAllViews(&categories, kHintCategorySelection);
    EXPECT_EQ(form.updates, (std::vector<std::pair<IDocumentView*, int>>{{&categories, 2}}));
    EXPECT_TRUE(categories.updates.empty());  // not told of its own change
    EXPECT_EQ(media.updates.size(), 1u);

    Frame frame;
    doc.SetViewActivation(&frame);
    doc.ActivateNextView();  // none of ours active: the first
    EXPECT_EQ(frame.active, &form);
    doc.ActivateNextView();
    EXPECT_EQ(frame.active, &categories);
    doc.ActivateNextView();
    doc.ActivateNextView();  // after the last: the first again
    EXPECT_EQ(frame.active, &form);

    // With form active, the next turn skips the removed view and goes straight to media.
    doc.RemoveView(&categories);
    doc.ActivateNextView();
    EXPECT_EQ(frame.active, &media);
}

TEST_F(DocumentTest, TheCapabilityReadAndTheCustomMediaEngineWriteTheirMembers)
{
    CTVLDoc doc;
    ICapabilityDocument& capability = doc;
    capability.SetCalibrationTargetSupport(false);
    capability.SetMarkerCount(9);
    EXPECT_FALSE(doc.thirdPrinterFlag);
    EXPECT_EQ(doc.printerCapabilityNumber, 9);

    // A higher bit is set beforehand to show that only the lowest bit changes: 0x0100 becomes
    // 0x0101 and then 0x0100 again.
    doc.basePaperValue = 0x0100;
    static_cast<ICustomMediaDocument&>(doc).SetBaseMediaIsOriginal(true);
    EXPECT_EQ(doc.basePaperValue, 0x0101);
    static_cast<ICustomMediaDocument&>(doc).SetBaseMediaIsOriginal(false);
    EXPECT_EQ(doc.basePaperValue, 0x0100);

    doc.SetIdList({3, 4});
    // Choosing a selection index empties the id list set just before, and the index is what the
    // test print interface reports as the current category.
    doc.SetSelectionIndex(5);
    EXPECT_TRUE(doc.GetIdList().empty());
    EXPECT_EQ(static_cast<ITestPrintDocument&>(doc).GetCurrentCategory(), 5);
}

}  // namespace
