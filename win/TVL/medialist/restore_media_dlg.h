#pragma once

// The restore media dialog: the user picks a backup file, which is
// prepared at once (copied, read and checked against the printer's model);
// OK hands the prepared copy to the restore command. The same preparation
// runs without showing the dialog for a file the command was given. Its
// logic is RestoreMediaPresenter (common/media_commands/).

#include <QDialog>

#include "common/media_commands/restore_media_presenter.h"

class QLineEdit;
class QPushButton;

class CRestoreMediaDlg : public QDialog {
public:
    CRestoreMediaDlg(CTVLDoc& document, int32_t languageId, QWidget* parent = nullptr);

    // Button 1105.
    void OnReference();
    // Prepares `backupPath` without the dialog: 1 when prepared, and the
    // dialog then shows the file, as `shownPath` when given, with OK
    // enabled.
    int Restore(const std::string& backupPath, const std::string& shownPath = {});
    int SaveRestorePath() { return presenter_.SaveRestorePath(); }
    const std::string& RestorePath() const { return presenter_.RestorePath(); }
    RestoreMediaPresenter& Presenter() { return presenter_; }

private:
    QLineEdit* path_ = nullptr;
    QPushButton* ok_ = nullptr;
    RestoreMediaPresenter presenter_;
};
