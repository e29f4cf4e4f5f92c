// The list of screens, one line a window; the makers of the shell's windows
// follow it.

#include "tests/screens/screens.h"

#include <QEvent>
#include <QMessageBox>

#include <atomic>
#include <memory>
#include <thread>

#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "win/TVL/shell/about_dlg.h"
#include "win/TVL/shell/confirmation_dlgs.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/qt_services.h"

namespace {

QWidget* MainFrameEmpty(ScreenContext& context);
QWidget* ProgressDeterminate(ScreenContext& context);
QWidget* ProgressMarquee(ScreenContext& context);
QWidget* QuitQuestion(ScreenContext& context);

}  // namespace

const std::vector<Screen>& AllScreens()
{
    static const std::vector<Screen> screens = {
        {"main_frame", MainFrameEmpty},
        {"about", [](ScreenContext&) { return new CAboutDlg; }},
        {"licence_agreement", [](ScreenContext&) { return new CLicenceAgreementDlg; }},
        {"progress_determinate", ProgressDeterminate},
        {"progress_marquee", ProgressMarquee},
        {"confirm_update_driver_media", [](ScreenContext&) { return new CConfirmUpdatePrinterDriverMediaDlg; }},
        {"confirm_connect_internet", [](ScreenContext&) { return new CConfirmConnectInternetDlg; }},
        {"message_box", QuitQuestion},
    };
    return screens;
}

namespace {

QWidget* MainFrameEmpty(ScreenContext& context)
{
    auto* frame = new CMainFrame(context.app, context.document);
    frame->resize(850, 650);
    return frame;
}

// A worker that runs until its window is hidden.
class HeldWorker : public QObject {
public:
    explicit HeldWorker(QWidget* window) { window->installEventFilter(this); }
    int Run(ProgressReporter& reporter, uint32_t done, uint32_t total)
    {
        if (total != 0) reporter.Report(done, total);
        while (!released_.load()) std::this_thread::yield();
        return 0;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide) released_ = true;
        return false;
    }

private:
    std::atomic<bool> released_{false};
};

QWidget* Progress(const std::string& message, bool determinate)
{
    auto worker = std::make_shared<HeldWorker*>(nullptr);
    auto* dialog = new CProgressMsgDlg(
        LoadUiString(1174), message,
        [worker, determinate](ProgressReporter& reporter) {
            return (*worker)->Run(reporter, determinate ? 4 : 0, determinate ? 10 : 0);
        },
        nullptr, true);
    *worker = new HeldWorker(dialog);
    (*worker)->setParent(dialog);
    dialog->SetDeterminate(determinate);
    dialog->SetSelfReporting(determinate);
    dialog->StartWorker();
    return dialog;
}

QWidget* ProgressDeterminate(ScreenContext&)
{
    return Progress("Sending the media to the printer ", true);
}

QWidget* ProgressMarquee(ScreenContext&)
{
    return Progress("Reading the media information of the printer.", false);
}

QWidget* QuitQuestion(ScreenContext&)
{
    return QtMessageBoxService::MakeBox(
        {nullptr, LoadUiString(1303), LoadUiString(kErrorCaptionId), MB_YESNO | MB_ICONEXCLAMATION});
}

}  // namespace
