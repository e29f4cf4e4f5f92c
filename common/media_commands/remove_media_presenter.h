#pragma once

// The logic of the remove media dialog (CRemoveMediaDlg): the printer's
// media with their kinds and marks, the checks before a removal (something
// checked, a shown media remains, nothing protected, no common calibration),
// the removal itself (the presenter's table, then the printer under the
// progress dialog, then the local copy), and the return to the printer's
// last known table when the printer could not be reached.

#include <cstdint>
#include <string>
#include <vector>

#include "common/media_commands/command_support.h"

class CTVLDoc;
class CTVLGaManagementLib;
class CPrinterMediaPresenter;

// One row of the dialog.
struct RegisteredMediaInfo {
    enum Kind { kPlain = 0, kCustom = 1, kCustomCantDelete = 2, kCantDelete = 3 };
    std::string mediaId;
    std::string panelName;
    std::string driverName;
    std::string marks;
    int kind = kPlain;
};

// The words of the dialog, loaded once.
inline constexpr uint32_t kRemoveStatusCountWordId = 1829;
inline constexpr uint32_t kRemoveStatusMaximumWordId = 1830;
inline constexpr uint32_t kRemoveCustomWordId = 1831;
inline constexpr uint32_t kRemoveCantDeleteWordId = 1832;

class IRemoveMediaView {
public:
    virtual ~IRemoveMediaView() = default;
    virtual void ShowStatus(const std::string& text) = 0;
    // Replaces the rows: all unchecked, none selected.
    virtual void ShowRows(const std::vector<RegisteredMediaInfo>& rows) = 0;
    virtual std::vector<bool> CheckedRows() const = 0;
    virtual void EnableDelete(bool enabled) = 0;
    virtual WindowHandle Handle() = 0;
    virtual mediacmd::ProgressOutcome RunProgress(const std::string& title, const std::string& message,
                                                  ProgressRunner::Worker worker, bool cancellable,
                                                  std::function<void()> cancel) = 0;
    virtual void EndDialog(int result) = 0;
};

// The dialog's result after a removal that failed and could not be undone.
inline constexpr int kRemoveDialogBroken = 3;

class RemoveMediaPresenter {
public:
    RemoveMediaPresenter(CTVLDoc& document, int32_t languageId, CTVLGaManagementLib& analytics,
                         IRemoveMediaView& view);

    // The list and the status; 1329 shown when they cannot be had.
    void Initialise();
    int RefreshUI();
    // The Delete button: the checks, the removal and what follows.
    void OnDelete();
    void OnCheckChanged();
    int IsMediaRemoved() const { return removed_; }
    // Back to the printer's last known table from the package store.
    int ResetPrinterMediaData();

    const std::vector<RegisteredMediaInfo>& Rows() const { return rows_; }
    mediacmd::CalibrationCheckFn executedCalibration = mediacmd::PrinterCalibrationCheck();

    // The checks of the Delete button, in their order; true lets the
    // removal go on (a refusal has been shown).
    bool CheckMediaChecked();
    bool CheckShownMediaRemain();
    bool CheckDeletableMedia();
    bool CheckCommonCalibration();
    int RemoveMedia();

private:
    int GetPrinterMediaPresenter(CPrinterMediaPresenter** out);
    int SetPrinterMediaStatus();
    int CreateRegisteredMediaInfoList(std::vector<RegisteredMediaInfo>* out);
    std::vector<std::string> GetCheckedMediaIds() const;

    CTVLDoc& document_;
    int32_t languageId_;
    CTVLGaManagementLib& analytics_;
    IRemoveMediaView& view_;
    std::vector<RegisteredMediaInfo> rows_;
    int removed_ = 0;
    std::string customWord_;
    std::string cantDeleteWord_;
};
