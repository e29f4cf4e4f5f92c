/*
 * Builds the main form's row of icon buttons and ties it to a presenter that decides what each
 * command does and when it is allowed. A click passes through CanRunCommand() and RunCommand() to
 * the presenter, and the button states are read again after each command and after document
 * updates. In the other direction the form is the presenter's host: it runs progress dialogs,
 * holds the wait cursor and opens the windows that are registered in the shared Windows() table.
 * The first show sets the window title and queues the printer choice.
 */
#include "win/TVL/mainform/main_form_view.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <ctime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/ui_texts.h"
#include "common/mainform/command_states.h"
#include "common/media_commands/main_form_commands.h"
#include "win/TVL/medialist/media_list_dialogs.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/tvl_app.h"

namespace {

constexpr uint32_t kHeaderTextId = 1290;
constexpr int kButtonSize = 36;
constexpr int kIconSize = 28;
// The instance state that the media sends of the editors read.
constexpr int kInstanceStateAltG = 3;

// The icon of each button: a desktop theme name, with our own SVG of the
// same name as the fallback.
const char* IconName(int controlId)
{
    // Each control id listed in ButtonGroups() needs a case here; any other id yields an empty
    // icon name.
    switch (controlId) {
    case 1262: return "printer";
    case 1264: return "list-add";
    case 1266: return "document-export";
    case 1268: return "document-save";
    case 1270: return "document-revert";
    case 1274: return "document-new";
    case 1276: return "document-edit";
    case 1281: return "help-contents";
    case 1278: return "go-up";
    case 1282: return "go-down";
    case 1284: return "edit-rename";
    case 1286: return "view-hidden";
    case 1288: return "edit-delete";
    case 332: return "document-send";
    default: return "";
    }
}

// The button groups, each in a frame: the printer; add, export, back up
// and restore; the custom media; the media list.
struct ButtonGroup {
    const char* frameName;
    std::vector<int> controls;
};
const std::vector<ButtonGroup>& ButtonGroups()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The order here is the order on screen, left to right.
    static const std::vector<ButtonGroup> groups = {
        {"static1475", {1262}},
        {"static1272", {1264, 1266, 1268, 1270}},
        {"static1292", {1274, 1276}},
        {"static1294", {1281, 1278, 1282, 1284, 1286, 1288, 332}},
    };
    return groups;
}

}  // namespace

// The application object as the presenter sees it.
class CMainFormView::Application : public IMainFormApplication {
public:
    // Keeps only a reference, so the application object must outlive the form. The getters ask it
    // on each call and therefore see later changes to the device or address text.
    explicit Application(CTVLApp& app) : app_(app) {}
    int GetLaunchMode() const override { return app_.GetLaunchMode(); }
    void SetLaunchMode(int mode) override { app_.SetLaunchMode(mode); }
    int GetUiLanguageId() const override { return app_.GetUiLanguageId(); }
    bool StartedWithPrinter() const override { return app_.startedWithPrinter; }
    void ClearStartedWithPrinter() override { app_.startedWithPrinter = false; }
    std::string DeviceText() const override { return app_.deviceText; }
    std::string AddressText() const override { return app_.addressText; }
    std::string PackageCopyPath() const override { return app_.GetPackageCopyPath(); }
    std::string PackageSourcePath() const override { return app_.GetPackageSourcePath(); }
    CTVLGaManagementLib& Analytics() override { return app_.Environment().Analytics(); }

private:
    CTVLApp& app_;
};

// One table shared by all forms. Its entries start empty and are looked up at each use, so a
// window can be registered after a form was built; its button follows at the next
// UpdateButtonStates().
CMainFormView::WindowFactories& CMainFormView::Windows()
{
    static WindowFactories windows;
    return windows;
}

// Returns a reference so that a caller can switch the choice off. It is read at the first show,
// not in the constructor, so it can still be changed between the two.
bool& CMainFormView::StartsPrinterChoice()
{
    static bool starts = true;
    return starts;
}

