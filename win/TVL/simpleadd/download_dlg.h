#pragma once

// The download window: a progress bar (or a running bar while the size is
// unknown and progress mode is off), Cancel, and a worker thread that
// downloads with the credential loop (common/media_download/
// download_credentials.h). The window ends only when the worker has
// reported: Cancel asks the downloader to stop and waits for it, so no file
// is left half-written and no worker outlives the window.
//
//     CDownloadDialog dialog(url, path, parent);
//     dialog.SetTitle(...); dialog.SetProgressMode(1); dialog.SetTotalSize(size);
//     dialog.exec();  // Rejected when cancelled
//     dialog.GetResult();
//
// CCredentialPromptDlg is the proxy's credential question; QtDownloadService
// is the download seam of the program (IDownloadDialog) over this window.

#include <QDialog>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "common/foundation/server_download.h"
#include "common/media_download/download_credentials.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

class CCredentialPromptDlg : public QDialog {
public:
    CCredentialPromptDlg(const CredentialPromptRequest& request, QWidget* parent = nullptr);
    CredentialAnswer Answer() const;

private:
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QCheckBox* save_ = nullptr;
    QPushButton* ok_ = nullptr;
};

class CDownloadDialog : public QDialog, private IDownloadProgressOwner, private ICredentialPrompt {
public:
    CDownloadDialog(std::string url, std::string destinationPath, QWidget* parent = nullptr);
    ~CDownloadDialog() override;

    void RefreshStatusText();
    const std::string& GetMessageText() const { return message_; }
    const std::string& GetStatusText() const { return status_; }
    void SetTitle(const std::string& title);
    void SetMessageText(const std::string& text);
    void SetStatusText(const std::string& text) { status_ = text; }
    void SetProgressMode(int mode) { progressMode_ = mode; }
    void SetTotalSize(uint32_t size) { totalSize_ = size; }
    // The size the whole file must have (0: any); a download of another
    // length fails.
    void SetExpectedSize(uint64_t size) { expectedSize_ = size; }
    bool IsCancelled() const { return cancelled_; }
    uint32_t GetResult() const { return result_; }

    // Stand-ins for the tests; by default the program's.
    void SetCredentialServices(const CredentialServices& services) { services_ = services; }

    // The Cancel button, Esc and the close box.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // IDownloadProgressOwner: the downloader's thread.
    void OnDownloadProgress(uint32_t bytesReceived) override;
    // ICredentialPrompt: the worker's thread; asks on the window's thread.
    bool Ask(const CredentialPromptRequest& request, CredentialAnswer* answer) override;

    void OnProgress(uint32_t received);
    void OnDownloadDone(uint32_t result);
    void OnCancel();

    std::string url_;
    std::string destination_;
    std::string message_;
    std::string status_;
    int progressMode_ = 0;
    uint32_t totalSize_ = 0;
    uint64_t expectedSize_ = 0;
    bool cancelled_ = false;
    bool started_ = false;
    uint32_t result_ = CQunhdlLib::kPending;
    CredentialServices services_;
    CredentialPromptTexts promptTexts_;
    std::atomic<bool> cancelRequested_{false};
    std::jthread worker_;

    QLabel* messageLabel_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QProgressBar* animation_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

// The program's download seam: each request runs one CDownloadDialog over
// the active window, on the window thread whatever thread asks.
class QtDownloadService : public IDownloadDialog {
public:
    uint32_t Run(const DownloadDialogRequest& request, bool& cancelled) override;
};
