/*
 * Checks the free functions that add, delete and list media in a CMediaDataStore, and that copies
 * of stores and media records are independent. A store spreads what it knows about a key over the
 * header's order, flags and checksums and its own media map, so the tests build a store in which
 * these disagree and compare full text dumps before and after each call. A refused call must leave
 * the dump identical.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "common/model/media_data_store.h"
#include "tests/model/model_dump.h"

namespace {

using Keys = std::vector<std::string>;

// This string parameter serves as a marker: tests write a recognisable text into it and read it
// back to tell which record they got.
const CMitData::MitParamId kTag = CMitData::MitParamId(0);
const CMitData::MitParamId kVisibleUs = CMitData::MitParamId(38);

CMiniPOP MakeMiniPop(const std::string& key, const std::string& tag) {
    CMiniPOP miniPop("/media/mediaFile/miniPOP_" + key + ".tar", key);
    miniPop.GetMitData().SetStringParam(kTag, tag);
    return miniPop;
}

// Says in which of the four containers MakeStore puts a key. An empty optional means that no entry
// is made at all, which differs from a flag of 0.
struct Entry {
    std::string key;
    bool listed;
    std::optional<int32_t> flag;
    std::optional<std::string> checksum;
    bool hasMiniPop;
};

// The entries cover every way the header's containers and the media map can
// disagree about a key.
const std::vector<Entry> kEntries = {
    {"a", true, 0, "1111", true},
    {"b", true, 1, "2222", true},
    {"noSum", true, 0, std::nullopt, true},
    {"noFlag", true, std::nullopt, "3333", true},
    {"noMini", true, 0, "4444", false},
    {"orphan", false, std::nullopt, std::nullopt, true},
    {"flagOnly", false, 1, std::nullopt, false},
};

CMediaDataStore MakeStore(int32_t max) {
    CMediaDataStore store;
    CPopHeader header("/media/pop-header.xml");
    header.SetDbFormatVer("1.00");
    header.SetPopDbTime(1700000000);
    header.SetProductId(0x9B01);
    // The limit is wide while the entries go in, because AddMediaKey refuses keys once the order
    // is full. The limit under test is set after the loop.
    header.SetMaxMediumNum(1000);
    for (const Entry& entry : kEntries) {
        if (entry.listed) {
            header.AddMediaKey(entry.key);
        }
        if (entry.flag) {
            header.AddHiddenFlag(*entry.flag, entry.key);
        }
        if (entry.checksum) {
            header.AddChecksum(entry.key, *entry.checksum);
        }
        if (entry.hasMiniPop) {
            store.AddMiniPOP(entry.key, MakeMiniPop(entry.key, "old " + entry.key));
        }
    }
    header.SetMaxMediumNum(max);
    // The header is finished as a separate object and then set into the store, the same way the
    // tests below change it later.
    store.SetPopHeader(header);
    store.SetMitMapPath("/media/mit_map.xml");
    store.SetReferencePOP(CReferencePOP("/pkg/ReferencePop.tar", "/media/ReferencePop.tar", "/media/ReferencePop", "9B01"));
    return store;
}

// Gives the keys in the map's own sorted order, so expected lists must be written sorted and not
// in header order.
Keys MapKeys(const auto& map) {
    Keys keys;
    for (const auto& entry : map) {
        keys.push_back(entry.first);
    }
    return keys;
}

TEST(MediaDataStore, AddMediaIsAllOrNothing) {
    struct Case {
        const char* name;
        int32_t max;
        const char* key;
        bool ok;
    } cases[] = {
        {"new key", 10, "new", true},
        {"key of an unlisted media is listed and its media replaced", 10, "orphan", true},
        {"key already listed", 10, "a", false},
        {"order full", 5, "new", false},
        {"unlisted key with a stale flag", 10, "flagOnly", false},
    };
    // Each case gets a fresh store. MakeStore lists five keys, so a maximum of 5 is already full
    // and 10 leaves room. For flagOnly the order has room but the flag entry exists, so the add
    // must fail without leaving the key in the order.
    for (const Case& c : cases) {
        CMediaDataStore store = MakeStore(c.max);
        // Taken before the call, since AddMedia changes the store in place.
        const std::string before = modeltest::Dump(store);
        const CPopHeader old = store.GetPopHeader();
        const CMiniPOP added = MakeMiniPop(c.key, "new");

        EXPECT_EQ(AddMedia(store, added), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_EQ(modeltest::Dump(store), before) << c.name;
            continue;
        }
        const CPopHeader header = store.GetPopHeader();
        // A new key goes to the end of the order and starts as shown. The expected order is built
        // from the old one, so a disturbed neighbour would be noticed too.
        Keys order = old.GetMediaOrder();
        order.push_back(c.key);
        EXPECT_EQ(header.GetMediaOrder(), order) << c.name;
        EXPECT_EQ(header.GetHiddenFlags().at(c.key), CPopHeader::kShown) << c.name;
        EXPECT_EQ(header.GetChecksums(), old.GetChecksums()) << c.name << ": no checksum is added";
        // For orphan this shows the replacement: the stored record carried the tag "old orphan"
        // before and must now equal the added one.
        EXPECT_EQ(modeltest::Dump(store.GetMediaMap().at(c.key)), modeltest::Dump(added)) << c.name;
        EXPECT_EQ(store.GetMitMapPath(), "/media/mit_map.xml");
        EXPECT_EQ(header.GetPopDbTime(), 1700000000);
    }
}

TEST(MediaDataStore, DeleteMediaNeedsOrderFlagChecksumAndMedia) {
    struct Case {
        const char* key;
        bool ok;
    } cases[] = {
        {"a", true}, {"noSum", false}, {"noFlag", false}, {"noMini", false},
        {"orphan", false}, {"flagOnly", false}, {"absent", false},
    };
    // Only a has all four entries. The other keys lack at least one, and the dump shows that a
    // delete does not remove the parts it did find before failing.
    for (const Case& c : cases) {
        CMediaDataStore store = MakeStore(10);
        const std::string before = modeltest::Dump(store);

        EXPECT_EQ(DeleteMedia(store, c.key), c.ok) << c.key;
        if (!c.ok) {
            EXPECT_EQ(modeltest::Dump(store), before) << c.key;
            continue;
        }
        const CPopHeader header = store.GetPopHeader();
        // The key must be gone from all four containers while the unrelated leftovers, such as
        // flagOnly and orphan, stay.
        EXPECT_EQ(header.GetMediaOrder(), (Keys{"b", "noSum", "noFlag", "noMini"}));
        EXPECT_EQ(MapKeys(header.GetHiddenFlags()), (Keys{"b", "flagOnly", "noMini", "noSum"}));
        EXPECT_EQ(MapKeys(header.GetChecksums()), (Keys{"b", "noFlag", "noMini"}));
        EXPECT_EQ(MapKeys(store.GetMediaMap()), (Keys{"b", "noFlag", "noSum", "orphan"}));
    }
}

TEST(MediaDataStore, MediaJustAddedCannotBeDeletedWithoutAChecksum) {
    CMediaDataStore store = MakeStore(10);
    ASSERT_TRUE(AddMedia(store, MakeMiniPop("new", "new")));
    const std::string afterAdd = modeltest::Dump(store);
    EXPECT_FALSE(DeleteMedia(store, "new"));
    EXPECT_EQ(modeltest::Dump(store), afterAdd);

    // The header is edited as a copy, so the checksum reaches the store only through SetPopHeader.
    // With it the fourth entry exists and the delete succeeds.
    CPopHeader header = store.GetPopHeader();
    header.AddChecksum("new", "ABCD");
    store.SetPopHeader(header);
    EXPECT_TRUE(DeleteMedia(store, "new"));
}

// Reduces a result list to its marker texts, keeping the list's order.
Keys TagsOf(const std::vector<CMiniPOP>& list) {
    Keys tags;
    for (const CMiniPOP& miniPop : list) {
        tags.push_back(miniPop.GetMitData().GetStringParam(kTag));
    }
    return tags;
}

TEST(MediaDataStore, ListsFollowTheHeaderOrderAndSkipUnlistedMedia) {
    CMediaDataStore store;
    CPopHeader header;
    header.SetMaxMediumNum(10);
    // The keys run backwards through the alphabet, so a result in media map order would differ
    // from one in header order. The last key has no media and must be skipped.
    header.SetMediaOrder({"z-cat3", "y-cat12", "x-empty", "w-noitem1", "v-nomedia"});
    store.SetPopHeader(header);

    CMiniPOP cat3 = MakeMiniPop("z-cat3", "cat3");
    cat3.GetHmiData().SetMediumCategory("3");
    cat3.GetMitData().SetStringParam(kVisibleUs, "1");
    CMiniPOP cat12 = MakeMiniPop("y-cat12", "cat12");
    cat12.GetHmiData().SetMediumCategory("12");
    // This record gets no header item, so its category reads as "12", the same as the record that
    // sets it.
    CMiniPOP empty = MakeMiniPop("x-empty", "empty");
    empty.GetMitData().SetStringParam(kVisibleUs, "1");
    CMiniPOP noItem1 = MakeMiniPop("w-noitem1", "noitem1");
    // One header item without a category is enough to switch off the default: the category then
    // reads as empty text.
    noItem1.GetHmiData().SetHeaderItem(CHmiData::FORMAT_VERSION, "1.0");
    CMiniPOP orphan = MakeMiniPop("orphan", "orphan");
    // Matches the search below but is not in the header's order, so it must not appear.
    orphan.GetMitData().SetStringParam(kVisibleUs, "1");
    for (const CMiniPOP* miniPop : {&cat3, &cat12, &empty, &noItem1, &orphan}) {
        store.AddMiniPOP(miniPop->GetMediaKey(), *miniPop);
    }

    EXPECT_EQ(TagsOf(GetMediaListByMediumCategory(store, "12")), (Keys{"cat12", "empty"}));
    EXPECT_EQ(TagsOf(GetMediaListByMediumCategory(store, "3")), (Keys{"cat3"}));
    EXPECT_EQ(TagsOf(GetMediaListByMediumCategory(store, "")), (Keys{"noitem1"}));
    EXPECT_TRUE(GetMediaListByMediumCategory(store, "4").empty());

    EXPECT_EQ(TagsOf(GetMediaListByMitParam(store, kVisibleUs, "1")), (Keys{"cat3", "empty"}));
    // A parameter that was never set reads as empty text, so searching for empty text finds the
    // records without it.
    EXPECT_EQ(TagsOf(GetMediaListByMitParam(store, kVisibleUs, "")), (Keys{"cat12", "noitem1"}));
    // The comparison is exact; the trailing space is not trimmed.
    EXPECT_TRUE(GetMediaListByMitParam(store, kVisibleUs, "1 ").empty());
}

TEST(MediaDataStore, CopiesShareNothing) {
    CMediaDataStore original = MakeStore(10);
    // The record has nested children and an ICC entry, so that a shallow copy of either would be
    // caught when the copy is changed.
    CMiniPOP deep = MakeMiniPop("deep", "deep");
    CPrintColorMode mode(0);
    mode.GetChildren().emplace(1, CHmiInfoBase(1));
    deep.GetHmiData().SetPrintColorMode(mode);
    deep.AddIccData("/m/a.icc", CIccData("/m/a.icc"));
    ASSERT_TRUE(AddMedia(original, deep));
    const std::string before = modeltest::Dump(original);

    CMediaDataStore copy = original;
    ASSERT_TRUE(AddMedia(copy, MakeMiniPop("new", "new")));
    CPopHeader header = copy.GetPopHeader();
    ASSERT_TRUE(MoveMediaUp(header, "b"));
    copy.SetPopHeader(header);
    copy.SetMitMapPath("/elsewhere/mit_map.xml");
    copy.SetReferencePOP(CReferencePOP());
    // This is a copy as well, so its edits reach the store only when it is added again below,
    // after the old record is removed.
    CMiniPOP changed = copy.GetMediaMap().at("deep");
    changed.GetMitData().SetStringParam(kTag, "changed");
    changed.GetMitData().SetBinaryParam({1, 2, 3});
    changed.GetMitData().SetMediaName(LANGUAGE_EN, "changed");
    changed.GetHmiData().SetMediumCategory("5");
    changed.GetIccDataMap().clear();
    changed.GetFileNames().push_back("/m/extra");
    copy.RemoveMiniPOP("deep");
    copy.AddMiniPOP("deep", changed);

    // Assignment is tried separately, because it does not go through the copy constructor used
    // above.
    CMediaDataStore assigned;
    assigned = original;
    assigned.RemoveMiniPOP("b");

    EXPECT_EQ(modeltest::Dump(original), before);
}

TEST(MiniPop, CopiesShareNothing) {
    CMiniPOP original = MakeMiniPop("a", "tag");
    CPrintColorMode mode(0);
    CHmiInfoBase borderless(2);
    // Sits one level below the colour mode, so the edit further down tests that children are
    // copied in depth.
    borderless.GetValues()[0] = "name";
    mode.GetChildren().emplace(2, borderless);
    original.GetHmiData().SetPrintColorMode(mode);
    original.AddIccData("/m/a.icc", CIccData("/m/a.icc"));
    original.SetFileNames({"/m/one"});
    const std::string before = modeltest::Dump(original);

    CMiniPOP copy = original;
    copy.GetMitData().SetStringParam(kTag, "other");
    copy.RemoveIccData("/m/a.icc");
    copy.AddIccData("/m/b.icc", CIccData("/m/b.icc"));
    copy.GetFileNames().push_back("/m/two");
    // The edit is made on a copied item and set back under the same id 0, which replaces the old
    // item of the copy.
    CHmiInfoBase edited = copy.GetHmiData().GetPrintColorModes().at(0);
    edited.GetChildren().at(2).GetValues()[0] = "renamed";
    copy.GetHmiData().SetPrintColorMode(edited);
    copy.GetLutData().SetFileList({"/m/lut"});

    EXPECT_EQ(modeltest::Dump(original), before);
    // Proves that the edits show up in the dump at all; otherwise the equality above would mean
    // little.
    EXPECT_NE(modeltest::Dump(copy), before);
}

}  // namespace
