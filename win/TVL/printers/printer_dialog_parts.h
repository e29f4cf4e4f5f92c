#pragma once

// What the printer selection dialogs share: the list of printers (device
// name, address or port, serial number), a progress run of the dialogs'
// requests, and the boxes of a text id.

#include <QTreeWidget>

#include <cstdint>
#include <string>

#include "common/foundation/message_box.h"
#include "common/printer_select/discover_master_printer.h"

// A report list with full-row select and the three printer columns (after
// an untitled check column when `checkColumn`).
QTreeWidget* MakePrinterList(QWidget* parent, const char* objectName, bool checkColumn);
// The column sized to its contents and its header.
void FitColumn(QTreeWidget* list, int column);

// Runs the request under the progress dialog: kProgressOk or
// kProgressCancel, and what the worker returned.
int RunProgressRequest(QWidget* parent, const ProgressRequest& request, int* workerResult);

// An information / error box with the text of an id; the button. A box
// that asks shows as a question (ComposeMessageBox).
int ShowInfoBox(QWidget* parent, uint32_t textId, uint32_t style);
int ShowErrorBox(QWidget* parent, uint32_t textId, uint32_t style);

inline WindowHandle HandleOf(QWidget* widget)
{
    return static_cast<WindowHandle>(widget);
}
