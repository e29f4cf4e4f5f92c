/*
 * Lays out the main window: a form on top, a row of lists and spacers below, a menu and a status
 * bar. Panes come from replaceable factories, and those that are document views are registered
 * with the document, which can ask the frame which one is active or move the focus. Menu commands
 * are either handled here or passed to the form after it agrees to run them. Closing passes
 * through one check that may ask about unsaved edits, saves the placement and then waits for the
 * form's background work. The document must outlive the frame, whose destructor still uses it.
 */
#include "win/TVL/shell/main_frame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QVBoxLayout>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/message_box.h"
#include "common/shell/frame_placement.h"
#include "common/shell/licence_agreement_presenter.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/mainform/media_category_view.h"
#include "win/TVL/mainform/printer_media_list_view.h"
#include "win/TVL/shell/about_dlg.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/shell/window_sizing.h"
#include "win/TVL/tvl_app.h"

namespace {

// Set by the constructor and cleared by the destructor, so it is null while no frame exists.
CMainFrame* g_frame = nullptr;

constexpr uint32_t kMsgConfirmQuit = 1303;

// A blank pane: the spacers beside the lists, and the views not yet built.
// Once it has the keyboard focus a key press passes the focus on.
class CSplitView : public QWidget, public IDocumentView {
public:
    CSplitView(CTVLDoc& document, const char* name, QWidget* parent) : QWidget(parent), document_(document)
    {
        setObjectName(name);
        setFocusPolicy(Qt::ClickFocus);
    }
    // A spacer shows nothing from the document, so there is nothing to refresh.
    void OnUpdate(IDocumentView*, const CUpdateViewHint*) override {}

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Accepting the key stops it here, so the parent widgets do not handle it as well.
        event->accept();
        document_.ActivateNextView();
    }

private:
    CTVLDoc& document_;
};

// The key the media list runs a command on, as the menu shows it beside
// the command (text after a tab); the list alone takes the key.
QString KeyHint(int command)
{
    for (const auto& [listCommand, key] : CPrinterMediaListView::CommandKeys())
        if (listCommand == command) return "\t" + QKeySequence(key).toString(QKeySequence::NativeText);
    // Commands without a list key get an empty hint, so their caption has no tab.
    return {};
}

struct MenuItem {
    int command;
    bool separatorBefore = false;
};

}  // namespace

CMainFrame* GetMainFrame()
{
    return g_frame;
}

CMainFrame::PaneFactories& CMainFrame::Panes()
{
    // Created on first use and returned by reference: a factory replaced before a frame is
    // constructed is the one that frame uses.
    static PaneFactories factories{
        [](CTVLApp& app, CTVLDoc& document, QWidget* parent) { return new CMainFormView(app, document, parent); },
        [](CTVLApp&, CTVLDoc& document, QWidget* parent) { return new CMediaCategoryView(document, parent); },
        [](CTVLApp& app, CTVLDoc& document, QWidget* parent) {
            return new CPrinterMediaListView(document, app.GetUiLanguageId(), parent);
        },
    };
    return factories;
}

CMainFrame::CMainFrame(CTVLApp& app, CTVLDoc& document, QWidget* parent)
    : QMainWindow(parent), app_(app), document_(document)
{
    g_frame = this;
    setObjectName("CMainFrame");
    setWindowTitle(UiText(kAppNameId));
    setWindowIcon(ApplicationIcon());
    setMinimumSize(kMainFrameMinWidth, kMainFrameMinHeight);
    // Runs before the panes are created, so nothing in it may need the form. The command states
    // are worked out again whenever a menu opens.
    BuildMenu();

    status_ = new QLabel(this);
    status_->setObjectName("statusPane1");
    status_->setProperty("tvlMayBeEmpty", true);
    statusBar()->addWidget(status_, 1);
    storedCopy_ = new QLabel(UiText(kStoredCopyStatusId), this);
    storedCopy_->setObjectName("statusStoredCopy");
    QFont bold = storedCopy_->font();
    bold.setBold(true);
    storedCopy_->setFont(bold);
    // Permanent widgets sit at the right end and are not covered by temporary status messages.
    statusBar()->addPermanentWidget(storedCopy_);
    storedCopy_->hide();

    // The form on top; below it spacer, categories, spacer, media list,
    // spacer. Only the media list grows.
    auto* client = new QWidget(this);
    auto* column = new QVBoxLayout(client);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget* form = AddPane(Panes().form(app_, document_, client));
    // The form is at most its fixed height; with a short header it takes
    // only what it needs, so the buttons sit right under the text.
    form->setMaximumHeight(kMainFormHeight);
    form->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    column->addWidget(form);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A null name marks a slot for a real pane: index 1 takes the categories and index 3 the media
    // list, while 0, 2 and 4 become spacers. The index also selects the width, so names, widths
    // and the tests on i must change together.
    const char* spacerNames[] = {"CSplitView0", nullptr, "CSplitView2", nullptr, "CSplitView4"};
    for (int i = 0; i < 5; ++i) {
        QWidget* pane = nullptr;
        if (spacerNames[i] != nullptr) pane = new CSplitView(document_, spacerNames[i], client);
        else if (i == 1) pane = Panes().categories(app_, document_, client);
        else pane = Panes().mediaList(app_, document_, client);
        AddPane(pane);
        if (i == 3) pane->setMinimumWidth(kMediaListMinWidth);
        else pane->setFixedWidth(kPaneColumnWidths[i]);
        // Stretch 1 gives the media list all the extra width; the other columns keep their fixed
        // width.
        row->addWidget(pane, i == 3 ? 1 : 0);
    }
    column->addLayout(row, 1);
    setCentralWidget(client);

    // The cast gives null if the factory's form does not offer the command interface; the form
    // commands then stay disabled.
    if (formCommands_ == nullptr) formCommands_ = dynamic_cast<IMainFormCommands*>(form);
    // Comes last, so that the document finds every pane in place when it asks for or changes the
    // active view.
    document_.SetViewActivation(this);
}

