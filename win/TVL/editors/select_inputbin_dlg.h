#pragma once

// The input bin and paper size of a print from the custom media editors;
// the logic is CSelectInputbinPresenter (common/custom_media_editor/select_inputbin.h).

#include <QDialog>

#include "common/custom_media_editor/select_inputbin.h"

class QComboBox;

class CSelectInputbinDlg : public QDialog {
public:
    CSelectInputbinDlg(CTVLDoc& document, int mode, QWidget* parent = nullptr);
    // The calibration editor's form: its bin codes, mode 2.
    CSelectInputbinDlg(CTVLDoc& document, const std::vector<int>& codes, QWidget* parent);

    // Ends at once as cancelled when the printer offers no input bin for the
    // adjustment (the user was told while the dialog was built).
    int exec() override;

private:
    void Build();
    void OnOk();

    CSelectInputbinPresenter presenter_;
    QComboBox* bins_ = nullptr;
    QComboBox* sizes_ = nullptr;
    bool noInputbin_ = false;
};
