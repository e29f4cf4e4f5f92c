/*
 * Builds the category and media rows shown for a presenter and reorders media by single steps or
 * by dragging. The media order lives in the presenter's header, and every list is derived from it
 * when asked, so rows have to be built again after a move. The selection lives in the document as
 * row numbers within the current category. A drag is planned as a number of single steps, and each
 * step reads selection and order afresh, moves one media and stores both back.
 */
#include "common/mainform/media_list_model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "common/analytics/alm_admin.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/media_presenter/media_presenter.h"
#include "common/model/pop_header.h"

namespace {

constexpr uint32_t kUnexpected = 1329;

// The category as the list counts it: leading decimal digits, nothing read
// counting as all-media.
int CategoryNumber(const std::string& text)
{
    // Base 10 is fixed so that a leading zero does not mean octal: "07" gives 7 and "010" gives
    // 10. Reading stops at the first character that is no digit, and text without a number gives
    // 0.
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Rows follow `order`, not the set, so a present category that `order` lacks gets no row. The
// all-media category is added to the set first, which keeps its row even for a printer without
// media or after a failed read; it has a fallback word when `words` has none.
CategoryRows RowsOfSet(const std::vector<int>& order, const std::map<int, uint32_t>& words, std::set<int> present,
                       bool failed)
{
    present.insert(kAllMediaCategory);
    CategoryRows result;
    result.failed = failed;
    for (int id : order) {
        if (present.count(id) == 0) continue;
        const auto word = words.find(id);
        result.rows.push_back({id, word != words.end() ? word->second : (id == kAllMediaCategory ? kAllMediaWordId : 0)});
    }
    return result;
}

std::vector<std::string> HeaderOrder(const CMediaPresenter& presenter)
{
    return presenter.GetMediaDataStore().GetPopHeader().GetMediaOrder();
}

int FirstPosition(const std::vector<std::string>& order, const std::string& key)
{
    const auto found = std::find(order.begin(), order.end(), key);
    return found == order.end() ? -1 : static_cast<int>(found - order.begin());
}

// One step of the key through the full order, on a fresh copy of the
// header that then becomes the presenter's.
bool StepMedia(CMediaPresenter& presenter, const std::string& key, bool up)
{
    CPopHeader header = presenter.GetMediaDataStore().GetPopHeader();
    // The header is put back only after the move succeeded, so a refused step leaves the
    // presenter's order as it was.
    if (!(up ? MoveMediaUp(header, key) : MoveMediaDown(header, key))) return false;
    presenter.PutPopHeader(header);
    return true;
}

}  // namespace

CategoryRows AllCategoryRows(const std::vector<int>& order, const std::map<int, uint32_t>& words)
{
    CategoryRows result;
    for (int id : order) {
        const auto word = words.find(id);
        if (word != words.end()) result.rows.push_back({id, word->second});
    }
    return result;
}

CategoryRows PrinterCategoryRows(const std::vector<int>& order, const std::map<int, uint32_t>& words,
                                 const CMediaPresenter* presenter)
{
    // Without a presenter the result is marked failed but can still carry the all-media row.
    if (presenter == nullptr) return RowsOfSet(order, words, {}, true);
    std::set<int> present;
    for (const std::string& key : HeaderOrder(*presenter)) {
        std::string text;
        if (presenter->PullHmiParam(key, 0, text) != kMediaResultOk) {
            TVL_APP_LOG(APP_LOG_ERROR, kUnexpected, "fail PullHmiParam");
            // Stops at the first unreadable media and returns the categories found so far, marked
            // failed, so a caller must check `failed` before taking the rows as complete.
            return RowsOfSet(order, words, present, true);
        }
        const int id = CategoryNumber(text);
        // A category without a word could not be labelled, so it is skipped and does not count as
        // a failure.
        if (words.count(id) == 0) {
            TVL_APP_LOG(APP_LOG_INFO, 0, "fail GetCategoryResource");
            continue;
        }
        present.insert(id);
    }
    return RowsOfSet(order, words, present, false);
}

uint32_t MediaKeysOfCategory(const CMediaPresenter& presenter, int categoryId, std::vector<std::string>* keys)
{
    if (keys == nullptr) return kUnexpected;
    keys->clear();
    const std::vector<std::string> order = HeaderOrder(presenter);
    if (categoryId == kAllMediaCategory) {
        *keys = order;
        return 0;
    }
    // By the category's number, as the category rows count it: printers
    // write "07" where another writer may have put "7".
    for (const std::string& key : order) {
        std::string text;
        if (presenter.PullHmiParam(key, 0, text) != kMediaResultOk) {
            TVL_APP_LOG(APP_LOG_ERROR, kUnexpected, "fail GetMediaIDList");
            // Emptied again so that a failure never leaves a partial list that looks like a small
            // category.
            keys->clear();
            return kUnexpected;
        }
        if (!text.empty() && CategoryNumber(text) == categoryId) keys->push_back(key);
    }
    return 0;
}

// Rows come out in the order of `keys`. A failed name, custom or delete query ends the build with
// an error while the rows already added stay in `rows`, so the result must be checked before they
// are used.
uint32_t BuildMediaRows(const CMediaPresenter& presenter, const std::vector<std::string>& keys, int32_t languageId,
                        std::vector<MediaRow>* rows)
{
    if (rows == nullptr) return kUnexpected;
    rows->clear();
    for (const std::string& key : keys) {
        MediaRow row;
        row.key = key;
        if (presenter.GetMediaNamebyMediaID(key, row.panelName, row.driverName, languageId) != kMediaResultOk) {
            TVL_APP_LOG(APP_LOG_ERROR, kUnexpected, "fail GetMediaNamebyMediaID");
            return kUnexpected;
        }
        if (presenter.CheckCustomMedia(key, row.custom) != kMediaResultOk) {
            TVL_APP_LOG(APP_LOG_ERROR, kUnexpected, "fail CheckCustomMedia");
            return kUnexpected;
        }
        if (presenter.CheckCantDeleteMedia(key, row.cantDelete) != kMediaResultOk) {
            TVL_APP_LOG(APP_LOG_ERROR, kUnexpected, "fail CheckCantDeleteMedia");
            return kUnexpected;
        }
        // Drawn grey; a flag that cannot be read shows the media as hidden,
        // as the presenter answers for a key without a flag.
        bool shown = false;
        if (presenter.GetShowFlag(key, shown) != kMediaResultOk) {
            TVL_APP_LOG(APP_LOG_ERROR, kUnexpected, "fail GetShowFlag");
            shown = false;
        }
        row.shown = shown;
        rows->push_back(std::move(row));
    }
    return 0;
}

std::string MediaMarks(const MediaRow& row, const std::string& customWord, const std::string& cantDeleteWord)
{
    std::string marks;
    if (row.custom) marks = customWord;
    // The slash appears only between two marks: "C" and "D" give "C/D", and "D" alone stays "D".
    if (row.cantDelete) marks += (marks.empty() ? "" : "/") + cantDeleteWord;
    return marks;
}

std::string MediaCountStatus(const std::string& countWord, unsigned long count, const std::string& maximumWord,
                             unsigned long maximum)
{
    // No spaces are added, so the words must bring their own: "Media: ", 12, " / " and 100 give
    // "Media: 12 / 100".
    return countWord + std::to_string(count) + maximumWord + std::to_string(maximum);
}

// Moves only the first entry of `selection`, a row within the category, and changes that entry
// only on success. Being at the edge already counts as success with nothing moved.
bool MoveFirstSelectedMedia(CMediaPresenter& presenter, int categoryId, std::vector<int>& selection, bool up)
{
    if (selection.empty()) return false;
    const int row = selection.front();
    const std::vector<std::string> order = HeaderOrder(presenter);
    std::vector<std::string> rows;
    if (MediaKeysOfCategory(presenter, categoryId, &rows) != 0) return false;
    if (row < 0 || row >= static_cast<int>(rows.size())) return false;
    if (up ? row == 0 : row == static_cast<int>(rows.size()) - 1) return true;

    const std::string& moving = rows[static_cast<size_t>(row)];
    if (categoryId == kAllMediaCategory) {
        if (!StepMedia(presenter, moving, up)) return false;
    } else {
        // Within a category the media must pass its visible neighbour, which may lie several
        // places away in the full order. With the order A1 B1 B2 A2, moving A2 up in category A
        // goes from position 3 to 0, so three steps give A2 A1 B1 B2, while its row changes by
        // just one.
        const std::string& neighbour = rows[static_cast<size_t>(up ? row - 1 : row + 1)];
        const int from = FirstPosition(order, moving);
        const int to = FirstPosition(order, neighbour);
        // Checked before the first step, so positions that contradict the direction, as a
        // duplicate key could cause, are refused with the order untouched.
        if (from < 0 || to < 0 || (up ? to >= from : to <= from)) return false;
        for (int step = std::abs(from - to); step > 0; --step)
            if (!StepMedia(presenter, moving, up)) return false;
    }
    selection.front() += up ? -1 : 1;
    return true;
}

DragMovePlan PlanDragMove(int source, int target, const std::vector<int>& selection)
{
    DragMovePlan plan;
    plan.anchor = source;
    // The topmost row among the source and the selection is the one that moves. Source 5 with
    // selection 3 and 7 gives anchor 3; a target of 1 then means two steps up.
    for (int row : selection) plan.anchor = std::min(plan.anchor, row);
    if (target == plan.anchor) return plan;
    plan.up = target < plan.anchor;
    plan.steps = std::abs(target - plan.anchor);
    return plan;
}

int DropTarget(const DropGeometry& g)
{
    if (!g.insideClient || g.x < g.rowLeft || g.x >= g.rowRight) return -1;
    const int first = g.firstVisible < 0 ? 0 : g.firstVisible;
    if (g.y < g.firstRowBottom) return first;
    // Below the last row the target is one past the end, or one past the visible page when more
    // rows follow. With 10 items, 8 rows per page and first row 4, it is 10; with 30 items it is
    // 12.
    if (g.y >= g.lastRowBottom) return g.itemCount - first < g.rowsPerPage ? g.itemCount : first + g.rowsPerPage;
    if (g.rowUnderPointer <= 0) return -1;
    return std::min(g.rowUnderPointer, first + g.rowsPerPage);
}

CMediaPresenter* CurrentPrinterPresenter(CTVLDoc& document)
{
    std::string key;
    if (!document.GetPresenterKey(&key)) {
        TVL_APP_LOG(APP_LOG_ERROR, kUnexpected, "fail GetPresenterKey");
        return nullptr;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document.GetPrinterMediaPresenter(key, &presenter)) {
        TVL_APP_LOG(APP_LOG_ERROR, kUnexpected, "fail GetMasterPrinterPresenter");
        return nullptr;
    }
    return presenter;
}

bool MoveSelectedMedia(CTVLDoc& document, bool up)
{
    CMediaPresenter* presenter = CurrentPrinterPresenter(document);
    if (presenter == nullptr) return false;
    std::vector<int> selection = document.GetIdList();
    // The category comes from the document's selection index, and the changed row is stored only
    // after success, so the next call continues from the new row.
    if (!MoveFirstSelectedMedia(*presenter, document.GetSelectionIndex(), selection, up)) return false;
    document.SetIdList(selection);
    return true;
}

DragMoveResult DragMoveMedia(CTVLDoc& document, int source, int target)
{
    const DragMovePlan plan = PlanDragMove(source, target, document.GetIdList());
    // Reduces the selection to the anchor, even when nothing will move, because each step below
    // takes its row from the document's list.
    document.SetIdList({plan.anchor});
    if (plan.steps == 0) return DragMoveResult::kNothing;
    // Counted once for the whole drag, not for each step.
    CAlmAdmin::GetInstance().CountUp(plan.up ? "UpIcon" : "DownIcon");
    // A target equal to the row count is harmless: with 10 rows, anchor 3 and target 10, six steps
    // reach row 9 and the seventh succeeds without moving.
    for (int step = 0; step < plan.steps; ++step) {
        if (!MoveSelectedMedia(document, plan.up)) {
            TVL_APP_LOG(APP_LOG_ERROR, kUnexpected, plan.up ? "fail UpMediaName" : "fail DownMediaName");
            return DragMoveResult::kFailed;
        }
    }
    document.SetModifiedFlag(true);
    return DragMoveResult::kMoved;
}
