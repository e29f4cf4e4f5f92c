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
#include "common/document/tvl_doc.h"
#include "common/custom_media/custom_media.h"
#include "common/custom_media_editor/custom_parameter_rows.h"
#include "common/mainform/media_list_model.h"
#include "win/TVL/editors/custom_parameter_dlg.h"
#include "win/TVL/editors/edit_custom_dlg.h"
#include "win/TVL/editors/media_name_dlgs.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/shell/about_dlg.h"
#include "win/TVL/shell/confirmation_dlgs.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/qt_services.h"

namespace {

QWidget* MainFrameEmpty(ScreenContext& context);
QWidget* MainWindowAllMedia(ScreenContext& context);
QWidget* MainWindowCategory(ScreenContext& context);
QWidget* MainWindowLongName(ScreenContext& context);
QWidget* ProgressDeterminate(ScreenContext& context);
QWidget* ProgressMarquee(ScreenContext& context);
QWidget* QuitQuestion(ScreenContext& context);
QWidget* CustomMediaEditor(ScreenContext& context);
QWidget* CustomParameters(ScreenContext& context);
QWidget* RenameRefused(ScreenContext& context);
QWidget* DecideNameRefused(ScreenContext& context);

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
        {"custom_media_editor", CustomMediaEditor},
        {"custom_parameters", CustomParameters},
        {"rename_media_refused", RenameRefused},
        {"decide_media_name_refused", DecideNameRefused},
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

// ---- custom media editors ------------------------------------------------------------

constexpr const char* kDemoCustomMedia = "custom-media-type-oxlen-5F2C1A7E-3B4D-4E8A-9C21-0A1B2C3D4E01";
constexpr const char* kDemoBaseMedia = "custom-media-type-oxlen-00000000-0000-0000-0000-000000000122";

// Selects the media in the all-media list of the demo printer.
CPrinterMediaPresenter* SelectDemoMedia(CTVLDoc& document, const std::string& key)
{
    CPrinterMediaPresenter* printer = DemoPrinter(document);
    if (printer == nullptr) return nullptr;
    const std::vector<std::string> order = printer->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    const auto at = std::find(order.begin(), order.end(), key);
    if (at == order.end()) return nullptr;
    document.SetSelectionIndex(0);
    document.SetIdList({static_cast<int>(at - order.begin())});
    return printer;
}

QWidget* CustomMediaEditor(ScreenContext& context)
{
    if (SelectDemoMedia(context.document, kDemoCustomMedia) == nullptr) return nullptr;
    auto* editor = new CEditCustomDlg(context.document);
    if (editor->PrepareEditMedia() != 0) {
        delete editor;
        return nullptr;
    }
    editor->SelectTab(2);
    return editor;
}

QWidget* CustomParameters(ScreenContext& context)
{
    if (SelectDemoMedia(context.document, kDemoCustomMedia) == nullptr) return nullptr;
    return new CCustomParameterDlg(context.document, kParameterModePrinter, kDemoCustomMedia);
}

// Presses the dialog's accept button with a name another media has; the
// message is answered unseen, the dialog shows what it left in the edits.
template <class Press>
void RefuseUnseen(Press press)
{
    RecordingMessageBoxService boxes;
    SetMessageBoxService(&boxes);
    press();
    SetMessageBoxService(nullptr);
}

QWidget* RenameRefused(ScreenContext& context)
{
    if (SelectDemoMedia(context.document, kDemoCustomMedia) == nullptr) return nullptr;
    auto* dialog = new CEditMediaNameDlg(context.document);
    dialog->Initialise();
    RefuseUnseen([&] { dialog->Presenter().OnOk(*dialog, "Premium Glossy 250", "Studio Glossy", "Premium Glossy 250"); });
    dialog->ShowNames("Premium Glossy 250", "Studio Glossy", "Premium Glossy 250");
    return dialog;
}

QWidget* DecideNameRefused(ScreenContext& context)
{
    CPrinterMediaPresenter* printer = SelectDemoMedia(context.document, kDemoBaseMedia);
    if (printer == nullptr) return nullptr;
    // A new custom media made from a printer's media, as the base media
    // selection makes it.
    std::string temp;
    if (!context.document.GetTvlTempDir(&temp)) return nullptr;
    const std::string folder = temp + "/decide";
    const std::string package = temp + "/decide.am1x";
    if (printer->ExportMediaData({kDemoBaseMedia}, package, nullptr, false, true) != 0) return nullptr;
    CServerMediaPresenter base(printer->GetConnector().GetDiscoverData(), temp, folder, true, false);
    if (base.ImportMediaFile(package, kMediaSetExportedPackage, LANGUAGE_EN, "", "", "") != 0) return nullptr;
    if (CreateCustomMiniPOP(base, *printer, kDemoBaseMedia, LANGUAGE_EN, true) != 0) return nullptr;
    context.document.AddServerMediaPresenter("decide", base);
    context.document.SetAddPresenterKey("decide");
    static CDecideMediaNamePresenter* presenter = nullptr;
    delete presenter;
    presenter = new CDecideMediaNamePresenter(context.document);
    auto* dialog = new CDecideMediaNameDlg(*presenter);
    dialog->Initialise();
    RefuseUnseen([&] {
        presenter->OnDecide(*dialog, "Premium Glossy 250", "Premium Glossy 250 (Copy)", "Premium Glossy 250");
    });
    dialog->ShowNames("Premium Glossy 250", "Premium Glossy 250 (Copy)", "Premium Glossy 250");
    return dialog;
}

}  // namespace
