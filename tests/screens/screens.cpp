// The list of screens, one line a window; the makers of the shell's windows
// follow it.

#include "tests/screens/screens.h"

#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QMessageBox>
#include <QTreeWidget>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "common/foundation/message_box.h"
#include "common/foundation/operating_mode.h"
#include "common/foundation/ui_texts.h"
#include "common/document/tvl_doc.h"
#include "common/custom_media/custom_media.h"
#include <ctime>

#include "common/custom_media_editor/custom_parameter_rows.h"
#include "common/mainform/media_list_model.h"
#include "win/TVL/editors/custom_parameter_dlg.h"
#include "win/TVL/editors/edit_custom_dlg.h"
#include "win/TVL/editors/ink_page_dlg.h"
#include "win/TVL/editors/media_name_dlgs.h"
#include "win/TVL/editors/select_base_media_dlg.h"
#include "win/TVL/editors/test_print_dlg.h"
#include "common/model/reference_pop.h"
#include "common/custom_media/custom_media_document.h"
#include "common/custom_media/test_print_media.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/medialist/add_media_dlg.h"
#include "win/TVL/medialist/export_media_dlg.h"
#include "win/TVL/medialist/read_base_media_custom_dlg.h"
#include "win/TVL/medialist/remove_media_dlg.h"
#include "win/TVL/medialist/restore_media_dlg.h"
#include "win/TVL/medialist/select_add_media_dlg.h"
#include "win/TVL/medialist/update_media_dlg.h"
#include "win/TVL/medialist/update_result_dlg.h"
#include "win/TVL/printers/update_printer_driver_dlg.h"
#include "drvutl/queue_properties_dlg.h"
#include "common/printer_select/printer_select_services.h"
#include "common/colourmatch/cct_document.h"
#include "win/TVL/colourmatch/cct_dialog_parts.h"
#include "win/TVL/colourmatch/edit_custom_cct_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step1_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step2_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_preview_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step3_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step4_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step_option_dlg.h"
#include "win/TVL/printers/discover_master_printer_dlg.h"
#include "win/TVL/printers/env_setting_printer_dlg.h"
#include "win/TVL/printers/remove_master_printer_dlg.h"
#include "win/TVL/printers/search_option_dlg.h"
#include "win/TVL/printers/select_master_printer_dlg.h"
#include "win/TVL/printers/select_printer_dlg.h"
#include "win/TVL/printers/select_printer_queue_dlg.h"
#include "win/TVL/shell/about_dlg.h"
#include "win/TVL/shell/confirmation_dlgs.h"
#include "win/TVL/shell/licence_agreement_dlg.h"
#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/qt_services.h"
#include "win/TVL/tvl_app.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/simpleadd/download_dlg.h"
#include "win/TVL/simpleadd/select_add_media_master_printer_dlg.h"

namespace {

QWidget* MainFrameEmpty(ScreenContext& context);
QWidget* MainWindowAllMedia(ScreenContext& context);
QWidget* MainWindowCategory(ScreenContext& context);
QWidget* MainWindowLongName(ScreenContext& context);
QWidget* MainWindowStoredCopy(ScreenContext& context);
QWidget* PrinterAddress(ScreenContext& context);
QWidget* ProgressDeterminate(ScreenContext& context);
QWidget* ProgressMarquee(ScreenContext& context);
QWidget* QuitQuestion(ScreenContext& context);
QWidget* ExportMedia(ScreenContext& context);
QWidget* RestoreMedia(ScreenContext& context);
QWidget* RemoveMedia(ScreenContext& context);
QWidget* CustomMediaEditor(ScreenContext& context);
QWidget* EditorOnTab(ScreenContext& context, int kind);
QWidget* InkMinorParameters(ScreenContext& context);
QWidget* TestPrintScreen(ScreenContext& context);
QWidget* TestPrintConfirmation(ScreenContext& context);
QWidget* CustomParameters(ScreenContext& context);
QWidget* RenameRefused(ScreenContext& context);
QWidget* DecideNameRefused(ScreenContext& context);
QWidget* BaseMedia(ScreenContext& context);
QWidget* AddMediaScreen(ScreenContext& context);
QWidget* AddMediaLargePrinter(ScreenContext& context);
QWidget* SelectAddMedia(ScreenContext& context, int stepCount);
QWidget* ReadBaseMedia(ScreenContext& context);
QWidget* PrinterSearch(ScreenContext& context);
QWidget* SearchOptions(ScreenContext& context);
QWidget* RememberedPrinters(ScreenContext& context);
QWidget* ForgetPrinters(ScreenContext& context);
QWidget* PrintQueues(ScreenContext& context);
QWidget* Preferences(ScreenContext& context);
QWidget* ColourMatchPage(ScreenContext& context);
QWidget* ColourMatchStep1(ScreenContext& context);
QWidget* ColourMatchStep2(ScreenContext& context);
QWidget* ColourMatchStep3(ScreenContext& context);
QWidget* UpdateMediaSlaves(ScreenContext& context);
QWidget* UpdateResultRunning(ScreenContext& context);
QWidget* UpdateResultFailed(ScreenContext& context);
QWidget* UpdateResultRetried(ScreenContext& context);
QWidget* UpdatePrinterDriver(ScreenContext& context);
QWidget* QueueProperties(ScreenContext& context);
QWidget* ColourMatchEditorTab(ScreenContext& context);
QWidget* ColourMatchStep4(ScreenContext& context);
QWidget* ColourMatchStep4Run(ScreenContext& context);
QWidget* ColourMatchOptions(ScreenContext& context);
QWidget* ColourMatchPreview(ScreenContext& context);
QWidget* ColourMatchPreviewDifference(ScreenContext& context);
QWidget* DownloadScreen(ScreenContext& context);
QWidget* CredentialPrompt(ScreenContext& context);
QWidget* SimpleAddPrinterSearch(ScreenContext& context);

}  // namespace

