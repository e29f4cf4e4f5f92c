#pragma once

// The update result dialog: the last step of the add, edit and restore
// roads. It sends the prepared media to the current printer and to the
// further printers chosen in the update media dialog, all at once, and
// shows one row per printer with its result; Retry sends again to the
// printers that failed, OK offers the driver step of the update result
// presenter. It also serves as that presenter's view without being shown.
//
//     CUpdateResultDlg dialog(document, false, parent);
//     CUpdateResultPresenter presenter(&dialog);
//     dialog.DoModal();
//     if (dialog.MasterUpdated()) ...
//
// The sends run on the engine's threads; they only tell this window what
// happened through queued calls. While a run is going the window cannot be
// closed, so the engine never outlives what it reports to.

#include <QDialog>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/update_send/update_result_presenter.h"
#include "common/update_send/update_send_engine.h"

class CTVLDoc;
class CPrinterMediaPresenter;
class CSelectPrinterQueueDlg;
class QLabel;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace update_send {
class SendRunReporter;
}

class CUpdateResultDlg : public QDialog, public IUpdateResultView, private update_send::SendObserver {
public:
    // `shieldFlag`: the print-queue choice would ask for elevation (never
    // needed here).
    explicit CUpdateResultDlg(CTVLDoc& document, bool shieldFlag = false, QWidget* parent = nullptr);
    ~CUpdateResultDlg() override;

    // Shows the dialog; the first send run starts as soon as it is up.
    // IDOK or IDCANCEL.
    int DoModal();
    // Row 0 received every media.
    bool MasterUpdated() const { return masterUpdated_; }
    // The window that boxes are owned by while this dialog is not shown.
    void SetOwnerWindow(QWidget* owner) { owner_ = owner; }

    // The rows from the document; 0 or 1329 (then no send run starts).
    uint32_t Setup();
    // Starts a send run; false while one runs or without rows.
    bool StartUpdateThread();
    bool Running() const;
    // Off: showing the dialog does not start a send run (the screens show
    // a run's states without printers).
    void SetStartOnShow(bool start) { startOnShow_ = start; }
    // Waits for the running send run (tests and shut-down).
    void WaitForRun();

    // The engine's targets, one per row; tests and screens give their own
    // printers. Without them every row's printer presenter is used.
    void SetTargetsForTesting(std::vector<update_send::SendTarget*> targets) { testTargets_ = std::move(targets); }

    // The notices, as the window handles them on its own thread.
    void ShowRowWaiting(unsigned row);
    void ShowRowCount(unsigned row, unsigned done, unsigned total);
    void ShowRowResult(unsigned row, uint32_t state, unsigned refused);
    void ShowProgressTotal(unsigned total);
    void ShowProgressStep(unsigned row, unsigned done);
    void ShowRunEnded(const std::string& failure);

    // IUpdateResultView.
    void SetPresenter(CUpdateResultPresenter* presenter) override { presenter_ = presenter; }
    int ShowMessage(uint32_t textId, uint32_t style) override;
    int ShowMessageBox(uint32_t textId, uint32_t style) override;
    int SelectPrintQueue(const std::vector<std::string>& queues) override;
    std::string GetSelectedPrintQueue() override { return selectedQueue_; }
    std::string GetModelName() override;
    std::string GetPortName() override;

    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // SendObserver: called from the engine's threads.
    void OnRowWaiting(unsigned row) override;
    void OnRowCount(unsigned row, unsigned done, unsigned total) override;
    void OnRowResult(unsigned row, uint32_t state, unsigned refused) override;
    void OnProgressTotal(unsigned total) override;
    void OnProgressStep(unsigned row, unsigned done) override;
    void OnMediaSending(unsigned row, const update_send::UpdateMediaEntry& entry) override;
    void OnMediaSent(unsigned row, const update_send::UpdateMediaEntry& entry, int32_t result) override;
    void OnPrinterDone(unsigned row, uint32_t state, unsigned refused) override;
    void OnRestoreDone(unsigned row, int32_t mediaCount, uint32_t state) override;
    void OnRunEnded(const std::string& failure) override;

    void BuildLayout();
    void ShowUpdateCount();
    void FitWidth();
    void SetRowText(unsigned row, const QString& text, int icon);
    QWidget* BoxOwner() const;
    std::string CurrentPrinterItem(int item, const char* failure) const;

    CTVLDoc& document_;
    CUpdateResultPresenter* presenter_ = nullptr;
    QPointer<QWidget> owner_;
    std::unique_ptr<CSelectPrinterQueueDlg> queueDialog_;
    std::string selectedQueue_;

    std::vector<CPrinterMediaPresenter*> printers_;
    std::vector<std::unique_ptr<update_send::SendTarget>> targets_;
    std::vector<update_send::SendTarget*> testTargets_;
    std::unique_ptr<update_send::SendRunReporter> reporter_;
    // Declared last: destroyed first, waiting for its run.
    std::unique_ptr<update_send::UpdateSendEngine> engine_;

    std::map<unsigned, uint32_t> results_;
    update_send::SendProgress progress_;
    bool marquee_ = true;
    bool masterUpdated_ = false;
    bool setupDone_ = false;
    uint32_t setupFailure_ = 0;
    bool started_ = false;
    bool startOnShow_ = true;
    bool running_ = false;

    QTreeWidget* list_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* wait_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* retry_ = nullptr;
};
