#pragma once

// The update media dialog: the middle step of the add, edit and restore
// roads. It shows the printer that receives the media (row 0, always
// ticked) and, after a printer search, the further printers of the same
// model, which the user may tick to receive the same media. Going on
// registers a printer presenter for each ticked printer in the document
// (its slave printer keys) and asks for the final confirmation.
//
//     CUpdateMediaDlg dialog(document, parent);
//     switch (dialog.DoModal()) { case IDOK: ...; case kUpdateMediaBack: ...; }
//
// The update result dialog then sends to all of them.

#include <QDialog>

#include <cstdint>
#include <string>
#include <vector>

#include "common/update_send/update_media_presenter.h"

class CTVLDoc;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// The result of Back.
inline constexpr int kUpdateMediaBack = 20;

class CUpdateMediaDlg : public QDialog {
public:
    explicit CUpdateMediaDlg(CTVLDoc& document, QWidget* parent = nullptr);

    // IDOK, IDCANCEL or kUpdateMediaBack.
    int DoModal();
    update_send::UpdateMediaPresenter& Presenter() { return presenter_; }

    // The current printer and, after a search was made, the list: 0 or the
    // message id. DoModal does it at each showing.
    uint32_t Setup();
    // Fills the list from the presenter's printers: 0 or the message id.
    uint32_t ShowSlavePrinterList();
    void OnSearchPrinter();
    void OnUpdateMedia();
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    void OnItemChanged(QTreeWidgetItem* item, int column);

    CTVLDoc& document_;
    update_send::UpdateMediaPresenter presenter_;
    bool setupShown_ = false;
    bool setupDone_ = false;
    uint32_t setupFailure_ = 0;

    QTreeWidget* list_ = nullptr;
    QLabel* masterName_ = nullptr;
    QLabel* masterSerial_ = nullptr;
    QLabel* masterPort_ = nullptr;
    QLabel* slaveIntro_ = nullptr;
    QLabel* slaveNote_ = nullptr;
    QPushButton* search_ = nullptr;
};
