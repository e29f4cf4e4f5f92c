// Base-media proposals by weight and thickness, and the media that some
// models treat apart, with MIT parameter 2 as the writers fill it (the base
// media's bare GUID) and as a media key.
#include <gtest/gtest.h>

#include "tests/media_presenter/presenter_fixture.h"

namespace {

using presentertest::Key;
using presentertest::MediaSpec;
using presentertest::PresenterTest;
using Keys = std::vector<std::string>;

TEST_F(PresenterTest, WeightSearch)
{
    Fill({{.guid = "W80", .mit = {{19, "80"}}},
          {.guid = "W120", .mit = {{19, "120"}}},
          {.guid = "W100", .mit = {{19, "100g"}}},
          {.guid = "Wtext", .mit = {{19, "heavy"}}},
          {.guid = "Wneg", .mit = {{19, "-5"}}},
          {.guid = "Wnone"},
          {.guid = "Wempty", .mit = {{19, ""}}}});
    struct Case {
        int32_t target;
        Keys candidates;
        uint32_t code;
        std::string chosen;
    };
    const Case cases[] = {
        {100, {Key("W80"), Key("W120"), Key("W100")}, 0, Key("W100")},
        // A tie keeps the earlier candidate.
        {90, {Key("W80"), Key("W100")}, 0, Key("W80")},
        {90, {Key("W100"), Key("W80")}, 0, Key("W100")},
        // No leading digits count as 0.
        {3, {Key("W80"), Key("Wtext")}, 0, Key("Wtext")},
        {-4, {Key("Wtext"), Key("Wneg")}, 0, Key("Wneg")},
        // A far target does not overflow the distances.
        {INT32_MIN, {Key("W80"), Key("Wneg")}, 0, Key("Wneg")},
        // A missing or empty weight stops the search, even after an exact
        // match; the choice so far stays.
        {100, {Key("W100"), Key("Wnone")}, 39, Key("W100")},
        {100, {Key("W80"), Key("Wempty"), Key("W100")}, 39, Key("W80")},
        {100, {Key("W80"), Key("unknown")}, 39, Key("W80")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.candidates.size());
        std::string chosen;
        EXPECT_EQ(presenter.SearchMediaIdByWeight(c.target, chosen, c.candidates), c.code);
        EXPECT_EQ(chosen, c.chosen);
    }
    std::string chosen = "kept";
    EXPECT_EQ(presenter.SearchMediaIdByWeight(1, chosen, {}), kMediaResultNoSearchValue);
    EXPECT_EQ(chosen, "kept");
}

TEST_F(PresenterTest, ThicknessSearch)
{
    Fill({{.guid = "T1", .mit = {{18, "0.25"}}},
          {.guid = "T2", .mit = {{18, "0.3mm"}}},
          {.guid = "T3", .mit = {{18, "x"}}},
          {.guid = "T4"}});
    std::string chosen;
    EXPECT_EQ(presenter.SearchMediaIdByNearestValue(0.29, chosen, {Key("T1"), Key("T2")}), kMediaResultOk);
    EXPECT_EQ(chosen, Key("T2"));
    EXPECT_EQ(presenter.SearchMediaIdByNearestValue(0.1, chosen, {Key("T1"), Key("T3")}), kMediaResultOk);
    EXPECT_EQ(chosen, Key("T3"));
    EXPECT_EQ(presenter.SearchMediaIdByNearestValue(0.25, chosen, {Key("T1"), Key("T4")}), kMediaResultNoSearchValue);
    EXPECT_EQ(chosen, Key("T1"));
}

TEST_F(PresenterTest, MediaCarriedBetweenModelGroups)
{
    const std::string carried = "00000000-0000-0000-0000-00000000012F";
    struct Case {
        const char* presenterId;
        const char* otherId;
        std::string media;
        bool special;
    };
    const Case cases[] = {
        {"9B15", "9B0D", carried, true},
        {"9B15", "9B0D", Key(carried), true},  // a media key names the same media
        {"9B0E", "9B16", carried, true},
        {"9B0D", "9B0D", carried, false},
        {"9B0D", "9B0E", carried, false},
        {"9B15", "9B0D", "00000000-0000-0000-0000-000000000130", false},
        {"9B15", "9B0D", "00000000-0000-0000-0000-00000000012f", false},
        {"9B15", "", carried, false},
        {"9B15", "9B0D", "", false},
        {"9B01", "9B0D", carried, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.presenterId << " " << c.otherId << " " << c.media);
        presenter.SetUsbProductId(c.presenterId);
        EXPECT_EQ(presenter.IsSpecialMediaForModel(c.otherId, c.media), c.special);
    }
}

TEST_F(PresenterTest, SpecialCalibrationMedia)
{
    const std::string special = "00000000-0000-0000-0000-000000004028";
    Fill({// the calibration media itself, a maker media
          {.guid = special, .mit = {{0, special}}},
          // custom media derived from it: parameter 2 as the custom media
          // engine writes it (the bare GUID), and as a media key
          {.guid = "C1", .mit = {{0, "C1"}, {2, special}}, .category = "14"},
          {.guid = "C2", .mit = {{0, "C2"}, {2, Key(special)}}, .category = "14"},
          // ordinary media: another base, a maker media that merely names
          // the special one as its base, a custom media without a base
          {.guid = "C3", .mit = {{0, "C3"}, {2, "00000000-0000-0000-0000-000000004029"}}, .category = "14"},
          {.guid = "M1", .mit = {{0, "M1"}, {2, special}}},
          {.guid = "C4", .mit = {{0, special}}, .category = "14"}});
    struct Case {
        std::string key;
        bool special;
    };
    const Case cases[] = {{Key(special), true}, {Key("C1"), true},  {Key("C2"), true}, {Key("C3"), false},
                          {Key("M1"), false},   {Key("C4"), false}, {Key("X"), false}, {"", false}};
    for (const char* model : {"9B01", "9B02", "9B03", "9B0A"}) {
        presenter.SetUsbProductId(model);
        const bool specialModel = std::string(model) == "9B01" || std::string(model) == "9B02";
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << model << " " << c.key);
            EXPECT_EQ(presenter.IsSpecialCalibrationMedia(c.key), specialModel && c.special);
        }
    }
}

TEST(MediaKeyList, OnlyTheFirstCountTexts)
{
    const Keys list{"a", "b", "c"};
    EXPECT_TRUE(IsMediaKeyInList("b", &list, 2));
    EXPECT_FALSE(IsMediaKeyInList("c", &list, 2));
    EXPECT_TRUE(IsMediaKeyInList("c", &list, 5));
    EXPECT_FALSE(IsMediaKeyInList("b", &list, 0));
    EXPECT_FALSE(IsMediaKeyInList("", &list, 3));
    EXPECT_FALSE(IsMediaKeyInList("a", nullptr, 3));
    EXPECT_FALSE(IsMediaKeyInList("B", &list, 3));
}

}  // namespace
