// The rows of the media parameter list over the demo printer's media: the
// candidates by roll and sheet feeder, the value texts, a media of one
// purpose, the second ink-level row by MIT parameter 490.
#include <gtest/gtest.h>

#include "common/custom_media_editor/custom_parameter_rows.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "tests/custom_media/media_set_fixture.h"

namespace {

// Checks which rows the media parameter list offers and what they show, with rows identified by
// the text id of their label. The candidate test needs only the printer flags and an empty
// document. The other tests load a demo printer into the document, change MIT values through its
// presenter and build the rows afterwards, so the changes are seen. Texts come from the English
// table, which must be set before a value text is asked for.
constexpr const char* kClearFilm = "00000000-0000-0000-0000-000000000161";   // one purpose
constexpr const char* kPlainPaper = "00000000-0000-0000-0000-000000000101";  // CAD and proof

bool Has(const std::vector<uint32_t>& ids, uint32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

TEST(ParameterCandidates, RollAndSheetFeederDecideTheRows)
{
    // The document stays empty and "id" names no media in it: the candidates depend on the flags
    // alone.
    CTVLDoc doc;
    struct Case {
        bool roll, asf, fluorescence;
        // The exact count catches an extra or lost row that neither of the two lists names.
        size_t count;
        std::vector<uint32_t> present, absent;
    };
    // The second case sets sheet feeder and fluorescence together, so its differences from the
    // first come from both flags: 1897 takes the place of 1611, and 1401 and 1547 are gone.
    const Case cases[] = {
        {true, false, false, 35, {1542, 1401, 1547, 1541, 1914, 1611}, {1897}},
        {true, true, true, 33, {1542, 1541, 1897}, {1401, 1547, 1611}},
        {false, false, false, 25, {1400, 1853, 1857}, {1542, 1401, 1541, 1543, 1544, 1545, 1546, 1547, 1548, 1914}},
    };
    for (const Case& c : cases) {
        const CCustomParameterRows rows(doc, kParameterModePrinter, "id", {c.roll, c.asf, c.fluorescence});
        EXPECT_EQ(rows.Candidates().size(), c.count) << c.roll << c.asf;
        for (uint32_t id : c.present) EXPECT_TRUE(Has(rows.Candidates(), id)) << id;
        for (uint32_t id : c.absent) EXPECT_FALSE(Has(rows.Candidates(), id)) << id;
    }
}

// Loads one printer for each test and keeps a pointer to its presenter, through which the tests
// change the media.
class ParameterRowsTest : public mediasets::MediaSetFixture {
protected:
    void SetUp() override
    {
        // The base class goes first, since the printer is loaded into its folder below.
        MediaSetFixture::SetUp();
        const auto english = UiTextTable::Load(testsupport::SourceFolder() / "resources" / "texts" / "ENU.txt");
        ASSERT_TRUE(english.has_value());
        SetUiTexts(std::make_shared<const UiTexts>(*english, *english));
        // A stopped filling says why in the log.
        SetAppLogObserverForTesting([](int level, const char*, unsigned, const char*, const char*,
                                       const std::string& message) {
            if (level == APP_LOG_ERROR) std::cerr << "log: " << message << "\n";
        });
        const auto set = LoadPrinter(mediasets::kModelA, dir.Path() / "printer");
        // The printer is registered under one key, and that key is made both the master and the
        // current presenter.
        doc.AddPrinterMediaPresenter("printer", *set);
        doc.SetMasterPresenterKey("printer");
        doc.SetPresenterKey("printer");
        ASSERT_TRUE(doc.GetPrinterMediaPresenter("printer", &printer));
    }
    void TearDown() override
    {
        // Texts and log observer are global, so they are taken back before the base class cleans
        // up.
        SetUiTexts(nullptr);
        SetAppLogObserverForTesting(nullptr);
        MediaSetFixture::TearDown();
    }

    // Builds the rows anew on each call, so it shows the MIT values as they are now. The default
    // flags stand for a printer with a roll, without sheet feeder or fluorescence.
    std::map<uint32_t, std::string> Build(const std::string& guid, ParameterPrinterFlags flags = {true, false, false})
    {
        CCustomParameterRows rows(doc, kParameterModePrinter, mediasets::Key(guid), flags);
        std::vector<ParameterRow> built;
        EXPECT_TRUE(rows.Build(&built));
        std::map<uint32_t, std::string> byLabel;
        // A label that came twice would keep only its last value, so count() on the result is 0 or
        // 1 and says nothing about duplicates.
        for (const ParameterRow& row : built) byLabel[row.labelId] = row.value;
        return byLabel;
    }

    CTVLDoc doc;
    CPrinterMediaPresenter* printer = nullptr;
};

TEST_F(ParameterRowsTest, OrdinaryMediaShowsItsNamesAndPhotoProfile)
{
    const auto rows = Build(mediasets::kSemigloss);
    EXPECT_EQ(rows.at(1289), "Premium Semigloss");
    EXPECT_EQ(rows.at(1618), mediasets::Key(mediasets::kSemigloss));
    EXPECT_EQ(rows.at(1458), "-") << "not a custom media";
    EXPECT_EQ(rows.count(1928), 1u);
    EXPECT_EQ(rows.count(1403), 0u);
    // Counts cannot be negative, so a sum of 0 means that neither ink-level row is there.
    EXPECT_EQ(rows.count(1878) + rows.count(1895), 0u);
}

TEST_F(ParameterRowsTest, SinglePurposeMediaUsesTheSinglePurposeLabels)
{
    const auto rows = Build(kClearFilm);
    // 1403 and 1927 appear here where the ordinary media has 1928, and the ink row 1611 drops out.
    EXPECT_EQ(rows.count(1403), 1u);
    EXPECT_EQ(rows.count(1927), 1u);
    EXPECT_EQ(rows.count(1928) + rows.count(1611), 0u);
}

TEST_F(ParameterRowsTest, SecondInkLevelRowOnlyWithDropRankTwo)
{
    const std::string key = mediasets::Key(kPlainPaper);
    // Parameters 8 and 9 both get a level, so two rows could claim the place. Only 1878 may
    // appear, and 1895 stays out in all four cases.
    printer->PutMitParam(key, CMitData::MitParamId(8), "3");
    printer->PutMitParam(key, CMitData::MitParamId(9), "2");
    struct Case {
        const char* dropRank;
        bool cadRow;
    };
    // An empty or unreadable rank counts as not two: the row is left out and the filling still
    // succeeds.
    for (const Case c : {Case{"2", true}, Case{"1", false}, Case{"", false}, Case{"x", false}}) {
        printer->PutMitParam(key, CMitData::MitParamId(490), c.dropRank);
        const auto rows = Build(kPlainPaper);
        EXPECT_EQ(rows.count(1878), c.cadRow ? 1u : 0u) << c.dropRank;
        // at() throws on a missing label, so the text is read only where the row is expected.
        if (c.cadRow) {
            EXPECT_EQ(rows.at(1878), LoadUiString(1484));
        }
        EXPECT_EQ(rows.count(1895), 0u) << "CAD comes first";
    }
}

TEST_F(ParameterRowsTest, FluorescencePrinterRenamesTheInkRow)
{
    // The media is the one from the ordinary test, so the third flag alone turns 1611 into 1897.
    const auto rows = Build(mediasets::kSemigloss, {true, false, true});
    EXPECT_EQ(rows.count(1897), 1u);
    EXPECT_EQ(rows.count(1611), 0u);
}

TEST_F(ParameterRowsTest, ValueTexts)
{
    const std::string key = mediasets::Key(mediasets::kSemigloss);
    CCustomParameterRows rows(doc, kParameterModePrinter, key, {true, false, false});
    struct Case {
        int parameter;
        const char* value;
        bool ok;
        std::string text;
    };
    // An empty value is not an error for the parameters listed here, but its text differs: 46, 8
    // and 54 give an empty text, 55 a text of its own. For 46 a "0" becomes a dash, and another
    // number gets its unit. For 7 a value that is no number or no known level is refused.
    const Case cases[] = {
        {46, "0", true, "-"},
        {46, "", true, ""},
        {46, "58.8", true, "58.8" + LoadUiString(1850)},
        {55, "", true, LoadUiString(1910)},
        {7, "0", true, LoadUiString(1481)},
        {7, "5", true, LoadUiString(1482)},
        {7, "x", false, ""},
        {7, "9", false, ""},
        {8, "", true, ""},
        {54, "", true, ""},
    };
    for (const Case& c : cases) {
        printer->PutMitParam(key, CMitData::MitParamId(c.parameter), c.value);
        // The marker tells an empty text that was written from one that was never touched.
        std::string text = "unchanged";
        EXPECT_EQ(rows.GetMitParamText(*printer, c.parameter, &text), c.ok) << c.parameter << "=" << c.value;
        if (c.ok) {
            EXPECT_EQ(text, c.text) << c.parameter << "=" << c.value;
        }
    }
    EXPECT_EQ(CCustomParameterRows::DryingTimeText(0), "off");
    // Parts that are zero are left out, so 3600 shows hours only.
    EXPECT_EQ(CCustomParameterRows::DryingTimeText(3600), "1" + LoadUiString(1628));
    EXPECT_EQ(CCustomParameterRows::DryingTimeText(59), "59" + LoadUiString(1431));
    // 3725 is 1 x 3600 + 2 x 60 + 5, which gives hours, minutes and seconds in that order without
    // spaces.
    EXPECT_EQ(CCustomParameterRows::DryingTimeText(3725),
              "1" + LoadUiString(1628) + "2" + LoadUiString(1432) + "5" + LoadUiString(1431));
}

}  // namespace
