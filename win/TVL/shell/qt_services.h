#pragma once

// The message boxes and file dialogs of the windows: QMessageBox and
// QFileDialog behind the program's seams (common/foundation), so that
// every part asks for them the same way and tests script them.

#include <QString>

#include "common/foundation/file_pickers.h"
#include "common/foundation/message_box.h"

class QMessageBox;
class QWidget;

class QtMessageBoxService : public IMessageBoxService {
public:
    int Show(const MessageBoxRequest& request) override;
    // The box of a request, not yet shown (the screens render it).
    static QMessageBox* MakeBox(const MessageBoxRequest& request);
};

class QtFileDialogService : public IFileDialogService {
public:
    int ShowFileDialog(const FileDialogRequest& request, std::string& chosenPath) override;
    std::string BrowseForFolder(WindowHandle owner, const std::string& initialFolder) override;
};

// A filter of the program's dialogs ("Description|*.am1x;*.amb|...||") as
// the name filters of a QFileDialog ("Description (*.am1x *.amb)").
QStringList NameFiltersOf(const std::string& filter);

// The owner window of a handle the program passes around.
inline QWidget* WidgetOf(WindowHandle handle)
{
    return static_cast<QWidget*>(handle);
}