// The steps depend on each other: the presenter uses application_, the media commands use the
// presenter and mediaWindows_, and UpdateButtonStates() needs the presenter and the finished
// buttons. The members are declared in the same order, so destruction runs backwards and no object
// outlives what it refers to.
CMainFormView::CMainFormView(CTVLApp& app, CTVLDoc& document, QWidget* parent)
    : QFrame(parent), app_(app), document_(document), application_(std::make_unique<Application>(app))
{
    setObjectName("CMainFormView");
    setFocusPolicy(Qt::StrongFocus);
    // IMainFormHost is a private base, so the conversion has to happen here, inside the class;
    // make_unique itself could not perform it.
    presenter_ = std::make_unique<MainFormPresenter>(document_, *application_, static_cast<IMainFormHost&>(*this));
    MainFormCommandHooks& commands = presenter_->Commands();
    commands.handlers[kCmdSelectPrinter] = [this] { presenter_->DiscoverMasterPrinter(""); };
    commands.handlers[kCmdPreferences] = [this] { presenter_->OnPreferences(); };
    commands.handlers[kCmdGetOxlenMif] = [this] { presenter_->OnGetOxlenMIF(); };
    commands.handlers[kCmdClearCache] = [this] { presenter_->OnClearCache(); };
    mediaWindows_ =
        std::make_unique<MainFormMediaWindows>(document_, app.GetUiLanguageId(), app.Environment().Analytics(), this);
    mediaCommands_ = std::make_unique<MainFormMediaCommands>(*presenter_, *mediaWindows_);
    // Asked anew on each call, unlike the UI language, which is handed to mediaWindows_ once.
    mediaCommands_->operatingMode = [&app] { return app.GetOperatingMode(); };
    mediaCommands_->localTime = [] {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        return local;
    };
    mediaCommands_->Install();
    BuildLayout();
    UpdateButtonStates();
}

// Override cursors belong to the whole application, so any this form still holds would stay on
// screen after it is gone.
CMainFormView::~CMainFormView()
{
    while (waitCursors_ > 0) SetWaitCursor(false);
}

void CMainFormView::BuildLayout()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 8, 8, 12);
    column->setSpacing(6);
    header_ = new QLabel(UiText(kHeaderTextId), this);
    header_->setObjectName("static1290");
    header_->setWordWrap(true);
    column->addWidget(header_);

    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    for (const ButtonGroup& group : ButtonGroups()) {
        auto* frame = new QFrame(this);
        frame->setObjectName(group.frameName);
        frame->setFrameShape(QFrame::StyledPanel);
        frame->setFrameShadow(QFrame::Sunken);
        auto* buttons = new QHBoxLayout(frame);
        buttons->setContentsMargins(4, 4, 4, 4);
        buttons->setSpacing(0);
        for (int control : group.controls) {
            // Every id in ButtonGroups() must be known to FindMainFormButton(), because the entry
            // is used for tooltip and command without a test.
            const MainFormButton* entry = FindMainFormButton(control);
            auto* button = new QPushButton(frame);
            button->setObjectName(QString("button%1").arg(control));
            button->setFixedSize(kButtonSize, kButtonSize);
            button->setIcon(ThemedIcon(IconName(control)));
            button->setIconSize(QSize(kIconSize, kIconSize));
            const QString tip = QString::fromStdString(TooltipText(LoadUiString(entry->tooltipId)));
            button->setToolTip(tip);
            button->setAccessibleName(tip);
            // Key presses go to the focused button, not to the form; the filter lets the form see
            // Tab and Alt+G first.
            button->installEventFilter(this);
            const int command = entry->command;
            connect(button, &QPushButton::clicked, this, [this, command] {
                // Asked again at the click, since the state may have changed since the buttons
                // were last updated.
                if (CanRunCommand(command)) RunCommand(command);
            });
            // The media-list group keeps the update button apart.
            if (control == 332) buttons->addSpacing(12);
            buttons->addWidget(button);
            buttons_[control] = button;
        }
        row->addWidget(frame);
    }
    row->addStretch(1);
    // The buttons sit at the foot of the form, under the header's lines.
    column->addStretch(1);
    column->addLayout(row);
}

