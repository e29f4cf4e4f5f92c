#include "win/TVL/shell/qt_shell_windows.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QSocketNotifier>
#include <QThread>

#include <clocale>
#include <cstdlib>
#include <optional>

#include "common/shell/licence_agreement_presenter.h"
#include "platform/quit_signals.h"
#include "win/TVL/medialist/add_media_dlg.h"
#include "win/TVL/medialist/media_list_windows.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/shell/window_sizing.h"

namespace {

// Something of the window's own is under way and would be cut short by a
// quit: a dialog's or a menu's loop, or a wait under the wait cursor.
bool WindowBusy()
{
    return QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr || QApplication::overrideCursor() != nullptr;
}

bool Set(const char* variable)
{
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
}

}  // namespace

QtShellWindows::QtShellWindows(int& argc, char** argv) : argc_(argc), argv_(argv)
{
    RegisterAddMediaWindows();
    InstallMediaListWindows();
}

QtShellWindows::~QtShellWindows()
{
    channel_.reset();
    frame_.reset();
    application_.reset();
}

bool QtShellWindows::DisplayAvailable()
{
    return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY");
}

void QtShellWindows::ApplyLook()
{
    QApplication::setApplicationName("Tavolin");
    // Wayland compositors match the windows to the desktop entry by this.
    QGuiApplication::setDesktopFileName("tavolin");
    QApplication::setWindowIcon(ApplicationIcon());
    if (auto* application = qobject_cast<QApplication*>(QCoreApplication::instance()))
        InstallLayoutSizing(*application);
}

bool QtShellWindows::Open()
{
    if (QApplication::instance() == nullptr) {
        if (!DisplayAvailable()) return false;
        application_ = std::make_unique<QApplication>(argc_, argv_);
        ApplyLook();
    }
    // The application takes the user's locale for the C library too; under
    // a decimal comma the media files' numbers ("82.2") would be written and
    // read wrongly. The windows show numbers through Qt's own locale.
    std::setlocale(LC_NUMERIC, "C");
    return true;
}

void QtShellWindows::ShowLicenceAgreement(GaSdkWrapper& analytics)
{
    CLicenceAgreementDlg dialog(nullptr);
    CLicenceAgreementPresenter presenter(dialog, analytics);
    dialog.exec();
}

bool QtShellWindows::ShowMainWindow(CTVLApp& app, CTVLDoc& document)
{
    frame_ = std::make_unique<CMainFrame>(app, document);
    frame_->LoadFrame();
    return true;
}

void QtShellWindows::AcceptRaiseRequests()
{
    channel_ = std::make_unique<RunningInstanceChannel>();
    // Without the socket later starts only show their message.
    channel_->Listen([this] { RaiseOwnWindow(); });
}

bool QtShellWindows::RaiseRunningInstance()
{
    return RunningInstanceChannel::AskToRaise();
}

void QtShellWindows::RaiseOwnWindow()
{
    QWidget* window = QApplication::activeModalWidget();
    if (window == nullptr) window = frame_.get();
    if (window == nullptr) {
        for (QWidget* candidate : QApplication::topLevelWidgets())
            if (candidate->isVisible()) {
                window = candidate;
                break;
            }
    }
    if (window == nullptr) return;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}

void QtShellWindows::RunEventLoop()
{
    platform::QuitSignals quitSignals;
    std::optional<QSocketNotifier> notifier;
    if (quitSignals.Installed()) {
        notifier.emplace(quitSignals.ReadFd(), QSocketNotifier::Read);
        QObject::connect(&*notifier, &QSocketNotifier::activated, [this, &quitSignals] {
            if (quitSignals.Take() == 0) return;
            quitRequested_ = true;
            QuitWhenIdle();
        });
    }
    QApplication::exec();
    QObject::disconnect(idleWatch_);
    // The window goes only once what it started beside it has ended.
    frame_.reset();
}

void QtShellWindows::QuitWhenIdle()
{
    if (!quitRequested_) return;
    if (WindowBusy()) {
        // Looked at again whenever the window's thread has nothing left to
        // do; the quit itself then comes as an event of its own.
        if (!idleWatch_) {
            idleWatch_ = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                          QCoreApplication::instance(), [this] {
                                              if (WindowBusy()) return;
                                              QMetaObject::invokeMethod(
                                                  QCoreApplication::instance(), [this] { QuitWhenIdle(); },
                                                  Qt::QueuedConnection);
                                          });
        }
        return;
    }
    QObject::disconnect(idleWatch_);
    idleWatch_ = {};
    quitRequested_ = false;
    if (frame_ != nullptr && frame_->isVisible()) frame_->CloseOnRequest();
    QCoreApplication::quit();
}