const std::vector<Screen>& AllScreens()
{
    static const std::vector<Screen> screens = {
        {"main_frame", MainFrameEmpty},
        {"main_window_media", MainWindowAllMedia},
        {"main_window_category", MainWindowCategory},
        {"main_window_long_name", MainWindowLongName},
        {"main_window_stored_copy", MainWindowStoredCopy},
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
        {"custom_media_editor", CustomMediaEditor},
        {"custom_media_editor_line_feed", [](ScreenContext& c) { return EditorOnTab(c, kTabLineFeed); }},
        {"custom_media_editor_calibration", [](ScreenContext& c) { return EditorOnTab(c, kTabCalibration); }},
        {"custom_media_editor_icc", [](ScreenContext& c) { return EditorOnTab(c, kTabIcc); }},
        {"custom_media_editor_ink",
         [](ScreenContext& c) {
             // The demo printer feeds roll paper, as its choice would have noted.
             c.document.supportRollInputBin = true;
             return EditorOnTab(c, kTabInk);
         }},
        {"ink_minor_parameters", InkMinorParameters},
        {"test_print", TestPrintScreen},
        {"test_print_confirmation", TestPrintConfirmation},
        {"base_media_assistant", [](ScreenContext& c) { return new CAssistBaseMediaDlg(c.document); }},
        {"custom_parameters", CustomParameters},
        {"rename_media_refused", RenameRefused},
        {"decide_media_name_refused", DecideNameRefused},
        {"select_base_media", BaseMedia},
        {"add_media", AddMediaScreen},
        {"add_media_large_printer", AddMediaLargePrinter},
        {"select_add_media", [](ScreenContext& c) { return SelectAddMedia(c, 2); }},
        {"read_base_media", ReadBaseMedia},
        {"printer_search", PrinterSearch},
        {"printer_address", PrinterAddress},
        {"search_options", SearchOptions},
        {"remembered_printers", RememberedPrinters},
        {"forget_printers", ForgetPrinters},
        {"print_queues", PrintQueues},
        {"preferences", Preferences},
        {"colour_match_page", ColourMatchPage},
        {"colour_match_step1", ColourMatchStep1},
        {"colour_match_step2", ColourMatchStep2},
        {"colour_match_step3", ColourMatchStep3},
        {"colour_match_editor_tab", ColourMatchEditorTab},
        {"colour_match_step4", ColourMatchStep4},
        {"colour_match_step4_run", ColourMatchStep4Run},
        {"colour_match_options", ColourMatchOptions},
        {"colour_match_preview", ColourMatchPreview},
        {"colour_match_preview_difference", ColourMatchPreviewDifference},
        {"download", DownloadScreen},
        {"download_credentials", CredentialPrompt},
        {"simple_add_printer_search", SimpleAddPrinterSearch},
        // The same page as the second of the three steps of the simple add.
        {"simple_add_select_media", [](ScreenContext& c) { return SelectAddMedia(c, 3); }},
        // Last: they add printers to the document.
        {"update_media_slaves", UpdateMediaSlaves},
        {"update_result_running", UpdateResultRunning},
        {"update_result_failed", UpdateResultFailed},
        {"update_result_retried", UpdateResultRetried},
        {"update_printer_driver", UpdatePrinterDriver},
        {"queue_properties", QueueProperties},
    };
    return screens;
}