// Returns null for an id that has no button; the callers in this class test for it.
QPushButton* CMainFormView::Button(int controlId) const
{
    const auto found = buttons_.find(controlId);
    return found == buttons_.end() ? nullptr : found->second;
}

void CMainFormView::showEvent(QShowEvent* event)
{
    QFrame::showEvent(event);
    // Show events come again whenever the form is hidden and shown, but the start must run once.
    if (!initialised_) {
        initialised_ = true;
        InitialUpdate();
    }
}

void CMainFormView::InitialUpdate()
{
    // A form without a parent is its own window, and then its title is left alone.
    if (QWidget* top = window(); top != nullptr && top != this) top->setWindowTitle(UiText(kAppNameId));
    if (!StartsPrinterChoice()) return;
    // The choice runs once the window is up, as a posted message would.
    const MainFormPresenter::StartDecision decision = presenter_->DecideStart();
    // The decision is taken now and copied into the timer call, which runs on the next pass of the
    // event loop. With the form as context, the call is dropped if the form is destroyed first.
    QTimer::singleShot(0, this, [this, decision] { presenter_->RunStart(decision); });
}

void CMainFormView::OnUpdate(IDocumentView*, const CUpdateViewHint* hint)
{
    // An update without a hint also refreshes the buttons; only a name or visibility change leaves
    // them as they are.
    if (hint != nullptr && hint->code == kHintMediaNameOrVisibility) return;
    UpdateButtonStates();
}

void CMainFormView::UpdateButtonStates()
{
    // Gathered once for the whole loop, so all buttons are judged by the same state.
    const CommandStateInputs inputs = presenter_->StateInputs();
    for (const MainFormButton& entry : kMainFormButtons)
        if (QPushButton* button = Button(entry.controlId))
            button->setEnabled(presenter_->CanRunCommand(entry.command, inputs));
    if (CMainFrame* frame = GetMainFrame()) frame->ShowStoredCopyNotice(presenter_->WorksFromStoredCopy());
}

bool CMainFormView::CanRunCommand(int command) const
{
    return presenter_->CanRunCommand(command);
}

void CMainFormView::RunCommand(int command)
{
    presenter_->RunCommand(command);
    // Reads the states again even if the command sent no document update.
    UpdateButtonStates();
}

void CMainFormView::WaitForBackgroundWork()
{
    presenter_->WaitForStoredCopy();
}

void CMainFormView::focusInEvent(QFocusEvent* event)
{
    QFrame::focusInEvent(event);
    // Focus given to the form itself moves on to the printer button. A disabled button does not
    // accept focus, so in that case it stays with the form.
    if (QPushButton* first = Button(1262)) first->setFocus(Qt::OtherFocusReason);
}

bool CMainFormView::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_G && (key->modifiers() & Qt::AltModifier)) app_.SetInstanceState(kInstanceStateAltG);
        // Qt reports Shift+Tab as Key_Backtab. Returning true swallows the key, so Qt does not
        // move the focus a second time; Alt+G is passed on after it is noted.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) && TakeTab(key->key() == Qt::Key_Backtab))
            return true;
    }
    return QFrame::eventFilter(watched, event);
}

// Looks only at the outermost enabled button and returns false elsewhere, which leaves the key to
// Qt. With 332 disabled and 1288 enabled, Tab on 1286 returns false and moves within the row,
// while Tab on 1288 makes two view steps and returns true. Going back, only 1262 counts, with four
// steps.
bool CMainFormView::TakeTab(bool backwards)
{
    const auto enabled = [this](int id) { return Button(id) != nullptr && Button(id)->isEnabled(); };
    const auto focused = [this](int id) { return Button(id) != nullptr && Button(id)->hasFocus(); };
    int times = 0;
    if (backwards) {
        if (enabled(1262) && focused(1262)) times = 4;
    } else if (enabled(332)) {
        if (focused(332)) times = 2;
    } else if (enabled(1288)) {
        if (focused(1288)) times = 2;
    } else if (enabled(1262) && !enabled(1264)) {
        if (focused(1262)) times = 2;
    }
    for (int i = 0; i < times; ++i) document_.ActivateNextView();
    return times != 0;
}

// ---------------------------------------------------------------- IMainFormHost

