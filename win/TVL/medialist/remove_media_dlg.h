#pragma once

// The remove media dialog: the printer's media with their kinds and marks;
// Delete removes the checked media from the printer at once. Its logic is
// RemoveMediaPresenter (common/media_commands/remove_media_presenter.h).
// Results: IDOK from Close, 3 after a removal that failed and could not be
// undone, IDCANCEL from the window's close.

#include <QDialog>

#include "common/media_commands/remove_media_presenter.h"

class CTVLApp;
class CTVLDoc;
class MediaCheckList;
class QLabel;
class QPushButton;

class CRemoveMediaDlg : public QDialog, private IRemoveMediaView {
public:
    // `app` serves the help menu (manual, privacy policy); may be null.
    CRemoveMediaDlg(CTVLDoc& document, int32_t languageId, CTVLGaManagementLib& analytics, CTVLApp* app,
                    QWidget* parent = nullptr);
    ~CRemoveMediaDlg() override;

    int IsMediaRemoved() const { return presenter_.IsMediaRemoved(); }
    RemoveMediaPresenter& Presenter() { return presenter_; }

private:
    void ShowStatus(const std::string& text) override;
    void ShowRows(const std::vector<RegisteredMediaInfo>& rows) override;
    std::vector<bool> CheckedRows() const override;
    void EnableDelete(bool enabled) override;
    WindowHandle Handle() override { return this; }
    mediacmd::ProgressOutcome RunProgress(const std::string& title, const std::string& message,
                                          ProgressRunner::Worker worker, bool cancellable,
                                          std::function<void()> cancel) override;
    void EndDialog(int result) override;
    void OnManual();
    void OnPrivacyPolicy();

    CTVLApp* app_;
    CTVLGaManagementLib& analytics_;
    MediaCheckList* list_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* delete_ = nullptr;
    RemoveMediaPresenter presenter_;
};