namespace {

QWidget* MainFrameEmpty(ScreenContext& context)
{
    CMainFormView::StartsPrinterChoice() = false;
    auto* frame = new CMainFrame(context.app, context.document);
    frame->LoadFrame();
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
    frame->LoadFrame();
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

// The printer out of reach, its stored media shown: the title and the
// status bar say so.
QWidget* MainWindowStoredCopy(ScreenContext& context)
{
    QWidget* frame = MainWindow(context, kAllMediaCategory, {0});
    auto* form = frame == nullptr ? nullptr : frame->findChild<CMainFormView*>("CMainFormView");
    if (form == nullptr) return frame;
    form->Presenter().notConnected = true;
    context.document.UpdateAllViews(nullptr, kHintPrinterRead);
    // As the printer choice names it, once the window is up (its first
    // showing sets the plain title).
    const QString title =
        QString::fromStdString(LoadUiString(kAppNameId) + "    WQ-4400    127.0.0.1    " + LoadUiString(66701));
    QTimer::singleShot(0, frame, [frame, title] { frame->setWindowTitle(title); });
    return frame;
}

// An address typed in, OK enabled.
QWidget* PrinterAddress(ScreenContext&)
{
    auto* dialog = new CSelectPrinterDlg;
    const char* fields[] = {"192", "168", "10", "25"};
    for (int i = 0; i < 4; ++i)
        if (auto* field = dialog->findChild<QLineEdit*>(QString("ip1136_%1").arg(i))) field->setText(fields[i]);
    return dialog;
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
    // Asked the way the frame asks it: as an error message whose buttons make it a question.
    return QtMessageBoxService::MakeBox(ComposeMessageBox(nullptr, LoadUiString(1303), MB_YESNO, MessageKind::kError));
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

// The editor showing the page of that kind.
QWidget* EditorOnTab(ScreenContext& context, int kind)
{
    if (SelectDemoMedia(context.document, kDemoCustomMedia) == nullptr) return nullptr;
    // Several editors open within one second; each working copy needs a folder of its own.
    static uint64_t seconds = static_cast<uint64_t>(std::time(nullptr)) + 100000;
    auto* editor = new CEditCustomDlg(context.document, nullptr, [] { return ++seconds; });
    if (editor->PrepareEditMedia() != 0) {
        delete editor;
        return nullptr;
    }
    const std::vector<EditorTab> tabs = editor->Presenter().Tabs();
    const auto at = std::find_if(tabs.begin(), tabs.end(), [kind](const EditorTab& tab) { return tab.kind == kind; });
    // A page this mode does not have is no picture of it: another page in
    // its place would pass unnoticed.
    if (at == tabs.end()) {
        delete editor;
        return nullptr;
    }
    editor->SelectTab(static_cast<int>(at - tabs.begin()));
    return editor;
}

// The demo printer's capabilities in the document, as choosing the printer
// leaves them (its bins, its drying times between scans).
bool DemoCapabilities(CTVLDoc& document, const CPrinterDiscoverData& record)
{
    if (!document.GetPrinterDataPresenter().GetCapabilityData().GetInputBinLogicalNames().empty()) return true;
    // The capabilities are what the windows need; the screens keep no
    // document for the head-height labels the call also stores.
    CPrinterDataPresenter data;
    data.GetPrinterCapabilityData(record);
    if (data.GetCapabilityData().GetInputBinLogicalNames().empty()) return false;
    document.SetPrinterDataPresenter(data);
    return true;
}

// The minor ink parameters of the media an editor has just copied.
QWidget* InkMinorParameters(ScreenContext& context)
{
    context.document.supportRollInputBin = true;
    CPrinterMediaPresenter* printer = DemoPrinter(context.document);
    if (printer == nullptr || !DemoCapabilities(context.document, printer->GetConnector().GetDiscoverData()))
        return nullptr;
    QWidget* editor = EditorOnTab(context, kTabInk);
    if (editor == nullptr) return nullptr;
    delete editor;
    auto* dialog = new CEditCustomInkMinorParamDlg(context.document);
    dialog->Initialise();
    return dialog;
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

// The test print of the demo custom media on the roll, from a working copy
// as the editor makes it (the editor is made and dropped here).
QWidget* TestPrintScreen(ScreenContext& context)
{
    CPrinterMediaPresenter* printer = SelectDemoMedia(context.document, kDemoCustomMedia);
    if (printer == nullptr) return nullptr;
    CTVLDoc& document = context.document;
    // The program registers its document for the test print at start-up.
    if (GetTestPrintDocument() == nullptr) SetTestPrintDocument(&document);
    if (GetCustomMediaDocument() == nullptr) SetCustomMediaDocument(&document);
    const CPrinterDiscoverData record = printer->GetConnector().GetDiscoverData();
    if (!DemoCapabilities(document, record)) return nullptr;
    std::string packageKey;
    CServerMediaPresenter* package = nullptr;
    if (!document.GetConvertPresenterKey(&packageKey) || !document.GetServerMediaPresenter(packageKey, &package)) {
        // The base media's package, as the maker's package of the model gives it.
        std::string temp;
        if (!document.GetTvlTempDir(&temp)) return nullptr;
        const std::string file = temp + "/screens_base.am1x";
        if (printer->ExportMediaData({kDemoBaseMedia}, file, nullptr, false, true) != 0) return nullptr;
        CServerMediaPresenter base(record, temp, temp + "/screens_base", true, false);
        if (base.ImportMediaFile(file, kMediaSetExportedPackage, LANGUAGE_EN, "", "", "") != 0) return nullptr;
        base.PutReferencePop(CReferencePOP());
        document.AddServerMediaPresenter("screens_base", base);
        document.SetConvertPresenterKey("screens_base");
    }
    document.supportRollInputBin = true;
    static uint64_t seconds = static_cast<uint64_t>(std::time(nullptr)) + 200000;
    CEditCustomDlg editor(context.document, nullptr, [] { return ++seconds; });
    if (editor.PrepareEditMedia() != 0) return nullptr;
    context.document.selectedInputBin = "roll_1";
    context.document.selectedPaperSize = "PaperSizeAuto";
    TestPrintArguments arguments;
    if (MakeTestPrintArguments(context.document, {1, 0, 0}, &arguments) != 0) return nullptr;
    auto* dialog = new CTestPrintDlg(context.document, arguments);
    bool ready = false;
    RefuseUnseen([&] { ready = dialog->Initialise(); });
    if (!ready) {
        delete dialog;
        return nullptr;
    }
    return dialog;
}

QWidget* TestPrintConfirmation(ScreenContext&)
{
    TestPrintSizes sizes;
    sizes.shownWidthMm = 610;
    sizes.shownLengthMm = 254;
    sizes.prints = 1;
    sizes.totalMetres = 0.762;
    sizes.totalInches = 30;
    return QtMessageBoxService::MakeBox(
        ComposeMessageBox(nullptr, TestPrintConfirmationText(3, sizes, true), MB_YESNO, MessageKind::kInformation));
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

// The maker's package of the demo printer's model, with two of the
// printer's own media beside its own: one changed (an update), one as the
// printer holds it under another checksum (already registered).
class ScreenPackage : public CServerMediaPresenter {
public:
    using CServerMediaPresenter::CServerMediaPresenter;
    void AddPrinterMedia(const CMiniPOP& media, bool changed)
    {
        CMiniPOP copy = media;
        if (changed) copy.GetMitData().SetMediaName(LANGUAGE_EN, copy.GetMitData().GetMediaNames().GetName(LANGUAGE_EN) + " 2");
        Store().RemoveMiniPOP(copy.GetMediaKey());
        Store().AddMiniPOP(copy.GetMediaKey(), copy);
        CPopHeader header = Store().GetPopHeader();
        header.RemoveMediaKey(copy.GetMediaKey());
        header.RemoveChecksum(copy.GetMediaKey());
        header.AddMediaKey(copy.GetMediaKey());
        header.AddChecksum(copy.GetMediaKey(), "FFFF");
        Store().SetPopHeader(header);
    }
};

bool DemoPackage(CTVLDoc& document)
{
    const std::string key = "WQ-4400_package";
    CServerMediaPresenter* existing = nullptr;
    if (document.GetServerMediaPresenter(key, &existing)) {
        document.SetConvertPresenterKey(key);
        document.SetAddPresenterKey(key);
        return true;
    }
    CPrinterMediaPresenter* printer = DemoPrinter(document);
    const QByteArray path = qgetenv("TVL_SCREENS_PACKAGE");
    std::string temp, mitMap;
    if (printer == nullptr || path.isEmpty() || !document.GetTvlTempDir(&temp)) return false;
    if (printer->PullMitMapFilePath(mitMap) != 0) return false;
    ScreenPackage package(printer->GetConnector().GetDiscoverData(), temp, temp + "/" + key, true, false);
    package.PutMitMapPath(mitMap);
    if (package.ImportMediaFile(path.toStdString(), kMediaSetMakerPackage, LANGUAGE_EN, "", "", "") != 0) return false;
    const std::vector<std::string> order = printer->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    for (size_t i = 0; i < order.size() && i < 2; ++i) {
        CMiniPOP media;
        if (printer->PullMiniPop(order[i], media) != 0) return false;
        package.AddPrinterMedia(media, i == 0);
    }
    document.AddServerMediaPresenter(key, package);
    document.SetConvertPresenterKey(key);
    document.SetAddPresenterKey(key);
    return true;
}

QWidget* AddMediaScreen(ScreenContext& context)
{
    context.document.firstPrinterFlag = false;
    if (!DemoPackage(context.document)) return nullptr;
    auto* dialog = new CAddMediaDlg(context.document);
    auto* list = dialog->findChild<QTreeWidget*>("list1077");
    if (list != nullptr && list->topLevelItemCount() > 1) list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    return dialog;
}

QWidget* AddMediaLargePrinter(ScreenContext& context)
{
    context.document.firstPrinterFlag = true;
    if (!DemoPackage(context.document)) return nullptr;
    auto* dialog = new CAddMediaDlg(context.document);
    context.document.firstPrinterFlag = false;
    return dialog;
}

QWidget* SelectAddMedia(ScreenContext& context, int stepCount)
{
    if (!DemoPackage(context.document)) return nullptr;
    auto* dialog = new CSelectAddMediaDlg(context.document);
    dialog->SetStep(2, stepCount);
    dialog->Setup();
    auto* list = dialog->findChild<QTreeWidget*>("list1798");
    if (list != nullptr && list->topLevelItemCount() > 2) list->topLevelItem(2)->setCheckState(0, Qt::Checked);
    return dialog;
}

QWidget* ReadBaseMedia(ScreenContext& context)
{
    if (DemoPrinter(context.document) == nullptr) return nullptr;
    return new CReadBaseMediaCustomDlg(context.document, {}, false);
}

// ---- the printer dialogs ----

// The simulator of the screens' run, as the search lists it, and a second
// printer on USB.
CPrinterDiscoverData FoundPrinter(const char* device, const char* serial, const char* address, const char* type)
{
    CPrinterDiscoverData data;
    data.SetItem(kDiscoverItemDeviceName, device);
    data.SetItem(kDiscoverItemSerialNumber, serial);
    data.SetItem(kDiscoverItemPort, address);
    data.SetItem(kDiscoverItemPortType, type);
    return data;
}

PrinterConnectIdItem RememberedPrinter(const char* model, const char* serial, const char* port)
{
    PrinterConnectIdItem entry;
    entry.modelName = model;
    entry.serialNumber = serial;
    entry.portName = port;
    entry.portType = "1";
    return entry;
}

// The store of remembered printers as the screens show it.
class ScreenPrinters : public PrinterSelectServices {
public:
    int GetConnectIdentifier(const std::string&, std::vector<PrinterConnectIdItem>* out) override
    {
        *out = {RememberedPrinter("Oxlen WQ-4400", "SIMQ440001", "127.0.0.1"),
                RememberedPrinter("Oxlen WQ-2400", "SIMQ240001", "USB001"),
                RememberedPrinter("Oxlen WQ-4400", "SIMQ440002", "fe80::2a0:deff:fe12:3456")};
        return 0;
    }
};

QWidget* PrinterSearch(ScreenContext& context)
{
    auto* dialog = new CDiscoverMasterPrinterDlg(&context.document);
    dialog->SetSearchOnOpen(false);
    dialog->Logic().LoadModelTable();
    dialog->Logic().ShowDiscoveredPrinters({FoundPrinter("Oxlen WQ-4400", "SIMQ440001", "127.0.0.1", "1"),
                                            FoundPrinter("Oxlen WQ-2400", "SIMQ240001", "USB001", "3")});
    // After a search the first printer is selected.
    auto* list = dialog->findChild<QTreeWidget*>("list1147");
    list->setCurrentItem(list->topLevelItem(0));
    dialog->Logic().OnPrinterListItemChanged();
    return dialog;
}

QWidget* SearchOptions(ScreenContext&)
{
    auto* dialog = new SearchOptionDlg;
    std::string community = "site-community";
    CSearchOptionPresenter presenter(dialog, &community);
    presenter.InitSearchOption();
    presenter.UpdateCommunityNameState();
    presenter.UpdateOkState();
    return dialog;
}

QWidget* RememberedPrinters(ScreenContext& context)
{
    static ScreenPrinters printers;
    auto* dialog = new CSelectMasterPrinterDlg;
    CSelectMasterPrinterPresenter presenter(dialog, &context.document, printers);
    presenter.InitDialog();
    auto* list = dialog->findChild<QTreeWidget*>("list1766");
    list->setCurrentItem(list->topLevelItem(0));
    presenter.OnSelectionChanged();
    return dialog;
}

QWidget* ForgetPrinters(ScreenContext& context)
{
    static ScreenPrinters printers;
    auto* dialog = new CRemoveMasterPrinterDlg;
    CRemoveMasterPrinterPresenter presenter(dialog, &context.document, printers);
    presenter.InitDialog();
    dialog->SetCheck(1, true);
    presenter.OnSelectionChanged();
    return dialog;
}

QWidget* PrintQueues(ScreenContext&)
{
    auto* dialog = new CSelectPrinterQueueDlg;
    dialog->SetQueueList({"Oxlen_WQ-4400", "Oxlen_WQ-4400_Office"});
    return dialog;
}

QWidget* Preferences(ScreenContext&)
{
    auto* dialog = new CEnvSettingPrinterDlg;
    CEnvSettingPrinterPresenter presenter;
    presenter.SetView(dialog);
    presenter.InitDialog();
    return dialog;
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

// The package of base media: the demo printer's own media, exported and read
// as a package.
bool DemoPackage(CTVLDoc& document, CPrinterMediaPresenter& printer)
{
    CServerMediaPresenter* existing = nullptr;
    if (document.GetServerMediaPresenter("package", &existing)) return true;
    std::string temp;
    if (!document.GetTvlTempDir(&temp)) return false;
    const std::string package = temp + "/package.am1x";
    if (printer.ExportMediaData(printer.GetMediaDataStore().GetPopHeader().GetMediaOrder(), package, nullptr, false,
                                true) != 0) {
        return false;
    }
    CServerMediaPresenter base(printer.GetConnector().GetDiscoverData(), temp, temp + "/package", true, false);
    if (base.ImportMediaFile(package, kMediaSetExportedPackage, LANGUAGE_EN, "", "", "") != 0) return false;
    document.AddServerMediaPresenter("package", base);
    document.SetConvertPresenterKey("package");
    return true;
}

QWidget* BaseMedia(ScreenContext& context)
{
    CPrinterMediaPresenter* printer = DemoPrinter(context.document);
    if (printer == nullptr || !DemoPackage(context.document, *printer)) return nullptr;
    auto* dialog = new CSelectBaseMediaDlg(context.document);
    dialog->SelectCategory(1);
    if (auto* media = dialog->findChild<QTreeWidget*>("list1159"); media != nullptr && media->topLevelItemCount() > 0) {
        media->setCurrentItem(media->topLevelItem(0));
    }
    return dialog;
}

// The qualities of a photo and a CAD purpose as the demo custom media
// offers them.
class ColourMatchScreenQualities : public ICctQualitySource {
public:
    bool GetSupportQualityList(int priority, CctQualityData* data) override
    {
        if (priority != 0 && priority != 2) return false;
        data->defaultQuality = 2;
        data->qualities = {0, 2, 3};
        data->frontPairs = {{3, 1}, {2, 2}, {0, 3}};
        return true;
    }
    bool GetInkKindNum(int* count) override
    {
        *count = 11;
        return true;
    }
    bool PrinterHasFluorescence() override { return false; }
};

QWidget* ColourMatchPage(ScreenContext&)
{
    static ColourMatchScreenQualities qualities;
    auto* page = new CEditCustomCctDlg(qualities);
    // The page lives in the editor's tabs; shown alone it carries the wizard's name.
    page->setWindowTitle(UiText(kCctWizardTitleId));
    page->resize(560, 360);
    return page;
}

QWidget* ColourMatchStep1(ScreenContext&)
{
    static ColourMatchScreenQualities qualities;
    auto* dialog = new CEditCustomCctStep1Dlg;
    CEditCustomCctStep1Presenter presenter(dialog, qualities);
    dialog->SetPresenter(&presenter);
    presenter.Init();
    for (const int id : kCctStep1LevelControls) presenter.UpdateLevelControl(id);
    presenter.UpdateKeepControl(kCctStep1KeepControl);
    return dialog;
}

QWidget* ColourMatchStep3(ScreenContext&)
{
    auto* dialog = new CEditCustomCctStep3Dlg;
    dialog->SetSrcFilePath("/home/operator/measurements/reference-proof.txt");
    dialog->SetDstFilePath("/home/operator/measurements/custom-glossy.txt");
    return dialog;
}

// The colour-matching edition for the time a screen is built: the editor
// reads the mode while it builds its pages.
class ColourMatchingEdition {
public:
    ColourMatchingEdition() : before_(OperatingMode::GetMode()) { OperatingMode::SetMode(1); }
    ~ColourMatchingEdition() { OperatingMode::SetMode(before_); }

private:
    int before_;
};

QWidget* ColourMatchEditorTab(ScreenContext& context)
{
    ColourMatchingEdition edition;
    return EditorOnTab(context, kTabColourMatching);
}

// The chart step on the demo printer, with the demo custom media being
// edited (its bins) and the chart beside the program chosen.
QWidget* ColourMatchStep2(ScreenContext& context)
{
    ColourMatchingEdition edition;
    CPrinterMediaPresenter* printer = SelectDemoMedia(context.document, kDemoCustomMedia);
    if (printer == nullptr) return nullptr;
    if (context.document.GetPrinterDataPresenter().GetCapabilityData().GetInputBinLogicalNames().empty()) {
        CPrinterDataPresenter data;
        data.GetPrinterCapabilityData(printer->GetConnector().GetDiscoverData());
        if (data.GetCapabilityData().GetInputBinLogicalNames().empty()) return nullptr;
        context.document.SetPrinterDataPresenter(data);
    }
    // The demo printer feeds from a roll.
    context.document.supportRollInputBin = true;
    auto* page = new CEditCustomCctStep2Dlg;
    // The editor puts the media in the document; it stays while the page
    // does. Its folder is named by the second: the other editors of the
    // screens are made within the same one.
    static uint64_t seconds = static_cast<uint64_t>(std::time(nullptr)) + 400000;
    auto* editor = new CEditCustomDlg(context.document, page, [] { return ++seconds; });
    if (editor->PrepareEditMedia() != 0) {
        delete page;
        return nullptr;
    }
    auto* host = new CCctDocumentPrintHost(context.document);
    QObject::connect(page, &QObject::destroyed, [host] { delete host; });
    page->SetHost(host);
    page->BeginRun();
    page->Presenter()->SetPriority(0);
    page->Presenter()->SetQualityValue(3);
    QTimer::singleShot(0, page, [page] {
        if (auto* charts = page->findChild<QListWidget*>("list5130"); charts != nullptr && charts->count() > 0) {
            charts->item(0)->setSelected(true);
        }
    });
    return page;
}

QWidget* ColourMatchStep4(ScreenContext&)
{
    auto* page = new CEditCustomCctStep4Dlg;
    page->SetGuideText(LoadUiString(5133) + LoadUiString(5184));
    page->SetImageType(IMAGE_TYPE_USER_IMAGE);
    page->SetImagePath("/home/operator/pictures/harbour-evening.tif");
    page->EnablePrint(true);
    return page;
}

// Step 4 as a run reaches it once step 3 has built the table from the
// measurements: its own presenter, the demo printer for the test print,
// the default chart chosen.
QWidget* ColourMatchStep4Run(ScreenContext& context)
{
    ColourMatchingEdition edition;
    if (SelectDemoMedia(context.document, kDemoCustomMedia) == nullptr) return nullptr;
    auto* page = new CEditCustomCctStep4Dlg;
    static uint64_t seconds = static_cast<uint64_t>(std::time(nullptr)) + 500000;
    auto* editor = new CEditCustomDlg(context.document, page, [] { return ++seconds; });
    if (editor->PrepareEditMedia() != 0) {
        delete page;
        return nullptr;
    }
    auto* media = new CCctDocumentStep4Media(context.document);
    auto* host = new CCctDocumentPrintHost(context.document);
    QObject::connect(page, &QObject::destroyed, [media, host] {
        delete media;
        delete host;
    });
    page->SetMedia(media);
    page->SetTestPrint(host, [](QWidget*, std::string*, std::string*) { return false; });
    page->BeginRun();
    return page;
}

// The presenter lives inside the page: it lets go of the page while the
// page is still whole (the destroyed signal comes too late for that).
struct OptionsPageWithPresenter final : CEditCustomCctStepOptionDlg {
    CEditCustomCctStepOptionPresenter presenter{this};
};

QWidget* ColourMatchOptions(ScreenContext&)
{
    auto* page = new OptionsPageWithPresenter;
    // Shown as after a few changes: a stronger cyan, a darker picture, two
    // options ticked.
    QTimer::singleShot(0, page, [page] {
        page->findChild<QLineEdit*>("edit5039")->setText("12");
        page->findChild<QLineEdit*>("edit5070")->setText("-8");
        page->SetOptionFlag(1, true);
        page->SetOptionFlag(4, true);
    });
    return page;
}

// Preview images as the table step writes them: a colour picture, its fill
// images (colours outside the printer's reach painted over) and the
// difference classes.
PreviewImagePaths ColourMatchPreviewImages()
{
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tvl-screens-preview";
    std::filesystem::create_directories(folder);
    const int width = 480;
    const int height = 320;
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            picture.setPixelColor(x, y, QColor::fromHsv(x * 359 / width, 255 - y * 200 / height, 255 - y * 120 / height));
        }
    }
    const auto outside = [&](int x, int y) { return y < height / 3 && (x % 160) < 70; };
    const QColor fills[7] = {QColor(128, 128, 128), QColor(255, 0, 0),   QColor(255, 255, 0), QColor(0, 255, 0),
                             QColor(0, 255, 255),   QColor(0, 0, 255), QColor(255, 0, 255)};
    PreviewImagePaths images;
    const auto save = [&](size_t index, const QImage& image) {
        images.paths[index] = (folder / ("preview" + std::to_string(index) + ".bmp")).string();
        image.save(QString::fromStdString(images.paths[index]), "BMP");
    };
    save(0, picture);
    for (size_t i = 0; i < 7; ++i) {
        QImage fill = picture;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (outside(x, y)) fill.setPixelColor(x, y, fills[i]);
            }
        }
        save(1 + i, fill);
    }
    QImage difference(width, height, QImage::Format_RGB32);
    difference.fill(Qt::white);
    const QColor classes[7] = {QColor(186, 227, 249), QColor(121, 203, 232), QColor(0, 116, 189),
                               QColor(239, 234, 47),  QColor(243, 149, 24),  QColor(232, 52, 24),
                               QColor(89, 38, 63)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (outside(x, y)) difference.setPixelColor(x, y, classes[std::min(6, (x % 160) / 10 + y / 40)]);
        }
    }
    save(8, difference);
    save(9, picture);
    return images;
}

// As the option page: the presenter goes while the preview is whole.
struct PreviewWithPresenter final : CEditCustomCctPreviewDlg {
    CEditCustomCctPreviewPresenter presenter{this};
};

QWidget* Preview(bool difference)
{
    auto* preview = new PreviewWithPresenter;
    preview->SetPreviewImages(ColourMatchPreviewImages());
    if (difference) {
        QTimer::singleShot(0, preview, [preview] { preview->findChild<QRadioButton*>("radio5218")->click(); });
    } else {
        QTimer::singleShot(0, preview, [preview] { preview->findChild<QComboBox*>("combo5216")->setCurrentIndex(1); });
    }
    return preview;
}

QWidget* ColourMatchPreview(ScreenContext&)
{
    return Preview(false);
}

QWidget* ColourMatchPreviewDifference(ScreenContext&)
{
    return Preview(true);
}

}  // namespace

