#pragma once

// The main form's printer commands, each a whole run of its dialogs:
// searching for a printer, choosing among the remembered printers (the
// search when none is remembered, no dialog when only one is), forgetting
// remembered printers and the preferences.

#include <string>
#include <vector>

#include "common/mainform/main_form_presenter.h"

class CTVLDoc;
class QWidget;

struct MasterPrinterChoice {
    bool decided = false;  // a master printer is installed in the document
    bool offline = false;  // ... working from its stored media
};

// `modelFilter`: empty, or the USB product id whose printers alone are
// listed. True when a master printer was installed.
bool RunPrinterSearch(QWidget* parent, CTVLDoc& document, const std::string& modelFilter);
MasterPrinterChoice ChooseMasterPrinter(QWidget* parent, CTVLDoc& document, const std::string& productIdFilter);
// The choice among the given remembered printers: one is decided without a
// dialog, several are offered in it (Cancel: not decided).
PrinterChoiceOutcome ChooseRememberedPrinter(QWidget* parent, CTVLDoc& document,
                                             const std::vector<PrinterConnectIdItem>& entries);
// True when the user confirmed the removal.
bool RunRemoveMasterPrinters(QWidget* parent, CTVLDoc& document);
void RunEnvironmentSettings(QWidget* parent);

// Makes these the windows the main form opens for the printer choice, the
// search, the preferences and the clearing of remembered printers.
void InstallPrinterWindows();
