#include "win/TVL/printers/printer_dialog_parts.h"

#include <QHeaderView>

#include "common/foundation/ui_texts.h"
#include "common/shell/progress_runner.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr uint32_t kColumnHeaders[] = {1261, 1263, 1265};
constexpr int kColumnWidths[] = {170, 220, 210};

int ShowBox(QWidget* parent, uint32_t textId, uint32_t style, uint32_t captionId)
{
    MessageBoxRequest request;
    request.parent = HandleOf(parent);
    request.text = LoadUiString(textId);
    request.caption = LoadUiString(captionId);
    request.style = style;
    return CurrentMessageBoxService().Show(request);
}

}  // namespace

QTreeWidget* MakePrinterList(QWidget* parent, const char* objectName, bool checkColumn)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(objectName);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAllColumnsShowFocus(true);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(checkColumn ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    QStringList headers;
    if (checkColumn) headers << QString();
    for (uint32_t id : kColumnHeaders) headers << UiText(id);
    list->setHeaderLabels(headers);
    int column = 0;
    const int checkWidth = checkColumn ? CheckColumnWidth(list) : 0;
    if (checkColumn) list->setColumnWidth(column++, checkWidth);
    for (int width : kColumnWidths) list->setColumnWidth(column++, width);
    list->header()->setStretchLastSection(true);
    list->setMinimumSize(checkWidth + 600, 180);
    return list;
}

void FitColumn(QTreeWidget* list, int column)
{
    list->resizeColumnToContents(column);
}

int RunProgressRequest(QWidget* parent, const ProgressRequest& request, int* workerResult)
{
    std::function<int()> worker = request.worker;
    CProgressMsgDlg dialog(LoadUiString(request.titleId), LoadUiString(request.messageId),
                           [worker](ProgressReporter&) { return worker ? worker() : 1; }, parent,
                           request.cancellable, request.onCancel);
    const int result = dialog.DoModal();
    if (workerResult != nullptr) *workerResult = dialog.WorkerResult();
    return result;
}

int ShowInfoBox(QWidget* parent, uint32_t textId, uint32_t style)
{
    return ShowBox(parent, textId, style | MB_ICONINFORMATION, kInfoCaptionId);
}

int ShowExclamationBox(QWidget* parent, uint32_t textId, uint32_t style)
{
    return ShowBox(parent, textId, style | MB_ICONEXCLAMATION, kErrorCaptionId);
}
