/*
 * Fills a three-column tree from a snapshot of the document's media rows and turns clicks, keys
 * and drags on it into document changes. OnUpdate leads to Refill, which rebuilds items and rows_
 * together, reapplies the document's selection and writes the status text. A user's selection goes
 * the other way, through OnSelectionChanged to the document, with filling_ telling the two
 * directions apart. Mouse handlers run a drag in the order BeginDrag, TrackDrag, EndDrag, and
 * DropRow then asks the model code to move the media.
 */
#include "win/TVL/mainform/printer_media_list_view.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "common/analytics/alm_admin.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr uint32_t kUnexpected = 1329;
struct Column {
    uint32_t titleId;
    int width;
};
// Title text id and starting width of each column, in column order. The constructor and Refill
// loop over columns with a literal 3, so a column added here needs those loops changed too.
constexpr Column kColumns[] = {{131, 240}, {133, 240}, {135, 95}};

// Without a main frame the text is dropped.
void SetStatus(const std::string& text)
{
    if (CMainFrame* frame = GetMainFrame()) frame->SetStatusText(text);
}

// The environment is read once, at the first call, and the answer is kept for the life of the
// process; an empty value counts as not set.
bool TracesShownList()
{
    static const bool traces = [] {
        const char* value = std::getenv("TVL_TRACE_MEDIA_LIST");
        return value != nullptr && *value != '\0';
    }();
    return traces;
}

}  // namespace

// Returns a reference so that start-up code can assign the window. The double-click handler looks
// it up at each click, so it may be set after the list has been built.
std::function<bool(CTVLDoc&, QWidget*)>& CPrinterMediaListView::RenameWindow()
{
    static std::function<bool(CTVLDoc&, QWidget*)> window;
    return window;
}

const std::vector<std::pair<int, Qt::Key>>& CPrinterMediaListView::CommandKeys()
{
    static const std::vector<std::pair<int, Qt::Key>> keys = {{kCmdDeleteMedia, Qt::Key_Delete},
                                                              {kCmdChangeMediaName, Qt::Key_F2}};
    return keys;
}

CPrinterMediaListView::CPrinterMediaListView(CTVLDoc& document, int languageId, QWidget* parent)
    : QTreeWidget(parent), document_(document), languageId_(languageId)
{
    setObjectName("CPrinterMediaListView");
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // DropTargetAt measures the first row and takes its height for the whole page, so the rows
    // have to stay equally high.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setDragEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    QStringList titles;
    for (const Column& column : kColumns) {
        const QString title = UiText(column.titleId);
        if (title.isEmpty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadColumnInfo");
        titles << title;
    }
    setHeaderLabels(titles);
    // The marks column takes the rest, so a selected row is marked across.
    header()->setStretchLastSection(true);
    for (int i = 0; i < 3; ++i) setColumnWidth(i, kColumns[i].width);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });
    connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) {
        if (item == nullptr || !RenameWindow()) return;
        // Counted before the window opens, so a rename the user cancels is counted as well.
        CAlmAdmin::GetInstance().CountUp("EditNameIcon");
        if (RenameWindow()(document_, this)) {
            // The flag must be set before the views are told: Refill leaves the status counts
            // alone while the document is modified.
            document_.SetModifiedFlag(true);
            document_.UpdateAllViews(nullptr, kHintMediaNameOrVisibility);
        }
    });
}

CPrinterMediaListView::~CPrinterMediaListView() = default;

// A null hint means anything may have changed and refills. The selection hint is what
// OnSelectionChanged itself sends; refilling on it would destroy the items while the user is still
// clicking on them.
void CPrinterMediaListView::OnUpdate(IDocumentView*, const CUpdateViewHint* hint)
{
    if (hint != nullptr && hint->code == kHintMediaSelection) return;
    Refill();
}

