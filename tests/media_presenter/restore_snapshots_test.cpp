/*
 * Checks the POP headers a restore produces, one after each medium sent. RestoreSnapshots gets the
 * printer's header, the backup's header, the keys both have, the printer's own keys and the number
 * of media to send; each Add then restores one medium and fixes the header for that step. Expected
 * headers are written as rows of Listed: Header turns rows into a CPopHeader for the input, and
 * Whole turns a header back into rows for the comparison. Every step is read twice, by enumeration
 * right after its Add and as a complete header once all steps are in.
 */
#include "common/media_presenter/restore_snapshots.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// One row of a header. An empty checksum stands for a medium without a checksum entry.
struct Listed {
    std::string key;
    int32_t hidden;
    std::string checksum;
    bool operator==(const Listed& other) const
    {
        return key == other.key && hidden == other.hidden && checksum == other.checksum;
    }
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages, so it has to
// stay in the namespace of Listed. A row prints as A/1/S0.
void PrintTo(const Listed& listed, std::ostream* out)
{
    *out << listed.key << "/" << listed.hidden << "/" << listed.checksum;
}

CPopHeader Header(int32_t maximum, const std::vector<Listed>& media)
{
    CPopHeader header("printer.xml");
    header.SetDbFormatVer("1.02");
    header.SetProductId(0x9B0A);
    header.SetMaxMediumNum(maximum);
    for (const Listed& listed : media) {
        EXPECT_TRUE(header.AddMediaKey(listed.key));
        EXPECT_TRUE(header.AddHiddenFlag(listed.hidden, listed.key));
        // Without this test the header would hold an empty checksum where the case means that
        // there is none.
        if (!listed.checksum.empty()) {
            EXPECT_TRUE(header.AddChecksum(listed.key, listed.checksum));
        }
    }
    return header;
}

std::vector<Listed> Whole(const CPopHeader& header)
{
    std::vector<Listed> media;
    for (const std::string& key : header.GetMediaOrder()) {
        const auto sum = header.GetChecksums().find(key);
        // at() throws for a key without a hidden flag, so a header that lost a flag fails the
        // test; a missing checksum is allowed and becomes the empty text.
        media.push_back({key, header.GetHiddenFlags().at(key), sum == header.GetChecksums().end() ? "" : sum->second});
    }
    return media;
}

// Each step's header: the backup's order of the media the printer then
// holds (the restored ones as the backup flags them, with their new
// checksum; the common ones not yet restored as the printer had them), the
// printer's own media after them while the table has room, none of them in
// the last header. Enumerated and made whole, the header is the same.
TEST(RestoreSnapshots, EachStepListsWhatThePrinterThenHolds)
{
    // The printer: A, D (hidden, no checksum) and its own X1, X2.
    const std::vector<Listed> printer = {{"A", 0, "1111"}, {"X1", 0, "5555"}, {"D", 1, ""}, {"X2", 1, "6666"}};
    // The backup: B (new), A (hidden there), C (new), D.
    const CPopHeader backup = Header(50, {{"B", 0, "0B0B"}, {"A", 1, "0A0A"}, {"C", 0, "0C0C"}, {"D", 0, "0D0D"}});
    // Differs from the backup's order B, A, C, D. After the second step B must stand before A
    // although A was sent first, so the order of sending cannot pass for the order of the list.
    const std::vector<std::string> sendOrder = {"A", "B", "C", "D"};
    struct Case {
        const char* name;
        int32_t maximum;
        // steps[i] is the whole expected list after i + 1 media have been restored.
        std::vector<std::vector<Listed>> steps;
    };
    // With a maximum of 4, the first step holds A, D, X1 and X2. Adding B leaves room for one of
    // the printer's own, so X2, the later one, goes; adding C makes B, A, C, D four and X1 goes
    // too. With a maximum of 6 both would still fit at the end, yet the last header drops them.
    const Case cases[] = {
        {"room for all",
         6,
         {{{"A", 1, "S0"}, {"D", 1, ""}, {"X1", 0, "5555"}, {"X2", 1, "6666"}},
          {{"B", 0, "S1"}, {"A", 1, "S0"}, {"D", 1, ""}, {"X1", 0, "5555"}, {"X2", 1, "6666"}},
          {{"B", 0, "S1"}, {"A", 1, "S0"}, {"C", 0, "S2"}, {"D", 1, ""}, {"X1", 0, "5555"}, {"X2", 1, "6666"}},
          {{"B", 0, "S1"}, {"A", 1, "S0"}, {"C", 0, "S2"}, {"D", 0, "S3"}}}},
        {"the printer's own make way one at a time",
         4,
         {{{"A", 1, "S0"}, {"D", 1, ""}, {"X1", 0, "5555"}, {"X2", 1, "6666"}},
          {{"B", 0, "S1"}, {"A", 1, "S0"}, {"D", 1, ""}, {"X1", 0, "5555"}},
          {{"B", 0, "S1"}, {"A", 1, "S0"}, {"C", 0, "S2"}, {"D", 1, ""}},
          {{"B", 0, "S1"}, {"A", 1, "S0"}, {"C", 0, "S2"}, {"D", 0, "S3"}}}},
        {"a negative maximum admits all",
         -1,
         {{{"A", 1, "S0"}, {"D", 1, ""}, {"X1", 0, "5555"}, {"X2", 1, "6666"}},
          {{"B", 0, "S1"}, {"A", 1, "S0"}, {"D", 1, ""}, {"X1", 0, "5555"}, {"X2", 1, "6666"}},
          {{"B", 0, "S1"}, {"A", 1, "S0"}, {"C", 0, "S2"}, {"D", 1, ""}, {"X1", 0, "5555"}, {"X2", 1, "6666"}},
          {{"B", 0, "S1"}, {"A", 1, "S0"}, {"C", 0, "S2"}, {"D", 0, "S3"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A and D are on both sides, X1 and X2 on the printer alone. The maximum comes from the
        // printer's header; the backup's own is 50.
        RestoreSnapshots snapshots("working.xml", Header(c.maximum, printer), backup, {"A", "D"}, {"X1", "X2"},
                                   sendOrder.size());
        for (size_t step = 0; step < sendOrder.size(); ++step) {
            SCOPED_TRACE(step);
            ASSERT_TRUE(snapshots.Add(sendOrder[step], "S" + std::to_string(step), 1000 + static_cast<int32_t>(step)));
            std::vector<Listed> listed;
            snapshots.ForEachListed(step, [&](const std::string& key, int32_t hidden, const std::string& checksum) {
                listed.push_back({key, hidden, checksum});
            });
            EXPECT_EQ(listed, c.steps[step]);
        }
        ASSERT_EQ(snapshots.size(), sendOrder.size());
        // Read again after the last Add, so a later step that altered an earlier snapshot would
        // show here.
        for (size_t step = 0; step < sendOrder.size(); ++step) {
            SCOPED_TRACE(step);
            const CPopHeader header = snapshots[step];
            EXPECT_EQ(Whole(header), c.steps[step]);
            EXPECT_EQ(header.GetPath(), "working.xml");
            EXPECT_EQ(header.GetPopDbTime(), 1000 + static_cast<int32_t>(step));
            // The printer's maximum and not the backup's 50.
            EXPECT_EQ(header.GetMaxMediumNum(), c.maximum);
            EXPECT_EQ(header.GetDbFormatVer(), "1.02");
            EXPECT_EQ(header.GetProductId(), 0x9B0A);
        }
        EXPECT_EQ(Whole(snapshots.back()), c.steps.back());
    }
}

// A key the backup lacks and a key already restored are both refused, and a refused Add leaves no
// snapshot: after three calls the size is 1.
TEST(RestoreSnapshots, AMediaIsRestoredOnceAndOnlyIfTheBackupHasIt)
{
    RestoreSnapshots snapshots("working.xml", Header(50, {}), Header(50, {{"A", 0, "0A0A"}}), {}, {}, 1);
    EXPECT_FALSE(snapshots.Add("Z", "0001", 1));
    EXPECT_TRUE(snapshots.Add("A", "0001", 1));
    EXPECT_FALSE(snapshots.Add("A", "0002", 2));
    EXPECT_EQ(snapshots.size(), 1u);
}

}  // namespace
