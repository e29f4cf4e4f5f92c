#pragma once

// The printer by address: one IPv4 or IPv6 address, remembered for next
// time. After OK, SearchType() is 1 (IPv4) or 2 (IPv6) and Address() the
// address text.

#include <QDialog>

#include <array>
#include <string>

class QLineEdit;
class QPushButton;
class QRadioButton;

class CSelectPrinterDlg : public QDialog {
public:
    explicit CSelectPrinterDlg(QWidget* parent = nullptr);

    int SearchType() const { return searchType_; }
    const std::string& Address() const { return address_; }

    void accept() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<std::string, 4> Ipv4Fields() const;
    void OnFieldEdited(size_t field, const QString& text);
    void FocusField(size_t field, bool selectAll);
    void UpdateControls();

    QRadioButton* ipv4_ = nullptr;
    QRadioButton* ipv6_ = nullptr;
    std::array<QLineEdit*, 4> fields_{};
    QWidget* ipControl_ = nullptr;
    QLineEdit* ipv6Edit_ = nullptr;
    QPushButton* ok_ = nullptr;
    int searchType_ = 0;
    std::string address_;
};
