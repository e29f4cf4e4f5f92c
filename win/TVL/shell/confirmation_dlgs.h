#pragma once

// The two "don't ask again" confirmations. Their logic (when they show,
// what is remembered) is OpenConfirmation in common/shell/confirmation.h;
// these only ask.

#include <QDialog>

#include "common/shell/confirmation.h"

class QCheckBox;

class CConfirmationDlg : public QDialog, public IConfirmationDialog {
public:
    CConfirmationDlg(ConfirmationKind kind, QWidget* parent);
    bool Run(bool& ticked) override;

private:
    QCheckBox* box_ = nullptr;
};

// Before the printer driver's media information is updated.
class CConfirmUpdatePrinterDriverMediaDlg : public CConfirmationDlg {
public:
    explicit CConfirmUpdatePrinterDriverMediaDlg(QWidget* parent = nullptr)
        : CConfirmationDlg(ConfirmationKind::UpdatePrinterDriverMedia, parent)
    {
    }
};

// Before the simple add-media flow goes to the internet.
class CConfirmConnectInternetDlg : public CConfirmationDlg {
public:
    explicit CConfirmConnectInternetDlg(QWidget* parent = nullptr)
        : CConfirmationDlg(ConfirmationKind::ConnectInternet, parent)
    {
    }
};
