#pragma once

// What the main window's two lists show and how the media list reorders:
// the category rows of the current printer, the media rows of a category in
// the printer's order, the status text, and the moves of a media within a
// category (buttons and drag and drop). The views only draw these rows;
// every rule lives here so that it is tested without a window.
//
// Rows are snapshots: a view builds them on the GUI thread when the
// document tells it to, and draws from them afterwards, so that a repaint
// while a worker fills the presenter never reads the presenter.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class CMediaPresenter;

// The all-media category and its word.
inline constexpr int kAllMediaCategory = 0;
inline constexpr uint32_t kAllMediaWordId = 156;

// Words of the media list.
inline constexpr uint32_t kCustomMarkWordId = 1423;
inline constexpr uint32_t kCantDeleteMarkWordId = 1682;
inline constexpr uint32_t kStatusMediaCountWordId = 1421;
inline constexpr uint32_t kStatusMediaMaximumWordId = 1612;

struct CategoryRow {
    int categoryId = 0;
    uint32_t wordId = 0;
};

struct CategoryRows {
    std::vector<CategoryRow> rows;
    // A media's category could not be read, or the printer has no
    // presenter: the rows hold what was gathered and the user is told.
    bool failed = false;
};

// Every category of `order` that has a word, in that order (no printer).
CategoryRows AllCategoryRows(const std::vector<int>& order, const std::map<int, uint32_t>& words);
// The categories to which a media of the presenter belongs, plus all-media,
// in the order of `order`. A null presenter (a printer without one) gives
// all-media alone and `failed`. A media's category is its decimal text; an
// empty text is all-media, a category without a word is left out.
CategoryRows PrinterCategoryRows(const std::vector<int>& order, const std::map<int, uint32_t>& words,
                                 const CMediaPresenter* presenter);

// The media keys of a category in the printer's order (all-media: the
// header's whole order): 0, or 1329 when the presenter cannot answer.
uint32_t MediaKeysOfCategory(const CMediaPresenter& presenter, int categoryId, std::vector<std::string>* keys);

struct MediaRow {
    std::string key;
    std::string panelName;
    std::string driverName;
    bool custom = false;
    bool cantDelete = false;
    bool shown = true;
};

// One row per key while the media can be read: 0, or 1329 with the rows
// before the first media that could not be read.
uint32_t BuildMediaRows(const CMediaPresenter& presenter, const std::vector<std::string>& keys, int32_t languageId,
                        std::vector<MediaRow>* rows);
// The marks column: the custom word, then the cannot-delete word, joined by
// "/".
std::string MediaMarks(const MediaRow& row, const std::string& customWord, const std::string& cantDeleteWord);
// "<words 1421><count><words 1612><maximum>".
std::string MediaCountStatus(const std::string& countWord, unsigned long count, const std::string& maximumWord,
                             unsigned long maximum);

// Moves the media of the first selected row one row up (or down) within
// the category, by as many single steps through the printer's full order as
// it takes to pass the media of other categories in between, and moves the
// selection with it. The first row up (last row down) is a success that
// changes nothing. False, with the steps already made kept, when a step is
// refused or the rows do not fit the presenter.
bool MoveFirstSelectedMedia(CMediaPresenter& presenter, int categoryId, std::vector<int>& selection, bool up);

// A drag of row `source` dropped on row `target`: the topmost of the
// source and the selection moves, alone selected, by as many rows as lie
// between it and the target.
struct DragMovePlan {
    int anchor = 0;
    int steps = 0;  // 0: nothing moves
    bool up = false;
};
DragMovePlan PlanDragMove(int source, int target, const std::vector<int>& selection);

// Where a dragged row would land, from the pointer and the list's geometry.
struct DropGeometry {
    int x = 0;
    int y = 0;
    bool insideClient = false;
    int rowLeft = 0;            // horizontal extent of the first visible row
    int rowRight = 0;
    int firstVisible = -1;      // -1: the list shows no row
    int firstRowBottom = 0;     // bottom of the first visible row
    int lastRowBottom = 0;      // bottom of the last row
    int itemCount = 0;
    int rowsPerPage = 0;
    int rowUnderPointer = -1;   // -1: none
};
// The target row, the item count for beyond the last row, or -1 (no
// valid target).
int DropTarget(const DropGeometry& geometry);

class CTVLDoc;
// The current printer's presenter in the document, or null (logged).
CMediaPresenter* CurrentPrinterPresenter(CTVLDoc& document);
// Moves the first selected media of the document's current category one
// row up or down and stores the moved selection in the document. False
// without a printer or when the move fails.
bool MoveSelectedMedia(CTVLDoc& document, bool up);
// A drag of `source` dropped on `target` in the document's current
// category. kFailed: the moves made so far stay, the document is neither
// marked nor told.
enum class DragMoveResult { kNothing, kMoved, kFailed };
DragMoveResult DragMoveMedia(CTVLDoc& document, int source, int target);
