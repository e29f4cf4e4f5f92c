// The main window's tables without a window: which commands can run, the
// category rows, the media rows, the moves within a category and the drag
// and drop arithmetic.

#include <gtest/gtest.h>

#include <set>

#include "common/mainform/command_states.h"
#include "common/mainform/media_list_model.h"
#include "tests/media_presenter/presenter_fixture.h"

namespace {

using presentertest::Key;
using presentertest::MediaSpec;

// Asks CommandEnabled about each command in kMainFormCommands and keeps those that may run.
// Comparing the whole set catches a command that is on by mistake as well as one that is missing.
// A command outside that list can't show up here and has to be asked for by itself.
std::set<int> Enabled(const CommandStateInputs& inputs)
{
    std::set<int> enabled;
    for (int command : kMainFormCommands)
        if (CommandEnabled(command, inputs)) enabled.insert(command);
    return enabled;
}

TEST(CommandStatesTest, EnabledCommandsFollowTheDocumentAndTheStore)
{
    const std::set<int> always = {kCmdSelectPrinter, kCmdPreferences};
    const std::set<int> withPrinter = {kCmdSelectPrinter,     kCmdPreferences,    kCmdGetOxlenMif,  kCmdAddMedia,
                                       kCmdExportMedia,       kCmdBackupMedia,    kCmdRestoreMedia, kCmdCreateCustomMedia,
                                       kCmdPaperReference,    kCmdChangeMediaName, kCmdMoveMediaUp, kCmdMoveMediaDown,
                                       kCmdShowHideMedia,     kCmdDeleteMedia};
    // The base comes in by value, so `always` and `withPrinter` stay as they are while each case
    // adds its own commands to a copy.
    const auto plus = [](std::set<int> base, std::initializer_list<int> more) {
        base.insert(more);
        return base;
    };
    struct Case {
        const char* name;
        // In order: a document exists, a printer is chosen, the document is modified, custom media
        // is selected, and the number of stored printers, with -1 when the store can't be read.
        CommandStateInputs inputs;
        std::set<int> enabled;
    };
    // Clearing the cache needs a stored printer other than the chosen one: one stored and chosen
    // leaves it off, two stored with one chosen turns it on. Without a document the chosen,
    // modified and custom inputs count for nothing, so the one stored printer can be cleared.
    const Case cases[] = {
        {"nothing stored, no printer", {true, false, false, false, 0}, always},
        {"store unreadable", {true, false, false, false, -1}, always},
        {"one stored, no printer", {true, false, false, false, 1}, plus(always, {kCmdClearCache})},
        {"the only stored printer chosen", {true, true, false, false, 1}, withPrinter},
        {"two stored, one chosen", {true, true, false, false, 2}, plus(withPrinter, {kCmdClearCache})},
        {"modified", {true, true, true, false, 1}, plus(withPrinter, {kCmdUpdatePrinter})},
        {"custom media selected", {true, true, false, true, 1}, plus(withPrinter, {kCmdEditCustomMedia})},
        {"custom selected without printer", {true, false, true, true, 0}, always},
        {"no document", {false, true, true, true, 1}, plus(always, {kCmdClearCache})},
    };
    for (const Case& c : cases) EXPECT_EQ(Enabled(c.inputs), c.enabled) << c.name;
    // kCmdAbout stays off even with every input in its favour.
    EXPECT_FALSE(CommandEnabled(kCmdAbout, {true, true, true, true, 2}));
}

TEST(CommandStatesTest, ButtonsAndTooltips)
{
    ASSERT_NE(FindMainFormButton(332), nullptr);
    EXPECT_EQ(FindMainFormButton(332)->command, kCmdUpdatePrinter);
    EXPECT_EQ(FindMainFormButton(1290), nullptr) << "the header is no button";
    EXPECT_EQ(TooltipText(std::string(100, 'x')), std::string(79, 'x'));
    EXPECT_EQ(TooltipText("short"), "short");
    // Cut by characters, never inside one.
    std::string accents;
    // Each accent takes two bytes. 80 of them make 160 bytes, and the limit of 79 characters
    // leaves 158. A cut at 79 bytes would keep 39 accents and half of the next.
    for (int i = 0; i < 80; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(TooltipText(accents).size(), 79u * 2);
}

class MediaListModelTest : public presentertest::PresenterTest {
protected:
    // A printer's order with media of categories 1 and 2 mixed.
    void FillMixed()
    {
        // Category 1 holds A, D and E, category 2 holds B, C and F. E is written "1" where the
        // others have "01", so comparing the texts instead of the numbers would lose it.
        Fill({{"A", {}, "01"}, {"B", {}, "02"}, {"C", {}, "02"}, {"D", {}, "01"}, {"E", {}, "1"}, {"F", {}, "02"}});
    }
    std::vector<std::string> Order() const { return presenter.GetMediaDataStore().GetPopHeader().GetMediaOrder(); }
    static std::vector<std::string> Keys(std::initializer_list<const char*> guids)
    {
        std::vector<std::string> keys;
        for (const char* guid : guids) keys.push_back(Key(guid));
        return keys;
    }

    // The document's category order, ending with 0 for all media. Rows follow this order, and a
    // category gets one only if `words_` has an entry for it.
    const std::vector<int> order_ = {1, 2, 3, 4, 14, 0};
    const std::map<int, uint32_t> words_ = {{1, 144}, {2, 146}, {3, 148}, {4, 1621}, {14, 1423}, {0, 156}};
};

std::vector<int> Ids(const CategoryRows& rows)
{
    std::vector<int> ids;
    for (const CategoryRow& row : rows.rows) ids.push_back(row.categoryId);
    return ids;
}

TEST_F(MediaListModelTest, CategoryRowsAreThoseOfThePrintersMediaInTheDocumentsOrder)
{
    EXPECT_EQ(Ids(AllCategoryRows(order_, {{1, 144}, {14, 1423}, {0, 156}})), (std::vector<int>{1, 14, 0}))
        << "no printer: every category with a word";

    // "03" and "3" are one category and give one row. The rows come out as 1, 3, 0 although a
    // medium of category 3 is first in the printer, because `order_` decides.
    Fill({{"A", {}, "03"}, {"B", {}, ""}, {"C", {}, "99"}, {"D", {}, "3"}, {"E", {}, "01"}});
    CategoryRows rows = PrinterCategoryRows(order_, words_, &presenter);
    EXPECT_FALSE(rows.failed);
    EXPECT_EQ(Ids(rows), (std::vector<int>{1, 3, 0})) << "empty text is all-media, 99 has no word";
    EXPECT_EQ(rows.rows.back().wordId, kAllMediaWordId);

    // Without a presenter the result is marked failed but still holds the all-media row, so the
    // table isn't empty.
    rows = PrinterCategoryRows(order_, words_, nullptr);
    EXPECT_TRUE(rows.failed);
    EXPECT_EQ(Ids(rows), (std::vector<int>{0}));
}

TEST_F(MediaListModelTest, OneCategoryGivesItAndAllMedia)
{
    Fill({{"A", {}, "14"}, {"B", {}, "14"}});
    EXPECT_EQ(Ids(PrinterCategoryRows(order_, words_, &presenter)), (std::vector<int>{14, 0}));
}

TEST_F(MediaListModelTest, MediaRowsCarryNamesMarksAndVisibility)
{
    // A value of "1" under 5 gives the fixed mark and category 14 the custom mark. A has both, B
    // neither, C only the fixed one.
    Fill({{"A", {{5, "1"}}, "14", {{LANGUAGE_EN, "Glossy"}}, {{LANGUAGE_EN, "Glossy Driver"}}},
          {"B", {{5, "0"}}, "01", {{LANGUAGE_EN, "Plain"}}},
          {"C", {{5, "1"}}, "02", {{LANGUAGE_EN, "Coated"}}}});
    ASSERT_EQ(presenter.ToggleShowFlag(Key("B")), 0u);
    std::vector<MediaRow> rows;
    ASSERT_EQ(BuildMediaRows(presenter, Order(), LANGUAGE_EN, &rows), 0u);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].panelName, "Glossy");
    EXPECT_EQ(rows[0].driverName, "Glossy Driver");
    EXPECT_EQ(MediaMarks(rows[0], "Custom", "Fixed"), "Custom/Fixed");
    EXPECT_EQ(MediaMarks(rows[1], "Custom", "Fixed"), "");
    EXPECT_EQ(MediaMarks(rows[2], "Custom", "Fixed"), "Fixed");
    EXPECT_TRUE(rows[0].shown);
    EXPECT_FALSE(rows[1].shown);

