/*
 * Answers from a snapshot of inputs whether a command may run, finds a button's table row by
 * control id, and cuts tooltip texts to length. None of the functions keeps state, so the caller
 * gathers fresh inputs before it asks.
 */
#include "common/mainform/command_states.h"

#include <string>

#include "common/foundation/app_log.h"

bool CommandEnabled(int command, const CommandStateInputs& in)
{
    switch (command) {
    case kCmdSelectPrinter:
    case kCmdPreferences: return true;
    case kCmdGetOxlenMif: return in.documentExists && in.printerChosen;
    // A count of -1 (the folders could not be listed) fails the first test as 0 does. With two
    // printers stored the command stays enabled even while one of them is chosen.
    case kCmdClearCache:
        // The only stored printer is the one in use: nothing to clear.
        return in.storedPrinters >= 1 && !(in.storedPrinters == 1 && in.documentExists && in.printerChosen);
    case kCmdAddMedia:
    case kCmdExportMedia:
    case kCmdBackupMedia:
    case kCmdRestoreMedia:
    case kCmdCreateCustomMedia:
    case kCmdPaperReference:
    case kCmdChangeMediaName:
    case kCmdMoveMediaUp:
    case kCmdMoveMediaDown:
    case kCmdShowHideMedia:
    case kCmdDeleteMedia:
        if (!in.documentExists) TVL_APP_LOG(APP_LOG_ERROR, 0, "pDoc is NULL");
        return in.documentExists && in.printerChosen;
    case kCmdEditCustomMedia:
        if (!in.documentExists) TVL_APP_LOG(APP_LOG_ERROR, 0, "pDoc is NULL");
        return in.documentExists && in.printerChosen && in.firstSelectedIsCustom;
    case kCmdUpdatePrinter:
        if (!in.documentExists) TVL_APP_LOG(APP_LOG_ERROR, 0, "pDoc is NULL");
        return in.documentExists && in.printerChosen && in.modified;
    default: return false;
    }
}

const MainFormButton* FindMainFormButton(int controlId)
{
    for (const MainFormButton& button : kMainFormButtons)
        if (button.controlId == controlId) return &button;
    return nullptr;
}

std::string TooltipText(const std::string& text)
{
    // 79 characters, never half a character.
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls on
        // a lead byte: 80 characters of two bytes each end at i = 158.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (++characters > 79) return text.substr(0, i);
    }
    return text;
}
