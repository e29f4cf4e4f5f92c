#pragma once

// The add media dialog of the main window: the media of the maker's package
// (the document's convert presenter) with their status against the
// printer, a filter for large printers, the import of an exported media
// file, and Add, which only stores the checked media in the package
// presenter; the update dialogs that follow send them.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/add_media/add_media_list.h"

class CTVLDoc;
class CAddMediaListControl;
class QComboBox;
class QLabel;
class QPushButton;

class CAddMediaDlg : public QDialog, private IAddMediaListView {
public:
    explicit CAddMediaDlg(CTVLDoc& document, QWidget* parent = nullptr);
    ~CAddMediaDlg() override;

    AddMediaListPresenter& Presenter() { return presenter_; }
    // IDOK when the checked media were stored, else IDCANCEL.
    int DoModal();
    // The message of a set-up that failed (0: none); shown once the dialog
    // is on screen.
    uint32_t SetupMessage() const { return setupMessage_; }

    // The parameters of a media of the add presenter, when the program has
    // that window; without it the parameters button stays disabled.
    static std::function<void(CTVLDoc& document, const std::string& mediaId, QWidget* parent)>& ParametersWindow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // IAddMediaListView.
    void ShowRows(const std::vector<AddMediaRow>& rows) override;
    std::vector<bool> CheckStates() const override;
    WindowHandle Window() const override { return const_cast<CAddMediaDlg*>(this); }
    void SetWaitCursor(bool on) override;
    void SetImportBusy(bool busy) override;
    void SetFilterFixed(bool fixed) override;

    void BuildLayout();
    uint32_t Setup();
    void ShowRegisteredMedia();
    void OnFilterChanged(int index);
    void OnAdd();
    void OnImport();
    void OnReferenceGuide();
    void UpdateButtons();

    CTVLDoc& document_;
    AddMediaListPresenter presenter_;
    std::vector<uint32_t> filterEntries_;
    uint32_t setupMessage_ = 0;
    bool setupShown_ = false;
    bool busy_ = false;
    int waitCursors_ = 0;

    CAddMediaListControl* list_ = nullptr;
    QLabel* registered_ = nullptr;
    QComboBox* filter_ = nullptr;
    QPushButton* add_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* parameters_ = nullptr;
};

// The read base media dialog for the ids (empty: any package of the
// printer's model); true when it ended with OK.
bool RunReadBaseMediaDialog(CTVLDoc& document, const std::vector<std::string>& baseIds, bool autoStart,
                            QWidget* parent);
// The progress dialog for a read that cannot be cancelled.
AddMediaServices::ProgressOutcome RunUncancellableProgress(const std::string& title, const std::string& message,
                                                           ProgressRunner::Worker worker, QWidget* parent,
                                                           bool determinate = false);

// Gives the main form the read base media dialog.
void RegisterAddMediaWindows();