CMainFrame::~CMainFrame()
{
    // This body runs before Qt deletes the child widgets, so the views can still be taken out of
    // the document here. Later would leave it with pointers to deleted views.
    document_.SetViewActivation(nullptr);
    for (const auto& pane : panes_)
        if (pane.second != nullptr) document_.RemoveView(pane.second);
    // A frame constructed later may have taken the pointer over; that one must stay registered.
    if (g_frame == this) g_frame = nullptr;
}

QWidget* CMainFrame::AddPane(QWidget* pane)
{
    // A pane need not be a view. One that is not is recorded with a null view and stays unknown to
    // the document, which is why later loops over the panes test for null.
    auto* view = dynamic_cast<IDocumentView*>(pane);
    panes_.emplace_back(pane, view);
    if (view != nullptr) document_.AddView(view);
    return pane;
}

void CMainFrame::BuildMenu()
{
    const struct {
        uint32_t title;
        std::vector<MenuItem> items;
    } menus[] = {
        {kMenuFileTitleId,
         {{kCmdSelectPrinter}, {kCmdGetOxlenMif}, {kCmdClearCache}, {kCmdPreferences, true}, {kCmdExit, true}}},
        {kMenuMediaTitleId,
         {{kCmdAddMedia},
          {kCmdExportMedia},
          {kCmdBackupMedia},
          {kCmdRestoreMedia},
          {kCmdCreateCustomMedia, true},
          {kCmdEditCustomMedia},
          {kCmdPaperReference},
          {kCmdMoveMediaUp, true},
          {kCmdMoveMediaDown},
          {kCmdChangeMediaName},
          {kCmdShowHideMedia},
          {kCmdDeleteMedia},
          {kCmdUpdatePrinter, true}}},
        {kMenuHelpTitleId, {{kCmdWebManual}, {kCmdPrivacyPolicy}, {kCmdAbout, true}}},
    };
    // Without analytics there is no privacy policy to show.
    const bool analytics = app_.Environment().Analytics().IsEnabled();
    for (const auto& menu : menus) {
        QMenu* popup = menuBar()->addMenu(UiText(menu.title));
        popup->setObjectName(QString("menu%1").arg(menu.title));
        for (const MenuItem& item : menu.items) {
            // A skipped command gets no entry in the action map, so looking it up gives null.
            if (item.command == kCmdPrivacyPolicy && !analytics) continue;
            if (item.separatorBefore) popup->addSeparator();
            QAction* action = popup->addAction(UiText(static_cast<uint32_t>(item.command)) + KeyHint(item.command));
            action->setObjectName(QString("command%1").arg(item.command));
            if (item.command == kCmdExit) action->setShortcut(QKeySequence::Quit);
            if (item.command == kCmdWebManual) action->setShortcut(QKeySequence::HelpContents);
            // Copied because the handler outlives this function, while the table that item refers
            // to is local to it.
            const int command = item.command;
            connect(action, &QAction::triggered, this, [this, command] { OnCommand(command); });
            actions_[command] = action;
        }
        // Whether a command can run may change at any time, so the states are refreshed just
        // before a menu is drawn.
        connect(popup, &QMenu::aboutToShow, this, [this] { UpdateCommandStates(); });
    }
    UpdateCommandStates();
}

void CMainFrame::UpdateCommandStates()
{
    // Covers the form's commands alone; the other entries keep the state they were created with.
    for (int command : kMainFormCommands)
        if (QAction* action = Action(command))
            action->setEnabled(formCommands_ != nullptr && formCommands_->CanRunCommand(command));
}

QAction* CMainFrame::Action(int command) const
{
    const auto found = actions_.find(command);
    return found == actions_.end() ? nullptr : found->second;
}

void CMainFrame::OnCommand(int command)
{
    switch (command) {
    case kCmdWebManual: OnWebManual(); return;
    case kCmdPrivacyPolicy: OnPrivacyPolicy(); return;
    case kCmdAbout: CAboutDlg(this).exec(); return;
    case kCmdExit: close(); return;
    default: break;
    }
    // Asked again here because the enabled state dates from the last menu opening and may no
    // longer hold.
    if (formCommands_ != nullptr && formCommands_->CanRunCommand(command)) formCommands_->RunCommand(command);
}

