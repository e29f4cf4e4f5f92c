#pragma once

// The print queue to use when a printer is installed under several. No
// elevation is asked for: opening a queue's properties needs none here.

#include <QDialog>

#include <string>
#include <vector>

#include "common/printer_select/select_printer_queue.h"

class QComboBox;

class CSelectPrinterQueueDlg : public QDialog, public ISelectPrinterQueueView {
public:
    explicit CSelectPrinterQueueDlg(QWidget* parent = nullptr);

    void SetPresenter(CSelectPrinterQueuePresenter* presenter) override { presenter_ = presenter; }
    std::string GetSelectedQueue() override { return selected_; }
    void SetQueueList(const std::vector<std::string>& names) override;

    void accept() override;

private:
    CSelectPrinterQueuePresenter* presenter_ = nullptr;
    std::vector<std::string> queues_;
    std::string selected_;
    QComboBox* combo_ = nullptr;
};
