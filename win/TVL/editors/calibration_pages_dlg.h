/*
 * Declares the two editor pages and the helper that gives both their print dialogs. Each page owns
 * an EditorPrintWindow and a presenter; the calibration page is itself the presenter's view and
 * forwards the shared calls to the helper, while the line-feed page hands the helper over
 * directly. After construction, Initialise runs the presenter's OnInitDialog and passes its result
 * on.
 */
#pragma once

// The calibration-target and line-feed pages of the custom media editor;
// their logic is in common/custom_media_editor/calibration_pages.h.

#include <QWidget>

#include <vector>

#include "common/custom_media_editor/calibration_pages.h"

class QComboBox;
class QLabel;
class QPushButton;

// The window side both pages share: the input-bin dialog, the progress
// dialog and the wait cursor.
class EditorPrintWindow : public IEditorPrintView {
public:
    // Neither the document nor the owner is owned; both must outlive this object. The pages pass
    // themselves as owner, so dialogs open on top of the page.
    EditorPrintWindow(CTVLDoc& document, QWidget* owner) : document_(document), owner_(owner) {}
    WindowHandle Handle() override { return owner_; }
    bool RunInputbinDialog(int mode, const std::vector<int>& codes) override;
    int RunProgress(const EditorProgressRequest& request, int* workerResult) override;
    void SetWaitCursor(bool on) override;

private:
    CTVLDoc& document_;
    QWidget* owner_;
};

class CEditCustomCaribrationDlg : public QWidget, public IEditCustomCaribrationView {
public:
    CEditCustomCaribrationDlg(CTVLDoc& document, QWidget* parent,
                              EditorPrintServices services = DefaultEditorPrintServices());
    bool Initialise() { return presenter_.OnInitDialog(); }
    CEditCustomCaribrationPresenter& Presenter() { return presenter_; }

    WindowHandle Handle() override { return window_.Handle(); }
    bool RunInputbinDialog(int mode, const std::vector<int>& codes) override
    {
        return window_.RunInputbinDialog(mode, codes);
    }
    int RunProgress(const EditorProgressRequest& request, int* workerResult) override
    {
        return window_.RunProgress(request, workerResult);
    }
    void SetWaitCursor(bool on) override { window_.SetWaitCursor(on); }
    void FillTypeList(const std::vector<std::string>& texts, int selected) override;
    void ShowTypeControls(bool shown) override;
    void EnableStart(bool enabled) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Must stay declared before presenter_: members are built in this order and destroyed in
    // reverse, so the helper exists as long as the presenter does.
    EditorPrintWindow window_;
    CEditCustomCaribrationPresenter presenter_;
    QPushButton* start_ = nullptr;
    QLabel* typeLabel_ = nullptr;
    QComboBox* types_ = nullptr;
    // True only while FillTypeList rebuilds the list; the index handler ignores changes meanwhile.
    bool filling_ = false;
};

class CEditCustomLfDlg : public QWidget {
public:
    CEditCustomLfDlg(CTVLDoc& document, QWidget* parent, EditorPrintServices services = DefaultEditorPrintServices());
    bool Initialise() { return presenter_.OnInitDialog(); }
    CEditCustomLfPresenter& Presenter() { return presenter_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The presenter keeps using this object as its view, so it has to be declared first.
    EditorPrintWindow window_;
    CEditCustomLfPresenter presenter_;
    QPushButton* start_ = nullptr;
};
