/*
 * Lets the user pick the printers that receive the media and turns that choice into a dialog
 * result. DoModal runs Setup before the window opens, which fills the labels from the presenter's
 * current printer and, when the list is in use, its rows. A search works on the presenter under a
 * progress dialog, then the rows are rebuilt from what it holds. Going on reads the ticks back
 * from the tree widget, the one place they are kept, and hands them to the presenter before the
 * final question. Failures travel as message ids, with 0 for success.
 */
#include "win/TVL/medialist/update_media_dlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "win/TVL/medialist/add_media_list_control.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr const char* kSource = "CUpdateMediaDlg";
constexpr uint32_t kTitleId = 316;
constexpr uint32_t kMasterNoteId = 1232;
// Id 0 marks the tick column, which has no title; BuildLayout then skips the text lookup and its
// log line.
constexpr uint32_t kColumnIds[4] = {0, 1293, 1295, 1265};
constexpr int kColumnWidths[4] = {70, 230, 210, 150};
constexpr uint32_t kUpdateId = 1169;
constexpr uint32_t kSearchId = 1167;
constexpr uint32_t kBackId = 1199;
constexpr uint32_t kSlaveIntroId = 1788;
constexpr uint32_t kSlaveNoteId = 1030;
constexpr uint32_t kMasterNameLabelId = 1233;
constexpr uint32_t kMasterSerialLabelId = 1241;
constexpr uint32_t kMasterPortLabelId = 1237;
constexpr uint32_t kSearchTitleId = 1174;
constexpr uint32_t kSearchMessageId = 1307;

void Log(const char* text)
{
    WriteAppLog(APP_LOG_ERROR, kSource, 0, 0, nullptr, nullptr, "%s", text);
}

}  // namespace

