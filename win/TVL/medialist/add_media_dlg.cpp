/*
 * Runs a modal dialog that lists a package's media with check boxes and adds the chosen ones to
 * the current printer. The constructor gives the presenter its progress and base-media windows,
 * builds the widgets, then runs Setup, which finds printer and package through the document and
 * fills the list. The presenter does the adding and importing and works on the dialog through
 * calls such as ShowRows, CheckStates and SetImportBusy. A setup error is held as a message id
 * until the dialog is on screen, and the add button closes the dialog only on success.
 */
#include "win/TVL/medialist/add_media_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>

#include "common/analytics/alm_admin.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "win/TVL/medialist/read_base_media_custom_dlg.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/medialist/add_media_list_control.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr const char* kSource = "CAddMediaDlg";
constexpr uint32_t kTitleId = 311;
constexpr uint32_t kColumnIds[4] = {1287, 131, 133, 1394};
constexpr uint32_t kAllMediaFilter = 1557;
constexpr uint32_t kLargePrinterFilters[] = {1606, 1607, 1608, 1609};
constexpr uint32_t kImportTooltipId = 1783;
constexpr uint32_t kRegisteredTextId = 1421;
constexpr uint32_t kMaximumTextId = 1612;
constexpr uint32_t kAddId = 1068;
constexpr uint32_t kImportId = 1071;
constexpr uint32_t kParametersId = 1550;
constexpr uint32_t kNoMediaMessage = 1312;
constexpr uint32_t kNoSelectionMessage = 1300;

// The text is passed as an argument to "%s", so a percent sign in it is not read as a format.
void Log(const char* text)
{
    WriteAppLog(APP_LOG_ERROR, kSource, 0, 0, nullptr, nullptr, "%s", text);
}

}  // namespace

// Blocks until the dialog ends. A result other than IDOK is reported as kProgressCancel, and the
// worker's own result is handed back in both cases.
AddMediaServices::ProgressOutcome RunUncancellableProgress(const std::string& title, const std::string& message,
                                                           ProgressRunner::Worker worker, QWidget* parent,
                                                           bool determinate)
{
    CProgressMsgDlg dialog(title, message, std::move(worker), parent, false);
    dialog.SetDeterminate(determinate);
    dialog.SetSelfReporting(determinate);
    const int result = dialog.DoModal();
    return {result == IDOK ? kProgressOk : kProgressCancel, dialog.WorkerResult()};
}

bool RunReadBaseMediaDialog(CTVLDoc& document, const std::vector<std::string>& baseIds, bool autoStart,
                            QWidget* parent)
{
    CReadBaseMediaCustomDlg dialog(document, baseIds, autoStart, parent);
    return dialog.DoModal() == IDOK;
}

// Has to run before the main form uses its readBaseMedia window. Calls from there pass no base
// ids, whereas the add dialog passes those its presenter asks for.
void RegisterAddMediaWindows()
{
    CMainFormView::Windows().readBaseMedia = [](CTVLDoc& document, bool autoStart, QWidget* parent) {
        return RunReadBaseMediaDialog(document, {}, autoStart, parent);
    };
}

// A replaceable window, returned by reference so that it can be assigned. UpdateButtons keeps the
// parameters button disabled while it is unset.
std::function<void(CTVLDoc&, const std::string&, QWidget*)>& CAddMediaDlg::ParametersWindow()
{
    static std::function<void(CTVLDoc&, const std::string&, QWidget*)> window;
    return window;
}

