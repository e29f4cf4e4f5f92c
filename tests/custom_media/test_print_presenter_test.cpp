// The presenter of one test print gets its own copy of the custom media,
// exported from the demo printer served by the simulator.
#include <gtest/gtest.h>

#include "common/custom_media/test_print_media.h"
#include "tests/custom_media/demo_printer_fixture.h"
#include "tests/custom_media/fake_test_print_document.h"

namespace customtest {
namespace {

class TestPrintPresenterTest : public DemoPrinterFixture {
protected:
    void SetUp() override
    {
        DemoPrinterFixture::SetUp();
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
    EXPECT_TRUE(fs::is_regular_file(work / "Oxlen WQ-4400 Simulator_export.am1x"));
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
        {"printer not in the list", [](FakeTestPrintDocument& d) { d.printers = {Other()}; }, Key(kCustomGlossy)},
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

}  // namespace
}  // namespace customtest