CUpdateMediaDlg::CUpdateMediaDlg(CTVLDoc& document, QWidget* parent)
    : QDialog(parent), document_(document), presenter_(document)
{
    setObjectName("CUpdateMediaDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kTitleId));
    BuildLayout();
}

void CUpdateMediaDlg::BuildLayout()
{
    masterName_ = new QLabel(this);
    masterName_->setObjectName("static1234");
    masterSerial_ = new QLabel(this);
    masterSerial_->setObjectName("static1242");
    masterPort_ = new QLabel(this);
    masterPort_->setObjectName("static1238");
    auto* master = new QFormLayout;
    master->addRow(UiText(kMasterNameLabelId), masterName_);
    master->addRow(UiText(kMasterPortLabelId), masterPort_);
    master->addRow(UiText(kMasterSerialLabelId), masterSerial_);

    slaveIntro_ = new QLabel(UiText(kSlaveIntroId), this);
    slaveIntro_->setObjectName("static1788");
    slaveIntro_->setWordWrap(true);
    slaveNote_ = new QLabel(UiText(kSlaveNoteId), this);
    slaveNote_->setObjectName("static1030");
    slaveNote_->setWordWrap(true);
    search_ = new QPushButton(UiText(kSearchId), this);
    search_->setObjectName("button1167");

    list_ = new QTreeWidget(this);
    list_->setObjectName("list1168");
    list_->setRootIsDecorated(false);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setColumnCount(4);
    QStringList titles;
    for (uint32_t id : kColumnIds) {
        const QString title = id == 0 ? QString() : UiText(id);
        if (id != 0 && title.isEmpty()) Log("fail LoadColumnInfo");
        titles << title;
    }
    list_->setHeaderLabels(titles);
    for (int column = 0; column < 4; ++column)
        list_->setColumnWidth(column, column == 0 ? CheckColumnWidth(list_) : kColumnWidths[column]);
    FitColumnsToContent(list_, {1});
    list_->setMinimumSize(680, 160);
    // Connected while the list is still empty; later changes made by code hold a signal blocker,
    // so OnItemChanged hears the user's ticks.
    connect(list_, &QTreeWidget::itemChanged, this, &CUpdateMediaDlg::OnItemChanged);

    auto* back = new QPushButton(UiText(kBackId), this);
    back->setObjectName("button1199");
    auto* update = new QPushButton(UiText(kUpdateId), this);
    update->setObjectName("button1169");
    update->setDefault(true);
    auto* cancel = new QPushButton(CancelText(), this);
    cancel->setObjectName("button2");
    connect(search_, &QPushButton::clicked, this, &CUpdateMediaDlg::OnSearchPrinter);
    // done() ends the dialog without passing through reject(), so Back brings up neither the stop
    // question nor the cancelled notice.
    connect(back, &QPushButton::clicked, this, [this] { done(kUpdateMediaBack); });
    connect(update, &QPushButton::clicked, this, &CUpdateMediaDlg::OnUpdateMedia);
    connect(cancel, &QPushButton::clicked, this, &CUpdateMediaDlg::reject);

    auto* slaves = new QHBoxLayout;
    slaves->addWidget(slaveIntro_, 1);
    slaves->addWidget(search_, 0, Qt::AlignBottom);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(back);
    buttons->addWidget(update);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(master);
    layout->addLayout(slaves);
    layout->addWidget(list_, 1);
    layout->addWidget(slaveNote_);
    layout->addLayout(buttons);
}

// Safe to repeat, as each showing through DoModal does: it sets visibility, labels and rows anew.
// It returns at the first failure, so when the current printer cannot be loaded the labels and
// rows keep what they held.
uint32_t CUpdateMediaDlg::Setup()
{
    // Set here as well as in showEvent, so a showing prepared by DoModal does not run the set-up a
    // second time.
    setupDone_ = true;
    // Before a printer was chosen from a search the media go to the
    // current printer only.
    const bool slaves = document_.GetOperationState() != 1;
    search_->setVisible(slaves);
    slaveIntro_->setVisible(slaves);
    slaveNote_->setVisible(slaves);
    list_->setVisible(slaves);
    std::string failure;
    if (!presenter_.LoadMaster(&failure)) return update_send::kUpdateMediaFailedId;
    const CPrinterDiscoverData& master = presenter_.Master();
    masterName_->setText(QString::fromStdString(master.GetItem(kDiscoverItemDeviceName)));
    masterPort_->setText(QString::fromStdString(master.GetItem(kDiscoverItemPort)));
    masterSerial_->setText(QString::fromStdString(master.GetItem(kDiscoverItemSerialNumber)));
    if (document_.GetOperationState() != 1) {
        // Results of an earlier search are dropped before the rows are built, otherwise they would
        // come back when the user returns to this step.
        presenter_.ClearFoundPrinters();
        return ShowSlavePrinterList();
    }
    return 0;
}

// Covers a window shown without DoModal by running Setup itself. A set-up failure is reported once
// per showing, because DoModal lowers setupShown_ again before exec().
void CUpdateMediaDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!setupDone_) {
        setupDone_ = true;
        setupFailure_ = Setup();
    }
    if (setupShown_) return;
    setupShown_ = true;
    if (setupFailure_ != 0) {
        const uint32_t failure = setupFailure_;
        // The box waits for the event loop, so it opens after this show event has been handled and
        // has a visible parent. The timer is tied to the dialog and does not fire once that is
        // gone.
        QTimer::singleShot(0, this, [this, failure] { ShowErrorMessage(this, failure); });
    }
}

// Setup runs ahead of exec() and its failure is kept for showEvent to report. The dialog's own
// codes are then mapped: Accepted gives IDOK, 20 gives kUpdateMediaBack, and anything else, such
// as Rejected, gives IDCANCEL.
int CUpdateMediaDlg::DoModal()
{
    // Every showing starts from the current printer alone.
    setupFailure_ = Setup();
    setupShown_ = false;
    const int result = exec();
    if (result == QDialog::Accepted) return IDOK;
    return result == kUpdateMediaBack ? kUpdateMediaBack : IDCANCEL;
}

// Rebuilds the list from scratch, so ticks the user set on further printers are lost and the
// current printer's row alone starts ticked. Whatever rows the presenter delivered are shown even
// when it also returns a message id.
uint32_t CUpdateMediaDlg::ShowSlavePrinterList()
{
    std::vector<update_send::SlavePrinterRow> rows;
    const std::string note = LoadUiString(kMasterNoteId);
    const uint32_t result = presenter_.BuildRows(note, &rows);
    // Without the blocker each setCheckState and setText below would call OnItemChanged on a
    // half-filled row. The view still repaints, as the model's own signals are not blocked.
    const QSignalBlocker blocker(list_);
    list_->clear();
    for (const update_send::SlavePrinterRow& row : rows) {
        auto* item = new QTreeWidgetItem(list_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, row.master ? Qt::Checked : Qt::Unchecked);
        item->setText(1, QString::fromStdString(row.name));
        item->setText(2, QString::fromStdString(row.port));
        item->setText(3, QString::fromStdString(row.serial));
    }
    list_->resizeColumnToContents(3);
    return result;
}