// Has three early or partial outcomes: no presenter key empties the list and the status text, a
// presenter that can't be fetched leaves everything as it was, and a category lookup returning
// non-zero keeps the old rows but still refreshes selection and status.
void CPrinterMediaListView::Refill()
{
    std::string key;
    if (!document_.GetPresenterKey(&key)) {
        filling_ = true;
        clear();
        rows_.clear();
        filling_ = false;
        SetStatus("");
        return;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document_.GetPrinterMediaPresenter(key, &presenter)) return;

    std::vector<std::string> keys;
    if (MediaKeysOfCategory(*presenter, document_.GetSelectionIndex(), &keys) == 0) {
        std::vector<MediaRow> rows;
        BuildMediaRows(*presenter, keys, languageId_, &rows);
        // A missing word is only logged; the rows are still built, with an empty word passed to
        // MediaMarks.
        const std::string customWord = LoadUiString(kCustomMarkWordId);
        const std::string cantDeleteWord = LoadUiString(kCantDeleteMarkWordId);
        if (customWord.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadCustomWord");
        if (cantDeleteWord.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadCantDeleteWord");
        const QColor grey = palette().color(QPalette::Disabled, QPalette::Text);
        filling_ = true;
        clear();
        for (const MediaRow& row : rows) {
            // Passing the tree as parent appends the item and gives the tree ownership. Items are
            // thus in the order of rows, which keeps top-level item i and rows_[i] the same media.
            auto* item = new QTreeWidgetItem(this, {QString::fromStdString(row.panelName),
                                                    QString::fromStdString(row.driverName),
                                                    QString::fromStdString(MediaMarks(row, customWord, cantDeleteWord))});
            // A name cut off by its column can still be read in full.
            item->setToolTip(0, item->text(0));
            item->setToolTip(1, item->text(1));
            if (!row.shown)
                for (int column = 0; column < 3; ++column) item->setForeground(column, grey);
        }
        rows_ = std::move(rows);
        filling_ = false;
        fillToTrace_ = TracesShownList();
    }

    filling_ = true;
    // Copied before clearSelection, with filling_ set: otherwise the clearing and each setSelected
    // would reach OnSelectionChanged and overwrite the document's selection with a half-restored
    // one.
    const std::vector<int> selection = document_.GetIdList();
    clearSelection();
    QTreeWidgetItem* first = nullptr;
    for (int row : selection) {
        // Stored row numbers can be beyond the end of a list that got shorter; topLevelItem gives
        // null for those and they are skipped.
        QTreeWidgetItem* item = topLevelItem(row);
        if (item == nullptr) continue;
        item->setSelected(true);
        // NoUpdate moves the current item without touching the selection. The last selected row
        // ends up current, while the view scrolls to the first.
        setCurrentItem(item, 0, QItemSelectionModel::NoUpdate);
        if (first == nullptr) first = item;
    }
    // A list not shown yet has no height to scroll in.
    if (first != nullptr && isVisible()) scrollToItem(first);
    filling_ = false;

    // While edits wait for the printer the counts stay those it holds.
    if (!document_.IsModified()) {
        const CPopHeader popHeader = presenter->GetMediaDataStore().GetPopHeader();
        // The maximum is held at 0 or more before the cast, since -1 turned into an unsigned long
        // would show as a huge number.
        SetStatus(MediaCountStatus(LoadUiString(kStatusMediaCountWordId), presenter->GetPopHeaderMediaCount(),
                                   LoadUiString(kStatusMediaMaximumWordId),
                                   static_cast<unsigned long>(std::max(0, popHeader.GetMaxMediumNum()))));
    }
    resizeColumnToContents(2);
    setColumnWidth(2, std::max(columnWidth(2), header()->sectionSizeHint(2)));
}

std::vector<std::string> CPrinterMediaListView::RowKeys() const
{
    std::vector<std::string> keys;
    for (const MediaRow& row : rows_) keys.push_back(row.key);
    return keys;
}

// Collects row numbers from top to bottom, so the document gets them ascending whatever order they
// were clicked in. Changes made by the list's own code are ignored through filling_.
void CPrinterMediaListView::OnSelectionChanged()
{
    if (filling_) return;
    std::vector<int> selection;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected()) selection.push_back(i);
    document_.SetIdList(selection);
    document_.UpdateAllViews(this, kHintMediaSelection);
}

bool CPrinterMediaListView::event(QEvent* event)
{
    // Tab is caught here because QWidget::event uses it to move the focus before keyPressEvent
    // would see it.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            // Shift+Tab can arrive as Key_Backtab or as Key_Tab with the Shift modifier, so both
            // are tested.
            const int times = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) ? 4 : 2;
            for (int i = 0; i < times; ++i) document_.ActivateNextView();
            return true;
        }
    }
    return QTreeWidget::event(event);
}

