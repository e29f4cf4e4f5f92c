/*
 * Lists the media of a package with check boxes and registers the checked ones in the printer.
 * Setup() fills the caption, printer name, count and list, at the latest on the first show event.
 * Add first checks for room in the printer, then lets the presenter prepare the media and runs the
 * update behind a progress window. Import, deletion and a failed update refresh what is shown, and
 * the checked ids are carried over the latter two. The printer and package presenters are looked
 * up in the document by key when needed, not stored here.
 */
#include "win/TVL/medialist/select_add_media_dlg.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

#include "common/add_media/update_media.h"
#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/batch/command_line_admin.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "common/shell/licence_agreement_presenter.h"
#include "common/shell/main_menu.h"
#include "win/TVL/medialist/add_media_dlg.h"
#include "win/TVL/medialist/add_media_list_control.h"
#include "win/TVL/shell/about_dlg.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/tvl_app.h"

namespace {

constexpr const char* kSource = "CSelectAddMediaDlg";
constexpr uint32_t kTitleId = 364;
constexpr uint32_t kColumnIds[4] = {1822, 1823, 1824, 1825};
constexpr uint32_t kStepFormatId = 1837;
constexpr uint32_t kPrinterFormatId = 1795;
constexpr uint32_t kRegisteredTextId = 1835;
constexpr uint32_t kMaximumTextId = 1836;
constexpr uint32_t kImportTooltipId = 1783;
constexpr uint32_t kExcessFormatId = 1840;
constexpr uint32_t kUpdatedMessage = 1340;
constexpr uint32_t kImportId = 1799;
constexpr uint32_t kDeleteId = 1800;
constexpr uint32_t kAddId = 1803;
// Returned by the remove window and passed on as this dialog's own result. It has to stay distinct
// from IDOK and IDCANCEL, or DoModal() could not report it.
constexpr int kRemoveEndsFlow = 3;

void Log(unsigned code, const char* text)
{
    // The text goes in as an argument of "%s", so a percent sign in it is not read as an insert.
    WriteAppLog(APP_LOG_ERROR, kSource, 0, code, nullptr, nullptr, "%s", text);
}

// `format` with its printf inserts ("%s", "%d", "%ld", "%lu") replaced by
// the values in order; the language tables' formats are never handed to
// printf.
std::string FillFormat(const std::string& format, const std::vector<std::string>& values)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        // Ordinary characters are copied, and so is a percent sign that ends the format, as
        // nothing follows it to form an insert.
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        // Skips any run of "l", so "%d", "%ld" and "%lu" are handled alike. For "%lu" at position
        // 0, `end` stops at 2, and the loop goes on at 3.
        size_t end = i + 1;
        while (end < format.size() && format[end] == 'l') ++end;
        if (end < format.size() && (format[end] == 's' || format[end] == 'd' || format[end] == 'u')) {
            // An insert without a value left is dropped, and surplus values are ignored. "%d of
            // %d" with {"2", "3"} gives "2 of 3"; with {"2"} it gives "2 of ".
            if (next < values.size()) out += values[next++];
            i = end;
        } else if (format[i + 1] == '%') {
            out += '%';
            ++i;
        } else {
            // An unknown insert is kept as it stands: only the percent sign is copied here, and
            // the next rounds copy the rest.
            out += format[i];
        }
    }
    return out;
}

}  // namespace

// Returns a reference so that the hook can be assigned through it. The function is empty until
// then, and being a local static it exists from the first call, whatever the start-up order of
// other globals.
std::function<CSelectAddMediaDlg::RemoveOutcome(CTVLDoc&, QWidget*)>& CSelectAddMediaDlg::RemoveMediaWindow()
{
    static std::function<RemoveOutcome(CTVLDoc&, QWidget*)> window;
    return window;
}

