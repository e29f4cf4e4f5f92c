// The presenter of one test print gets its own copy of the custom media,
// exported from the demo printer served by the simulator.
#include <gtest/gtest.h>

#include "common/custom_media/test_print_media.h"
#include "common/custom_media/test_print_presenter.h"
#include "common/model/reference_pop.h"
#include "common/printer_data/printer_data_presenter.h"
#include "tests/custom_media/demo_printer_fixture.h"
#include "tests/custom_media/fake_test_print_document.h"
#include "tests/custom_media/media_set_fixture.h"

namespace customtest {
namespace {

class TestPrintPresenterTest : public DemoPrinterFixture {
protected:
    void SetUp() override
    {
        DemoPrinterFixture::SetUp();
        // LUT files of the base media, which a print at the base level takes.
        AddToPrinterArchive(kGlossyPhoto, {{"photo_q3.lut", "photo table"}, {"cad_q2.lut", "line table"}});
        StartPrinter({kCustomGlossy, kGlossyPhoto});
        document.custom = presenter.get();
        document.printers = {Other(), Record()};
        SetTestPrintDocument(&document);
    }
    void TearDown() override
    {
        SetTestPrintDocument(nullptr);
        DemoPrinterFixture::TearDown();
    }

    // Another printer of the list with the same serial number.
    static CPrinterDiscoverData Other()
    {
        CPrinterDiscoverData record;
        record.SetItem(kDiscoverItemDeviceName, "elsewhere");
        record.SetItem(kDiscoverItemSerialNumber, Record().GetItem(kDiscoverItemSerialNumber));
        record.SetItem(kDiscoverItemPort, "10.0.0.9");
        return record;
    }

    std::unique_ptr<CPrinterMediaPresenter> TestPresenter(const std::string& name)
    {
        const fs::path folder = dir.Path() / "root" / name;
        fs::create_directories(folder);
        return std::make_unique<CPrinterMediaPresenter>(Record(), (dir.Path() / "root").string(), folder.string(),
                                                        true, false);
    }

    FakeTestPrintDocument document;
};

TEST_F(TestPrintPresenterTest, HoldsACopyOfTheSelectedCustomMediaOnly)
{
    const std::string key = Key(kCustomGlossy);
    auto test = TestPresenter("SIM_1_0");
    // A second run into the same folder replaces what the first left.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(CreatePresenterForTestPrint(*test, key), 0u) << run;
    }

    const fs::path work(test->GetMediaFolder());
    EXPECT_TRUE(fs::is_regular_file(work / "Oxlen WQ-4400_export.am1x"));
    std::vector<std::string> order;
    test->GetMediaIDList(order);
    EXPECT_EQ(order, std::vector<std::string>{key});
    EXPECT_EQ(test->GetConvertedMediaIdList(), std::vector<std::string>{key});

    CMiniPOP copy;
    ASSERT_EQ(test->PullMiniPop(key, copy), 0u);
    const fs::path source = Media(key).GetArchivePath();
    EXPECT_EQ(fs::path(copy.GetArchivePath()), work / "mediaFile" / source.filename());
    EXPECT_EQ(testsupport::ReadFile(copy.GetArchivePath()), testsupport::ReadFile(source));
    std::string id;
    ASSERT_EQ(test->PullMitParam(key, custommit::kMediaId, id), 0u);
    EXPECT_EQ(id, Mit(key, custommit::kMediaId));

