// The base media choice's tables: the category a media is listed under, when
// the search can run, and when the eject pass asks first.
#include <gtest/gtest.h>

#include "common/custom_media_editor/select_base_media.h"

namespace {

TEST(SelectBaseMedia, CategorySplitsByBlackInk)
{
    struct Case {
        int hmi;
        const char* ink;
        int shown;
    };
    const Case cases[] = {{3, "PBK", 100}, {3, "BK", 100}, {3, "MBK", 101}, {3, "", 101},
                          {4, "PBK", 4},   {14, "MBK", 14}, {0, "BK", 0}};
    for (const Case& c : cases) EXPECT_EQ(BaseMediaCategory(c.hmi, c.ink), c.shown) << c.hmi << c.ink;
}

TEST(SelectBaseMedia, AssistAndEjectPass)
{
    EXPECT_FALSE(AssistAllowed(0));
    EXPECT_FALSE(AssistAllowed(14));
    EXPECT_TRUE(AssistAllowed(100));
    EXPECT_TRUE(AssistAllowed(3));

    struct Case {
        bool printer;
        const char* value;
        bool warns;
    };
    const Case cases[] = {{false, "1", false}, {true, "0", false}, {true, " 0", false}, {true, "-0", false},
                          {true, "1", true},   {true, "", true},   {true, "x", true}};
    for (const Case& c : cases) EXPECT_EQ(EjectPassNeedsWarning(c.printer, c.value), c.warns) << c.value;
}

}  // namespace
