/*
 * Declares the view that a presenter drives to offer two search options and a name field. The
 * presenter is held by plain pointer and is expected before the first show; without it the dialog
 * still opens and closes, but logs an error.
 */
#pragma once

// The search options: the default SNMP community or one of the user's own.
// The logic is CSearchOptionPresenter's (common/printer_select/).

#include <QDialog>

#include "common/printer_select/search_option.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

class SearchOptionDlg : public QDialog, public ISearchOptionView {
public:
    explicit SearchOptionDlg(QWidget* parent = nullptr);

    void SetPresenter(CSearchOptionPresenter* presenter) override { presenter_ = presenter; }
    void SetCommunityName(const std::string& name) override;
    std::string GetCommunityName() override;
    void SetSearchOption(int option) override;
    int GetSearchOption() override;
    void SetCommunityNameLimit(int limit) override;
    void EnableCommunityName(bool enable) override;
    void EnableOk(bool enable) override;

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Lets the presenter set the name field first and OK second, from what the controls hold now.
    void UpdateStates();

    CSearchOptionPresenter* presenter_ = nullptr;
    // Keeps a second show from loading the stored values over the user's input.
    bool initialised_ = false;
    QRadioButton* defaultOption_ = nullptr;
    QRadioButton* ownOption_ = nullptr;
    QLineEdit* name_ = nullptr;
    QPushButton* ok_ = nullptr;
};