CAddMediaDlg::CAddMediaDlg(CTVLDoc& document, QWidget* parent)
    : QDialog(parent), document_(document),
      presenter_(document, kAddMediaDlgTraits, static_cast<IAddMediaListView&>(*this))
{
    setObjectName("CAddMediaDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kTitleId));
    AddMediaServices& services = presenter_.Services();
    services.runProgress = [this](const std::string& title, const std::string& message,
                                  ProgressRunner::Worker worker) {
        return RunUncancellableProgress(title, message, std::move(worker), this);
    };
    services.readBaseMedia = [this](const std::vector<std::string>& ids) {
        return RunReadBaseMediaDialog(document_, ids, false, this);
    };
    // Large printers can filter by the media's kind of roll.
    filterEntries_.push_back(kAllMediaFilter);
    // Must be complete before BuildLayout, which makes one combo box item per entry.
    // OnFilterChanged relies on combo index i meaning filterEntries_[i]; index 0 is all media.
    if (document_.firstPrinterFlag)
        filterEntries_.insert(filterEntries_.end(), std::begin(kLargePrinterFilters), std::end(kLargePrinterFilters));
    // Setup writes to the label and can fill the list, so the widgets have to exist first.
    // UpdateButtons comes last to match the buttons to what Setup loaded.
    BuildLayout();
    setupMessage_ = Setup();
    UpdateButtons();
}

// The override cursor belongs to the whole application, so one left on here would outlive the
// dialog.
CAddMediaDlg::~CAddMediaDlg()
{
    while (waitCursors_ > 0) SetWaitCursor(false);
}

void CAddMediaDlg::BuildLayout()
{
    list_ = new CAddMediaListControl("list1077", kColumnIds, false, this);
    // Both callbacks end in UpdateButtons, which uses the three buttons created further down; the
    // list must therefore get no rows before this method is done.
    list_->onChecksChanged = [this] { UpdateButtons(); };
    list_->onSelectionChanged = [this] { UpdateButtons(); };
    registered_ = new QLabel(this);
    registered_->setObjectName("static1139");
    filter_ = new QComboBox(this);
    filter_->setObjectName("combo1537");
    for (uint32_t id : filterEntries_) {
        const QString text = UiText(id);
        // An entry without text is logged but still added, since leaving it out would shift the
        // later indexes against filterEntries_.
        if (text.isEmpty()) Log("fail LoadUnitId");
        filter_->addItem(text);
    }
    filter_->setCurrentIndex(0);
    // Connected after the items are in and index 0 is set; connected earlier, filling the box
    // would already run OnFilterChanged, before Setup has stored the package key.
    connect(filter_, &QComboBox::currentIndexChanged, this, &CAddMediaDlg::OnFilterChanged);

    add_ = new QPushButton(UiText(kAddId), this);
    add_->setObjectName("button1068");
    add_->setDefault(true);
    import_ = new QPushButton(UiText(kImportId), this);
    import_->setObjectName("button1071");
    const QString tooltip = UiText(kImportTooltipId);
    if (tooltip.isEmpty()) Log("fail LoadString[IDS_AM_TOOLTIP_IMPORT]");
    import_->setToolTip(tooltip);
    parameters_ = new QPushButton(UiText(kParametersId), this);
    parameters_->setObjectName("button1550");
    auto* cancel = new QPushButton(CancelText(), this);
    cancel->setObjectName("button2");
    connect(add_, &QPushButton::clicked, this, &CAddMediaDlg::OnAdd);
    connect(import_, &QPushButton::clicked, this, &CAddMediaDlg::OnImport);
    connect(parameters_, &QPushButton::clicked, this, &CAddMediaDlg::OnReferenceGuide);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(filter_);
    top->addStretch(1);
    top->addWidget(registered_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(import_);
    buttons->addWidget(parameters_);
    buttons->addStretch(1);
    buttons->addWidget(add_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    resize(720, 460);
    // The list is made first but sits below the filter.
    setTabOrder(filter_, list_);
    setTabOrder(list_, import_);
    setTabOrder(import_, parameters_);
    setTabOrder(parameters_, add_);
    setTabOrder(add_, cancel);
}

// Joins word, count, word and maximum: with "Registered: " and " / " as the words, 12 of 64 would
// read "Registered: 12 / 64". If the presenter can't give the numbers, the label keeps its text.
void CAddMediaDlg::ShowRegisteredMedia()
{
    size_t registered = 0;
    int32_t maximum = 0;
    if (!presenter_.RegisteredMedia(&registered, &maximum)) return;
    const std::string before = LoadUiString(kRegisteredTextId);
    const std::string between = LoadUiString(kMaximumTextId);
    if (before.empty() || between.empty()) Log("fail LoadStringMainStatusWord");
    registered_->setText(QString::fromStdString(before + std::to_string(registered) + between +
                                                std::to_string(maximum)));
}

// Returns 0 or the id of a message to show. It opens no message itself, because it runs in the
// constructor, before the dialog is visible.
uint32_t CAddMediaDlg::Setup()
{
    std::string key;
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_.GetPresenterKey(&key)) {
        Log("fail GetPresenterKey");
        return kAmMsgUnexpected;
    }
    // The printer is fetched just to make sure it is there; the pointer is not used further.
    if (!document_.GetPrinterMediaPresenter(key, &printer)) {
        Log("fail GetMasterPrinterPresenter");
        return kAmMsgUnexpected;
    }
    ShowRegisteredMedia();
    std::string packageKey;
    if (!document_.GetConvertPresenterKey(&packageKey)) {
        Log("fail GetConvertPresenterKey");
        return kAmMsgUnexpected;
    }
    // OnFilterChanged reads this key back to find the same package again.
    document_.SetAddPresenterKey(packageKey);
    CServerMediaPresenter* package = nullptr;
    if (!document_.GetServerMediaPresenter(packageKey, &package)) {
        Log("fail GetServerMediaPresenter");
        return kAmMsgUnexpected;
    }
    package->PutConvertedMediaIdList({});
    const std::vector<std::string> rows = package->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    // An empty package is reported with a message of its own and ShowMediaList is not called.
    if (rows.empty()) {
        Log("fail List No Media");
        return kNoMediaMessage;
    }
    return presenter_.ShowMediaList(rows);
}

// Cancel, Escape and the close button all end as IDCANCEL.
int CAddMediaDlg::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CAddMediaDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The dialog can be hidden and shown again; setupShown_ keeps the message to the first time.
    if (setupShown_ || setupMessage_ == 0) return;
    setupShown_ = true;
    // A zero timer lets the show event finish before the modal message starts its own event loop.
    // With this as context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { ShowErrorMessage(Window(), setupMessage_); });
}

void CAddMediaDlg::ShowRows(const std::vector<AddMediaRow>& rows)
{
    list_->ShowRows(rows);
}

std::vector<bool> CAddMediaDlg::CheckStates() const
{
    return list_->CheckStates();
}

// Qt stacks override cursors, so calls nest: on, on, off leaves the wait cursor showing. An off
// without a matching on is ignored, as it would remove a cursor set by someone else.
void CAddMediaDlg::SetWaitCursor(bool on)
{
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++waitCursors_;
    } else if (waitCursors_ > 0) {
        QApplication::restoreOverrideCursor();
        --waitCursors_;
    }
}

