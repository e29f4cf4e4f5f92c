/*
 * Builds the export dialog's widgets and acts as the view of its presenter. Check changes and OK
 * go to the presenter, which answers through the overrides below to fill the list, read the
 * checked rows, switch OK, run progress and close the window. Cancel closes the dialog without
 * asking it.
 */
#include "win/TVL/medialist/export_media_dlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "win/TVL/medialist/media_check_list.h"
#include "win/TVL/medialist/media_list_dialogs.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr uint32_t kTitleId = 310;
constexpr uint32_t kGuideId = 1103;
constexpr uint32_t kCheckAllId = 1126;
constexpr uint32_t kUncheckAllId = 1131;

}  // namespace

// The presenter receives *this while list_ and ok_ are still null, so it must not call the view
// before Initialise at the end.
CExportMediaDlg::CExportMediaDlg(CTVLDoc& document, int32_t languageId, CTVLGaManagementLib& analytics,
                                 QWidget* parent)
    : QDialog(parent), presenter_(document, languageId, analytics, *this)
{
    setObjectName("CExportMediaDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kTitleId));

    auto* guide = new QLabel(UiText(kGuideId), this);
    guide->setObjectName("static1103");
    guide->setWordWrap(true);
    // Title id 0 marks the check box column, whose width MediaCheckList works out itself; the name
    // columns start at 240 and 241 pixels.
    list_ = new MediaCheckList({{0, 70}, {131, 240}, {133, 241}}, this);
    list_->setObjectName("list1104");
    list_->setMinimumHeight(280);
    list_->SetCheckChanged([this] { presenter_.OnCheckChanged(); });

    auto* checkAll = new QPushButton(UiText(kCheckAllId), this);
    checkAll->setObjectName("button1126");
    connect(checkAll, &QPushButton::clicked, this, [this] { list_->SetAllChecked(true); });
    auto* uncheckAll = new QPushButton(UiText(kUncheckAllId), this);
    uncheckAll->setObjectName("button1131");
    connect(uncheckAll, &QPushButton::clicked, this, [this] {
        // Unlike Check all, this also drops the selection and the current row, so no row stays
        // highlighted.
        list_->clearSelection();
        list_->setCurrentItem(nullptr);
        list_->SetAllChecked(false);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    // OK runs the export; the dialog closes only when the presenter says so.
    disconnect(buttons, &QDialogButtonBox::accepted, nullptr, nullptr);
    connect(ok_, &QPushButton::clicked, this, [this] { presenter_.OnOk(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* checks = new QHBoxLayout;
    checks->addWidget(checkAll);
    checks->addWidget(uncheckAll);
    checks->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(guide);
    layout->addWidget(list_, 1);
    layout->addLayout(checks);
    layout->addWidget(buttons);

    // OK is disabled first so that whatever the presenter sets through EnableOk during Initialise
    // stands. Initialise runs last because the view methods use list_ and ok_.
    ok_->setEnabled(false);
    presenter_.Initialise();
}

CExportMediaDlg::~CExportMediaDlg() = default;

// Removing rows changes no check state, so OnCheckChanged is not called from here and OK keeps its
// state until EnableOk.
void CExportMediaDlg::ClearRows()
{
    list_->clear();
}

void CExportMediaDlg::AddRow(const std::string& panelName, const std::string& driverName)
{
    list_->AddRow({QString::fromStdString(panelName), QString::fromStdString(driverName)});
}

// Entry i belongs to the i-th AddRow since the last ClearRows, which lets the presenter match
// checks to its media by position.
std::vector<bool> CExportMediaDlg::CheckedRows() const
{
    return list_->CheckedRows();
}

void CExportMediaDlg::EnableOk(bool enabled)
{
    ok_->setEnabled(enabled);
}

// This dialog is the parent, so the progress window opens over it.
mediacmd::ProgressOutcome CExportMediaDlg::RunProgress(const std::string& title, const std::string& message,
                                                       ProgressRunner::Worker worker, bool cancellable,
                                                       std::function<void()> cancel)
{
    return RunMediaListProgress(this, title, message, std::move(worker), cancellable, std::move(cancel));
}

// done() hides the dialog and makes exec() return this result.
void CExportMediaDlg::EndDialog(int result)
{
    done(result);
}