void CMainFrame::OnWebManual()
{
    CTVLGaManagementLib& analytics = app_.Environment().Analytics();
    // Recorded before the check for the manual function, so the request counts even if nothing can
    // be opened.
    analytics.SendStartHelpEvent("SID_MAIN");
    CAlmAdmin::GetInstance().CountUp("OpenWebManualFM");
    const WebManualRequest request = MainWindowWebManual(app_.GetLanguageId());
    CAdmUtilLib& admin = app_.Environment().AdminUtility();
    if (admin.StartWebManual == nullptr) return;
    admin.StartWebManual(this, request.baseUrl.c_str(), request.separator.c_str(), request.functionPart.c_str(),
                         nullptr, request.versionPart.c_str(), request.language, request.countryPart.c_str(),
                         request.contentPart.c_str());
}

void CMainFrame::OnPrivacyPolicy()
{
    CLicenceAgreementDlg dialog(nullptr);
    CLicenceAgreementPresenter presenter(dialog, app_.Environment().Analytics());
    dialog.exec();
}

void CMainFrame::SetStatusText(const std::string& text)
{
    status_->setText(QString::fromStdString(text));
}

void CMainFrame::ShowStoredCopyNotice(bool shown)
{
    storedCopy_->setVisible(shown);
}

bool CMainFrame::GetPlacement(WindowPlacement* placement) const
{
    if (placement == nullptr) return false;
    // The normal geometry is the place the window returns to from maximised or minimised. It can
    // be invalid, for instance before the window was first shown, and the current geometry then
    // stands in.
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    // Right and bottom lie just past the window, unlike QRect::right(), which is one less. Left
    // 100 and width 800 give right 900, and SetPlacement gets back 900 - 100 = 800.
    placement->normalPosition = {normal.left(), normal.top(), normal.left() + normal.width(),
                                 normal.top() + normal.height()};
    // Minimised is tested first because a window can carry both states at once.
    placement->showCmd = isMinimized() ? kShowMinimized : isMaximized() ? kShowMaximized : kShowNormal;
    return true;
}

bool CMainFrame::SetPlacement(const WindowPlacement& placement)
{
    const WindowRect& rect = placement.normalPosition;
    // An empty or inverted rectangle is refused before anything changes, so the window keeps its
    // present place.
    if (rect.right <= rect.left || rect.bottom <= rect.top) return false;
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    // Kept from a larger screen or a smaller scale: fitted to this one.
    FitWindowToScreen(this);
    // Set after the geometry, so that leaving the maximised state returns to that rectangle. A
    // minimised placement is not applied and opens as a normal window.
    if (placement.showCmd == kShowMaximized) setWindowState(windowState() | Qt::WindowMaximized);
    return true;
}

void CMainFrame::LoadFrame()
{
    // The default place comes first and remains if nothing is stored or the stored rectangle is
    // refused. Showing comes last, so the window does not jump.
    setGeometry(kMainFrameLeft, kMainFrameTop, kMainFrameMinWidth, kMainFrameMinHeight);
    FitWindowToScreen(this);
    if (const std::optional<WindowPlacement> stored = PlacementToRestore(ReadStoredPlacement()))
        SetPlacement(*stored);
    show();
}

bool CMainFrame::OnClose()
{
    // Edits not yet on the printer: the user decides.
    if (!closingOnRequest_ && document_.IsModified() &&
        ShowErrorMessage(static_cast<QWidget*>(this), kMsgConfirmQuit) != IDYES)
        return false;
    WindowPlacement placement;
    // Reached only once closing is agreed, so a cancelled close leaves the stored placement alone.
    if (GetPlacement(&placement)) SaveWindowPlacement(PlacementToSave(placement));
    return true;
}

void CMainFrame::CloseOnRequest()
{
    // close() delivers the close event before it returns, so the flag covers exactly this one
    // close and skips the question. It is lowered again so that a later close by the user asks as
    // usual.
    closingOnRequest_ = true;
    close();
    closingOnRequest_ = false;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (!OnClose()) {
        event->ignore();
        return;
    }
    // The stored copy of the printer's media being written is finished
    // first: the program ends with the window.
    if (formCommands_ != nullptr) formCommands_->WaitForBackgroundWork();
    event->accept();
}

IDocumentView* CMainFrame::ActiveView() const
{
    const QWidget* focus = QApplication::focusWidget();
    // The focus is usually on a child inside a pane, so ancestors count too. Focus outside the
    // panes, or in one that is not a view, gives null.
    for (const auto& pane : panes_)
        if (focus != nullptr && (focus == pane.first || pane.first->isAncestorOf(focus))) return pane.second;
    return nullptr;
}

void CMainFrame::ActivateView(IDocumentView* view)
{
    for (const auto& pane : panes_)
        if (pane.second == view && view != nullptr) pane.first->setFocus(Qt::OtherFocusReason);
}