void CPrinterMediaListView::keyPressEvent(QKeyEvent* event)
{
    // The command decides, as from the menu, whether it can run now and
    // what it asks first.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        for (const auto& [command, key] : CommandKeys()) {
            if (event->key() != key) continue;
            if (CMainFrame* frame = GetMainFrame()) frame->OnCommand(command);
            event->accept();
            return;
        }
    }
    QTreeWidget::keyPressEvent(event);
}

void CPrinterMediaListView::paintEvent(QPaintEvent* event)
{
    QTreeWidget::paintEvent(event);
    if (!fillToTrace_) return;
    // Cleared before writing, so later repaints of the same rows print nothing. Three rows in
    // category 2 give "tvl-trace: media-list-shown 3 2".
    fillToTrace_ = false;
    std::printf("tvl-trace: media-list-shown %zu %d\n", rows_.size(), document_.GetSelectionIndex());
    // Standard output to a pipe is normally buffered in blocks; without the flush the line could
    // reach the reader much later.
    std::fflush(stdout);
}

void CPrinterMediaListView::contextMenuEvent(QContextMenuEvent* event)
{
    // The list has no menu of its own.
    event->accept();
}

// ---------------------------------------------------------------- drag and drop

int CPrinterMediaListView::DropTargetAt(const QPoint& pos) const
{
    DropGeometry g;
    g.x = pos.x();
    g.y = pos.y();
    g.insideClient = viewport()->rect().contains(pos);
    g.itemCount = topLevelItemCount();
    QTreeWidgetItem* firstItem = itemAt(QPoint(1, 1));
    g.firstVisible = firstItem != nullptr ? indexOfTopLevelItem(firstItem) : -1;
    const int rowHeight = g.itemCount > 0 ? std::max(1, visualItemRect(topLevelItem(0)).height()) : 1;
    // A viewport 200 high with rows of 20 gives 10 rows per page. Both values are kept at 1 or
    // more, which also rules out a division by zero.
    g.rowsPerPage = std::max(1, viewport()->height() / rowHeight);
    // Row edges move with horizontal scrolling: a header 600 long scrolled by 50 puts the row from
    // -50 to 550.
    g.rowLeft = -horizontalOffset();
    g.rowRight = header()->length() - horizontalOffset();
    // QRect::bottom() is the last pixel inside, so a row at top 0 and height 20 has bottom 19;
    // adding 1 gives the edge 20.
    if (firstItem != nullptr) g.firstRowBottom = visualItemRect(firstItem).bottom() + 1;
    if (g.itemCount > 0) g.lastRowBottom = visualItemRect(topLevelItem(g.itemCount - 1)).bottom() + 1;
    QTreeWidgetItem* under = itemAt(pos);
    g.rowUnderPointer = under != nullptr ? indexOfTopLevelItem(under) : -1;
    if (g.itemCount == 0) return -1;
    return DropTarget(g);
}

void CPrinterMediaListView::mousePressEvent(QMouseEvent* event)
{
    QTreeWidget::mousePressEvent(event);
    // Reset first, so a press with another button or on empty space leaves no row to drag.
    pressRow_ = -1;
    if (event->button() != Qt::LeftButton) return;
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint())) {
        pressRow_ = indexOfTopLevelItem(item);
        pressPos_ = event->position().toPoint();
    }
}