    // A key the presenter does not hold ends the rows there.
    EXPECT_EQ(BuildMediaRows(presenter, {Key("A"), Key("X"), Key("B")}, LANGUAGE_EN, &rows), 1329u);
    // The three rows of the first call are replaced, not added to. Only A remains, and B isn't
    // reached although the presenter holds it.
    EXPECT_EQ(rows.size(), 1u);

    EXPECT_EQ(MediaCountStatus("Media: ", 3, " of ", 60), "Media: 3 of 60");
}

TEST_F(MediaListModelTest, CategoryKeysCountTheCategoryByItsNumber)
{
    FillMixed();
    std::vector<std::string> keys;
    ASSERT_EQ(MediaKeysOfCategory(presenter, 1, &keys), 0u);
    EXPECT_EQ(keys, Keys({"A", "D", "E"}));
    ASSERT_EQ(MediaKeysOfCategory(presenter, 0, &keys), 0u);
    EXPECT_EQ(keys, Order());
    // A category without media is a success with no keys. The six keys left from the call before
    // must be cleared.
    ASSERT_EQ(MediaKeysOfCategory(presenter, 7, &keys), 0u);
    EXPECT_TRUE(keys.empty());
}

TEST_F(MediaListModelTest, MovingWithinACategoryPassesTheOtherCategories)
{
    struct Case {
        const char* name;
        int category;
        // Rows as counted within the shown category, not positions in the printer's whole order.
        std::vector<int> selection;
        bool up;
        // True means that a valid row was selected, not that something moved: the first row up and
        // the last row down return true with the order unchanged.
        bool result;
        std::vector<std::string> order;
        std::vector<int> selectionAfter;
    };
    // Category 2 shows B, C and F, so its row 2 is F. Moving up puts F directly before C, passing
    // D and E, and the selection becomes row 1. With rows 1 and 3 selected only the first moves,
    // and 3 stays selected as it was.
    const Case cases[] = {
        {"all media up", 0, {1, 3}, true, true, Keys({"B", "A", "C", "D", "E", "F"}), {0, 3}},
        {"all media down", 0, {4}, false, true, Keys({"A", "B", "C", "D", "F", "E"}), {5}},
        {"first row up", 0, {0}, true, true, Keys({"A", "B", "C", "D", "E", "F"}), {0}},
        {"last row down", 0, {5}, false, true, Keys({"A", "B", "C", "D", "E", "F"}), {5}},
        {"category 1 up past two", 1, {1}, true, true, Keys({"D", "A", "B", "C", "E", "F"}), {0}},
        {"category 1 down past two", 1, {0}, false, true, Keys({"B", "C", "D", "A", "E", "F"}), {1}},
        {"category 2 up past two", 2, {2}, true, true, Keys({"A", "B", "F", "C", "D", "E"}), {1}},
        {"category 2 last down", 2, {2}, false, true, Keys({"A", "B", "C", "D", "E", "F"}), {2}},
        {"row beyond the category", 2, {3}, true, false, Keys({"A", "B", "C", "D", "E", "F"}), {3}},
        {"nothing selected", 0, {}, true, false, Keys({"A", "B", "C", "D", "E", "F"}), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillMixed();
        std::vector<int> selection = c.selection;
        EXPECT_EQ(MoveFirstSelectedMedia(presenter, c.category, selection, c.up), c.result);
        EXPECT_EQ(Order(), c.order);
        EXPECT_EQ(selection, c.selectionAfter);
    }
}

TEST(DragMoveTest, TheTopmostOfSourceAndSelectionMovesToTheTarget)
{
    struct Case {
        int source;
        int target;
        std::vector<int> selection;
        // The row that moves, the number of single steps, and whether they go up.
        DragMovePlan plan;
    };
    // The anchor is the smallest of source and selection, the steps its distance to the target.
    // Source 3, target 5 and selection 1, 3, 4 give anchor 1 and 5 - 1 = 4 steps down. Target 1
    // with rows 1 and 3 selected gives no steps.
    const Case cases[] = {
        {2, 2, {2}, {2, 0, false}},     // onto itself
        {0, 3, {0}, {0, 3, false}},
        {4, 1, {4}, {4, 3, true}},
        {3, 5, {1, 3, 4}, {1, 4, false}},  // the second of three selected: the first moves
        {3, 1, {1, 3}, {1, 0, false}},     // onto the topmost selected row
    };
    for (const Case& c : cases) {
        const DragMovePlan plan = PlanDragMove(c.source, c.target, c.selection);
        EXPECT_EQ(plan.anchor, c.plan.anchor) << c.source << "->" << c.target;
        EXPECT_EQ(plan.steps, c.plan.steps) << c.source << "->" << c.target;
        // With no steps to make the direction means nothing, so it isn't compared.
        if (plan.steps != 0) {
            EXPECT_EQ(plan.up, c.plan.up) << c.source << "->" << c.target;
        }
    }
}

TEST(DragMoveTest, DropTargetFromThePointer)
{
    // Ten rows of 20 pixels from y 0, columns 0 to 575, a page of 8 rows.
    DropGeometry base;
    base.insideClient = true;
    base.rowLeft = 0;
    base.rowRight = 575;
    base.firstVisible = 0;
    base.firstRowBottom = 20;
    base.lastRowBottom = 200;
    base.itemCount = 10;
    base.rowsPerPage = 8;
    struct Case {
        const char* name;
        int x, y, under;
        bool inside;
        int expected;
    };
    // A pointer outside the client or right of the columns gives -1 even with a row reported under
    // it. At y 210, below the last row's bottom of 200, the target is the page size 8, as ten
    // items are more than a page.
    const Case cases[] = {
        {"outside the client", 10, 50, 2, false, -1},
        {"right of the columns", 600, 50, 2, true, -1},
        {"on the first row", 10, 5, 0, true, 0},
        {"on row 3", 10, 65, 3, true, 3},
        {"below the last row, more than a page", 10, 210, -1, true, 8},
        {"no row under the pointer", 10, 65, -1, true, -1},
    };
    for (const Case& c : cases) {
        DropGeometry g = base;
        g.x = c.x;
        g.y = c.y;
        g.rowUnderPointer = c.under;
        g.insideClient = c.inside;
        EXPECT_EQ(DropTarget(g), c.expected) << c.name;
    }
    // Four rows end at 80 and the pointer is at 120. Four items fit in a page of eight, so the
    // target is the item count and not the page size.
    DropGeometry few = base;
    few.itemCount = 4;
    few.lastRowBottom = 80;
    few.x = 10;
    few.y = 120;
    EXPECT_EQ(DropTarget(few), 4) << "below the last row of a short list: the item count";
}

}  // namespace
