#pragma once

// The wide list in the lower right of the main window: the current
// printer's media of the current category in the printer's order, with
// panel name, driver name and marks; hidden media in grey. The selection
// goes to the document; a row dragged to another place moves the media
// there (within the category); a double-click renames the media when the
// rename window is there; Delete and F2 run the delete and rename commands
// as the menu does. The status bar shows how many media the printer
// holds and can hold.
//
// The rows are a snapshot taken when the document says something changed
// (common/mainform/media_list_model.h); drawing never reads the presenter.
//
// With TVL_TRACE_MEDIA_LIST set (not empty), the first paint after the rows
// of a printer were filled in writes "tvl-trace: media-list-shown ROWS
// CATEGORY" to standard output, so that a benchmark timing the whole
// program knows when the operator sees the media.

#include <QTreeWidget>

#include <functional>
#include <utility>
#include <vector>

#include "common/document/tvl_doc.h"
#include "common/mainform/media_list_model.h"

class QLabel;

class CPrinterMediaListView : public QTreeWidget, public IDocumentView {
public:
    // The media-name window; true when it changed the name. Unset: a
    // double-click does nothing.
    static std::function<bool(CTVLDoc& document, QWidget* parent)>& RenameWindow();
    // The menu commands the list runs on a key of its own (the menu names
    // the key beside the command).
    static const std::vector<std::pair<int, Qt::Key>>& CommandKeys();

    explicit CPrinterMediaListView(CTVLDoc& document, int languageId, QWidget* parent = nullptr);
    ~CPrinterMediaListView() override;

    // Every hint but 1 refills the list.
    void OnUpdate(IDocumentView* sender, const CUpdateViewHint* hint) override;
    // The media keys of the rows, top to bottom.
    std::vector<std::string> RowKeys() const;
    // The row a drag would drop on at `pos` (viewport coordinates), -1 for
    // none.
    int DropTargetAt(const QPoint& pos) const;
    // What releasing a drag of `source` over `target` does.
    void DropRow(int source, int target);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Refill();
    void OnSelectionChanged();
    void BeginDrag(int row, const QPoint& pos);
    void TrackDrag(const QPoint& pos);
    void EndDrag(const QPoint& pos);

    CTVLDoc& document_;
    int languageId_;
    std::vector<MediaRow> rows_;
    bool filling_ = false;
    // A fill of a printer's rows not painted yet (the trace only).
    bool fillToTrace_ = false;

    // The drag: from the press on a row to the release.
    int pressRow_ = -1;
    QPoint pressPos_;
    bool dragging_ = false;
    int dragSource_ = -1;
    int dropTarget_ = -1;
    QLabel* dragImage_ = nullptr;
};
