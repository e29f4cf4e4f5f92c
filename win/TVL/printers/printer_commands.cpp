/*
 * Runs each printer command from start to end: a dialog and its presenter are created on the
 * stack, the dialog is run, and the outcome is turned into a plain result. A choice among
 * remembered printers can end in the wish for a new search. ChooseMasterPrinter then runs that
 * search itself, while ChooseRememberedPrinter reports the wish to its caller.
 * InstallPrinterWindows puts these runs into the main form's window table.
 */
#include "win/TVL/printers/printer_commands.h"

#include <vector>

#include "common/foundation/app_log.h"
#include "common/printer_select/printer_select_services.h"
#include "win/TVL/mainform/main_form_view.h"
#include "win/TVL/printers/discover_master_printer_dlg.h"
#include "win/TVL/printers/env_setting_printer_dlg.h"
#include "win/TVL/printers/remove_master_printer_dlg.h"
#include "win/TVL/printers/select_master_printer_dlg.h"

bool RunPrinterSearch(QWidget* parent, CTVLDoc& document, const std::string& modelFilter)
{
    CDiscoverMasterPrinterDlg dialog(&document, parent);
    dialog.SetModelFilter(modelFilter);
    // Bound to the dialog and declared after it, so it is destroyed first.
    CDiscoverMasterPrinterPresenter presenter(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

MasterPrinterChoice ChooseMasterPrinter(QWidget* parent, CTVLDoc& document, const std::string& productIdFilter)
{
    MasterPrinterChoice choice;
    std::vector<PrinterConnectIdItem> remembered;
    // A failure is logged but does not end the choice: if the list stays empty, the search below
    // takes over.
    if (DefaultPrinterSelectServices().GetConnectIdentifier(productIdFilter, &remembered) != 0)
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetConnectIdentifier");
    bool rediscover = remembered.empty();
    if (!rediscover) {
        CSelectMasterPrinterDlg dialog(parent);
        dialog.SetOwnerWindow(parent);
        CSelectMasterPrinterPresenter presenter(&dialog, &document);
        presenter.SetPrinterList(remembered);
        // With a single printer the dialog is built but not shown; it serves only as the
        // presenter's view.
        if (remembered.size() == 1) {
            presenter.DecideMasterPrinter();
        } else if (dialog.exec() != QDialog::Accepted) {
            // Cancel leaves both fields false and also skips the search.
            return choice;
        }
        choice.decided = presenter.IsDecided();
        choice.offline = presenter.IsOffline();
        rediscover = presenter.NeedsRediscover();
    }
    // The search result replaces the earlier value: when a new search is wanted and the user
    // cancels it, decided ends as false. The offline field keeps what the presenter reported.
    if (rediscover) choice.decided = RunPrinterSearch(parent, document, productIdFilter);
    return choice;
}

PrinterChoiceOutcome ChooseRememberedPrinter(QWidget* parent, CTVLDoc& document,
                                             const std::vector<PrinterConnectIdItem>& entries)
{
    PrinterChoiceOutcome outcome;
    if (entries.empty()) return outcome;
    CSelectMasterPrinterDlg dialog(parent);
    dialog.SetOwnerWindow(parent);
    CSelectMasterPrinterPresenter presenter(&dialog, &document);
    presenter.SetPrinterList(entries);
    // The main form writes the stored copy once it shows the media.
    presenter.DeferLocalCopy(true);
    if (entries.size() == 1) presenter.DecideMasterPrinter();
    else if (dialog.exec() != QDialog::Accepted) return outcome;
    // Here decided means that the choice was not cancelled. It can be true together with
    // searchRequested, so a caller has to look at both.
    outcome.decided = true;
    outcome.notConnected = presenter.IsOffline();
    outcome.searchRequested = presenter.NeedsRediscover();
    // Taken out before the presenter goes out of scope, so that the deferred write passes to the
    // caller.
    outcome.storedCopyWrite = presenter.TakeLocalCopyWrite();
    return outcome;
}

bool RunRemoveMasterPrinters(QWidget* parent, CTVLDoc& document)
{
    CRemoveMasterPrinterDlg dialog(parent);
    CRemoveMasterPrinterPresenter presenter(&dialog, &document);
    return dialog.exec() == QDialog::Accepted;
}

void RunEnvironmentSettings(QWidget* parent)
{
    CEnvSettingPrinterDlg dialog(parent);
    CEnvSettingPrinterPresenter presenter;
    // View and presenter are linked in both directions before exec, because the first show already
    // calls InitDialog.
    presenter.SetView(&dialog);
    dialog.SetPresenter(&presenter);
    dialog.exec();
}

void InstallPrinterWindows()
{
    // The entries below are overwritten without a check, so a caller that wants its own windows
    // must set them after this call.
    CMainFormView::WindowFactories& windows = CMainFormView::Windows();
    windows.chooseRegisteredPrinter = [](CTVLDoc& document, const std::vector<PrinterConnectIdItem>& entries,
                                         QWidget* parent) { return ChooseRememberedPrinter(parent, document, entries); };
    // A printer found by the search is always reached over its connection.
    windows.discoverPrinter = [](CTVLDoc& document, const std::string& productIdFilter, bool* notConnected,
                                 QWidget* parent) {
        // The pointer may be null. The flag is written before the search, so it is false after a
        // cancelled search too.
        if (notConnected != nullptr) *notConnected = false;
        return RunPrinterSearch(parent, document, productIdFilter);
    };
    windows.preferences = [](QWidget* parent) { RunEnvironmentSettings(parent); };
    // The hook returns nothing, so the main form does not learn here whether the removal was
    // confirmed.
    windows.clearCache = [](CTVLDoc& document, QWidget* parent) { RunRemoveMasterPrinters(parent, document); };
}
