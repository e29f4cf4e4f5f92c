#pragma once

// The program's windows as start-up uses them: the Qt application, the
// message boxes and file dialogs, the licence agreement and the main window.

#include <QMetaObject>

#include <memory>

#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/qt_services.h"
#include "win/TVL/shell/running_instance.h"
#include "win/TVL/simpleadd/download_dlg.h"
#include "win/TVL/tvl_app.h"

class QApplication;

class QtShellWindows : public IShellWindows {
public:
    // `argc` and `argv` stay alive while the windows do.
    QtShellWindows(int& argc, char** argv);
    ~QtShellWindows() override;

    // Creates the application unless one exists (tests make their own);
    // false without a display.
    bool Open() override;
    IMessageBoxService& MessageBoxes() override { return boxes_; }
    IFileDialogService& FileDialogs() override { return dialogs_; }
    IDownloadDialog* DownloadDialog() override { return &downloads_; }
    void ShowLicenceAgreement(GaSdkWrapper& analytics) override;
    bool ShowMainWindow(CTVLApp& app, CTVLDoc& document) override;
    // Runs until the main window has closed, then destroys it. SIGINT and
    // SIGTERM (a terminal's Ctrl-C, a desktop's logout) close the main
    // window meanwhile as its own close does, without its question, once
    // no dialog, menu or wait of the window is under way; a second signal
    // ends the process at once.
    void RunEventLoop() override;
    void DestroyMainWindow() override { frame_.reset(); }
    void AcceptRaiseRequests() override;
    bool RaiseRunningInstance() override;

    CMainFrame* MainFrame() const { return frame_.get(); }

    // Whether a window system can be reached: a platform named for Qt, or an
    // X11 or Wayland display.
    static bool DisplayAvailable();
    // The look every window of the program shares (also the screens'):
    // the name, the icon and window sizes that follow the layout
    // (window_sizing.h).
    static void ApplyLook();

private:
    // The window a later start brings to the front: an open dialog before
    // the main window it belongs to.
    void RaiseOwnWindow();
    // The quit a signal asked for, now or at the window's next idle moment.
    void QuitWhenIdle();

    int& argc_;
    char** argv_;
    std::unique_ptr<QApplication> application_;
    QtMessageBoxService boxes_;
    QtFileDialogService dialogs_;
    QtDownloadService downloads_;
    std::unique_ptr<CMainFrame> frame_;
    std::unique_ptr<RunningInstanceChannel> channel_;
    bool quitRequested_ = false;
    QMetaObject::Connection idleWatch_;
};