CSelectAddMediaDlg::CSelectAddMediaDlg(CTVLDoc& document, QWidget* parent)
    : QDialog(parent), document_(document),
      presenter_(document, kSelectAddMediaDlgTraits, static_cast<IAddMediaListView&>(*this))
{
    setObjectName("CSelectAddMediaDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The plain title is kept because SetCaption() builds the window title from it each time;
    // appending to the current title would repeat the step text.
    templateTitle_ = UiText(kTitleId);
    setWindowTitle(templateTitle_);
    AddMediaServices& services = presenter_.Services();
    services.runProgress = [this](const std::string& title, const std::string& message,
                                  ProgressRunner::Worker worker) {
        return RunUncancellableProgress(title, message, std::move(worker), this);
    };
    // Lets the presenter open the read dialog for the given ids without depending on a window
    // class. The `false` turns auto start off.
    services.readBaseMedia = [this](const std::vector<std::string>& ids) {
        return RunReadBaseMediaDialog(document_, ids, false, this);
    };
    BuildLayout();
}

CSelectAddMediaDlg::~CSelectAddMediaDlg()
{
    while (waitCursors_ > 0) SetWaitCursor(false);
}

void CSelectAddMediaDlg::BuildLayout()
{
    printer_ = new QLabel(this);
    printer_->setObjectName("static1795");
    registered_ = new QLabel(this);
    registered_->setObjectName("static1801");
    list_ = new CAddMediaListControl("list1798", kColumnIds, true, this);
    list_->onChecksChanged = [this] { UpdateAddButton(); };
    import_ = new QPushButton(UiText(kImportId), this);
    import_->setObjectName("button1799");
    const QString tooltip = UiText(kImportTooltipId);
    if (tooltip.isEmpty()) Log(0, "fail LoadString[IDS_AM_TOOLTIP_IMPORT]");
    import_->setToolTip(tooltip);
    delete_ = new QPushButton(UiText(kDeleteId), this);
    delete_->setObjectName("button1800");
    // Tested once, when the layout is built: the hook has to be set before this dialog is
    // constructed for the button to be usable.
    delete_->setEnabled(static_cast<bool>(RemoveMediaWindow()));
    add_ = new QPushButton(UiText(kAddId), this);
    add_->setObjectName("button1803");
    add_->setDefault(true);
    auto* cancel = new QPushButton(CancelText(), this);
    cancel->setObjectName("button2");
    // The empty path and the 1 mark an import started by the user; ImportMedia() then also
    // refreshes the count and the Add button.
    connect(import_, &QPushButton::clicked, this, [this] { ImportMedia("", 1); });
    connect(delete_, &QPushButton::clicked, this, &CSelectAddMediaDlg::OnDeleteRegisteredMedia);
    connect(add_, &QPushButton::clicked, this, &CSelectAddMediaDlg::OnAdd);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* top = new QHBoxLayout;
    top->addWidget(printer_, 1);
    top->addWidget(registered_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(import_);
    buttons->addWidget(delete_);
    buttons->addStretch(1);
    buttons->addWidget(add_);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(BuildMenu());
    layout->addLayout(top);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);
    resize(720, 460);
    // No rows exist yet; UpdateAddButton() enables Add once something is checked.
    add_->setEnabled(false);
}

QMenuBar* CSelectAddMediaDlg::BuildMenu()
{
    auto* bar = new QMenuBar(this);
    QMenu* help = bar->addMenu(UiText(kMenuHelpTitleId));
    help->setObjectName(QString("menu%1").arg(kMenuHelpTitleId));
    CTVLApp* app = GetTVLApp();
    // Without analytics there is no privacy policy to show.
    if (app != nullptr && app->Environment().Analytics().IsEnabled()) {
        QAction* privacy = help->addAction(UiText(kCmdPrivacyPolicy));
        privacy->setObjectName(QString("command%1").arg(kCmdPrivacyPolicy));
        // `app` is captured by value and was tested above, so the handler needs no null check of
        // its own.
        connect(privacy, &QAction::triggered, this, [app] {
            CLicenceAgreementDlg dialog(nullptr);
            CLicenceAgreementPresenter presenter(dialog, app->Environment().Analytics());
            dialog.exec();
        });
    }
    QAction* about = help->addAction(UiText(kCmdAbout));
    about->setObjectName(QString("command%1").arg(kCmdAbout));
    connect(about, &QAction::triggered, this, [this] { CAboutDlg(this).exec(); });
    return bar;
}

int CSelectAddMediaDlg::SetStep(int currentStep, int stepCount)
{
    currentStep_ = currentStep;
    stepCount_ = stepCount;
    return 0;
}

int CSelectAddMediaDlg::SetCaption()
{
    const std::string step =
        FillFormat(LoadUiString(kStepFormatId), {std::to_string(currentStep_), std::to_string(stepCount_)});
    // The step text is joined without a separator, so any space or bracket between title and step
    // has to come from the format text.
    setWindowTitle(templateTitle_ + QString::fromStdString(step));
    return 0;
}

// Finds the presenter of the document's current printer in two lookups, key first. Either failure
// is logged and gives null, which callers must check.
CPrinterMediaPresenter* CSelectAddMediaDlg::MasterPrinter() const
{
    std::string key;
    if (!document_.GetPresenterKey(&key)) {
        Log(0, "fail GetPresenterKey");
        return nullptr;
    }
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_.GetPrinterMediaPresenter(key, &printer)) {
        Log(0, "fail GetPrinterMediaPresenter");
        return nullptr;
    }
    return printer;
}

