#pragma once

// The licence agreement and privacy terms of usage analytics: the text,
// whose web addresses open in the browser, and Agree and Disagree, which
// the presenter (common/shell) turns into the stored consent. Closing the
// window any other way decides nothing.

#include <QDialog>

#include "common/shell/licence_agreement_presenter.h"

class QTextBrowser;

class CLicenceAgreementDlg : public QDialog, public ILicenceAgreementView {
public:
    explicit CLicenceAgreementDlg(QWidget* parent = nullptr);

    void SetPresenter(CLicenceAgreementPresenter* presenter) override { presenter_ = presenter; }
    WindowHandle GetHwnd() override { return static_cast<QWidget*>(this); }

    // The text as the dialog shows it: plain text with every web address a
    // link.
    static QString LinkedText(const QString& text);

private:
    CLicenceAgreementPresenter* presenter_ = nullptr;
    QTextBrowser* text_ = nullptr;
};