namespace {

// ---- sending to several printers ----

// Two further printers of the demo printer's model, as a search finds them.
std::vector<CPrinterDiscoverData> FoundSlaves()
{
    return {FoundPrinter("WQ-4400", "SIMQ440002", "192.168.10.42", "1"),
            FoundPrinter("WQ-4400", "SIMQ440003", "fe80::2a0:deff:fe12:3456", "2")};
}

QWidget* UpdateMediaSlaves(ScreenContext& context)
{
    if (DemoPrinter(context.document) == nullptr) return nullptr;
    const int state = context.document.GetOperationState();
    context.document.SetOperationState(0);
    auto* dialog = new CUpdateMediaDlg(context.document);
    dialog->Setup();
    context.document.SetOperationState(state);
    dialog->Presenter().SetSearch([](CPrinterDiscoverPresenter& discover) {
        std::vector<CPrinterDiscoverData> found = FoundSlaves();
        found.insert(found.begin(), FoundPrinter("WQ-4400", "SIMQ440001", "127.0.0.1", "1"));
        discover.SetDiscoverList(found);
        return 0;
    });
    dialog->Presenter().SearchPrinters();
    dialog->ShowSlavePrinterList();
    auto* list = dialog->findChild<QTreeWidget*>("list1168");
    for (int row = 1; row < list->topLevelItemCount(); ++row) list->topLevelItem(row)->setCheckState(0, Qt::Checked);
    return dialog;
}

// The result dialog over the demo printer and two further printers, its
// run played by the notices alone.
CUpdateResultDlg* UpdateResult(ScreenContext& context)
{
    CPrinterMediaPresenter* master = DemoPrinter(context.document);
    if (master == nullptr) return nullptr;
    std::string temp;
    if (!context.document.GetTvlTempDir(&temp)) return nullptr;
    std::vector<std::string>& keys = context.document.SlavePrinterKeys();
    keys.clear();
    int index = 0;
    for (const CPrinterDiscoverData& slave : FoundSlaves()) {
        const std::string key = "WQ-4400_1765940000_" + std::to_string(index++);
        context.document.AddPrinterMediaPresenter(key, CPrinterMediaPresenter(slave, temp, temp + "/" + key, true, false));
        keys.push_back(key);
    }
    const int origin = context.document.additionOrigin;
    context.document.additionOrigin = 0;
    auto* dialog = new CUpdateResultDlg(context.document);
    dialog->SetStartOnShow(false);
    const uint32_t failure = dialog->Setup();
    // The screens after this one see the document as it was.
    context.document.additionOrigin = origin;
    keys.clear();
    if (failure != 0) {
        delete dialog;
        return nullptr;
    }
    dialog->ShowProgressTotal(9);
    for (unsigned row = 0; row < 3; ++row) dialog->ShowRowWaiting(row);
    return dialog;
}

QWidget* UpdateResultRunning(ScreenContext& context)
{
    CUpdateResultDlg* dialog = UpdateResult(context);
    if (dialog == nullptr) return nullptr;
    dialog->ShowRowCount(0, 2, 3);
    dialog->ShowProgressStep(0, 2);
    dialog->ShowRowCount(1, 3, 3);
    dialog->ShowProgressStep(1, 3);
    dialog->ShowRowResult(1, 0, 0);
    dialog->ShowRowCount(2, 1, 3);
    dialog->ShowProgressStep(2, 1);
    return dialog;
}

QWidget* UpdateResultFailed(ScreenContext& context)
{
    CUpdateResultDlg* dialog = UpdateResult(context);
    if (dialog == nullptr) return nullptr;
    dialog->ShowRowResult(0, 0, 0);
    dialog->ShowRowResult(1, 1, 2);
    dialog->ShowRowResult(2, 2, 0);
    dialog->ShowRunEnded({});
    return dialog;
}

QWidget* UpdateResultRetried(ScreenContext& context)
{
    CUpdateResultDlg* dialog = UpdateResult(context);
    if (dialog == nullptr) return nullptr;
    for (unsigned row = 0; row < 3; ++row) dialog->ShowRowResult(row, 0, 0);
    dialog->ShowRunEnded({});
    return dialog;
}

}  // namespace

