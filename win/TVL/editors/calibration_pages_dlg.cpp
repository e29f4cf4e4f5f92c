/*
 * Implements the window side of the calibration-target and line-feed pages. A button click or list
 * choice goes to the page's presenter, which calls back through the view interface for dialogs,
 * the progress window and the wait cursor. The calibration page also fills its own type list,
 * under a flag that keeps the refill from being taken for a user's choice.
 */
#include "win/TVL/editors/calibration_pages_dlg.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/foundation/ui_texts.h"
#include "win/TVL/editors/editor_texts.h"
#include "win/TVL/editors/select_inputbin_dlg.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/shell_texts.h"

bool EditorPrintWindow::RunInputbinDialog(int mode, const std::vector<int>& codes)
{
    // A non-empty code list takes precedence and mode is then ignored; mode only matters when
    // codes is empty. Any way of closing other than accepting returns false.
    if (!codes.empty()) {
        CSelectInputbinDlg dialog(document_, codes, owner_);
        return dialog.exec() == QDialog::Accepted;
    }
    CSelectInputbinDlg dialog(document_, mode, owner_);
    return dialog.exec() == QDialog::Accepted;
}

int EditorPrintWindow::RunProgress(const EditorProgressRequest& request, int* workerResult)
{
    // The lambda holds its own copy of the worker. An empty worker isn't called and gives 1 as the
    // worker's result.
    std::function<int()> worker = request.worker;
    CProgressMsgDlg dialog(request.title, request.message,
                           [worker](ProgressReporter&) { return worker ? worker() : 1; }, owner_,
                           request.cancellable, request.onCancel, request.cancelQuestionId);
    // Two results come back: the return value tells how the dialog ended, workerResult what the
    // worker returned. The latter may be null when the caller doesn't need it.
    const int result = dialog.DoModal();
    if (workerResult != nullptr) *workerResult = dialog.WorkerResult();
    return result;
}

void EditorPrintWindow::SetWaitCursor(bool on)
{
    // Qt stacks override cursors, so each call with true needs one with false; after two calls
    // with true, a single false still leaves the wait cursor showing.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// ---- calibration target ----------------------------------------------------------------

CEditCustomCaribrationDlg::CEditCustomCaribrationDlg(CTVLDoc& document, QWidget* parent,
                                                     EditorPrintServices services)
    : QWidget(parent), window_(document, this), presenter_(document, *this, std::move(services))
{
    // window_ and presenter_ are constructed before this body, while the widget pointers are still
    // null. View calls that touch the widgets must therefore wait for Initialise, after
    // construction.
    setObjectName("CEditCustomCaribrationDlg");
    start_ = new QPushButton(UiText(kEditorTextStartCalibration), this);
    start_->setObjectName("button1124");
    typeLabel_ = new QLabel(UiLabel(kEditorTextTargetType), this);
    typeLabel_->setObjectName("static1917");
    types_ = new QComboBox(this);
    types_->setObjectName("list1916");
    types_->setMinimumWidth(260);
    typeLabel_->setBuddy(types_);
    auto* guide = new QLabel(UiText(kEditorTextCalibrationGuide), this);
    guide->setObjectName("static1123");
    guide->setWordWrap(true);
    auto* grid = new QGridLayout(this);
    grid->addWidget(guide, 0, 0, 1, 3);
    grid->addWidget(start_, 1, 0, Qt::AlignLeft);
    grid->addWidget(typeLabel_, 2, 0);
    grid->addWidget(types_, 2, 1);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);
    connect(start_, &QPushButton::clicked, this, [this] { presenter_.OnStartCalibrationTarget(); });
    // This signal also fires when code changes the index, and gives -1 when the list is emptied;
    // both cases are kept from the presenter.
    connect(types_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!filling_ && index >= 0) presenter_.OnSelchangeCalibrationTargetType(index);
    });
}

void CEditCustomCaribrationDlg::FillTypeList(const std::vector<std::string>& texts, int selected)
{
    // Adding the first item to an empty combo box selects it. With selected = 2 the index would
    // move to 0 and then 2, and the presenter would take both for choices by the user.
    filling_ = true;
    types_->clear();
    for (const std::string& text : texts) types_->addItem(QString::fromStdString(text));
    types_->setCurrentIndex(selected);
    filling_ = false;
}

void CEditCustomCaribrationDlg::ShowTypeControls(bool shown)
{
    typeLabel_->setVisible(shown);
    types_->setVisible(shown);
}

void CEditCustomCaribrationDlg::EnableStart(bool enabled)
{
    start_->setEnabled(enabled);
}

void CEditCustomCaribrationDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    start_->setFocus();
}

// ---- line feed -----------------------------------------------------------------------

CEditCustomLfDlg::CEditCustomLfDlg(CTVLDoc& document, QWidget* parent, EditorPrintServices services)
    : QWidget(parent), window_(document, this), presenter_(document, window_, std::move(services))
{
    // Here the presenter talks to window_ directly instead of to the page, as it needs only the
    // shared print calls.
    setObjectName("CEditCustomLfDlg");
    auto* text = new QLabel(QString::fromStdString(LoadUiString(kLfTextPage)), this);
    text->setObjectName("static1219");
    text->setWordWrap(true);
    start_ = new QPushButton(UiText(kEditorTextStartLineFeed), this);
    start_->setObjectName("button1122");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(start_, 0, Qt::AlignLeft);
    layout->addStretch(1);
    connect(start_, &QPushButton::clicked, this, [this] { presenter_.OnStartLfAdjust(); });
}

void CEditCustomLfDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    start_->setFocus();
}
