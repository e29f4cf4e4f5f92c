// The list of screens, one line a window; the makers of the shell's windows
// follow it.

#include "tests/screens/screens.h"

#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeWidget>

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
#include "common/printer_select/printer_select_services.h"
#include "win/TVL/colourmatch/edit_custom_cct_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step1_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step3_dlg.h"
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
QWidget* PrinterSearch(ScreenContext& context);
QWidget* SearchOptions(ScreenContext& context);
QWidget* RememberedPrinters(ScreenContext& context);
QWidget* ForgetPrinters(ScreenContext& context);
QWidget* PrintQueues(ScreenContext& context);
QWidget* Preferences(ScreenContext& context);
QWidget* ColourMatchPage(ScreenContext& context);
QWidget* ColourMatchStep1(ScreenContext& context);
QWidget* ColourMatchStep3(ScreenContext& context);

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
        {"printer_search", PrinterSearch},
        {"printer_address", [](ScreenContext&) { return new CSelectPrinterDlg; }},
        {"search_options", SearchOptions},
        {"remembered_printers", RememberedPrinters},
        {"forget_printers", ForgetPrinters},
        {"print_queues", PrintQueues},
        {"preferences", Preferences},
        {"colour_match_page", ColourMatchPage},
        {"colour_match_step1", ColourMatchStep1},
        {"colour_match_step3", ColourMatchStep3},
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
        *out = {RememberedPrinter("Oxlen WQ-4400 Simulator", "SIMQ440001", "127.0.0.1"),
                RememberedPrinter("Oxlen WQ-2400 Simulator", "SIMQ240001", "USB001"),
                RememberedPrinter("Oxlen WQ-4400 Simulator", "SIMQ440002", "fe80::2a0:deff:fe12:3456")};
        return 0;
    }
};

QWidget* PrinterSearch(ScreenContext& context)
{
    auto* dialog = new CDiscoverMasterPrinterDlg(&context.document);
    dialog->SetSearchOnOpen(false);
    dialog->Logic().LoadModelTable();
    dialog->Logic().ShowDiscoveredPrinters({FoundPrinter("Oxlen WQ-4400 Simulator", "SIMQ440001", "127.0.0.1", "1"),
                                            FoundPrinter("Oxlen WQ-2400 Simulator", "SIMQ240001", "USB001", "3")});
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

}  // namespace