void CPrinterMediaListView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (dragging_) {
        TrackDrag(pos);
        return;
    }
    // A row pressed and moved is dragged, never a selection stretched.
    if (pressRow_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        // The distance is the sum of both axes: 6 across and 4 down make 10. Smaller movements are
        // swallowed, so a shaky click neither drags nor selects more rows.
        if ((pos - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            BeginDrag(pressRow_, pos);
            // The pointer has moved on from the press already.
            if (dragging_) TrackDrag(pos);
        }
        return;
    }
    QTreeWidget::mouseMoveEvent(event);
}

void CPrinterMediaListView::mouseReleaseEvent(QMouseEvent* event)
{
    pressRow_ = -1;
    // A release that ends a drag drops the row; it selects nothing.
    if (dragging_ && event->button() == Qt::LeftButton) {
        EndDrag(event->position().toPoint());
        return;
    }
    QTreeWidget::mouseReleaseEvent(event);
}

void CPrinterMediaListView::BeginDrag(int row, const QPoint& pos)
{
    QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr) return;
    // The dragged row as it looks, following the pointer.
    const QRect rect = visualItemRect(item);
    // The pixmap is sized in device pixels and told its ratio, which keeps the text sharp: at 1.5,
    // a row of 400 by 20 becomes 600 by 30.
    QPixmap image(QSize(viewport()->width(), rect.height()) * devicePixelRatioF());
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    viewport()->render(&image, QPoint(), QRegion(QRect(0, rect.top(), viewport()->width(), rect.height())));
    dragImage_ = new QLabel(viewport());
    dragImage_->setObjectName("dragImage");
    dragImage_->setPixmap(image);
    dragImage_->setAttribute(Qt::WA_TransparentForMouseEvents);
    dragImage_->setWindowOpacity(0.6);
    dragImage_->resize(viewport()->width(), rect.height());
    dragImage_->move(0, pos.y());
    dragImage_->show();
    dragging_ = true;
    // The press already holds the mouse for the list until the release.
    dragSource_ = dropTarget_ = row;
}

void CPrinterMediaListView::TrackDrag(const QPoint& pos)
{
    if (dragImage_ != nullptr) dragImage_->move(0, pos.y());
    const int target = DropTargetAt(pos);
    viewport()->setCursor(target == -1 ? Qt::ForbiddenCursor : Qt::ArrowCursor);
    if (target == dropTarget_) return;
    dropTarget_ = target;
    if (target != -1) {
        // A target can lie past the last row; with 5 rows, target 5 marks row 4.
        const int shown = std::min(target, topLevelItemCount() - 1);
        filling_ = true;
        setCurrentItem(topLevelItem(shown), 0, QItemSelectionModel::NoUpdate);
        filling_ = false;
    }
    viewport()->update();
}

// The target is the one TrackDrag found last; the release position is not looked at.
void CPrinterMediaListView::EndDrag(const QPoint&)
{
    setFocus(Qt::MouseFocusReason);
    viewport()->unsetCursor();
    delete dragImage_;
    dragImage_ = nullptr;
    dragging_ = false;
    const int source = dragSource_;
    const int target = dropTarget_;
    // The drag state is cleared before DropRow, which can refill the list or open a message box;
    // mouse events arriving then must find no drag in progress.
    dragSource_ = dropTarget_ = -1;
    if (target != -1 && target != source) DropRow(source, target);
    viewport()->update();
}

// Neither items nor rows_ are moved here: after a successful move the new order comes back through
// OnUpdate and Refill.
void CPrinterMediaListView::DropRow(int source, int target)
{
    switch (DragMoveMedia(document_, source, target)) {
    case DragMoveResult::kNothing: break;
    case DragMoveResult::kFailed: ShowErrorMessage(nullptr, kUnexpected); break;
    case DragMoveResult::kMoved: document_.UpdateAllViews(nullptr, kHintMediaOrder); break;
    }
}
