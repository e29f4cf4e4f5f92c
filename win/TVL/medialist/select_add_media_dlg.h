#pragma once

// The select-add media dialog of the simple add-media flow: the media of a
// package with their status against the printer, the import of another
// package, the removal of registered media to make room, and Add, which
// checks the room and the names and sends the checked media to the printer
// under the progress dialog.

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/add_media/add_media_list.h"

class CTVLDoc;
class CAddMediaListControl;
class CPrinterMediaPresenter;
class QLabel;
class QMenuBar;
class QPushButton;

class CSelectAddMediaDlg : public QDialog, private IAddMediaListView {
public:
    // What the remove-media dialog reports back.
    struct RemoveOutcome {
        int result = IDCANCEL;  // 3 ends this dialog too
        bool deleted = false;   // media were deleted from the printer
    };

    explicit CSelectAddMediaDlg(CTVLDoc& document, QWidget* parent = nullptr);
    ~CSelectAddMediaDlg() override;

    AddMediaListPresenter& Presenter() { return presenter_; }
    // The step of the flow, shown in the title.
    int SetStep(int currentStep, int stepCount);
    // Reads a package into the dialog: `path` empty: the user chooses; with
    // `fromButton` 0 nothing of the window is touched. 0, 54 or 55.
    int ImportMedia(const std::string& path, int fromButton);
    // Fills the dialog (its set-up) and runs it: IDOK after a send, IDCANCEL
    // or 3.
    int DoModal();
    // The set-up: the caption, the printer, the list. 0 or the failure
    // (shown once the window is up).
    int Setup();

    int RefreshUI(std::vector<std::string> checked, bool rebuild);
    bool CheckMaxRegistration();
    void OnAdd();
    int StartUpdate();
    std::vector<std::string> GetCheckedMediaIdList() const { return presenter_.CheckedMediaIds(); }

    // The remove-media dialog, when the program has it; without it the
    // delete button stays disabled.
    static std::function<RemoveOutcome(CTVLDoc& document, QWidget* parent)>& RemoveMediaWindow();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // IAddMediaListView.
    void ShowRows(const std::vector<AddMediaRow>& rows) override;
    std::vector<bool> CheckStates() const override;
    WindowHandle Window() const override { return const_cast<CSelectAddMediaDlg*>(this); }
    void SetWaitCursor(bool on) override;
    void SetImportBusy(bool busy) override;
    void SetFilterFixed(bool) override {}

    void BuildLayout();
    // About and, with analytics, the privacy policy.
    QMenuBar* BuildMenu();
    int SetCaption();
    int SetPrinterName();
    int SetRegisteredMedia();
    CPrinterMediaPresenter* MasterPrinter() const;
    void OnDeleteRegisteredMedia();
    void UpdateAddButton();

    CTVLDoc& document_;
    AddMediaListPresenter presenter_;
    QString templateTitle_;
    int currentStep_ = 0;
    int stepCount_ = 0;
    bool setupDone_ = false;
    int setupFailure_ = 0;
    bool setupShown_ = false;
    bool busy_ = false;
    int waitCursors_ = 0;

    CAddMediaListControl* list_ = nullptr;
    QLabel* registered_ = nullptr;
    QLabel* printer_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* add_ = nullptr;
};
