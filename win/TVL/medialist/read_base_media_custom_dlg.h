#pragma once

// The read base media dialog: the maker's media information for the current
// printer's model, downloaded or from a local package file, read into a new
// package presenter that becomes the document's convert presenter. The
// dialog closes with OK after a read that fits; a failed read leaves it open
// with the chosen file cleared.

#include <QDialog>

#include <string>
#include <vector>

#include "common/add_media/read_base_media.h"

class CTVLDoc;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CReadBaseMediaCustomDlg : public QDialog {
public:
    // `requiredBaseIds`: every one must be among the media read (empty:
    // any package of the model). With `autoStart` the read runs as soon as
    // the dialog is shown.
    CReadBaseMediaCustomDlg(CTVLDoc& document, std::vector<std::string> requiredBaseIds, bool autoStart,
                            QWidget* parent = nullptr);

    ReadBaseMediaPresenter& Presenter() { return presenter_; }
    int DoModal();
    // The read of the chosen source (button 1254).
    void OnRead();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnReference();
    void UpdateButtons();

    ReadBaseMediaPresenter presenter_;
    bool autoStart_;
    bool started_ = false;

    QRadioButton* internet_ = nullptr;
    QRadioButton* local_ = nullptr;
    QLineEdit* package_ = nullptr;
    QPushButton* reference_ = nullptr;
    QPushButton* read_ = nullptr;
};
