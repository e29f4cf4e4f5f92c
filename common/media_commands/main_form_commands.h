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
#include <ctime>
#include <functional>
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
    virtual bool PrepareRestore(const std::string& backupPath, const std::string& shownPath,
                                std::string* restorePath) = 0;
};

enum class MediaWizardKind { kAdd, kRestore };

// The custom media wizards: creating (step 0 base media, 1 name, 2 update,
// 3 result) and editing (step 0 the editor, 1 update, 2 result).
class ICustomMediaWizard {
public:
    virtual ~ICustomMediaWizard() = default;
    virtual int ShowStep(int step) = 0;
    virtual bool CurrentPrinterReceived() const = 0;
    // Editing: the editor reads the media to edit; false when it cannot.
    virtual bool PrepareEditMedia() = 0;
    // Editing: the editor's ink-level flags become the program's, for the
    // result dialog.
    virtual void CopyInkLevelFlags() = 0;
    virtual bool HasSettingLog() const = 0;
    // The settings log written to a file; empty when it cannot be.
    virtual std::string CreateAndGetLogFile() = 0;
};
enum class CustomWizardKind { kCreate, kEdit };

class IMediaCommandWindows {
public:
    virtual ~IMediaCommandWindows() = default;
    virtual WindowHandle FormWindow() = 0;
    virtual bool HasExportDialog() const = 0;
    virtual bool HasWizard(MediaWizardKind kind) const = 0;
    virtual bool HasRenameDialog() const = 0;
    virtual bool HasCustomWizard(CustomWizardKind kind) const = 0;
    virtual bool HasParameterReference() const = 0;
    // The export dialog, modal; it reports by itself.
    virtual void ShowExportDialog() = 0;
    virtual std::unique_ptr<IMediaWizard> MakeWizard(MediaWizardKind kind) = 0;
    // The rename dialog: true when it ended with OK and changed a name.
    virtual bool ShowRenameDialog() = 0;
    // `mediaId`: the media to edit (editing only).
    virtual std::unique_ptr<ICustomMediaWizard> MakeCustomWizard(CustomWizardKind kind, const std::string& mediaId) = 0;
    // The parameters of a media, modal.
    virtual void ShowParameterReference(const std::string& mediaId) = 0;
    // The read-base-media dialog asking for the one base media; true on OK.
    virtual bool ShowReadBaseMediaFor(const std::string& baseMediaId) = 0;
    // Offers to refresh the printer driver's media list after an update;
    // nothing when that step is not there.
    virtual void StartDriverUtility() = 0;
};

// Analytics functions of the commands.
inline constexpr int kFunctionAddMedia = 0;
inline constexpr int kFunctionRestore = 1;
inline constexpr int kFunctionBackup = 2;
inline constexpr int kFunctionCreateCustom = 3;
inline constexpr int kFunctionEditCustom = 4;

// The custom media category.
inline constexpr int kCustomCategory = 14;

// "<device>_<panel>_<yyyymmddhhmm>.am1x" without the extension: the names
// made safe as file-name components, the media's name itself unchanged.
std::string CustomPackageStem(const std::string& device, const std::string& panelName, const std::tm& local);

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
    void OnRestoreMedia() { RestoreFromBackup("", ""); }
    // `shownPath`: the name the restore dialog shows for the given file.
    void RestoreFromBackup(const std::string& backupPath, const std::string& shownPath);

    void OnOrderUp() { Move(true); }
    void OnOrderDown() { Move(false); }
    void OnChangePaperName();
    void OnShowHide();
    void OnDeleteMedia();
    // 1 when the edits reached the printer.
    int UpdateEditInfo(bool confirmed);

    void OnCreateCustomMedia();
    void OnEditCustomMedia();
    void OnPaperReference();

    // The custom media copied into the package presenter for the base media
    // choice of the create wizard (tests watch them go).
    const std::vector<std::string>& CopiedCustomMedia() const { return copiedCustom_; }
    // Whether the program runs the colour-matching edition; the local time
    // of package names.
    std::function<int()> operatingMode;
    std::function<std::tm()> localTime;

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
    uint32_t CreateCustom(bool* edit);
    uint32_t EditCustom();
    uint32_t SaveEditedMedia(ICustomMediaWizard& wizard);
    bool SelectMediaAgain(int category, const std::string& key);
    // Resets the document's record of the addition about to start (1 adds
    // from a package, 0 creates a custom media) and makes sure a package of
    // base media is read; false when the user declines to read one.
    bool BeginAddition(int kind);

    std::vector<std::string> copiedCustom_;

    MainFormPresenter& form_;
    IMediaCommandWindows& windows_;
};
