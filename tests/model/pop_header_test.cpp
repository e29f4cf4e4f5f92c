/*
 * Checks CPopHeader and the free functions that move a media key or toggle its visibility. The
 * parsing test also captures log messages through a writer that is installed only for the life of
 * a ModelLogCapture. The other tests build a header, apply one or more operations and compare the
 * order, flags and checksums, using a full dump where nothing may have changed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/model/model_log.h"
#include "common/model/pop_header.h"
#include "tests/model/model_dump.h"

namespace {

using Order = std::vector<std::string>;
using Flags = std::map<std::string, int32_t>;

struct LogRecord {
    int level;
    std::string message;
};
// Stands outside the capture class because RecordLog is a plain function and has no object to
// store into. Only one capture can be in use at a time.
std::vector<LogRecord> g_log;

void RecordLog(int level, const char*, int, unsigned, const std::string& message) {
    g_log.push_back({level, message});
}

// Install it in a local scope: the destructor takes the writer away again even when an ASSERT
// leaves the test early.
class ModelLogCapture {
public:
    ModelLogCapture() {
        // Drops the messages of an earlier capture, so that a test can count from zero.
        g_log.clear();
        SetModelLogWriter(&RecordLog);
    }
    ~ModelLogCapture() { SetModelLogWriter(nullptr); }
};

// The maximum goes in before the keys, because AddMediaKey checks against it. It must be at least
// the number of keys, and the keys must differ, or the EXPECT in the loop reports the refused one.
CPopHeader MakeHeader(int32_t max, const Order& order, const Flags& flags = {}) {
    CPopHeader header("/media/pop-header.xml");
    header.SetMaxMediumNum(max);
    for (const std::string& key : order) {
        EXPECT_TRUE(header.AddMediaKey(key)) << key;
    }
    for (const auto& [key, flag] : flags) {
        header.AddHiddenFlag(flag, key);
    }
    return header;
}

TEST(PopHeader, SetUsbProductIdParsesHexadecimalText) {
    struct Case {
        const char* text;
        bool ok;
        int32_t id;  // expected id afterwards (the old one, 77, on failure)
    } cases[] = {
        {"1A2B", true, 6699},
        {"1a2b", true, 6699},
        {"0x1A2B", true, 6699},
        {"0X1a2b", true, 6699},
        {"  9B01", true, 0x9B01},
        {"9B01 and more", true, 0x9B01},
        {"-1A", true, -26},
        {"+10", true, 16},
        {"0", true, 0},
        {"7FFFFFFF", true, INT32_MAX},
        {"-80000000", true, INT32_MIN},
        {"80000000", false, 77},
        {"FFFFFFFFFFFFFFFFFF", false, 77},
        {"", false, 77},
        {"   ", false, 77},
        {"xyz", false, 77},
        {"-", false, 77},
    };
    // Parsing skips leading blanks, takes an optional sign and 0x, and stops at the first
    // character that is no hexadecimal digit. 1A2B is 4096 + 2560 + 32 + 11 = 6699. 80000000 is
    // one more than INT32_MAX and is refused, while -80000000 just fits.
    for (const Case& c : cases) {
        ModelLogCapture capture;
        CPopHeader header;
        // The 77 is there to show that a failed parse leaves the old id alone and does not write
        // 0.
        header.SetProductId(77);
        EXPECT_EQ(header.SetUsbProductId(c.text), c.ok) << "'" << c.text << "'";
        EXPECT_EQ(header.GetProductId(), c.id) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_TRUE(g_log.empty()) << c.text;
        } else {
            // An assertion, since the next lines index the first record and would read past an
            // empty vector.
            ASSERT_EQ(g_log.size(), 1u) << c.text;
            EXPECT_EQ(g_log[0].level, 0);
            EXPECT_EQ(g_log[0].message, std::string("Failed to convert string(") + c.text + ") to long type.");
        }
    }
}

TEST(PopHeader, AddMediaKeyNeedsRoomAndAnUnlistedKey) {
    struct Case {
        const char* name;
        int32_t max;
        Order order;
        const char* key;
        bool ok;
    } cases[] = {
        {"room left", 3, {"a", "b"}, "c", true},
        {"maximum 0 admits nothing", 0, {}, "a", false},
        {"order already at the maximum", 2, {"a", "b"}, "c", false},
        {"listed key, room left", 5, {"a", "b"}, "a", false},
        {"negative maximum is a huge unsigned one", -1, {"a"}, "b", true},
    };
    for (const Case& c : cases) {
        CPopHeader header;
        // The order is set directly, so a case can start full. AddMediaKey would refuse the last
        // step towards some of these states.
        header.SetMediaOrder(c.order);
        header.SetMaxMediumNum(c.max);
        Order expected = c.order;
        if (c.ok) {
            expected.push_back(c.key);
        }
        // The size must be below the maximum: 2 keys with a maximum of 2 leave no room. With -1
        // the limit becomes huge when compared as unsigned, so one more key fits.
        EXPECT_EQ(header.AddMediaKey(c.key), c.ok) << c.name;
        EXPECT_EQ(header.GetMediaOrder(), expected) << c.name;
    }
}

TEST(PopHeader, AddKeepsExistingFlagsAndChecksums) {
    CPopHeader header;
    EXPECT_TRUE(header.AddHiddenFlag(1, "a"));
    // The refused add must not overwrite, so the flag stays 1 and the checksum stays 001A.
    EXPECT_FALSE(header.AddHiddenFlag(0, "a"));
    EXPECT_EQ(header.GetHiddenFlags().at("a"), 1);
    EXPECT_TRUE(header.AddChecksum("a", "001A"));
    EXPECT_FALSE(header.AddChecksum("a", "FFFF"));
    EXPECT_EQ(header.GetChecksums().at("a"), "001A");

    EXPECT_TRUE(header.RemoveHiddenFlag("a"));
    EXPECT_FALSE(header.RemoveHiddenFlag("a"));
    EXPECT_TRUE(header.RemoveChecksum("a"));
    EXPECT_FALSE(header.RemoveChecksum("a"));
}

TEST(PopHeader, RemoveMediaKeyKeepsTheOrderOfTheOthers) {
    CPopHeader header = MakeHeader(10, {"a", "b", "c", "d"});
    EXPECT_TRUE(header.RemoveMediaKey("b"));
    EXPECT_EQ(header.GetMediaOrder(), (Order{"a", "c", "d"}));
    EXPECT_FALSE(header.RemoveMediaKey("b"));
}

// Initial order and flags -> operation -> result and state. A failed
// operation must leave every member of the header as it was.
TEST(PopHeader, MoveAndToggleStateTable) {
    using Op = std::function<bool(CPopHeader&, const std::string&)>;
    // Wrapping the functions in one type lets the table hold the operation as a column.
    const Op up = MoveMediaUp;
    const Op down = MoveMediaDown;
    const Op toggle = ToggleMediaVisible;

    struct Case {
        const char* name;
        Order order;
        Flags flags;
        Op op;
        const char* key;
        bool ok;
        Order expectedOrder;
        Flags expectedFlags;
    } cases[] = {
        {"up from the middle", {"a", "b", "c"}, {}, up, "b", true, {"b", "a", "c"}, {}},
        {"up from the end", {"a", "b", "c"}, {}, up, "c", true, {"a", "c", "b"}, {}},
        {"up of the first", {"a", "b", "c"}, {}, up, "a", false, {}, {}},
        {"up of an absent key", {"a", "b"}, {}, up, "z", false, {}, {}},
        {"up of the only key", {"a"}, {}, up, "a", false, {}, {}},
        {"up in an empty order", {}, {}, up, "a", false, {}, {}},
        {"down from the start", {"a", "b", "c"}, {}, down, "a", true, {"b", "a", "c"}, {}},
        {"down from the middle", {"a", "b", "c"}, {}, down, "b", true, {"a", "c", "b"}, {}},
        {"down of the last", {"a", "b", "c"}, {}, down, "c", false, {}, {}},
        {"down of an absent key", {"a", "b"}, {}, down, "z", false, {}, {}},
        {"down of the only key", {"a"}, {}, down, "a", false, {}, {}},
        {"toggle shown", {"a", "b"}, {{"a", 0}, {"b", 1}}, toggle, "a", true, {"a", "b"}, {{"a", 1}, {"b", 1}}},
        {"toggle hidden", {"a", "b"}, {{"a", 0}, {"b", 1}}, toggle, "b", true, {"a", "b"}, {{"a", 0}, {"b", 0}}},
        {"toggle without a flag", {"a", "b"}, {{"a", 0}}, toggle, "b", false, {}, {}},
        {"toggle a flag that is neither", {"a"}, {{"a", 2}}, toggle, "a", false, {}, {}},
    };
    for (const Case& c : cases) {
        // Rows that expect failure leave their expected columns empty, as these are read only on
        // success. On failure the dump taken below is compared instead.
        CPopHeader header = MakeHeader(10, c.order, c.flags);
        // Added on each row, even where the order is empty, to show that moves and toggles do not
        // touch checksums.
        header.AddChecksum("a", "0001");
        const std::string before = modeltest::Dump(header);
        EXPECT_EQ(c.op(header, c.key), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(header.GetMediaOrder(), c.expectedOrder) << c.name;
            EXPECT_EQ(header.GetHiddenFlags(), c.expectedFlags) << c.name;
            EXPECT_EQ(header.GetChecksums().at("a"), "0001") << c.name;
        } else {
            EXPECT_EQ(modeltest::Dump(header), before) << c.name;
        }
    }
}

TEST(PopHeader, ToggleTwiceRestoresTheFlag) {
    CPopHeader header = MakeHeader(10, {"a"}, {{"a", 0}});
    const std::string before = modeltest::Dump(header);
    ASSERT_TRUE(ToggleMediaVisible(header, "a"));
    ASSERT_TRUE(ToggleMediaVisible(header, "a"));
    EXPECT_EQ(modeltest::Dump(header), before);
}

// Duplicates can only come in through SetMediaOrder; a move must not lose
// any key then.
TEST(PopHeader, MovesNeverDropAKeyOfADuplicatedOrder) {
    // Built directly, since MakeHeader goes through AddMediaKey, which refuses the second k.
    CPopHeader header;
    header.SetMediaOrder({"a", "k", "k"});
    // The first k, at index 1, changes places with a, and the second k stays where it is. Erasing
    // every k and inserting one would lose a key here.
    ASSERT_TRUE(MoveMediaUp(header, "k"));
    EXPECT_EQ(header.GetMediaOrder(), (Order{"k", "a", "k"}));
}

}  // namespace
