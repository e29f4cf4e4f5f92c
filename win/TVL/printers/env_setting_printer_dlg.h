/*
 * Declares a dialog that is also the view of its presenter: the presenter works with ids, texts
 * and row indexes, and the dialog turns these into widget calls. The dialog does not own the
 * presenter, which must therefore stay alive for as long as the dialog can be shown or accepted.
 */
#pragma once

// The preferences: the UI language and the internet permission. The logic
// is CEnvSettingPrinterPresenter's (common/printer_select/).

#include <QDialog>

#include "common/printer_select/env_setting.h"

class QCheckBox;
class QComboBox;

class CEnvSettingPrinterDlg : public QDialog, public IEnvSettingPrinterView {
public:
    explicit CEnvSettingPrinterDlg(QWidget* parent = nullptr);

    void SetPresenter(CEnvSettingPrinterPresenter* presenter) override { presenter_ = presenter; }
    WindowHandle GetHwnd() override { return this; }
    int ShowMessage(uint32_t textId, uint32_t style) override;
    int ShowMessageBox(uint32_t textId, uint32_t style) override;
    LANGID GetSelectedLanguage() override;
    int FindLanguageIndex(LANGID language) override;
    void AddLanguage(const std::string& text) override;
    void InsertLanguage(int index, const std::string& text) override;
    void SetLanguageData(int index, LANGID language) override;
    void SelectLanguage(int index) override;
    uint32_t GetInternetAccess() override;
    void SetInternetAccess(uint32_t value) override;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Null until SetPresenter is called; showing and accepting then simply skip the presenter.
    CEnvSettingPrinterPresenter* presenter_ = nullptr;
    bool initialised_ = false;
    // Both controls are children of the dialog, which deletes them.
    QComboBox* languages_ = nullptr;
    QCheckBox* internet_ = nullptr;
};
