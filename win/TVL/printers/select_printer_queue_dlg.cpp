/*
 * Offers a list of printer queues in a combo box and keeps the name chosen with OK. SetQueueList
 * fills both the combo box and the stored list in the same order, and accept() uses the position
 * in one to look up the other. The caller supplies the names before running the dialog.
 */
#include "win/TVL/printers/select_printer_queue_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "win/TVL/shell/shell_texts.h"

CSelectPrinterQueueDlg::CSelectPrinterQueueDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CSelectPrinterQueueDlg");
    setWindowTitle(UiText(357));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* intro = new QLabel(UiText(35701), this);
    intro->setObjectName("static35701");
    intro->setWordWrap(true);
    combo_ = new QComboBox(this);
    combo_->setObjectName("combo1717");
    combo_->setMinimumWidth(320);
    intro->setBuddy(combo_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName("button1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    connect(buttons, &QDialogButtonBox::accepted, this, &CSelectPrinterQueueDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addWidget(combo_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void CSelectPrinterQueueDlg::SetQueueList(const std::vector<std::string>& names)
{
    // The names are kept as given, so the result is the caller's exact string and not one
    // converted to QString and back.
    queues_ = names;
    combo_->clear();
    for (const std::string& name : queues_) combo_->addItem(QString::fromStdString(name));
    // An empty list leaves the combo box without a current entry, and its index is then -1.
    if (!queues_.empty()) combo_->setCurrentIndex(0);
}

void CSelectPrinterQueueDlg::accept()
{
    // Names may repeat: the position picks the queue.
    const int index = combo_->currentIndex();
    // With no entry the index is -1 and selected_ keeps its earlier value, although the dialog
    // still closes as accepted. The sign is tested before the cast, as -1 would turn into a huge
    // size_t.
    if (index >= 0 && static_cast<size_t>(index) < queues_.size()) selected_ = queues_[static_cast<size_t>(index)];
    QDialog::accept();
}
