#pragma once

// When each of the main form's seventeen commands can run: the buttons of
// the form and the frame's menu ask the same table. The inputs are read
// from the document and the package store each time (nothing is kept), so
// the table itself is a plain function.

#include <array>
#include <cstdint>
#include <string>

#include "common/shell/main_menu.h"

struct CommandStateInputs {
    bool documentExists = true;
    bool printerChosen = false;  // the document has a master printer key
    bool modified = false;       // edits not yet sent to the printer
    // The first selected media of the list is a custom media (false when
    // anything on the way fails).
    bool firstSelectedIsCustom = false;
    // Printers with a local package folder; -1 when they cannot be listed.
    int storedPrinters = -1;
};

// The command's enabled state by the table; commands outside the seventeen
// are disabled.
bool CommandEnabled(int command, const CommandStateInputs& inputs);

// The form's buttons: control id, the menu command it shares its state and
// handler with, tooltip text id.
struct MainFormButton {
    int controlId;
    int command;
    uint32_t tooltipId;
};
inline constexpr std::array<MainFormButton, 14> kMainFormButtons = {{
    {1262, kCmdSelectPrinter, 158},
    {1264, kCmdAddMedia, 160},
    {1266, kCmdExportMedia, 162},
    {1268, kCmdBackupMedia, 168},
    {1270, kCmdRestoreMedia, 170},
    {1274, kCmdCreateCustomMedia, 164},
    {1276, kCmdEditCustomMedia, 166},
    {1281, kCmdPaperReference, 1588},
    {1278, kCmdMoveMediaUp, 172},
    {1282, kCmdMoveMediaDown, 174},
    {1284, kCmdChangeMediaName, 176},
    {1286, kCmdShowHideMedia, 178},
    {1288, kCmdDeleteMedia, 180},
    {332, kCmdUpdatePrinter, 185},
}};

// The button row of a control id, or null.
const MainFormButton* FindMainFormButton(int controlId);
// A tooltip as the form shows it: at most 79 characters (UTF-8 kept whole).
std::string TooltipText(const std::string& text);
