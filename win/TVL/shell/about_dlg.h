#pragma once

// The About box: the program's name, its installed version and its
// copyright.

#include <QDialog>

class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
