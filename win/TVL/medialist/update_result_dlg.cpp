/*
 * Sends the media to the chosen printers and shows how each one fares. The first showing queues
 * Setup, which builds the rows, the send targets and the engine, and then StartUpdateThread, which
 * Retry uses too. The engine reports from its own threads: the On... methods for rows and progress
 * post to the window's thread, where the matching Show... methods change the widgets and results_,
 * while media and printer events go straight to reporter_. ShowRunEnded closes the run and opens
 * the buttons. One row number ties together printers_, the list rows and results_.
 */
#include "win/TVL/medialist/update_result_dlg.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QScreen>
#include <QScrollBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

#include "common/analytics/alm_admin.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_select/select_printer_queue.h"
#include "common/update_send/document_send.h"
#include "win/TVL/printers/select_printer_queue_dlg.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/tvl_app.h"

namespace {

constexpr const char* kSource = "CUpdateResultDlg";
constexpr uint32_t kTitleId = 315;
constexpr uint32_t kMasterNoteId = 1232;
constexpr uint32_t kColumnIds[4] = {0, 1293, 1295, 1296};
constexpr int kColumnWidths[4] = {32, 130, 200, 252};
constexpr uint32_t kWaitingId = 1341;
constexpr uint32_t kRetryId = 1121;
constexpr uint32_t kSendingId = 1025;
constexpr uint32_t kFailedId = 1329;
// Matches neither icon, so SetRowText gives the row an empty one.
constexpr int kNoIcon = -1;
constexpr int kOkIcon = 0;
constexpr int kNgIcon = 1;

void Log(const char* text)
{
    WriteAppLog(APP_LOG_ERROR, kSource, 0, 0, nullptr, nullptr, "%s", text);
}

// The row text of each state.
uint32_t StateTextId(uint32_t state)
{
    switch (state) {
    case update_send::kStateSuccess: return 1340;
    case update_send::kStateTableFull: return 1318;
    case update_send::kStateStopPrinter: return 1372;
    case update_send::kStateFirmware: return 1314;
    case update_send::kStateMediaFileVersion: return 1315;
    case update_send::kStateProgramVersion: return 1868;
    case update_send::kStateMediaMismatch: return 1869;
    // States without a text of their own share this one, so a new state still shows something.
    default: return 1317;
    }
}

// Puts the count in place of the first "%d" by plain search: "%d media refused" with 3 gives "3
// media refused". A text without the mark comes back unchanged.
QString FormatCount(const std::string& format, unsigned count)
{
    std::string text = format;
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(count));
    return QString::fromStdString(text);
}

}  // namespace

