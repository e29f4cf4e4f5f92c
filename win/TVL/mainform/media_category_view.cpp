/*
 * Shows the media categories as a one-column list and keeps it in step with the document. The
 * constructor loads the category order and the word ids once, and each refill builds its rows from
 * them, for all categories or for the current printer. A selection is stored in the document and
 * announced to the other views, except while filling_ is set.
 */
#include "win/TVL/mainform/media_category_view.h"

#include <QHeaderView>
#include <QKeyEvent>

#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/mainform/media_list_model.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr uint32_t kColumnTitleId = 128;
constexpr uint32_t kUnexpected = 1329;
constexpr int kColumnWidth = 200;

}  // namespace

CMediaCategoryView::CMediaCategoryView(CTVLDoc& document, QWidget* parent) : QTreeWidget(parent), document_(document)
{
    setObjectName("CMediaCategoryView");
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setColumnCount(1);
    const QString title = UiText(kColumnTitleId);
    if (title.isEmpty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadColumnInfo");
    setHeaderLabels({title});
    header()->setStretchLastSection(true);
    setColumnWidth(0, kColumnWidth);
    connect(this, &QTreeWidget::itemSelectionChanged, this, [this] { OnSelectionChanged(); });

    // If either table fails to load, the constructor reports it and leaves the list empty.
    if (!document_.GetCategoryIdList(0, &order_)) {
        ShowErrorMessage(nullptr, kUnexpected);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to create category list.");
        return;
    }
    if (!document_.GetCategoryIdMap(0, &words_)) {
        ShowErrorMessage(nullptr, kUnexpected);
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to create category resource ID table.");
        return;
    }
    FillRows(AllCategoryRows(order_, words_).rows);
}

void CMediaCategoryView::FillRows(const std::vector<CategoryRow>& rows)
{
    // Replacing the rows drops the selection; the flag keeps that from reaching the document as a
    // user's choice.
    filling_ = true;
    clear();
    for (const CategoryRow& row : rows) {
        const QString word = UiText(row.wordId);
        if (word.isEmpty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadCategoryIdWord");
        auto* item = new QTreeWidgetItem(this, {word});
        // The id travels with the row, because a row's position says nothing about its category. A
        // row whose word is missing is logged but still added.
        item->setData(0, Qt::UserRole, row.categoryId);
    }
    filling_ = false;
}

std::vector<int> CMediaCategoryView::RowCategories() const
{
    std::vector<int> ids;
    for (int i = 0; i < topLevelItemCount(); ++i) ids.push_back(topLevelItem(i)->data(0, Qt::UserRole).toInt());
    return ids;
}

void CMediaCategoryView::OnUpdate(IDocumentView*, const CUpdateViewHint* hint)
{
    if (hint != nullptr) {
        // These changes do not refill the list. Refilling on a category selection would rebuild
        // the rows just because one was picked.
        switch (hint->code) {
        case kHintMediaSelection:
        case kHintCategorySelection:
        case kHintMediaOrder:
        case kHintMediaNameOrVisibility:
        case kHintSelectionRefresh: return;
        default: break;
        }
    }
    std::string key;
    // Without a current printer all categories are listed and no row is selected.
    if (!document_.GetPresenterKey(&key)) {
        FillRows(AllCategoryRows(order_, words_).rows);
        return;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document_.GetPrinterMediaPresenter(key, &presenter)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetMasterPrinterPresenter");
        // The rows are still requested, with a null presenter, and the failed flag of the result
        // decides whether the user gets a message.
        presenter = nullptr;
    }
    const CategoryRows rows = PrinterCategoryRows(order_, words_, presenter);
    if (rows.failed) ShowErrorMessage(nullptr, kUnexpected);
    FillRows(rows.rows);
    // Selecting the current category tells the other views as a click does.
    for (int i = 0; i < topLevelItemCount(); ++i) {
        // Runs after FillRows() has cleared filling_, so the selection signal gets through. If the
        // category is no longer listed, nothing is selected and the document keeps its index.
        if (topLevelItem(i)->data(0, Qt::UserRole).toInt() == document_.GetSelectionIndex()) {
            setCurrentItem(topLevelItem(i));
            topLevelItem(i)->setSelected(true);
            break;
        }
    }
}

void CMediaCategoryView::OnSelectionChanged()
{
    if (filling_) return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty()) return;
    // Stored before the views are told, so they read the new category when they update.
    document_.SetSelectionIndex(selected.front()->data(0, Qt::UserRole).toInt());
    document_.UpdateAllViews(this, kHintCategorySelection);
}

bool CMediaCategoryView::event(QEvent* event)
{
    // Handled here because QWidget::event() uses Tab for focus changes before keyPressEvent()
    // would see it. Tab makes two view steps, Shift+Tab four.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            const int times = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier) ? 4 : 2;
            for (int i = 0; i < times; ++i) document_.ActivateNextView();
            return true;
        }
    }
    return QTreeWidget::event(event);
}
