// The bins and paper sizes the input-bin dialog offers by mode, its first
// selection, and the names an OK stores.
#include <gtest/gtest.h>

#include "common/custom_media_editor/select_inputbin.h"

namespace {

using Names = std::vector<std::string>;

TEST(SelectInputbin, OfferedBins)
{
    struct Case {
        const char* name;
        int mode;
        std::vector<int> codes;
        Names logical, maintenance, offered;
    };
    // Rows one and two differ by the roll: with roll_1 on offer asf_1 goes although maintenance
    // lists it, without a roll both sheet bins stay. Codes, when given, replace the logical bins,
    // so manual_1 is not offered, and asf_1 then stays beside the roll. Code 7 matches no bin and
    // yields one empty name, not an empty list.
    const Case cases[] = {
        {"calibration drops the sheet feeder beside a roll", 2, {}, {"roll_1", "asf_1", "manual_1"},
         {"roll_1", "asf_1"}, {"roll_1"}},
        {"calibration keeps sheet bins alone", 2, {}, {"asf_1", "manual_1"}, {"asf_1", "manual_1"},
         {"asf_1", "manual_1"}},
        {"test print keeps every bin", 0, {}, {"roll_1", "asf_1"}, {}, {"roll_1", "asf_1"}},
        {"line feed keeps logical order", 1, {}, {"manual_1", "roll_2"}, {"roll_2", "manual_1"},
         {"manual_1", "roll_2"}},
        {"codes of the calibration editor", 2, {3, 0}, {"manual_1"}, {}, {"roll_1", "asf_1"}},
        {"unknown code", 2, {7}, {}, {}, {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(OfferedInputbins(c.mode, c.codes, c.logical, c.maintenance), c.offered) << c.name;
}

TEST(SelectInputbin, OfferedPaperSizes)
{
    // The flag outweighs the listed sizes: A4 is there, yet only the automatic size is offered.
    EXPECT_EQ(OfferedPaperSizes(0, true, {}, {"iso_a4_210x297mm"}), Names{"PaperSizeAuto"});
    EXPECT_EQ(OfferedPaperSizes(2, false, {}, {}), Names{"PaperSizeAuto"});
    // Mode 1 reads the first list and keeps its order, dropping names it does not know.
    EXPECT_EQ(OfferedPaperSizes(1, false, {"na_c_17x22in", "odd", "iso_a4_210x297mm"}, {}),
              (Names{"na_c_17x22in", "iso_a4_210x297mm"}));
    // Mode 0 reads the second list, and the result does not follow the order given.
    EXPECT_EQ(OfferedPaperSizes(0, false, {}, {"na_letter_8.5x11in", "iso_a4_210x297mm", "PanelPriority"}),
              (Names{"iso_a4_210x297mm", "na_letter_8.5x11in"}));
    // An unknown size leaves nothing to offer, with no fallback to the automatic size.
    EXPECT_TRUE(OfferedPaperSizes(0, false, {}, {"iso_b5"}).empty());
}

TEST(SelectInputbin, FirstSelectionAndStoredNames)
{
    const Names items = {"Sheet feeder", "Roll paper 1"};
    // The remembered bin is matched without regard to case.
    EXPECT_EQ(FirstInputbinSelection(1, 0, items, "roll paper 1", "Sheet feeder"), 1);
    // The remembered roll is not in the list, so the last argument's bin at index 1 is selected.
    EXPECT_EQ(FirstInputbinSelection(1, 0, {"Manual", "Sheet feeder"}, "Roll paper 1", "Sheet feeder"), 1);
    // Outside mode 1 the match at index 1 is ignored and the first item is selected.
    EXPECT_EQ(FirstInputbinSelection(0, 0, items, "Roll paper 1", "Sheet feeder"), 0);
    EXPECT_EQ(FirstInputbinSelection(1, 2, items, "Roll paper 1", "Sheet feeder"), 0);

    // Position carries the meaning here: R1 at index 3 stands for roll_1, so reordering these
    // texts changes the stored name.
    const Names bins = {"A", "M", "RA", "R1", "R2"};
    EXPECT_EQ(InputbinOfText("R1", bins), "roll_1");
    // Unlike the first selection, this lookup is case-sensitive, and a miss gives an empty name.
    EXPECT_EQ(InputbinOfText("r1", bins), "");
    // Two sizes with one text: the first in the order OK compares wins.
    const Names sizes = {"A4", "A3", "same", "L", "S", "C", "same", "Auto"};
    EXPECT_EQ(PaperSizeOfText("same", sizes), "iso_a2_420x594mm");
    EXPECT_EQ(PaperSizeOfText("Auto", sizes), "PaperSizeAuto");
}

}  // namespace