void CAddMediaDlg::SetImportBusy(bool busy)
{
    busy_ = busy;
    UpdateButtons();
}

void CAddMediaDlg::SetFilterFixed(bool fixed)
{
    if (fixed) {
        // Without the blocker, going back to index 0 would run OnFilterChanged and load the list
        // again. The earlier filter is not restored when the box is enabled later.
        const QSignalBlocker block(filter_);
        filter_->setCurrentIndex(0);
    }
    filter_->setEnabled(!fixed);
}

// The one place that decides which buttons work, called after each change of ticks, selection or
// busy state. Adding needs a ticked row and parameters a selected one; cancel stays usable even
// while busy.
void CAddMediaDlg::UpdateButtons()
{
    add_->setEnabled(!busy_ && list_->AnyChecked());
    parameters_->setEnabled(!busy_ && list_->SelectedRow() >= 0 && static_cast<bool>(ParametersWindow()));
    import_->setEnabled(!busy_);
}

// Loads the rows for the chosen entry. On each path the wait cursor is taken off before a message
// opens, so the user doesn't have to answer it under a busy cursor.
void CAddMediaDlg::OnFilterChanged(int index)
{
    CAlmAdmin::GetInstance().CountUp("SetMediaLocaleUI");
    SetWaitCursor(true);
    std::string key;
    CServerMediaPresenter* package = nullptr;
    if (!document_.GetAddPresenterKey(&key)) {
        Log("fail GetAddPresenterKey");
        SetWaitCursor(false);
        ShowErrorMessage(Window(), kAmMsgUnexpected);
        return;
    }
    if (!document_.GetServerMediaPresenter(key, &package)) {
        Log("fail GetAddPrinterPresenter");
        SetWaitCursor(false);
        ShowErrorMessage(Window(), kAmMsgUnexpected);
        return;
    }
    // An index outside the entries, such as the -1 of a combo box with no choice, falls back to
    // all media.
    const uint32_t entry = index >= 0 && static_cast<size_t>(index) < filterEntries_.size()
                               ? filterEntries_[static_cast<size_t>(index)]
                               : kAllMediaFilter;
    std::vector<std::string> rows;
    uint32_t result = 0;
    if (entry == kAllMediaFilter) {
        rows = package->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    } else {
        const int parameter = entry == 1606 ? 38 : entry == 1607 ? 39 : 37;
        result = package->GetMediaIDByMitParam(CMitData::MitParamId(parameter), "1", rows);
        if (result != 0) {
            WriteAppLog(APP_LOG_ERROR, kSource, 0, result, nullptr, nullptr, "failed to prepare media id list.");
            rows.clear();
        }
    }
    // Holds a message id, 0 for none. After a failed lookup ShowMediaList is skipped and the list
    // keeps its earlier rows.
    const uint32_t shown = result != 0 ? kAmMsgUnexpected : presenter_.ShowMediaList(rows);
    SetWaitCursor(false);
    if (shown != 0) ShowErrorMessage(Window(), shown);
}

void CAddMediaDlg::OnAdd()
{
    // With any other result the dialog stays open and the ticks can be changed for another try.
    if (presenter_.SetAddMedia() == kAmResultOk) accept();
}

void CAddMediaDlg::OnImport()
{
    presenter_.ImportMedia("", true);
    // Refreshed whatever the import's outcome, as the printer's media count may have changed.
    ShowRegisteredMedia();
    UpdateButtons();
}

void CAddMediaDlg::OnReferenceGuide()
{
    CAlmAdmin::GetInstance().CountUp("ReferenceGuideOnAddMedia");
    const int row = list_->SelectedRow();
    // The row number indexes the presenter's AddList, so list and AddList must share one order.
    // With 3 media, rows 0 to 2 pass; -1, meaning no selection, is caught before the cast.
    if (row < 0 || static_cast<size_t>(row) >= presenter_.AddList().size()) {
        Log("fail NotSelectMediaIndex");
        ShowErrorMessage(Window(), kNoSelectionMessage);
        return;
    }
    if (ParametersWindow()) ParametersWindow()(document_, presenter_.AddList()[static_cast<size_t>(row)], this);
}