int CSelectAddMediaDlg::SetPrinterName()
{
    CPrinterMediaPresenter* printer = MasterPrinter();
    if (printer == nullptr) return kAmResultFailed;
    const CPrinterDiscoverData& data = printer->GetConnector().GetDiscoverData();
    printer_->setText(QString::fromStdString(FillFormat(
        LoadUiString(kPrinterFormatId), {data.GetItem(kDiscoverItemDeviceName), data.GetItem(kDiscoverItemPort)})));
    return 0;
}

int CSelectAddMediaDlg::SetRegisteredMedia()
{
    size_t registered = 0;
    int32_t maximum = 0;
    // A failed query leaves the label unchanged and is returned as a failure, which stops
    // RefreshUI() before it touches the list.
    if (!presenter_.RegisteredMedia(&registered, &maximum)) return kAmResultFailed;
    const std::string before = LoadUiString(kRegisteredTextId);
    const std::string between = LoadUiString(kMaximumTextId);
    if (before.empty() || between.empty()) Log(0, "fail LoadStringMainStatusWord");
    // With 12 registered and a maximum of 50, the label reads first text, 12, second text, 50. A
    // missing text is only logged and the numbers still appear.
    registered_->setText(QString::fromStdString(before + std::to_string(registered) + between +
                                                std::to_string(maximum)));
    return 0;
}

// Brings the count, list and Add button up to date. `checked` names the ids to tick again.
// `rebuild` allows the rows to be taken from the package's own order instead of the presenter's
// list; Setup() asks for that, while later refreshes keep the present list.
int CSelectAddMediaDlg::RefreshUI(std::vector<std::string> checked, bool rebuild)
{
    if (const int result = SetRegisteredMedia(); result != 0) {
        Log(static_cast<unsigned>(result), "fail setRegisterdMedia");
        return result;
    }
    // Disabled first, so that Add stays off on each early return below; only a list that was shown
    // reaches UpdateAddButton().
    add_->setEnabled(false);
    std::string key;
    // Without a package chosen for adding, the one chosen for conversion is used and recorded as
    // the add package, so later lookups find the same one.
    if (!document_.GetAddPresenterKey(&key)) {
        if (!document_.GetConvertPresenterKey(&key)) {
            Log(0, "fail GetConvertPresenterKey");
            return kAmResultFailed;
        }
        document_.SetAddPresenterKey(key);
    }
    CServerMediaPresenter* package = nullptr;
    if (!document_.GetServerMediaPresenter(key, &package)) {
        Log(0, "fail GetServerMediaPresenter");
        return kAmResultFailed;
    }
    package->PutConvertedMediaIdList({});
    // Read before the rebuild test because that test needs it: an empty list falls back to the
    // package's order even for another model.
    std::vector<std::string> rows = presenter_.AddList();
    // Another model's package lists only the custom media that can be
    // converted; the rest of it could never be sent.
    if (rebuild && (presenter_.SameModel() || rows.empty()))
        rows = package->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    if (rows.empty()) {
        Log(kAmResultFailed, "fail List No Media");
        return kAmResultFailed;
    }
    // A result other than 0 is the id of the message to show. Callers get the general failure code
    // instead.
    if (const uint32_t shown = presenter_.ShowMediaList(rows, checked); shown != 0) {
        Log(kAmResultFailed, "fail ShowMediaList");
        ShowErrorMessage(Window(), shown);
        return kAmResultFailed;
    }
    UpdateAddButton();
    return 0;
}

