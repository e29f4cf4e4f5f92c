// The editor frame's tables: tabs by calibration support and operating mode,
// the device folder's name, the print-settings page's head heights and the
// ink level of a stored amount.
#include <gtest/gtest.h>

#include "common/custom_media_editor/custom_roll_presenter.h"
#include "common/custom_media_editor/edit_custom_presenter.h"

namespace {

// Compares the whole result of each presenter function with a literal table, so the order and
// number of entries count as much as the values. Kinds reduces the tabs to their kind numbers in
// order; a tab's wordId goes unchecked except for the last tab in mode 1.
std::vector<int> Kinds(bool calibration, int mode)
{
    std::vector<int> kinds;
    for (const EditorTab& tab : EditorTabs(calibration, mode)) kinds.push_back(tab.kind);
    return kinds;
}

TEST(EditorTabs, CalibrationFlagAndOperatingMode)
{
    // Tab 194 comes only with the calibration flag and sits before the last tab, which is 479 in
    // mode 0 and 598 in mode 1.
    EXPECT_EQ(Kinds(false, 0), (std::vector<int>{246, 890, 932, 479}));
    EXPECT_EQ(Kinds(true, 0), (std::vector<int>{246, 890, 932, 194, 479}));
    EXPECT_EQ(Kinds(false, 1), (std::vector<int>{246, 890, 932, 598}));
    EXPECT_EQ(Kinds(true, 1), (std::vector<int>{246, 890, 932, 194, 598}));
    EXPECT_EQ(EditorTabs(false, 1).back().wordId, 5000u);
}

TEST(EditorTabs, DeviceFolderIsOnePlainComponent)
{
    // Separators and the tab character become underscores. Dots survive inside a longer name, but
    // ".." alone loses them, and an empty name still gives a usable folder.
    const std::pair<std::string, std::string> cases[] = {
        {"PRN-1", "PRN-1_1234567"},
        {"../../etc", ".._.._etc_1234567"},
        {"a/b\\c", "a_b_c_1234567"},
        {"..", "____1234567"},
        {"", "__1234567"},
        {std::string("tab\there"), "tab_here_1234567"},
    };
    for (const auto& [device, folder] : cases) EXPECT_EQ(DeviceFolderName(device, 1234567), folder) << device;
}

TEST(PrintSettings, HeadHeightsByBinsAndSupportType)
{
    EXPECT_EQ(HeadHeightValues(true, true, 895), (std::vector<int>{127, 5, 3}));
    // With these flags the third argument sets the top value: 895 starts at 7 after the leading
    // 127, 103 at 5.
    EXPECT_EQ(HeadHeightValues(true, false, 895), (std::vector<int>{127, 7, 6, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(HeadHeightValues(true, false, 103), (std::vector<int>{127, 5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(HeadHeightValues(false, true, 895), (std::vector<int>{1, 3, 4, 5}));
}

TEST(PrintSettings, InitialInkLevelOfAStoredAmount)
{
    // The level is the amount plus one, so "5" gives 6, because 0 is kept for an empty amount.
    // "12" gives -1 rather than 2: the whole text counts, not its first digit.
    const std::pair<std::string, int> cases[] = {{"0", 1}, {"5", 6}, {"", 0}, {"6", -1}, {"x", -1}, {"12", -1}};
    for (const auto& [amount, level] : cases) EXPECT_EQ(InitialInkLevel(amount), level) << amount;
}

}  // namespace
