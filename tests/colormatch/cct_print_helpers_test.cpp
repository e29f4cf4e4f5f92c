// The arithmetic of a chart print, and the leading number of an MIT value.

#include <gtest/gtest.h>

#include "common/colourmatch/cct_document.h"
#include "common/colourmatch/cct_print_helpers.h"

namespace {

// Checks the chart print arithmetic by plain calls, with no printer and nothing shared between the
// tests. Paper sizes and margins are in hundredths of a millimetre, chart sizes in whole
// millimetres, and the printed size is worked out from centimetres, so most expected numbers
// include a unit conversion. The text helpers are checked the same way, including what they return
// for empty input.
TEST(CctPrintHelpers, ChartFitsThePrintableArea)
{
    // A4 with 3 mm margins all round: printable 204 x 291 mm.
    const CctPaper a4{21000, 29700, {300, 300, 300, 300}};
    struct Case {
        const char* what;
        // The second and fourth margins narrow the paper, the first and third shorten it. 1000 -
        // 600 - 600 leaves -200, which must count as no room instead of wrapping into a large
        // size.
        CctPaper paper;
        bool roll;
        int width, length;
        bool fits;
    } cases[] = {
        {"fits exactly", a4, false, 204, 291, true},
        {"one millimetre too wide", a4, false, 205, 100, false},
        {"too wide on a roll as well", a4, true, 205, 100, false},
        {"too long on cut sheets", a4, false, 100, 292, false},
        {"too long does not matter on a roll", a4, true, 100, 900, true},
        {"margins wider than the paper", CctPaper{1000, 29700, {0, 600, 0, 600}}, false, 1, 1, false},
        {"margins longer than the paper", CctPaper{21000, 1000, {600, 0, 600, 0}}, false, 1, 1, false},
        {"margins longer than the paper on a roll", CctPaper{21000, 1000, {600, 0, 600, 0}}, true, 1, 1, true},
    };
    for (const Case& c : cases) EXPECT_EQ(CctChartFits(c.paper, c.roll, c.width, c.length), c.fits) << c.what;
}

TEST(CctPrintHelpers, JobPaperAndPrintedSize)
{
    // A roll of unknown width takes the chart's; a narrower roll its own.
    EXPECT_EQ(CctChartJobPaper(true, "x", CctPaper{}, 300, 400).width, 30000u);
    EXPECT_EQ(CctChartJobPaper(true, "x", CctPaper{20000, 0, {}}, 300, 400).width, 20000u);
    // The smaller width wins: a 610 mm roll is wider than the chart, so the job takes 300 x 100 =
    // 30000.
    EXPECT_EQ(CctChartJobPaper(true, "x", CctPaper{61000, 0, {}}, 300, 400).width, 30000u);
    EXPECT_EQ(CctChartJobPaper(true, "x", CctPaper{}, 300, 400).name, "UserDefinitionSize");
    const CctJobPaper cut = CctChartJobPaper(false, "iso_a3_297x420mm", CctPaper{29700, 0, {}}, 300, 400);
    EXPECT_EQ(cut.name, "iso_a3_297x420mm");
    EXPECT_EQ(cut.width, 29700u);
    // The paper passed in has length 0, and the expected length is the chart's 400 mm x 100.
    EXPECT_EQ(cut.length, 40000u);

    // 20 x 30 cm chart, caption 25 x 1 cm: cut sheets add 2.8 cm, a roll 1 cm,
    // a footer seven caption lines.
    EXPECT_EQ(CctPrintedChartSize(20, 30, 25, 1, false, false), (std::array<int, 2>{328, 260}));
    EXPECT_EQ(CctPrintedChartSize(20, 30, 25, 1, true, false), (std::array<int, 2>{310, 260}));
    // The result is length, then width, in millimetres: 300 + 10 + 7 x 10 = 380, and 200 + 10 =
    // 210 because the caption is narrower than the chart.
    EXPECT_EQ(CctPrintedChartSize(20, 30, 5, 1, true, true), (std::array<int, 2>{380, 210}));
}

TEST(CctPrintHelpers, DefaultInputbinAndRollBins)
{
    EXPECT_EQ(CctDefaultInputbin({"manual_1", "asf_1", "roll_1"}), "roll_1");
    EXPECT_EQ(CctDefaultInputbin({"manual_1", "asf_1"}), "asf_1");
    // Being a roll is not enough to be preferred: roll_2 loses to manual_1, while roll_1 wins
    // above.
    EXPECT_EQ(CctDefaultInputbin({"manual_1", "roll_2"}), "manual_1");
    EXPECT_EQ(CctDefaultInputbin({}), "");
    EXPECT_TRUE(CctIsRollInputbin("roll_auto"));
    EXPECT_FALSE(CctIsRollInputbin("ROLL_1"));
    EXPECT_FALSE(CctIsRollInputbin("asf_1"));
}

TEST(CctPrintHelpers, FooterLine)
{
    EXPECT_EQ(CctFooterLine(true, "Purpose", "Photo", "Quality", "Level 3", "Ink usage", "Standard"),
              "Purpose : Photo Quality : Level 3 Ink usage : Standard");
    EXPECT_EQ(CctFooterLine(false, "Purpose", "Photo", "Quality", "Level 3", "Ink usage", "Standard"),
              "Quality : Level 3 Ink usage : Standard");
}

TEST(CctPrintHelpers, MitValuesAreReadByTheirLeadingNumber)
{
    EXPECT_EQ(CctLeadingInt("12abc"), 12);
    EXPECT_EQ(CctLeadingInt("  -3"), -3);
    EXPECT_EQ(CctLeadingInt("abc"), std::nullopt);
    EXPECT_EQ(CctLeadingInt(""), std::nullopt);
    // Too large for a 32-bit int, so the result is no number, not a clamped one.
    EXPECT_EQ(CctLeadingInt("99999999999"), std::nullopt);
}

}  // namespace