    // The custom media's own presenter is untouched by edits of the copy.
    ASSERT_EQ(test->PutMitParam(key, CMitData::MitParamId(7), "5"), 0u);
    EXPECT_NE(Mit(key, 7), "5");
}

// A printer chosen by its address is not among the searched ones: its own
// record names the export package then.
TEST_F(TestPrintPresenterTest, PrinterChosenWithoutSearchUsesItsOwnRecord)
{
    const std::string key = Key(kCustomGlossy);
    for (const auto& printers : {std::vector<CPrinterDiscoverData>{}, std::vector<CPrinterDiscoverData>{Other()}}) {
        document.printers = printers;
        auto test = TestPresenter("SIM_3_" + std::to_string(printers.size()));
        ASSERT_EQ(CreatePresenterForTestPrint(*test, key), 0u) << printers.size();
        EXPECT_TRUE(fs::is_regular_file(fs::path(test->GetMediaFolder()) / "Oxlen WQ-4400_export.am1x"));
        std::vector<std::string> order;
        test->GetMediaIDList(order);
        EXPECT_EQ(order, std::vector<std::string>{key});
    }
}

TEST_F(TestPrintPresenterTest, DeviceNameCannotLeaveTheWorkFolder)
{
    CPrinterDiscoverData listed;
    listed.SetItem(kDiscoverItemDeviceName, "../escape");
    listed.SetItem(kDiscoverItemSerialNumber, Record().GetItem(kDiscoverItemSerialNumber));
    listed.SetItem(kDiscoverItemPort, Record().GetItem(kDiscoverItemPort));
    document.printers = {listed};
    auto test = TestPresenter("SIM_4_0");
    ASSERT_EQ(CreatePresenterForTestPrint(*test, Key(kCustomGlossy)), 0u);
    EXPECT_TRUE(fs::is_regular_file(fs::path(test->GetMediaFolder()) / ".._escape_export.am1x"));
    EXPECT_FALSE(fs::exists(dir.Path() / "root" / "escape_export.am1x"));
}

TEST_F(TestPrintPresenterTest, FailsWithoutTheCustomMediaOrItsPrinter)
{
    struct Case {
        const char* what;
        std::function<void(FakeTestPrintDocument&)> change;
        std::string media;
    };
    const std::vector<Case> cases{
        {"no custom-media presenter key", [](FakeTestPrintDocument& d) { d.customKey.clear(); }, Key(kCustomGlossy)},
        {"no presenter under the key", [](FakeTestPrintDocument& d) { d.custom = nullptr; }, Key(kCustomGlossy)},
        {"media the printer does not hold", [](FakeTestPrintDocument&) {}, Key(kClearFilm)},
    };
    for (const Case& c : cases) {
        FakeTestPrintDocument changed = document;
        c.change(changed);
        SetTestPrintDocument(&changed);
        auto test = TestPresenter("SIM_1_fail");
        EXPECT_EQ(CreatePresenterForTestPrint(*test, c.media), kTestPresenterFailure) << c.what;
        SetTestPrintDocument(&document);
    }
    SetTestPrintDocument(nullptr);
    auto test = TestPresenter("SIM_1_nodoc");
    EXPECT_EQ(CreatePresenterForTestPrint(*test, Key(kCustomGlossy)), kTestPresenterFailure);
}

// What the worker asks of a level: the custom media copied, then at the
// base level the base media's LUT files beside the copy, and the caption
// texts read from the add-media presenter.
TEST_F(TestPrintPresenterTest, LevelPresenterCopiesTheMediaAndItsBaseMediasLutFiles)
{
    const std::string key = Key(kCustomGlossy);
    const std::string baseKey = Key(kGlossyPhoto);
    std::vector<std::string> order;
    presenter->GetMediaIDList(order);
    const auto at = std::find(order.begin(), order.end(), key);
    ASSERT_NE(at, order.end());
    // The main window shows the printer's media with the custom media chosen;
    // the printer holds the base media too.
    document.master = presenter.get();
    document.selection = {int32_t(at - order.begin())};
    for (const std::string& other : order) {
        if (other != key && other != baseKey) {
            ASSERT_EQ(presenter->ReceiveMiniPopFile(other, LANGUAGE_EN), 0u) << other;
        }
    }

    const CReferencePOP referencePop;
    const CPrinterDataPresenter printerData;
    const fs::path work = dir.Path() / "root" / "SIM_2_0";
    fs::create_directories(work);
    TestPrintLevelPresenter level(Record(), (dir.Path() / "root").string(), work.string(), true, false,
                                  &referencePop, &printerData);
    ASSERT_EQ(level.CreatePresenterForTestPrint(key), 0u);
    // The base media calibrates: its patch set comes with the copy, which
    // takes the package's reference POP first, as the worker has it do.
    EXPECT_EQ(level.SetBaseMediaLut(), 54u) << "no reference POP yet";
    ASSERT_EQ(level.PutReferencePop(), 0u);
    ASSERT_EQ(level.SetBaseMediaLut(), 0u);
    std::string patchSet;
    ASSERT_EQ(level.PullMitParam(key, 22, &patchSet), 0u);
    EXPECT_EQ(patchSet, Mit(baseKey, 22));

    CMiniPOP copy;
    ASSERT_EQ(level.Presenter().PullMiniPop(key, copy), 0u);
    const fs::path copyFolder(copy.GetFolderPath());
    const std::vector<std::string> luts = Media(baseKey).GetLutData().GetFileList();
    // The base media's own three tables and the two added here.
    ASSERT_EQ(luts.size(), 5u);
    for (const std::string& lut : luts) {
        const fs::path name = fs::path(lut).filename();
        EXPECT_EQ(testsupport::ReadFile(copyFolder / copyFolder.stem() / name), testsupport::ReadFile(lut)) << name;
    }
    std::string level0;
    ASSERT_EQ(level.PutMitParam(key, 7, "0"), 0u);
    ASSERT_EQ(level.PullMitParam(key, 7, &level0), 0u);
    EXPECT_EQ(level0, "0");
    EXPECT_EQ(level.GetModelName(), work.string());

    std::string headHeight;
    EXPECT_FALSE(GetAddMediaMinorParam(key, 16, headHeight)) << "no add-media presenter yet";
    mediasets::FakeDocument addDocument;
    addDocument.addKey = "add";
    addDocument.presenters["add"] = presenter.get();
    SetCustomMediaDocument(&addDocument);
    document.headHeights = {{std::stoi(Mit(key, 16)), "Standard"}};
    EXPECT_TRUE(GetAddMediaMinorParam(key, 16, headHeight));
    EXPECT_EQ(headHeight, "Standard");
    SetCustomMediaDocument(nullptr);
}

}  // namespace
}  // namespace customtest
