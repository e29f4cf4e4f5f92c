#pragma once

// The logic of the export media dialog (CExportMediaDlg): the current
// printer's media in its order with a check box each, and the export of the
// checked media into one package file that the user names. The package is
// written by the printer's presenter into a work file of its media folder
// under the progress dialog, then copied over the chosen file only once it
// is complete.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/media_commands/command_support.h"

class CTVLDoc;
class CTVLGaManagementLib;
class CPrinterMediaPresenter;

// What the export worker gets; shared with the worker, so it outlives a
// dialog that closes while the worker winds down.
struct ExportMediaList {
    CPrinterMediaPresenter* presenter = nullptr;
    std::vector<std::string> mediaIds;
    std::string packagePath;
    std::atomic<bool> cancel{false};
};
// The presenter's export of the list: its result, 54 without a list or
// presenter.
int ExportMediaWorker(ExportMediaList* list);
// Stops the export before its next media.
int ExportMediaCancel(ExportMediaList* list);

class IExportMediaView {
public:
    virtual ~IExportMediaView() = default;
    virtual void ClearRows() = 0;
    // A new unchecked row at the end.
    virtual void AddRow(const std::string& panelName, const std::string& driverName) = 0;
    virtual std::vector<bool> CheckedRows() const = 0;
    virtual void EnableOk(bool enabled) = 0;
    virtual WindowHandle Handle() = 0;
    virtual mediacmd::ProgressOutcome RunProgress(const std::string& title, const std::string& message,
                                                  ProgressRunner::Worker worker, bool cancellable,
                                                  std::function<void()> cancel) = 0;
    virtual void EndDialog(int result) = 0;
};

class ExportMediaPresenter {
public:
    ExportMediaPresenter(CTVLDoc& document, int32_t languageId, CTVLGaManagementLib& analytics,
                         IExportMediaView& view);

    // Fills the list; false after a failure was shown (the dialog stays
    // with the rows it got).
    bool Initialise();
    // A check box changed: OK is enabled exactly while a row is checked.
    void OnCheckChanged();
    // Asks for the file and exports; closes the dialog after a finished or
    // failed export, stays open when the user cancelled.
    void OnOk();

    const std::string& ChosenPath() const { return chosenPath_; }
    // The media ids of the rows, in row order.
    const std::vector<std::string>& RowMediaIds() const { return rowIds_; }

private:
    bool CurrentPresenter(CPrinterMediaPresenter** out);
    uint32_t FillList();
    // 0 when exported and copied; a message id, or 0 with `stay` when the
    // dialog stays open.
    uint32_t Export(bool* stay);

    CTVLDoc& document_;
    int32_t languageId_;
    CTVLGaManagementLib& analytics_;
    IExportMediaView& view_;
    std::vector<std::string> rowIds_;
    std::string chosenPath_;
    std::shared_ptr<ExportMediaList> list_;
};