CUpdateResultDlg::CUpdateResultDlg(CTVLDoc& document, bool shieldFlag, QWidget* parent)
    : QDialog(parent), document_(document)
{
    // Nothing here asks for elevation: the print-queue choice needs no
    // shield.
    static_cast<void>(shieldFlag);
    setObjectName("CUpdateResultDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Closing is offered only through OK once the run has ended.
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    setWindowTitle(UiText(kTitleId));
    BuildLayout();
}

CUpdateResultDlg::~CUpdateResultDlg()
{
    // The run's threads report to this window and use its targets: they end
    // before anything of it goes.
    engine_.reset();
}

void CUpdateResultDlg::BuildLayout()
{
    list_ = new QTreeWidget(this);
    list_->setObjectName("list1172");
    list_->setRootIsDecorated(false);
    // The rows only report: nothing to select or focus.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    // What does not fit even a widened window wraps.
    list_->setWordWrap(true);
    list_->setUniformRowHeights(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setColumnCount(4);
    QStringList titles;
    for (uint32_t id : kColumnIds) {
        const QString title = id == 0 ? QString() : UiText(id);
        if (id != 0 && title.isEmpty()) Log("fail LoadColumnInfo");
        titles << title;
    }
    list_->setHeaderLabels(titles);
    for (int column = 0; column < 4; ++column) list_->setColumnWidth(column, kColumnWidths[column]);
    // The result column takes the room the others leave; FitWidth relies on this when it widens
    // the list.
    list_->header()->setStretchLastSection(true);
    list_->setMinimumWidth(680);

    bar_ = new QProgressBar(this);
    bar_->setObjectName("progress1138");
    bar_->setTextVisible(false);
    count_ = new QLabel(this);
    count_->setObjectName("static1038");
    wait_ = new QLabel(UiText(kSendingId), this);
    wait_->setObjectName("static1025");

    retry_ = new QPushButton(UiText(kRetryId), this);
    retry_->setObjectName("button1121");
    ok_ = new QPushButton(this);
    ok_->setObjectName("button1");
    // The text is borrowed from a short-lived standard button box, so the button reads as OK does
    // in Qt's other dialogs.
    ok_->setText(QDialogButtonBox(QDialogButtonBox::Ok).button(QDialogButtonBox::Ok)->text());
    ok_->setDefault(true);
    // Both buttons stay shut until ShowRunEnded, or for OK until a failed set-up, opens them.
    retry_->setEnabled(false);
    ok_->setEnabled(false);
    connect(retry_, &QPushButton::clicked, this, [this] { StartUpdateThread(); });
    connect(ok_, &QPushButton::clicked, this, &CUpdateResultDlg::accept);

    auto* progress = new QHBoxLayout;
    progress->addWidget(bar_, 1);
    progress->addWidget(count_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(wait_);
    buttons->addStretch(1);
    buttons->addWidget(retry_);
    buttons->addWidget(ok_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(progress);
    layout->addLayout(buttons);
    resize(760, 320);
}

// Does its work once; a later call hands back setupFailure_. That keeps the rows, targets and
// engine of the first call in place, since the engine holds plain pointers to the targets.
uint32_t CUpdateResultDlg::Setup()
{
    if (setupDone_) return setupFailure_;
    setupDone_ = true;
    std::string failure;
    if (!update_send::GetUpdatePresenterList(document_, &printers_, &failure)) {
        Log("fail GetUpdatePresenterList");
        setupFailure_ = kFailedId;
        return setupFailure_;
    }
    list_->clear();
    const std::string note = LoadUiString(kMasterNoteId);
    if (note.empty()) Log("fail LoadMasterPrinterMsg");
    for (size_t row = 0; row < printers_.size(); ++row) {
        const CPrinterDiscoverData& data = printers_[row]->GetConnector().GetDiscoverData();
        std::string name = data.GetItem(kDiscoverItemDeviceName);
        // The first presenter is the current printer, and its name carries the note in brackets.
        if (row == 0) name += " (" + note + ")";
        auto* item = new QTreeWidgetItem(list_);
        item->setText(1, QString::fromStdString(name));
        item->setText(2, QString::fromStdString(data.GetItem(kDiscoverItemPort)));
    }
    // The name and port columns as wide as their texts: the room is the
    // results'.
    for (int column = 1; column <= 2; ++column) {
        // Starts from the width the header needs and grows to the widest text plus 16 pixels: a
        // header of 90 and a longest text of 150 give 166.
        int width = list_->header()->sectionSizeHint(column);
        for (int row = 0; row < list_->topLevelItemCount(); ++row)
            width = std::max(width, list_->fontMetrics().horizontalAdvance(list_->topLevelItem(row)->text(column)) + 16);
        list_->setColumnWidth(column, width);
    }
    // Targets set for a test take the place of the real ones. Otherwise each printer gets one
    // target, in row order, so that the engine's row numbers fit the list; targets_ owns them and
    // must outlive the run.
    std::vector<update_send::SendTarget*> targets = testTargets_;
    if (targets.empty()) {
        for (CPrinterMediaPresenter* printer : printers_) {
            targets_.push_back(std::make_unique<update_send::PrinterMediaSendTarget>(*printer));
            targets.push_back(targets_.back().get());
        }
    }
    // Made before the engine can start, because the media and printer events reach it directly
    // from the run's threads.
    reporter_ = std::make_unique<update_send::SendRunReporter>(document_, printers_);
    update_send::SendObserver& observer = *this;
    engine_ = std::make_unique<update_send::UpdateSendEngine>(targets, observer);
    // Sends show their steps; a restore runs as a whole.
    marquee_ = document_.additionOrigin != 0 && document_.additionOrigin != 1;
    // An origin of 2, for example, makes marquee_ true and the range 0 to 0, which Qt draws as a
    // busy bar; origins 0 and 1 give 0 to 99.
    bar_->setRange(0, marquee_ ? 0 : 99);
    ShowUpdateCount();
    return 0;
}

void CUpdateResultDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // started_ keeps a hidden and reshown window from sending again. With startOnShow_ off,
    // showing the window starts nothing.
    if (started_ || !startOnShow_) return;
    started_ = true;
    // The run starts once the window is up, as the user expects to watch it.
    QTimer::singleShot(0, this, [this] {
        if (const uint32_t failure = Setup(); failure != 0) {
            ShowErrorMessage(this, failure);
            // No run will follow, so ShowRunEnded will not open OK; it is opened here to let the
            // user leave. Retry stays shut.
            ok_->setEnabled(true);
            wait_->hide();
            return;
        }
        StartUpdateThread();
    });
}

int CUpdateResultDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// True from StartUpdateThread until ShowRunEnded has been handled on the window's thread, so it
// can still be true shortly after the engine has finished.
bool CUpdateResultDlg::Running() const
{
    return running_;
}

// Notices the run has posted may still be queued when this returns; the rows, results_ and
// running_ follow once the event loop has handled them.
void CUpdateResultDlg::WaitForRun()
{
    if (engine_) engine_->Wait();
}

// Starts the first run and each retry. It refuses without an engine or while a run is going, and
// returns false then or when the engine does not start.
bool CUpdateResultDlg::StartUpdateThread()
{
    if (!engine_ || running_) return false;
    const unsigned n = static_cast<unsigned>(printers_.size());
    count_->setText(QString("(0/%1)").arg(n));
    // ShowRunEnded leaves the bar full at 0 to 100, so its range has to be set again before each
    // run.
    if (marquee_) {
        bar_->setRange(0, 0);
    } else {
        bar_->setRange(0, 99);
        bar_->setValue(0);
        progress_.Reset();
    }
    ok_->setEnabled(false);
    retry_->setEnabled(false);
    wait_->show();
    // A retry counts from zero again; the row texts of the last run stay until new reports replace
    // them.
    results_.clear();

    update_send::SendRunSettings settings;
    settings.origin = update_send::DocumentOrigin(document_);
    settings.language = GetCurrentUiLanguageId();
    CTVLApp* app = GetTVLApp();
    // Older versions are allowed in the maintenance state alone; without an app object the answer
    // is no.
    settings.allowOlderVersion = app != nullptr && app->GetInstanceState() == kMaintenanceInstanceState;
    CTVLDoc* document = &document_;
    // The engine gets this as a callback, so it captures the document's address and no local of
    // this method.
    settings.prepare = [document](std::vector<update_send::UpdateMediaEntry>& entries, std::string& failure) {
        return update_send::PrepareDocumentEntries(*document, entries, failure,
                                                   [](const char* counter) { CAlmAdmin::GetInstance().CountUp(counter); });
    };
    // Raised before the start so that closing and a second start are refused from then on; taken
    // back if the engine does not start.
    running_ = true;
    if (!engine_->Start(settings)) {
        running_ = false;
        return false;
    }
    // Counted after a successful start, so a retry counts once more.
    if (app != nullptr && app->GetLaunchMode() == 0) {
        CAlmAdmin::GetInstance().CountUp(document_.firstPrinterFlag ? "AddMediaForLargePrinter"
                                                                    : "AddMediaForA2A3Model");
    }
    return true;
}

// ---- the engine's reports, handed over to the window's thread ----

void CUpdateResultDlg::OnRowWaiting(unsigned row)
{
    // Widgets may be touched on the window's thread alone, so the call is queued with its values
    // copied. A call still waiting when the dialog is destroyed is dropped.
    QMetaObject::invokeMethod(this, [this, row] { ShowRowWaiting(row); }, Qt::QueuedConnection);
}

void CUpdateResultDlg::OnRowCount(unsigned row, unsigned done, unsigned total)
{
    QMetaObject::invokeMethod(this, [this, row, done, total] { ShowRowCount(row, done, total); },
                              Qt::QueuedConnection);
}

void CUpdateResultDlg::OnRowResult(unsigned row, uint32_t state, unsigned refused)
{
    QMetaObject::invokeMethod(this, [this, row, state, refused] { ShowRowResult(row, state, refused); },
                              Qt::QueuedConnection);
}

void CUpdateResultDlg::OnProgressTotal(unsigned total)
{
    QMetaObject::invokeMethod(this, [this, total] { ShowProgressTotal(total); }, Qt::QueuedConnection);
}

void CUpdateResultDlg::OnProgressStep(unsigned row, unsigned done)
{
    QMetaObject::invokeMethod(this, [this, row, done] { ShowProgressStep(row, done); }, Qt::QueuedConnection);
}

void CUpdateResultDlg::OnRunEnded(const std::string& failure)
{
    // The text is captured by value, because the reference may be gone when the queued call runs.
    // Reports posted earlier are handled first, so the results are in when the end is shown.
    QMetaObject::invokeMethod(this, [this, failure] { ShowRunEnded(failure); }, Qt::QueuedConnection);
}

// The reports and events are made on the printer's own thread: they read
// the printer presenter, which that thread alone uses.
void CUpdateResultDlg::OnMediaSending(unsigned row, const update_send::UpdateMediaEntry& entry)
{
    if (reporter_) reporter_->MediaSending(row, entry);
}

void CUpdateResultDlg::OnMediaSent(unsigned row, const update_send::UpdateMediaEntry& entry, int32_t result)
{
    if (reporter_) reporter_->MediaSent(row, entry, result);
}

void CUpdateResultDlg::OnPrinterDone(unsigned row, uint32_t state, unsigned /*refused*/)
{
    if (reporter_) reporter_->PrinterDone(row, state);
}

void CUpdateResultDlg::OnRestoreDone(unsigned row, int32_t mediaCount, uint32_t state)
{
    if (reporter_) reporter_->RestoreDone(row, mediaCount, state);
}

// ---- the notices ----

void CUpdateResultDlg::SetRowText(unsigned row, const QString& text, int icon)
{
    // A row outside the list gives no item and the notice is ignored.
    QTreeWidgetItem* item = list_->topLevelItem(static_cast<int>(row));
    if (item == nullptr) return;
    item->setText(3, text);
    // The tooltip repeats the text for a column too narrow to show it well.
    item->setToolTip(3, text);
    // Any value but the two icons clears the cell, which removes the mark of the last run when a
    // retry starts on the row.
    item->setIcon(0, icon == kOkIcon   ? ThemedIcon("result-ok")
                     : icon == kNgIcon ? ThemedIcon("result-ng")
                                       : QIcon());
}

void CUpdateResultDlg::ShowRowWaiting(unsigned row)
{
    const QString text = UiText(kWaitingId);
    if (text.isEmpty()) Log("fail LoadUpdateWiatMsg");
    SetRowText(row, text, kNoIcon);
}

void CUpdateResultDlg::ShowRowCount(unsigned row, unsigned done, unsigned total)
{
    // With 2 of 5 done, the waiting text is followed by " (2/5)".
    SetRowText(row, UiText(kWaitingId) + QString(" (%1/%2)").arg(done).arg(total), kNoIcon);
}

void CUpdateResultDlg::ShowRowResult(unsigned row, uint32_t state, unsigned refused)
{
    const std::string format = LoadUiString(StateTextId(state));
    if (format.empty()) Log("fail LoadUpdateResultDetail");
    // The table-full text alone has a place for a number, the count of refused media.
    const QString text =
        state == update_send::kStateTableFull ? FormatCount(format, refused) : QString::fromStdString(format);
    SetRowText(row, text, state == update_send::kStateSuccess ? kOkIcon : kNgIcon);
    // Row 0 is the current printer. StartUpdateThread does not lower this flag, so a success
    // outlasts a later retry.
    if (state == update_send::kStateSuccess && row == 0) masterUpdated_ = true;
    FitWidth();
    // Keyed by row, so a second report for the same printer replaces the first and is not counted
    // twice.
    results_[row] = state;
    ShowUpdateCount();
}

// Adds up frame, scroll bar, the first three columns and the longest result text plus 16. For
// example 2 + 17 + 362 + 400 gives 781, above the 680 set at first, so the minimum becomes 781. On
// a screen 800 wide it is held to 740 and the text wraps. The minimum grows and does not shrink
// again.
void CUpdateResultDlg::FitWidth()
{
    // A long result text widens the window rather than being cut off.
    int needed = list_->frameWidth() * 2 + list_->verticalScrollBar()->sizeHint().width();
    for (int column = 0; column + 1 < list_->columnCount(); ++column) needed += list_->columnWidth(column);
    const int last = list_->columnCount() - 1;
    int text = list_->header()->sectionSizeHint(last);
    for (int row = 0; row < list_->topLevelItemCount(); ++row)
        text = std::max(text, list_->fontMetrics().horizontalAdvance(list_->topLevelItem(row)->text(last)) + 16);
    needed += text;
    if (const QScreen* shown = screen(); shown != nullptr)
        needed = std::min(needed, shown->availableGeometry().width() - 60);
    if (needed > list_->minimumWidth()) list_->setMinimumWidth(needed);
}

void CUpdateResultDlg::ShowUpdateCount()
{
    count_->setText(QString("(%1/%2)").arg(results_.size()).arg(printers_.size()));
}

void CUpdateResultDlg::ShowProgressTotal(unsigned total)
{
    // A busy bar has no steps, and a value would mean nothing in its range of 0 to 0.
    if (marquee_) return;
    progress_.SetTotal(total);
}

void CUpdateResultDlg::ShowProgressStep(unsigned row, unsigned done)
{
    if (marquee_) return;
    const int position = progress_.Step(row, done);
    // A negative position means there is nothing to move, so the bar keeps its place.
    if (position >= 0) bar_->setValue(position);
}

// Handled on the window's thread as the end of a run. The state, bar and buttons are all set
// before a message box can open.
void CUpdateResultDlg::ShowRunEnded(const std::string& failure)
{
    running_ = false;
    // Finished is finished: a running bar (a restore) ends full in the same
    // colour as a bar that showed steps (an add), not in a grey of its own.
    bar_->setRange(0, 100);
    bar_->setValue(100);
    ok_->setEnabled(true);
    bool failed = false;
    for (const auto& [row, state] : results_) failed = failed || state != update_send::kStateSuccess;
    // Retry opens after a failure and also when a printer gave no result: two successes out of
    // three printers still leave 2 < 3. With three successes it stays shut.
    retry_->setEnabled(failed || results_.size() < printers_.size());
    wait_->hide();
    if (!failure.empty()) {
        // Nothing was sent: the rows keep what they showed.
        Log(failure.c_str());
        ShowErrorMessage(this, kFailedId);
    }
}

void CUpdateResultDlg::accept()
{
    if (running_) return;
    // Comes before QDialog::accept(), while the dialog is still visible, so that BoxOwner picks it
    // as the parent of any box shown on the way.
    if (presenter_ != nullptr) presenter_->StartDriverUtility();
    QDialog::accept();
}

void CUpdateResultDlg::reject()
{
    // A run in progress writes to printers: it ends first.
    if (running_) return;
    QDialog::reject();
}

void CUpdateResultDlg::closeEvent(QCloseEvent* event)
{
    // Catches a close request from the window system, which can arrive even though the window has
    // no close button.
    if (running_) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

// ---- the update result presenter's view ----

QWidget* CUpdateResultDlg::BoxOwner() const
{
    // A hidden dialog makes a poor parent for a box, so owner_ takes over, or the parent widget
    // when that is unset or already destroyed. The result may be null.
    if (isVisible()) return const_cast<CUpdateResultDlg*>(this);
    return owner_ != nullptr ? owner_.data() : parentWidget();
}

int CUpdateResultDlg::ShowMessage(uint32_t textId, uint32_t style)
{
    return ShowInfoText(BoxOwner(), LoadUiString(textId), style);
}

int CUpdateResultDlg::ShowMessageBox(uint32_t textId, uint32_t style)
{
    return ShowErrorText(BoxOwner(), LoadUiString(textId), style, 0);
}

// The queue dialog is made at first use and kept, with the parent that BoxOwner gave then. Cancel
// leaves selectedQueue_ as it was.
int CUpdateResultDlg::SelectPrintQueue(const std::vector<std::string>& queues)
{
    if (!queueDialog_) queueDialog_ = std::make_unique<CSelectPrinterQueueDlg>(BoxOwner());
    // Bound to the dialog before the list is set and kept alive until exec() has returned.
    CSelectPrinterQueuePresenter presenter(queueDialog_.get());
    queueDialog_->SetQueueList(queues);
    const int result = queueDialog_->exec() == QDialog::Accepted ? IDOK : IDCANCEL;
    if (result == IDOK) selectedQueue_ = queueDialog_->GetSelectedQueue();
    return result;
}

// Looks the current printer up in the document rather than in printers_, so it does not depend on
// Setup. Each failed lookup is logged and gives an empty string; the caller's text is logged when
// the printer is found but the item is empty.
std::string CUpdateResultDlg::CurrentPrinterItem(int item, const char* failure) const
{
    std::string key;
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_.GetPresenterKey(&key)) {
        Log("fail GetPresenterKey");
        return {};
    }
    if (!document_.GetPrinterMediaPresenter(key, &printer)) {
        Log("fail GetPrinterMediaPresenter");
        return {};
    }
    const std::string text = printer->GetConnector().GetDiscoverData().GetItem(item);
    if (text.empty()) Log(failure);
    return text;
}

std::string CUpdateResultDlg::GetModelName()
{
    return CurrentPrinterItem(kDiscoverItemDeviceName, "fail StringToWString [ModelName]");
}

std::string CUpdateResultDlg::GetPortName()
{
    return CurrentPrinterItem(kDiscoverItemPort, "fail StringToWString [PortName]");
}
