/*
 * Builds the page for the two measurement files and leaves the checking of them to the presenter.
 * A change in either path, typed or set by code, makes the presenter update the Next button. Next
 * closes the page only if the presenter accepts the files, while Back and Cancel close it
 * regardless. Picking a file goes through the presenter's browse handlers, with
 * BrowseMeasurementFile here to open the file dialog.
 */
#include "win/TVL/colourmatch/edit_custom_cct_step3_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/foundation/file_pickers.h"
#include "win/TVL/colourmatch/cct_dialog_parts.h"
#include "win/TVL/shell/shell_texts.h"

namespace {

constexpr uint32_t kMeasurementFilter[] = {5063, 0};

}  // namespace

CEditCustomCctStep3Dlg::CEditCustomCctStep3Dlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CEditCustomCctStep3Dlg");
    setWindowTitle(UiText(kCctWizardTitleId));

    auto* guide = new QLabel(UiText(51501), this);
    guide->setObjectName("static5203");
    guide->setWordWrap(true);
    auto* srcLabel = new QLabel(UiText(51502), this);
    src_ = new QLineEdit(this);
    src_->setObjectName("edit5140");
    srcLabel->setBuddy(src_);
    auto* srcBrowse = new QPushButton(UiText(51504), this);
    srcBrowse->setObjectName("button5141");
    auto* dstLabel = new QLabel(UiText(51503), this);
    dst_ = new QLineEdit(this);
    dst_->setObjectName("edit5144");
    dstLabel->setBuddy(dst_);
    auto* dstBrowse = new QPushButton(UiText(51505), this);
    dstBrowse->setObjectName("button5145");

    auto* buttons = new QDialogButtonBox(this);
    // With the reset role Back triggers neither accepted nor rejected of the button box, so only
    // the handler below closes the page.
    auto* back = buttons->addButton(UiText(kCctBackTextId), QDialogButtonBox::ResetRole);
    back->setObjectName("button5147");
    next_ = buttons->addButton(UiText(kCctNextTextId), QDialogButtonBox::AcceptRole);
    next_->setObjectName("button5136");
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("button2");

    auto* grid = new QGridLayout;
    grid->addWidget(srcLabel, 0, 0);
    grid->addWidget(src_, 0, 1);
    grid->addWidget(srcBrowse, 0, 2);
    grid->addWidget(dstLabel, 1, 0);
    grid->addWidget(dst_, 1, 1);
    grid->addWidget(dstBrowse, 1, 2);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(guide);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(560);

    connect(srcBrowse, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OnBrowseSrc();
    });
    connect(dstBrowse, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OnBrowseDst();
    });
    // If OnNext returns false, the page stays open with both paths as they are, so the user can
    // correct them. Without a presenter the button does nothing.
    connect(next_, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr && presenter_->OnNext()) done(kCctResultNext);
    });
    // OnBack runs while the fields still hold the user's paths, and the page then closes whatever
    // the presenter did.
    connect(back, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OnBack();
        done(kCctResultBack);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(kCctResultCancel); });
    // textChanged, unlike textEdited, also fires for setText, so a path that is set by the
    // presenter updates Next just as typing does.
    for (QLineEdit* edit : {src_, dst_}) {
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (presenter_ != nullptr) presenter_->UpdateNext();
        });
    }
}

// UpdateNext is called directly after Init because textChanged needs a real change: two fields
// that were empty and stay empty would send no signal, and Next would keep its earlier state.
void CEditCustomCctStep3Dlg::showEvent(QShowEvent* event)
{
    if (presenter_ != nullptr) {
        presenter_->Init();
        presenter_->UpdateNext();
    }
    QDialog::showEvent(event);
}

// The text is returned just as it stands in the field, converted to UTF-8; nothing is trimmed and
// no file is looked for.
std::string CEditCustomCctStep3Dlg::GetSrcFilePath()
{
    return src_->text().toStdString();
}

std::string CEditCustomCctStep3Dlg::GetDstFilePath()
{
    return dst_->text().toStdString();
}

// A path that differs from the current text triggers UpdateNext at once, before this call returns.
void CEditCustomCctStep3Dlg::SetSrcFilePath(const std::string& path)
{
    src_->setText(QString::fromStdString(path));
}

void CEditCustomCctStep3Dlg::SetDstFilePath(const std::string& path)
{
    dst_->setText(QString::fromStdString(path));
}

void CEditCustomCctStep3Dlg::EnableNext(bool enable)
{
    next_->setEnabled(enable);
}

int CEditCustomCctStep3Dlg::ShowMessage(const CctMessageText& text, uint32_t style)
{
    return ShowCctInfo(this, text, style);
}

int CEditCustomCctStep3Dlg::ShowMessageBox(const CctMessageText& text, uint32_t style)
{
    return ShowCctError(this, text, style);
}

// Any result other than IDOK gives an empty string, so callers tell a cancelled dialog by the
// empty path. The fields are not touched here; storing the path is left to the caller.
std::string CEditCustomCctStep3Dlg::BrowseMeasurementFile()
{
    std::string path;
    if (ShowFileDialog(FileKind::Measurement, true, nullptr, kMeasurementFilter, nullptr, static_cast<WindowHandle>(this), path) != IDOK) {
        return {};
    }
    return path;
}
