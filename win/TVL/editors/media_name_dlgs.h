#pragma once

// The two naming dialogs: the names of a new custom media and the rename of
// a printer's media. Both only show and forward; their rules are in
// common/custom_media_editor/media_name_rules.h.

#include <QDialog>

#include "common/custom_media_editor/media_name_rules.h"

class QLabel;
class QLineEdit;
class QPushButton;

// The three name edits with their labels, shared by both dialogs.
class CMediaNameDlgBase : public QDialog, public IMediaNameView {
public:
    CMediaNameDlgBase(QWidget* parent, int panelId, int driverId, int englishId, int englishLabelId);

    void ShowNames(const std::string& panel, const std::string& driver, const std::string& englishPanel) override;
    void EnableEnglishPanel(bool enabled) override;
    void HideEnglishPanel() override;
    void FocusName(MediaNameField field) override;
    void EndDialog(int result) override;

protected:
    std::string Text(QLineEdit* edit) const;
    virtual void NameChanged() = 0;

    QLineEdit* panel_ = nullptr;
    QLineEdit* driver_ = nullptr;
    QLineEdit* english_ = nullptr;
    QLabel* englishLabel_ = nullptr;
    bool filling_ = false;
};

class CDecideMediaNameDlg : public CMediaNameDlgBase {
public:
    // The presenter lives for the whole creation; the dialog for one run.
    CDecideMediaNameDlg(CDecideMediaNamePresenter& presenter, QWidget* parent = nullptr);
    void EnableAccept(bool enabled) override;
    int Run();
    // Proposes the names now rather than when first shown.
    bool Initialise();

protected:
    void showEvent(QShowEvent* event) override;
    void NameChanged() override;

private:
    CDecideMediaNamePresenter& presenter_;
    QPushButton* decide_ = nullptr;
    bool initialised_ = false;
};

class CEditMediaNameDlg : public CMediaNameDlgBase {
public:
    CEditMediaNameDlg(CTVLDoc& document, QWidget* parent = nullptr, RenameSteps steps = RenameSteps::Presenter());
    void EnableAccept(bool enabled) override;
    bool IsNameChanged() const { return presenter_.IsNameChanged(); }
    // Shows the names now rather than when first shown.
    bool Initialise();
    CEditMediaNamePresenter& Presenter() { return presenter_; }

protected:
    void showEvent(QShowEvent* event) override;
    void NameChanged() override;

private:
    CEditMediaNamePresenter presenter_;
    QPushButton* ok_ = nullptr;
    bool initialised_ = false;
};
