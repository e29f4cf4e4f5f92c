// The keyword tables: list text to mask and count, and mask to list text.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "src/quibmedia/hmi_param.h"

namespace {

// The case tables hold this value instead of a parameter object, which keeps the rows plain data.
enum class Table { ColorMode, Borderless, Purpose, Resolution, Quality, ClearCoat, Locale };

// Returns a new object on each call, so nothing one case leaves in a table can reach the next.
std::unique_ptr<CHmiParam> Make(Table table)
{
    switch (table) {
    case Table::ColorMode: return std::make_unique<CPrintColorModeParam>();
    case Table::Borderless: return std::make_unique<CBorderlessPrintParam>();
    case Table::Purpose: return std::make_unique<CPrintPurposeParam>();
    case Table::Resolution: return std::make_unique<CResolutionParam>();
    case Table::Quality: return std::make_unique<CPrintQualityParam>();
    case Table::ClearCoat: return std::make_unique<CClearCoat>();
    case Table::Locale: return std::make_unique<CLocaleParam>();
    }
    // Reached only by a value outside the enum. Both tests dereference the result at once, so a
    // new enumerator needs its own case above.
    return nullptr;
}

// The mask is the OR of the rows found, while the count goes up for each known token, so the two
// can differ: "color,,color" gives mask 1 and count 2.
TEST(HmiParamTest, KeywordListsBecomeMasks)
{
    struct Case {
        Table table;
        const char* text;
        uint16_t mask;
        uint32_t count;
    };
    // Bits belong to rows, not to positions in the text: "300,1200" is 1 | 4 = 5, and quality n
    // has bit n - 1, so five qualities give 31. "all" is 0xFFFF unless the table has its own row
    // for it, as the clear coat table does with 4.
    const Case cases[] = {
        {Table::ColorMode, "color,monochrome", 3, 2},
        {Table::ColorMode, "color, monochrome", 1, 1},  // a blank makes a keyword unknown
        {Table::ColorMode, "", 0, 0},
        {Table::ColorMode, "all", 0xFFFF, 1},
        {Table::ColorMode, "color,all", 0xFFFF, 2},
        {Table::ColorMode, "Color", 0, 0},  // case counts
        {Table::ColorMode, "color,,color", 1, 2},  // twice counts twice; the empty token is skipped
        {Table::Borderless, "off", 0, 0},
        {Table::Borderless, "OFF,ON", 3, 2},
        {Table::Purpose, "photo,proof,cad,fluorescence", 0x0F, 4},
        {Table::Resolution, "300,1200", 5, 2},
        {Table::Quality, "1,9", 1, 1},
        {Table::Quality, "5,4,3,2,1", 31, 5},
        {Table::ClearCoat, "all", 4, 1},
        {Table::Locale, "JA,EU", 10, 2},
    };
    for (const Case& c : cases) {
        // Both start at values no case expects, so the rows that expect 0 show that the outputs
        // are really written.
        uint16_t mask = 0xABCD;
        uint32_t count = 99;
        // Unknown keywords and empty text still return true; a caller has to look at the count to
        // notice them.
        EXPECT_TRUE(Make(c.table)->ConvertStringToInt(mask, &count, c.text));
        EXPECT_EQ(mask, c.mask) << c.text;
        EXPECT_EQ(count, c.count) << c.text;
    }
}

TEST(HmiParamTest, MasksBecomeKeywordListsInTableOrder)
{
    struct Case {
        Table table;
        uint16_t mask;
        const char* text;
    };
    // Rows are written in the sorted order of their text, which puts "1200" before "300". Clear
    // coat 11 is 8 + 2 + 1 and names three rows; 5 is 4 + 1, and the 4 of "all" is dropped.
    const Case cases[] = {
        {Table::ColorMode, 3, "color,monochrome"},
        {Table::Borderless, 3, "OFF,ON"},
        {Table::Purpose, 0x0F, "cad,fluorescence,photo,proof"},
        {Table::Resolution, 7, "1200,300,600"},
        {Table::Resolution, 0xFFFF, "all"},  // even without an "all" row
        {Table::Quality, 31, "1,2,3,4,5"},
        {Table::ClearCoat, 4, ""},  // the "all" row is never written
        {Table::ClearCoat, 5, "none"},
        {Table::ClearCoat, 11, "auto,none,off"},
        {Table::Locale, 15, "EU,JA,US,WW"},
        {Table::Purpose, 0, ""},
        {Table::Purpose, 0x30, ""},  // bits no row has
    };
    for (const Case& c : cases) {
        // The old text has to be replaced even when no row matches, which is what the rows
        // expecting "" check.
        std::string text = "untouched";
        EXPECT_TRUE(Make(c.table)->ConvertIntToString(c.mask, text));
        EXPECT_EQ(text, c.text) << c.mask;
    }
}

}  // namespace