void CUpdateMediaDlg::OnItemChanged(QTreeWidgetItem* item, int column)
{
    // The current printer always receives the media.
    if (column == 0 && list_->indexOfTopLevelItem(item) == 0 && item->checkState(0) != Qt::Checked) {
        // Putting the tick back changes the item again; the blocker spares a second pass through
        // this handler.
        const QSignalBlocker blocker(list_);
        item->setCheckState(0, Qt::Checked);
    }
}

// Runs the search under the progress dialog, then rebuilds the list whatever the outcome. Missing
// texts are logged and do not stop the search.
void CUpdateMediaDlg::OnSearchPrinter()
{
    const std::string title = LoadUiString(kSearchTitleId);
    const std::string message = LoadUiString(kSearchMessageId);
    if (title.empty() || message.empty()) Log("fail LoadStrinReadMediaDialogWord");
    update_send::UpdateMediaPresenter* presenter = &presenter_;
    // The dialog waits in the progress dialog, which closes only once the
    // search has wound down: the presenter is used by one thread at a time.
    CProgressMsgDlg progress(
        title, message, [presenter](ProgressReporter&) { return presenter->SearchPrinters(); }, this, true,
        [] { update_send::UpdateMediaPresenter::CancelSearch(); });
    const int ended = progress.DoModal();
    const int result = progress.WorkerResult();
    // A cancelled or failed search may leave part of its finds in the presenter; clearing them
    // brings the list back to the current printer.
    if (ended != IDOK || result != 0) presenter_.ClearFoundPrinters();
    // The rows are brought up to date before a message box can cover them. A search cancelled with
    // worker result 0 closes without the "no printer found" box.
    if (const uint32_t shown = ShowSlavePrinterList(); shown != 0) ShowErrorMessage(this, shown);
    if (result != 0) ShowErrorMessage(this, update_send::kNoPrinterFoundId);
}

// Each press is counted, also one that ends in a refusal. The dialog stays open on an error or
// when the question is not answered with Yes; the next press then registers the ticked printers
// afresh.
void CUpdateMediaDlg::OnUpdateMedia()
{
    presenter_.CountUpdateStart();
    std::vector<std::pair<std::string, std::string>> ticked;
    for (int row = 0; row < list_->topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list_->topLevelItem(row);
        if (item->checkState(0) != Qt::Checked) continue;
        // The pair is serial number first, then port: a row with port P and serial S becomes {S,
        // P}. Swapping the list's columns would break this.
        ticked.emplace_back(item->text(3).toStdString(), item->text(2).toStdString());
    }
    const update_send::UpdateMediaPresenter::Outcome outcome = presenter_.RegisterSlavePrinters(ticked);
    // This message has a place for the printer's address, so it is formatted first; the other ids
    // are shown as they are.
    if (outcome.messageId == update_send::kUnusablePrinterDriverId) {
        const QString text = FormatUiText(LoadUiString(outcome.messageId), outcome.address);
        ShowErrorText(this, text.toStdString(), MB_OK | MB_ICONERROR, outcome.messageId);
        return;
    }
    if (outcome.messageId != 0) {
        ShowErrorMessage(this, outcome.messageId);
        return;
    }
    if (ShowErrorMessage(this, update_send::kConfirmUpdateId) != IDYES) return;
    // Cleared only after Yes, so a refused confirmation leaves the document marked as modified.
    document_.SetModifiedFlag(false);
    accept();
}

// Reached from Cancel, Escape and the window's close button. With additionOrigin 1 the user can
// still turn back, and any answer but Yes keeps the dialog open; with other origins the notice is
// shown and the dialog closes.
void CUpdateMediaDlg::reject()
{
    if (document_.additionOrigin == 1) {
        if (ShowErrorMessage(this, update_send::kStopEditingId) != IDYES) return;
        document_.SetModifiedFlag(false);
    } else {
        ShowErrorMessage(this, update_send::kUpdateCancelledId);
    }
    QDialog::reject();
}