// ---- downloads ------------------------------------------------------------------------------

namespace {

// A download that stands at 40 % until its window is hidden.
class HeldDownload : public QObject, public IProxyDownloader {
public:
    explicit HeldDownload(QWidget* window) { window->installEventFilter(this); }
    uint32_t Download(const std::string&, const std::string&, const std::string&, const std::string&,
                      IDownloadProgressOwner* owner, uint64_t) override
    {
        if (owner != nullptr) owner->OnDownloadProgress(1200000);
        while (!released_.load()) std::this_thread::yield();
        return CQunhdlLib::kCancelled;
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

QWidget* DownloadScreen(ScreenContext&)
{
    auto* dialog = new CDownloadDialog("https://download.invalid/WQ-4400_model.am1x", "/nonexistent/WQ-4400_model.am1x");
    auto* held = new HeldDownload(dialog);
    held->setParent(dialog);
    dialog->SetTitle(LoadUiString(1174));
    dialog->SetMessageText(LoadUiString(1338));
    dialog->SetProgressMode(1);
    dialog->SetTotalSize(3000000);
    dialog->SetCredentialServices({nullptr, nullptr, held, {}});
    return dialog;
}

QWidget* CredentialPrompt(ScreenContext&)
{
    return new CCredentialPromptDlg({LoadUiString(1174), LoadUiString(1369), kCredentialTarget, false});
}

}  // namespace

namespace {

// ---- the driver step and the printer-properties launcher ----

QWidget* UpdatePrinterDriver(ScreenContext& context)
{
    if (DemoPrinter(context.document) == nullptr) return nullptr;
    auto* dialog = new CUpdatePrinterDriverDlg(context.document);
    dialog->SetSteps(3, 3);
    return dialog;
}

QWidget* QueueProperties(ScreenContext&)
{
    drvutl::QueueInfo queue;
    queue.name = "WQ4400_office";
    queue.makeAndModel = "Oxlen WQ-4400 Model Driver";
    queue.deviceUri = "ipp://192.168.10.41/ipp/print";
    queue.options = {{"MediaType", "Media Type",
                      {{"Plain", "Plain Paper"}, {"PhotoGloss", "Premium Glossy Photo Paper"},
                       {"Canvas", "Matte Canvas"}},
                      "PhotoGloss"},
                     {"PageSize", "Media Size", {{"Roll24", "Roll 24 in"}, {"Roll44", "Roll 44 in"}}, "Roll44"},
                     {"Duplex", "Two-Sided", {{"None", "Off"}}, "None"}};
    return new drvutl::QueuePropertiesDialog(
        queue, [](const std::string&, const std::vector<std::pair<std::string, std::string>>&,
                  std::string*) { return drvutl::SaveResult::kSaved; },
        [](const std::string&) { return true; });
}

}  // namespace

// ---- the simple add-media flow ---------------------------------------------------------------

namespace {

QWidget* SimpleAddPrinterSearch(ScreenContext& context)
{
    auto* dialog = new CSelectAddMediaMasterPrinterDlg(&context.document);
    dialog->SetStepNumbers(1, 3);
    dialog->SetSearchOnOpen(false);
    dialog->Logic().LoadModelTable();
    dialog->Logic().ShowDiscoveredPrinters({FoundPrinter("Oxlen WQ-4400", "SIMQ440001", "127.0.0.1", "1"),
                                            FoundPrinter("Oxlen WQ-2400", "SIMQ240001", "USB001", "3")});
    auto* list = dialog->findChild<QTreeWidget*>("list1847");
    list->setCurrentItem(list->topLevelItem(0));
    dialog->Logic().OnPrinterListItemChanged();
    return dialog;
}

}  // namespace
