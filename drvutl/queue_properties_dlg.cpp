/*
 * Shows one print queue's driver options as combo boxes and hands the changed ones to a saver
 * callback. The constructor builds the widgets from its own copy of the queue and fills the map of
 * boxes, which saving later reads back by option keyword. Saving compares each box with the value
 * the queue was given with, then closes the dialog, reports a failure or locks the choices,
 * depending on the saver's answer. The notice label is shared by web page errors, save failures
 * and refusals, so the latest message replaces the one before.
 */
#include "drvutl/queue_properties_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace drvutl {

QueuePropertiesDialog::QueuePropertiesDialog(QueueInfo queue, Saver saver, Opener openPage, QWidget* parent)
    : QDialog(parent), queue_(std::move(queue)), saver_(std::move(saver)), openPage_(std::move(openPage))
{
    setWindowTitle(tr("Printer properties: %1").arg(QString::fromStdString(queue_.name)));
    // Widgets made without a parent below become the dialog's children through this layout, so the
    // dialog deletes them.
    auto* layout = new QVBoxLayout(this);
    auto* header = new QFormLayout();
    header->addRow(tr("Queue:"), new QLabel(QString::fromStdString(queue_.name)));
    header->addRow(tr("Driver:"), new QLabel(QString::fromStdString(queue_.makeAndModel)));
    header->addRow(tr("Device:"), new QLabel(QString::fromStdString(queue_.deviceUri)));
    layout->addLayout(header);

    auto* options = new QFormLayout();
    for (const QueueOption& option : queue_.options) {
        auto* box = new QComboBox();
        box->setObjectName(QString::fromStdString("option" + option.keyword));
        for (const auto& [keyword, text] : option.choices) {
            box->addItem(QString::fromStdString(text), QString::fromStdString(keyword));
        }
        // A default that is none of the choices shows as no choice, so that
        // saving other options leaves it alone.
        box->setCurrentIndex(box->findData(QString::fromStdString(option.current)));
        options->addRow(QString::fromStdString(option.text) + ":", box);
        // Not an owning pointer: the box lives as long as the dialog.
        choices_[option.keyword] = box;
    }
    layout->addLayout(options);
    if (queue_.options.empty()) layout->addWidget(new QLabel(tr("This queue's driver has no options to set.")));

    notice_ = new QLabel();
    notice_->setObjectName("notice");
    notice_->setWordWrap(true);
    notice_->hide();
    layout->addWidget(notice_);

    auto* buttons = new QDialogButtonBox();
    auto* web = buttons->addButton(tr("Open in the web interface"), QDialogButtonBox::ActionRole);
    web->setObjectName("webPage");
    save_ = buttons->addButton(QDialogButtonBox::Save);
    save_->setObjectName("save");
    save_->setEnabled(!queue_.options.empty());
    auto* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName("close");
    layout->addWidget(buttons);

    connect(web, &QPushButton::clicked, this, [this] {
        if (!openPage_(QueueWebPage(queue_.name))) {
            notice_->setText(tr("The web interface could not be opened."));
            notice_->show();
        }
    });
    connect(save_, &QPushButton::clicked, this, &QueuePropertiesDialog::Save);
    // Closes with the same result as a successful save, so the dialog's result does not tell
    // whether anything was saved.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
}

// Collects only differences: if "media" was "iso_a4_210x297mm" and the user picks
// "na_letter_8.5x11in", that one pair is sent and untouched options are left out.
void QueuePropertiesDialog::Save()
{
    std::vector<std::pair<std::string, std::string>> values;
    for (const QueueOption& option : queue_.options) {
        const QComboBox* box = choices_[option.keyword];
        // The index is -1 when findData() did not find the current value and the user has picked
        // nothing since.
        if (box->currentIndex() < 0) continue;
        const std::string chosen = box->currentData().toString().toStdString();
        if (chosen != option.current) values.emplace_back(option.keyword, chosen);
    }
    // With nothing changed the saver is not called.
    if (values.empty()) {
        accept();
        return;
    }
    std::string message;
    switch (saver_(queue_.name, values, &message)) {
    case SaveResult::kSaved:
        accept();
        return;
    case SaveResult::kRefused:
        MakeReadOnly(tr("You may not change this queue (%1). Ask the administrator of this computer to change "
                        "it, or use the web interface.")
                         .arg(QString::fromStdString(message)));
        return;
    // The boxes and the Save button stay enabled, so the user can try again.
    case SaveResult::kFailed:
        notice_->setText(tr("The options could not be saved: %1").arg(QString::fromStdString(message)));
        notice_->show();
        return;
    }
}

// Nothing turns this back for the dialog's lifetime; the web interface and Close buttons keep
// working.
void QueuePropertiesDialog::MakeReadOnly(const QString& why)
{
    readOnly_ = true;
    for (auto& [keyword, box] : choices_) box->setEnabled(false);
    save_->setEnabled(false);
    notice_->setText(why);
    notice_->show();
}

}  // namespace drvutl
