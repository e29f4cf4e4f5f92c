/*
 * Builds the list widget used by the printer dialogs, and lets them run a progress request or show
 * a message box by text id. The list comes back with its columns, selection mode and minimum size
 * set, so a dialog only fills in rows. The progress and box functions load the strings, open the
 * modal window over the given parent and hand back its result.
 */
#include "win/TVL/printers/printer_dialog_parts.h"

#include <QHeaderView>

#include "common/foundation/ui_texts.h"
#include "common/shell/progress_runner.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

// Headers and kColumnWidths match by position, so a column is added or moved in both arrays.
constexpr uint32_t kColumnHeaders[] = {1261, 1263, 1265};
// The room the list starts with: a model name, an IPv6 address and a serial
// number side by side.
constexpr int kColumnWidths[] = {170, 220, 210};

}  // namespace

QTreeWidget* MakePrinterList(QWidget* parent, const char* objectName, bool checkColumn)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(objectName);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be selected only where there are check boxes, so that one tick can apply to
    // the whole selection; without them a single row is the choice.
    list->setSelectionMode(checkColumn ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    QStringList headers;
    if (checkColumn) headers << QString();
    for (uint32_t id : kColumnHeaders) headers << UiText(id);
    list->setHeaderLabels(headers);
    // The printer's name takes what the address and the serial number leave.
    FitColumnsToContent(list, {checkColumn ? 1 : 0});
    const int checkWidth = checkColumn ? CheckColumnWidth(list) : 0;
    // Without a check column the minimum width is 170 + 220 + 210 = 600; with one, its width is
    // added.
    int width = checkWidth;
    for (int columnWidth : kColumnWidths) width += columnWidth;
    list->setMinimumSize(width, 180);
    return list;
}

void FitColumn(QTreeWidget* list, int column)
{
    list->resizeColumnToContents(column);
}

int RunProgressRequest(QWidget* parent, const ProgressRequest& request, int* workerResult)
{
    // The lambda keeps its own copy of the worker. Calling an empty std::function would throw, so
    // an absent worker yields 1 instead.
    std::function<int()> worker = request.worker;
    CProgressMsgDlg dialog(LoadUiString(request.titleId), LoadUiString(request.messageId),
                           [worker](ProgressReporter&) { return worker ? worker() : 1; }, parent,
                           request.cancellable, request.onCancel);
    const int result = dialog.DoModal();
    // The worker's value is stored even when the run was cancelled, so a caller has to look at
    // both results.
    if (workerResult != nullptr) *workerResult = dialog.WorkerResult();
    return result;
}

int ShowInfoBox(QWidget* parent, uint32_t textId, uint32_t style)
{
    return ShowMessageOfKind(HandleOf(parent), LoadUiString(textId), style, MessageKind::kInformation);
}

int ShowErrorBox(QWidget* parent, uint32_t textId, uint32_t style)
{
    return ShowMessageOfKind(HandleOf(parent), LoadUiString(textId), style, MessageKind::kError);
}
