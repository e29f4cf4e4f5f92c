// The usage counters of the base paper chosen for a new custom media: its
// group by medium category, custom or the maker's paper, and whether the
// printer holds a custom media made from that paper already.

#include <gtest/gtest.h>

#include "common/analytics/alm_admin.h"
#include "tests/add_media/add_media_fixture.h"

using namespace addtest;

namespace {

TEST_F(AddMediaTest, BasePaperSelectionCountsGroupAndKind)
{
    PackageSet package(Root(), Folder("package"), "9B15");
    package.Add({"glossy", "Glossy", "Glossy", "1", {{0, "G-1"}}, "3"});
    package.Add({"plain", "Plain", "Plain", "1", {{0, "P-1"}}, "7"});
    package.Add({"matte", "Matte", "Matte", "1", {{0, "M-1"}}, "13"});
    package.Add({"own", "Own", "Own", "1", {{0, "O-1"}, {1, "1"}, {2, "G-1"}, {3, "3"}}, "14"});
    package.Add({"own plain", "Own plain", "Own plain", "1", {{0, "O-2"}, {1, "1"}, {2, "P-1"}, {3, "7"}}, "14"});
    PrinterSet printer(Root(), Folder("printer"), "9B15");
    printer.Add({"made from matte", "Mine", "Mine", "1", {{0, "X-1"}, {1, "1"}, {2, "M-1"}, {3, "13"}}, "14"});
    struct Case {
        const char* base;
        std::vector<std::string> counted;
    };
    const Case cases[] = {
        {"glossy",
         {"SelectPhotoGroupCategoryOxlenGenuinePaperForBasePaper",
          "SelectPhotoGroupCategoryOxlenGenuinePaperForBasePaperNotCustom"}},
        {"plain",
         {"SelectOthersGroupCategoryOxlenGenuinePaperForBasePaper",
          "SelectOthersGroupCategoryOxlenGenuinePaperForBasePaperNotCustom"}},
        {"matte", {"SelectPhotoGroupCategoryOxlenGenuinePaperForBasePaper"}},
        {"own", {"SelectPhotoGroupCategoryCustomPaperForBasePaper"}},
        {"own plain", {"SelectOthersGroupCategoryCustomPaperForBasePaper"}},
        {"missing", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        const std::vector<const char*> names = BasePaperSelectionCounters(printer, package, c.base);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), c.counted);
    }
}

}  // namespace