// Runs the steps in order and stops at the first failure; `step` then names the step that failed
// for the log. The flag set first keeps showEvent() from running the setup again when a caller has
// already done so.
int CSelectAddMediaDlg::Setup()
{
    setupDone_ = true;
    int result = SetCaption();
    const char* step = "SetCaption";
    if (result == 0) {
        result = SetPrinterName();
        step = "SetPrinterName";
    }
    if (result == 0) {
        result = RefreshUI({}, true);
        step = "RefreshUI";
    }
    if (result != 0) Log(static_cast<unsigned>(result), step);
    // Kept so that a failure from before the dialog was visible can still be reported when it is
    // shown.
    setupFailure_ = result;
    return result;
}

int CSelectAddMediaDlg::DoModal()
{
    const int result = exec();
    // Only acceptance and the code 3 are told apart; everything else, including closing the
    // window, becomes IDCANCEL.
    return result == QDialog::Accepted ? IDOK : result == kRemoveEndsFlow ? kRemoveEndsFlow : IDCANCEL;
}

void CSelectAddMediaDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!setupDone_) Setup();
    // The failure is reported on one show event only, even if the dialog is hidden and shown
    // again.
    if (setupShown_ || setupFailure_ == 0) return;
    setupShown_ = true;
    // Queued so that the message box opens after the show event has finished. With `this` as
    // context, the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, this, [this] { ShowErrorMessage(Window(), kAmMsgUnexpected); });
}

int CSelectAddMediaDlg::ImportMedia(const std::string& path, int fromButton)
{
    const int result = presenter_.ImportMedia(path, fromButton == 1);
    // Refreshed whatever the result, so the display matches the document after a failed or
    // cancelled import as well. Other callers refresh for themselves.
    if (fromButton == 1) {
        SetRegisteredMedia();
        UpdateAddButton();
    }
    return result;
}

void CSelectAddMediaDlg::ShowRows(const std::vector<AddMediaRow>& rows)
{
    list_->ShowRows(rows);
}

std::vector<bool> CSelectAddMediaDlg::CheckStates() const
{
    return list_->CheckStates();
}

void CSelectAddMediaDlg::SetWaitCursor(bool on)
{
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors form a stack in Qt, so each one set needs one restore. The counter
        // keeps this dialog from taking back a cursor set elsewhere.
        ++waitCursors_;
    } else if (waitCursors_ > 0) {
        QApplication::restoreOverrideCursor();
        --waitCursors_;
    }
}

void CSelectAddMediaDlg::SetImportBusy(bool busy)
{
    // Stored before UpdateAddButton() reads it. While an import runs, Import and Add are both off;
    // afterwards Add returns only if a row is checked.
    busy_ = busy;
    import_->setEnabled(!busy);
    UpdateAddButton();
}

void CSelectAddMediaDlg::UpdateAddButton()
{
    add_->setEnabled(!busy_ && list_->AnyChecked());
}

// Returns true when Add must stop: the excess could not be determined, or there is at least one
// medium too many. An excess of 0 or less returns false and lets Add continue.
bool CSelectAddMediaDlg::CheckMaxRegistration()
{
    long long excess = 0;
    if (!presenter_.ExcessOfChecked(&excess)) return true;
    if (excess < 1) return false;
    const std::string format = LoadUiString(kExcessFormatId);
    if (format.empty()) Log(0, "fail LoadTempMsg");
    CAlmAdmin::GetInstance().CountUp(document_.firstPrinterFlag
                                         ? "MediaRegistrationIsMaxWithAddUIbyAddMediaModeForLargePrinter"
                                         : "MediaRegistrationIsMaxWithAddUIbyAddMediaModeForA2A3Model");
    // The number of media too many is put into the question. Answering Yes opens the removal
    // window, but the method still returns true, so the user presses Add again and the room is
    // checked anew.
    if (ShowInfoText(Window(), FillFormat(format, {std::to_string(excess)}), MB_YESNO | MB_ICONINFORMATION) ==
        IDYES)
        OnDeleteRegisteredMedia();
    return true;
}

