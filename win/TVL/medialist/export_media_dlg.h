#pragma once

// The export media dialog: the current printer's media with a check box
// each; OK saves the checked media as one package file. Its logic is
// ExportMediaPresenter (common/media_commands/export_media_presenter.h).

#include <QDialog>

#include <memory>

#include "common/media_commands/export_media_presenter.h"

class CTVLDoc;
class MediaCheckList;
class QPushButton;

class CExportMediaDlg : public QDialog, private IExportMediaView {
public:
    CExportMediaDlg(CTVLDoc& document, int32_t languageId, CTVLGaManagementLib& analytics, QWidget* parent = nullptr);
    ~CExportMediaDlg() override;

    ExportMediaPresenter& Presenter() { return presenter_; }

private:
    void ClearRows() override;
    void AddRow(const std::string& panelName, const std::string& driverName) override;
    std::vector<bool> CheckedRows() const override;
    void EnableOk(bool enabled) override;
    WindowHandle Handle() override { return this; }
    mediacmd::ProgressOutcome RunProgress(const std::string& title, const std::string& message,
                                          ProgressRunner::Worker worker, bool cancellable,
                                          std::function<void()> cancel) override;
    void EndDialog(int result) override;

    MediaCheckList* list_ = nullptr;
    QPushButton* ok_ = nullptr;
    ExportMediaPresenter presenter_;
};
