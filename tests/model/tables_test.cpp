/*
 * Guards the constant tables that map ids to keywords, print purposes, log labels and messages.
 * Most checks gather ids or names into a set and compare its size with the table, which exposes
 * duplicates. The lookups are tested for hits and for the value returned on a miss. Some
 * expectations are fixed counts or boundary ids, so they have to move together with the tables.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "common/model/keyword_tables.h"
#include "common/model/message_table.h"

namespace {

// Ids of a table that is looked up by id must be unique, or a row would be
// unreachable; these tables number their rows 0 to n-1.
template <size_t N>
void ExpectIdsAreZeroToCount(const std::array<KeywordRow, N>& table, const char* name) {
    // A set of N ids shows that none repeats, and the bounds 0 and N-1 then leave no room for a
    // gap. Ids 0, 1, 3 would pass the size check but fail the last one, as 3 is not 2. The table
    // must not be empty, because begin() is dereferenced.
    std::set<int32_t> ids;
    for (const KeywordRow& row : table) {
        ids.insert(row.id);
        EXPECT_FALSE(row.name.empty()) << name << " id " << row.id;
    }
    EXPECT_EQ(ids.size(), N) << name;
    EXPECT_EQ(*ids.begin(), 0) << name;
    EXPECT_EQ(*ids.rbegin(), static_cast<int32_t>(N) - 1) << name;
}

TEST(KeywordTables, IdsAreUniqueAndDense) {
    ExpectIdsAreZeroToCount(MediaPackageKeyTable, "MediaPackageKeyTable");
    ExpectIdsAreZeroToCount(PrinterInfoKeyTable, "PrinterInfoKeyTable");
    ExpectIdsAreZeroToCount(TestPrintPurposeTable, "TestPrintPurposeTable");
    ExpectIdsAreZeroToCount(DriverInfoKeyTable, "DriverInfoKeyTable");
    ExpectIdsAreZeroToCount(UiLanguageCodeTable, "UiLanguageCodeTable");
}

TEST(KeywordTables, LookupMissesGiveTheEmptyText) {
    EXPECT_EQ(LookupKeyword(MediaPackageKeyTable, 0), "file_type");
    EXPECT_EQ(LookupKeyword(MediaPackageKeyTable, 6), "");
    // Ids 10 and 11 mark the end of the table: as the ids are dense, it has 11 rows. Adding a row
    // makes the check for 11 fail until it is moved.
    EXPECT_EQ(LookupKeyword(PrinterInfoKeyTable, 10), "support_asf_input_bin");
    EXPECT_EQ(LookupKeyword(PrinterInfoKeyTable, 11), "");
    EXPECT_EQ(LookupKeyword(PrinterInfoKeyTable, -1), "");

    // When an id occurs twice, the earlier row wins.
    const KeywordRow twice[] = {{1, "first"}, {1, "second"}};
    EXPECT_EQ(LookupKeyword(twice, 1), "first");
}

TEST(KeywordTables, LanguageCodesAreThreeUpperCaseLetters) {
    std::set<std::string_view> codes;
    for (const KeywordRow& row : UiLanguageCodeTable) {
        EXPECT_EQ(row.name.size(), 3u) << row.id;
        for (char c : row.name) {
            // The cast is needed because isupper is undefined for negative values other than EOF,
            // which a plain char may hold.
            EXPECT_TRUE(std::isupper(static_cast<unsigned char>(c))) << row.name;
        }
        codes.insert(row.name);
    }
    EXPECT_EQ(codes.size(), UiLanguageCodeTable.size());
}

// The HMI purposes and the test-print purposes name the same ids; the masks
// are single bits except the catch-all row.
TEST(KeywordTables, PrintPurposeTablesAgree) {
    std::set<int32_t> ids;
    int16_t bits = 0;
    for (const PrintPurposeMaskRow& row : PrintPurposeMaskTable) {
        ids.insert(row.id);
        // The catch-all has every bit set, so it would fail both bit checks below. Its id is still
        // counted for uniqueness, but it is not looked up among the test-print purposes.
        if (row.mask == -1) {
            EXPECT_EQ(row.name, "all");
            continue;
        }
        // Clearing the lowest set bit leaves 0 for a single bit: 4 & 3 is 0, whereas 6 & 5 is 4.
        EXPECT_EQ(row.mask & (row.mask - 1), 0) << row.name << " is not a single bit";
        EXPECT_EQ(bits & row.mask, 0) << row.name << " reuses a bit";
        bits = static_cast<int16_t>(bits | row.mask);
        EXPECT_EQ(LookupKeyword(TestPrintPurposeTable, row.id), row.name) << row.id;
    }
    EXPECT_EQ(ids.size(), PrintPurposeMaskTable.size());
}

TEST(KeywordTables, CctLogLabelsFillTheLabelColumn) {
    std::set<int32_t> ids;
    for (const CctSettingLogKeyRow& row : CctSettingLogKeyTable) {
        ids.insert(row.id);
        const std::string_view label = row.label.View();
        // This has to stop the test on a mismatch, because front() below needs a label that is not
        // empty.
        ASSERT_EQ(label.size(), kCctLogLabelWidth);
        EXPECT_NE(label.front(), ' ') << row.id;
        // Blanks may only pad the end. For TVL_VERSION the last letter is at 10, so the first 11
        // characters are searched for a blank. The longest form, EXECUTED_TIME(YYYYMMDD_HHMM),
        // fills all 28 characters and has no padding.
        const size_t end = label.find_last_not_of(' ');
        EXPECT_EQ(label.substr(0, end + 1).find(' '), std::string_view::npos) << label;
    }
    EXPECT_EQ(ids.size(), CctSettingLogKeyTable.size());
    EXPECT_EQ(CctSettingLogKeyTable[1].label.View(), "EXECUTED_TIME(YYYYMMDD_HHMM)");
    EXPECT_EQ(CctSettingLogKeyTable[0].label.View(), "TVL_VERSION                 ");
}

TEST(MessageTable, IdsAreUniqueAndStylesAreCounted) {
    std::set<uint32_t> ids;
    std::set<std::string_view> symbols;
    size_t ok = 0;
    size_t okCancel = 0;
    size_t yesNo = 0;
    for (const MessageTableRow& row : MessageTable) {
        ids.insert(row.id);
        symbols.insert(row.symbol);
        EXPECT_EQ(row.symbol.substr(0, 4), "IDS_") << row.id;
        ok += row.style == MB_OK;
        okCancel += row.style == MB_OKCANCEL;
        yesNo += row.style == MB_YESNO;
    }
    EXPECT_EQ(ids.size(), MessageTable.size());
    EXPECT_EQ(symbols.size(), MessageTable.size());
    // Each comparison above adds 1 or 0. A new message, or one whose style changes, needs its
    // count adjusted here.
    EXPECT_EQ(ok, 78u);
    EXPECT_EQ(okCancel, 1u);
    EXPECT_EQ(yesNo, 25u);
}

TEST(MessageTable, Lookup) {
    struct Case {
        uint32_t id;
        uint32_t style;
        std::string_view symbol;
    } cases[] = {
        {1306, MB_YESNO, "IDS_MAIN_WND_MSG_CONFIRM_UPDATE"},
        {1913, MB_OKCANCEL, "IDS_ECIMP_MSG_WRN_CUT_LENGTH_LESS_DEF"},
        {1329, MB_OK, "IDS_MSG_ERR_UNEXPECTED"},
        {1933, MB_OK, "IDS_EC_MSG_ERR_CANNOT_CHANGE_COMMON_CALIB_MEDIA"},
        {1442, MB_OK, ""},  // a caption id, not a message
        {0, MB_OK, ""},
    };
    for (const Case& c : cases) {
        // An unknown id gives MB_OK with an empty symbol, so the symbol, not the style, tells a
        // miss from a real message.
        const MessageTableRow row = LookupMessage(c.id);
        EXPECT_EQ(row.style, c.style) << c.id;
        EXPECT_EQ(row.symbol, c.symbol) << c.id;
    }
}

}  // namespace