void CSelectAddMediaDlg::OnDeleteRegisteredMedia()
{
    if (!RemoveMediaWindow()) return;
    // Taken before the removal window opens, because the refresh after a deletion builds the list
    // again and needs these ids to restore the ticks.
    const std::vector<std::string> checked = GetCheckedMediaIdList();
    const RemoveOutcome outcome = RemoveMediaWindow()(document_, this);
    // The remove window's code 3 ends this dialog as well, with the same code, so that the caller
    // sees it too. No refresh is attempted.
    if (outcome.result == kRemoveEndsFlow) {
        done(kRemoveEndsFlow);
        return;
    }
    // A window closed without deleting anything changes nothing here, so the list and its ticks
    // are left alone.
    if (outcome.deleted && RefreshUI(checked, false) != 0) Log(0, "fail RefreshUI");
}

void CSelectAddMediaDlg::OnAdd()
{
    // Comes before SetAddMedia(), so nothing is prepared for a selection that does not fit.
    if (CheckMaxRegistration()) return;
    const int addMedia = 0;
    CTVLGaManagementLib::GetInstance().SetFunction(&addMedia);
    if (const int prepared = presenter_.SetAddMedia(); prepared != 0) {
        // A stopped preparation is not logged as an error, but like any other nonzero result it
        // leaves the dialog open.
        if (prepared != kAmResultStopped) Log(static_cast<unsigned>(prepared), "fail SetAddMedia");
        return;
    }
    if (const int sent = StartUpdate(); sent != 0) {
        Log(static_cast<unsigned>(sent), "fail StartUpdate");
        return;
    }
    CTVLApp* app = GetTVLApp();
    // The success message is shown only when the program was launched in this mode; otherwise the
    // dialog just closes.
    if (app != nullptr && app->GetLaunchMode() == kLaunchAddMediaPrinter) ShowInfoMessage(Window(), kUpdatedMessage);
    accept();
}

// Sends the prepared media to the current printer and returns 0 or the worker's failure code. The
// checked ids are read at the start so that the list can be restored after a failure.
int CSelectAddMediaDlg::StartUpdate()
{
    const std::vector<std::string> checked = GetCheckedMediaIdList();
    CPrinterMediaPresenter* printer = MasterPrinter();
    if (printer == nullptr) {
        Log(0, "fail GetMasterPrinterPresenter");
        return kAmResultFailed;
    }
    // Shared between this method and the worker's copy of the pointer: the worker runs on these
    // arguments, and `refusedCount` is read from them afterwards.
    auto args = std::make_shared<UpdateMediaArgs>();
    args->document = &document_;
    args->language = GetCurrentUiLanguageId();
    args->printer = printer;
    const std::string title = LoadUiString(kAmProgressTitleId);
    const std::string message = LoadUiString(kUpdateProgressMessageId);
    if (title.empty() || message.empty()) Log(0, "fail LoadStrinReadMediaDialogWord");
    UpdateMediaServices services = UpdateMediaServices::Defaults();
    CTVLApp* app = GetTVLApp();
    const int instanceState = app != nullptr ? app->GetInstanceState() : 0;
    // The instance state is read here and captured as a number, so the worker gets a fixed value
    // and does not call the application object. Without an application it is 0.
    services.instanceState = [instanceState] { return instanceState; };
    const AddMediaServices::ProgressOutcome run = RunUncancellableProgress(
        title, message,
        [args, services](ProgressReporter& reporter) { return ThreadUpdateMedia(*args, reporter, services); }, this,
        true);
    if (run.dialogResult != kProgressOk) return 0;
    if (run.workerResult != 0) {
        const uint32_t id = UpdateFailureMessage(run.workerResult);
        std::string text = LoadUiString(id);
        if (text.empty()) Log(0, "fail LoadString");
        // This message takes the count of refused media. With `refusedCount` 2, its first insert
        // becomes "2"; the other messages are shown as loaded.
        if (id == 1318) text = FillFormat(text, {std::to_string(args->refusedCount)});
        ShowErrorText(Window(), text, MB_OK | MB_ICONERROR, id);
        Log(static_cast<unsigned>(run.workerResult), "fail ThreadUpdateMedia");
        // The count and list are read again after the failure, with the earlier ticks restored, so
        // the user can try again from the current state.
        if (RefreshUI(checked, false) != 0) Log(0, "fail RefreshUI");
        return run.workerResult;
    }
    // The update has succeeded by now, so a failure to write the local media file is logged but
    // does not change the result.
    if (const int32_t updated = printer->UpdateLocalPrinterMediaFile(); updated != 0)
        Log(static_cast<unsigned>(updated), "fail UpdateLocalPrinterMediaFile");
    return 0;
}
