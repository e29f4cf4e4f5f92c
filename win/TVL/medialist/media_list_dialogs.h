#pragma once

// How the main form reaches the media list dialogs: the export dialog, the
// add and restore wizards (their later steps, the update and result
// dialogs, come from the code that provides them through WizardDialogs()),
// the rename dialog of the media list, and the progress dialog every media
// list dialog runs its workers under.

#include <functional>
#include <memory>
#include <string>

#include "common/media_commands/command_support.h"
#include "common/media_commands/main_form_commands.h"

class CTVLApp;
class CTVLDoc;
class CTVLGaManagementLib;
class QWidget;

// Runs a worker under the progress dialog, modally over `parent`.
mediacmd::ProgressOutcome RunMediaListProgress(QWidget* parent, const std::string& title, const std::string& message,
                                               ProgressRunner::Worker worker, bool cancellable,
                                               std::function<void()> cancel);

// A dialog of a wizard, shown modally each time it is its turn.
class IWizardStepDialog {
public:
    virtual ~IWizardStepDialog() = default;
    virtual int ShowModal() = 0;
};
// The result dialog, which also tells whether the current printer itself
// received media.
class IUpdateResultStep : public IWizardStepDialog {
public:
    virtual bool CurrentPrinterReceived() const = 0;
};

// The custom media editor as a wizard step.
class IEditCustomStep : public IWizardStepDialog {
public:
    virtual bool PrepareEditMedia() = 0;
    virtual void CopyInkLevelFlags() = 0;
    virtual bool HasSettingLog() const = 0;
    virtual std::string CreateAndGetLogFile() = 0;
};

// The wizards' dialogs that other code provides; an empty entry keeps the
// commands that need it disabled.
struct WizardDialogs {
    std::function<std::unique_ptr<IWizardStepDialog>(CTVLDoc& document, QWidget* parent)> addMedia;
    std::function<std::unique_ptr<IWizardStepDialog>(CTVLDoc& document, QWidget* parent)> updateMedia;
    std::function<std::unique_ptr<IUpdateResultStep>(CTVLDoc& document, QWidget* parent)> updateResult;
    // After the table update: offers to refresh the printer driver's media
    // list.
    std::function<void(CTVLDoc& document, QWidget* parent)> driverUtility;
    // The custom media dialogs: base media and name of a new one, the
    // editor, the parameter reference, and the read-base-media dialog
    // asking for one base media.
    std::function<std::unique_ptr<IWizardStepDialog>(CTVLDoc& document, QWidget* parent)> selectBaseMedia;
    std::function<std::unique_ptr<IWizardStepDialog>(CTVLDoc& document, QWidget* parent)> decideMediaName;
    std::function<std::unique_ptr<IEditCustomStep>(CTVLDoc& document, const std::string& mediaId, QWidget* parent)>
        editCustom;
    std::function<void(CTVLDoc& document, const std::string& mediaId, QWidget* parent)> parameterReference;
    std::function<bool(CTVLDoc& document, const std::string& baseMediaId, QWidget* parent)> readBaseMediaFor;
};
WizardDialogs& MediaWizardDialogs();

// The main form's side of the media commands.
class MainFormMediaWindows : public IMediaCommandWindows {
public:
    MainFormMediaWindows(CTVLDoc& document, int32_t languageId, CTVLGaManagementLib& analytics, QWidget* form);

    WindowHandle FormWindow() override;
    bool HasExportDialog() const override { return true; }
    bool HasWizard(MediaWizardKind kind) const override;
    bool HasRenameDialog() const override;
    bool HasCustomWizard(CustomWizardKind kind) const override;
    bool HasParameterReference() const override;
    void ShowExportDialog() override;
    std::unique_ptr<IMediaWizard> MakeWizard(MediaWizardKind kind) override;
    bool ShowRenameDialog() override;
    std::unique_ptr<ICustomMediaWizard> MakeCustomWizard(CustomWizardKind kind, const std::string& mediaId) override;
    void ShowParameterReference(const std::string& mediaId) override;
    bool ShowReadBaseMediaFor(const std::string& baseMediaId) override;
    void StartDriverUtility() override;

private:
    CTVLDoc& document_;
    int32_t languageId_;
    CTVLGaManagementLib& analytics_;
    QWidget* form_;
};