IMainFormHost::ProgressResult CMainFormView::RunProgress(const std::string& title, const std::string& message,
                                                         ProgressRunner::Worker worker, std::function<void()> cancel)
{
    // The wait cursor would hide the dialog's own.
    const int held = waitCursors_;
    // Pops every cursor the form holds and pushes the same number back afterwards. waitCursors_ is
    // left unchanged, so with two held, the two later SetWaitCursor(false) calls still match.
    for (int i = 0; i < held; ++i) QApplication::restoreOverrideCursor();
    CProgressMsgDlg dialog(title, message, std::move(worker), this, true, std::move(cancel));
    const int result = dialog.DoModal();
    for (int i = 0; i < held; ++i) QApplication::setOverrideCursor(Qt::WaitCursor);
    // Any result other than IDOK counts as cancelled; the worker's own result is passed along in
    // both cases.
    return {result == IDOK ? kProgressOk : kProgressCancel, dialog.WorkerResult()};
}

ProgressRunner::Post CMainFormView::BackgroundPost()
{
    // Qt drops what is still queued for the form when it goes.
    return [this](std::function<void()> event) {
        // Queued delivery runs the event on the form's thread, even when a worker thread posts it.
        // The returned function holds a plain pointer to the form and must not be called after the
        // form is destroyed.
        QMetaObject::invokeMethod(this, std::move(event), Qt::QueuedConnection);
    };
}

void CMainFormView::WaitUntil(const std::function<bool()>& ended)
{
    if (ended()) return;
    // The window keeps painting; what the user does meanwhile waits in the
    // queue until the wait is over.
    SetWaitCursor(true);
    // WaitForMoreEvents sleeps until an event arrives, so whatever makes ended() true must also
    // post one to this thread, as BackgroundPost() does. Otherwise the loop would not look again.
    while (!ended())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    SetWaitCursor(false);
}

void CMainFormView::SetWaitCursor(bool on)
{
    // Calls may nest, and each true needs its own false. A false without a matching true is
    // ignored, so a cursor set elsewhere is not removed.
    if (on) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        ++waitCursors_;
    } else if (waitCursors_ > 0) {
        QApplication::restoreOverrideCursor();
        --waitCursors_;
    }
}

bool CMainFormView::HasWindow(MainFormWindow window) const
{
    const WindowFactories& windows = Windows();
    switch (window) {
    case MainFormWindow::kSelectMasterPrinter: return static_cast<bool>(windows.chooseRegisteredPrinter);
    case MainFormWindow::kDiscoverMasterPrinter: return static_cast<bool>(windows.discoverPrinter);
    case MainFormWindow::kReadBaseMedia: return static_cast<bool>(windows.readBaseMedia);
    case MainFormWindow::kPreferences: return static_cast<bool>(windows.preferences);
    case MainFormWindow::kClearCache: return static_cast<bool>(windows.clearCache);
    }
    // Reached only by a value outside the cases above, which then counts as a missing window.
    return false;
}

PrinterChoiceOutcome CMainFormView::ChooseRegisteredPrinter(const std::vector<PrinterConnectIdItem>& entries)
{
    // Calling an empty std::function would throw, so a missing window gives a default outcome
    // instead. The functions below test their entries for the same reason.
    if (!Windows().chooseRegisteredPrinter) return {};
    return Windows().chooseRegisteredPrinter(document_, entries, this);
}

bool CMainFormView::DiscoverPrinter(const std::string& productIdFilter, bool* notConnected)
{
    // A missing window looks like a cancelled one to the caller, and *notConnected is left
    // untouched.
    if (!Windows().discoverPrinter) return false;
    return Windows().discoverPrinter(document_, productIdFilter, notConnected, this);
}

bool CMainFormView::ShowReadBaseMedia(bool autoStart)
{
    return Windows().readBaseMedia && Windows().readBaseMedia(document_, autoStart, this);
}

void CMainFormView::ShowPreferences()
{
    if (Windows().preferences) Windows().preferences(this);
}

void CMainFormView::ShowClearCache()
{
    if (Windows().clearCache) Windows().clearCache(document_, this);
}
