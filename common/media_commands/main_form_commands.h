#pragma once

// The main form's commands on the current printer's media: add, export,
// back up and restore the whole set; move, rename, show or hide and delete
// media in the program's copy of the printer's table; and write those edits
// to the printer. They share one preamble (usage counter, wait cursor, the
// not-connected guard, the analytics function, the guard of unwritten
// edits, the presenter lookup) and one way of reporting a failure.
//
// The dialogs they open come through IMediaCommandWindows; a command whose
// dialogs are not all there is not installed, so the form shows it
// disabled.

#include <cstdint>
#include <memory>
#include <string>

#include "common/foundation/message_box.h"
#include "common/mainform/main_form_presenter.h"
#include "common/media_commands/command_support.h"

// A wizard of dialogs shown in turn: step 0 the add or restore dialog, 1 the
// update dialog, 2 the result dialog. The dialogs live as long as the
// wizard, so a step shown again keeps its state.
class IMediaWizard {
public:
    virtual ~IMediaWizard() = default;
    virtual int ShowStep(int step) = 0;
    // After the result dialog: the current printer itself received media.
    virtual bool CurrentPrinterReceived() const = 0;
    // The restore wizard's first dialog prepares a given backup file without
    // being shown; true with the prepared copy's path.
    virtual bool PrepareRestore(const std::string& backupPath, std::string* restorePath) = 0;
};

enum class MediaWizardKind { kAdd, kRestore };

class IMediaCommandWindows {
public:
    virtual ~IMediaCommandWindows() = default;
    virtual WindowHandle FormWindow() = 0;
    virtual bool HasExportDialog() const = 0;
    virtual bool HasWizard(MediaWizardKind kind) const = 0;
    virtual bool HasRenameDialog() const = 0;
    // The export dialog, modal; it reports by itself.
    virtual void ShowExportDialog() = 0;
    virtual std::unique_ptr<IMediaWizard> MakeWizard(MediaWizardKind kind) = 0;
    // The rename dialog: true when it ended with OK and changed a name.
    virtual bool ShowRenameDialog() = 0;
    // Offers to refresh the printer driver's media list after an update;
    // nothing when that step is not there.
    virtual void StartDriverUtility() = 0;
};

// Analytics functions of the commands.
inline constexpr int kFunctionAddMedia = 0;
inline constexpr int kFunctionRestore = 1;
inline constexpr int kFunctionBackup = 2;

// The three media that only large-format printers may hide.
bool IsNeverHiddenMedia(const std::string& mediaId);

class MainFormMediaCommands {
public:
    MainFormMediaCommands(MainFormPresenter& form, IMediaCommandWindows& windows);

    mediacmd::CalibrationCheckFn executedCalibration = mediacmd::PrinterCalibrationCheck();

    // Puts the handlers whose dialogs are there into the form's hooks.
    void Install();

    void OnAddMedia();
    void OnExportMedia();
    void OnBackupMedia();
    void OnRestoreMedia() { RestoreFromBackup(""); }
    void RestoreFromBackup(const std::string& backupPath);

    void OnOrderUp() { Move(true); }
    void OnOrderDown() { Move(false); }
    void OnChangePaperName();
    void OnShowHide();
    void OnDeleteMedia();
    // 1 when the edits reached the printer.
    int UpdateEditInfo(bool confirmed);

private:
    class WaitCursor;
    // Counter, and the not-connected guard; false stops the command.
    bool Begin(const char* counter);
    void SetFunction(int function);
    // Unwritten edits: written (Yes) or dropped (No); false stops.
    bool PendingEditsGuard();
    // 1329 shown on failure.
    bool LookupPresenter(CPrinterMediaPresenter** out);
    void Move(bool up);
    // The media ids of the current category's rows: 0 or 1329.
    uint32_t Rows(CPrinterMediaPresenter& presenter, std::vector<std::string>* rows);
    uint32_t ShowHide();
    uint32_t Update(bool confirmed, int* done);

    MainFormPresenter& form_;
    IMediaCommandWindows& windows_;
};
