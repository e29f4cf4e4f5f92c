// The list of screens, one line a window; the makers of the shell's windows
// follow it.

#include "tests/screens/screens.h"

#include <QEvent>
#include <QLineEdit>
#include <QTreeWidget>
#include <QMessageBox>

#include <atomic>
#include <memory>
#include <thread>

#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "common/document/tvl_doc.h"
#include "common/mainform/media_list_model.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/medialist/export_media_dlg.h"
#include "win/TVL/medialist/remove_media_dlg.h"
#include "win/TVL/medialist/restore_media_dlg.h"
#include "win/TVL/shell/about_dlg.h"
#include "win/TVL/shell/confirmation_dlgs.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/qt_services.h"
#include "win/TVL/tvl_app.h"

namespace {

QWidget* MainFrameEmpty(ScreenContext& context);
QWidget* MainWindowAllMedia(ScreenContext& context);
QWidget* MainWindowCategory(ScreenContext& context);
QWidget* MainWindowLongName(ScreenContext& context);
QWidget* ProgressDeterminate(ScreenContext& context);
QWidget* ProgressMarquee(ScreenContext& context);
QWidget* QuitQuestion(ScreenContext& context);
QWidget* ExportMedia(ScreenContext& context);
QWidget* RestoreMedia(ScreenContext& context);
QWidget* RemoveMedia(ScreenContext& context);

}  // namespace

const std::vector<Screen>& AllScreens()
{
    static const std::vector<Screen> screens = {
        {"main_frame", MainFrameEmpty},
        {"main_window_media", MainWindowAllMedia},
        {"main_window_category", MainWindowCategory},
        {"main_window_long_name", MainWindowLongName},
        {"about", [](ScreenContext&) { return new CAboutDlg; }},
        {"licence_agreement", [](ScreenContext&) { return new CLicenceAgreementDlg; }},
        {"progress_determinate", ProgressDeterminate},
        {"progress_marquee", ProgressMarquee},
        {"confirm_update_driver_media", [](ScreenContext&) { return new CConfirmUpdatePrinterDriverMediaDlg; }},
        {"confirm_connect_internet", [](ScreenContext&) { return new CConfirmConnectInternetDlg; }},
        {"message_box", QuitQuestion},
        {"export_media", ExportMedia},
        {"restore_media", RestoreMedia},
        {"remove_media", RemoveMedia},
    };
    return screens;
}

namespace {

QWidget* MainFrameEmpty(ScreenContext& context)
{
    CMainFormView::StartsPrinterChoice() = false;
    auto* frame = new CMainFrame(context.app, context.document);
    frame->resize(850, 650);
    return frame;
}

// The demo printer (the simulator on the port of the machine settings), its
// media read into the document once.
CPrinterMediaPresenter* DemoPrinter(CTVLDoc& document)
{
    const std::string key = "WQ-4400_screens";
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document.GetPrinterMediaPresenter(key, &presenter)) {
        CPrinterDiscoverData printer;
        printer.SetItem(kDiscoverItemDeviceName, "WQ-4400");
        printer.SetItem(kDiscoverItemSerialNumber, "SIMQ440001");
        printer.SetItem(kDiscoverItemPort, "127.0.0.1");
        printer.SetItem(kDiscoverItemPortType, "1");
        std::string temp;
        if (!document.GetTvlTempDir(&temp)) return nullptr;
        document.AddPrinterMediaPresenter(key, CPrinterMediaPresenter(printer, temp, temp + "/" + key, true, false));
        if (!document.GetPrinterMediaPresenter(key, &presenter)) return nullptr;
        const int32_t language = LANGUAGE_EN;
        if (presenter->ReceiveLatestMediaData(&language, true) != 0) return nullptr;
    }
    document.SetMasterPresenterKey(key);
    document.SetPresenterKey(key);
    return presenter;
}

QWidget* MainWindow(ScreenContext& context, int category, std::vector<int> selection)
{
    if (DemoPrinter(context.document) == nullptr) return nullptr;
    CMainFormView::StartsPrinterChoice() = false;
    auto* frame = new CMainFrame(context.app, context.document);
    frame->resize(850, 650);
    context.document.SetModifiedFlag(false);
    context.document.SetSelectionIndex(category);
    context.document.UpdateAllViews(nullptr, kHintPrinterRead);
    // Choosing the category empties the selection, as a click would.
    context.document.SetIdList(selection);
    context.document.UpdateAllViews(nullptr, kHintSelectionRefresh);
    return frame;
}

QWidget* MainWindowAllMedia(ScreenContext& context)
{
    return MainWindow(context, kAllMediaCategory, {1, 2});
}

QWidget* MainWindowCategory(ScreenContext& context)
{
    return MainWindow(context, 3, {0});
}

QWidget* MainWindowLongName(ScreenContext& context)
{
    CPrinterMediaPresenter* printer = DemoPrinter(context.document);
    if (printer == nullptr) return nullptr;
    const std::string key = printer->GetMediaDataStore().GetPopHeader().GetMediaOrder().front();
    printer->SetMediaNameByMediaId(key, "Premium Glossy Photo Paper 250 Extra Heavyweight (Proofing Edition)",
                                   "Premium Glossy Photo Paper 250 Extra Heavyweight Proofing", LANGUAGE_EN);
    return MainWindow(context, kAllMediaCategory, {0});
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

// The media list dialogs over the demo printer, a few rows checked.
void CheckRows(QWidget* dialog, const char* list, std::initializer_list<int> rows)
{
    if (auto* tree = dialog->findChild<QTreeWidget*>(list))
        for (int row : rows)
            if (row < tree->topLevelItemCount()) tree->topLevelItem(row)->setCheckState(0, Qt::Checked);
}

QWidget* ExportMedia(ScreenContext& context)
{
    if (DemoPrinter(context.document) == nullptr) return nullptr;
    auto* dialog = new CExportMediaDlg(context.document, LANGUAGE_EN, context.app.Environment().Analytics());
    CheckRows(dialog, "list1104", {1, 2});
    return dialog;
}

QWidget* RestoreMedia(ScreenContext& context)
{
    if (DemoPrinter(context.document) == nullptr) return nullptr;
    auto* dialog = new CRestoreMediaDlg(context.document, LANGUAGE_EN);
    if (auto* path = dialog->findChild<QLineEdit*>("edit1074")) path->setText("/home/operator/WQ-4400_backup.amb");
    return dialog;
}

QWidget* RemoveMedia(ScreenContext& context)
{
    if (DemoPrinter(context.document) == nullptr) return nullptr;
    auto* dialog = new CRemoveMediaDlg(context.document, LANGUAGE_EN, context.app.Environment().Analytics(), &context.app);
    CheckRows(dialog, "list1806", {0, 3});
    return dialog;
}

}  // namespace
