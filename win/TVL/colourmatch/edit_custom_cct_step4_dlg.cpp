/*
 * Builds the last page, where the user chooses a test image, sets options, previews, prints and
 * finishes the table. BeginRun makes the presenter, Show passes it the earlier steps' results and
 * opens the page, and EndRun releases it. Changes to the image choice or path go to
 * UpdateControls, which has the presenter set the enabled states again. Long work (preview images,
 * test print, registration) runs in a worker behind a progress dialog, and its result comes back
 * as a number. The option and preview dialogs are children kept for the page's whole life.
 */
#include "win/TVL/colourmatch/edit_custom_cct_step4_dlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/ui_texts.h"
#include "win/TVL/colourmatch/cct_dialog_parts.h"
#include "win/TVL/colourmatch/edit_custom_cct_preview_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step_option_dlg.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/shell_texts.h"

#define STEP4_DLG_LOG(...) \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep4Dlg", __LINE__, 0, nullptr, nullptr, __VA_ARGS__)

namespace {

constexpr uint32_t kImageFilter[] = {5161, 0};
constexpr uint32_t kStep4TitleId = 1174;

// Loads a text and logs `failure` if it is empty, but still returns it, so a missing text does not
// stop the work that wanted it.
std::string LoggedString(uint32_t id, const char* failure)
{
    std::string text = LoadUiString(id);
    if (text.empty()) STEP4_DLG_LOG("%s", failure);
    return text;
}

}  // namespace

CEditCustomCctStep4Dlg::CEditCustomCctStep4Dlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CEditCustomCctStep4Dlg");
    setWindowTitle(UiText(kCctWizardTitleId));
    // Made once and owned by this page, so both dialogs keep their state between openings and the
    // GetOption methods can read the option values while that dialog is closed.
    options_ = new CEditCustomCctStepOptionDlg(this);
    preview_ = new CEditCustomCctPreviewDlg(this);

    guide_ = new QLabel(this);
    guide_->setObjectName("static5185");
    guide_->setWordWrap(true);
    chart_ = new QRadioButton(UiText(51601), this);
    chart_->setObjectName("radio5150");
    userImage_ = new QRadioButton(UiText(51602), this);
    userImage_->setObjectName("radio5151");
    path_ = new QLineEdit(this);
    path_->setObjectName("edit5152");
    browse_ = new QPushButton(UiText(51504), this);
    browse_->setObjectName("button5153");
    optionsButton_ = new QPushButton(UiText(51603), this);
    optionsButton_->setObjectName("button5157");
    previewButton_ = new QPushButton(UiText(51604), this);
    previewButton_->setObjectName("button5212");
    print_ = new QPushButton(UiText(51605), this);
    print_->setObjectName("button5155");

    auto* image = new QGridLayout;
    image->addWidget(chart_, 0, 0, 1, 3);
    image->addWidget(userImage_, 1, 0, 1, 3);
    image->addWidget(path_, 2, 1);
    image->addWidget(browse_, 2, 2);
    // Column 0 is empty beside the path field, which sets the field 16 pixels in under its radio
    // button.
    image->setColumnMinimumWidth(0, 16);
    image->setColumnStretch(1, 1);
    auto* actions = new QHBoxLayout;
    actions->addWidget(optionsButton_);
    actions->addWidget(previewButton_);
    actions->addWidget(print_);
    actions->addStretch(1);

    auto* buttons = new QDialogButtonBox(this);
    auto* back = buttons->addButton(UiText(kCctBackTextId), QDialogButtonBox::ResetRole);
    back->setObjectName("button5159");
    finish_ = buttons->addButton(UiText(51606), QDialogButtonBox::AcceptRole);
    finish_->setObjectName("button5160");
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("button2");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(guide_);
    layout->addLayout(image);
    layout->addLayout(actions);
    layout->addStretch(1);
    layout->addWidget(buttons);
    setMinimumWidth(560);

    // The states are updated after OnBrowse even if the path did not change, since textChanged
    // would then not fire.
    connect(browse_, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OnBrowse();
        UpdateControls();
    });
    connect(optionsButton_, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OnOption();
    });
    connect(previewButton_, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OnPreview();
    });
    connect(print_, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OnPrint();
    });
    connect(back, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OnBack();
        done(kCctResultBack);
    });
    // The page closes in either case; a refused finish is told apart only by its result code,
    // which the caller has to check. Without a presenter Finish counts as Next.
    connect(finish_, &QPushButton::clicked, this, [this] {
        if (presenter_ == nullptr) {
            done(kCctResultNext);
            return;
        }
        done(presenter_->OnFinish() ? kCctResultNext : kCctResultRefused);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(kCctResultCancel); });
    // One click switches both buttons, so toggled fires twice and UpdateControls runs twice, the
    // first time possibly before both buttons have their final state.
    for (QRadioButton* radio : {chart_, userImage_}) connect(radio, &QRadioButton::toggled, this, [this] { UpdateControls(); });
    connect(path_, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
}

CEditCustomCctStep4Dlg::~CEditCustomCctStep4Dlg() = default;

// The old presenter is released before a new one is built on the same view. Without media none is
// made. The test print host is passed on only when there is a function to choose an input bin,
// which ShowSelectInputbinDlg depends on.
void CEditCustomCctStep4Dlg::BeginRun()
{
    run_.reset();
    if (media_ != nullptr) {
        run_ = std::make_unique<CEditCustomCctStep4Presenter>(this, *media_);
        if (chooseInputbin_) run_->SetTestPrintHost(testPrintHost_);
    }
}

void CEditCustomCctStep4Dlg::EndRun()
{
    run_.reset();
}

// Continues a run already begun or starts one. Everything is set before exec(), because showEvent
// calls the presenter's Init from inside it.
int CEditCustomCctStep4Dlg::Show(const CctStep4Input& input)
{
    if (run_ == nullptr) BeginRun();
    if (run_ != nullptr) {
        run_->SetPriority(input.priority);
        run_->SetSelectedQuality(input.selectedQuality);
        run_->SetSrcGamut(input.srcGamut);
        run_->SetDstGamut(input.dstGamut);
        run_->SetKeepOnlySelected(input.keepOnlySelected);
        run_->SetPriorityString(input.priorityText);
        run_->SetQualityString(input.qualityText);
    }
    return exec();
}

// Without a presenter the caller gets the settings as constructed.
CctOptionSettings CEditCustomCctStep4Dlg::GetOptionSettings()
{
    CctOptionSettings settings;
    if (presenter_ != nullptr) presenter_->GetOptionSettings(&settings.texts, &settings.flags);
    return settings;
}

// Init comes first so that the enabled states are worked out from the image choice and path it
// leaves behind.
void CEditCustomCctStep4Dlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (presenter_ != nullptr) presenter_->Init();
    UpdateControls();
}

// Called on showing, after browsing and on each change of image type or path. The presenter
// answers for five controls; the options button is not among them and keeps its state.
void CEditCustomCctStep4Dlg::UpdateControls()
{
    if (presenter_ == nullptr) return;
    presenter_->UpdateFinish();
    presenter_->UpdateBrowse();
    presenter_->UpdateImagePath();
    presenter_->UpdatePrint();
    presenter_->UpdatePreview();
}

// Qt does not let the checked button of an exclusive pair be unchecked by itself, so exclusiveness
// is lifted while both are set and then restored. A type that is neither of the two leaves both
// unchecked. When changing from chart to user image, the first call already triggers
// UpdateControls with neither checked, and the second corrects it.
void CEditCustomCctStep4Dlg::SetImageType(int type)
{
    chart_->setAutoExclusive(false);
    userImage_->setAutoExclusive(false);
    chart_->setChecked(type == IMAGE_TYPE_DEFAULT_CHART);
    userImage_->setChecked(type == IMAGE_TYPE_USER_IMAGE);
    chart_->setAutoExclusive(true);
    userImage_->setAutoExclusive(true);
}

void CEditCustomCctStep4Dlg::SetGuideText(const std::string& text)
{
    guide_->setText(QString::fromStdString(text));
}

// With neither button checked the answer is the default chart.
int CEditCustomCctStep4Dlg::GetImageType()
{
    return userImage_->isChecked() ? IMAGE_TYPE_USER_IMAGE : IMAGE_TYPE_DEFAULT_CHART;
}

std::string CEditCustomCctStep4Dlg::GetImagePath()
{
    return path_->text().toStdString();
}

// A new text fires textChanged, so the presenter's update calls run before this returns.
void CEditCustomCctStep4Dlg::SetImagePath(const std::string& path)
{
    path_->setText(QString::fromStdString(path));
}

void CEditCustomCctStep4Dlg::EnableBrowse(bool enable)
{
    browse_->setEnabled(enable);
}

void CEditCustomCctStep4Dlg::EnableImagePath(bool enable)
{
    path_->setEnabled(enable);
}

void CEditCustomCctStep4Dlg::EnablePrint(bool enable)
{
    print_->setEnabled(enable);
}

void CEditCustomCctStep4Dlg::EnablePreview(bool enable)
{
    previewButton_->setEnabled(enable);
}

void CEditCustomCctStep4Dlg::EnableFinish(bool enable)
{
    finish_->setEnabled(enable);
}

// Returns an empty path when the dialog ends with anything but IDOK; it is up to the caller to put
// a chosen path into the field.
std::string CEditCustomCctStep4Dlg::BrowseImageFile()
{
    std::string path;
    if (ShowFileDialog(FileKind::Image, true, nullptr, kImageFilter, {}, static_cast<WindowHandle>(this), path) != IDOK) return {};
    return path;
}

int CEditCustomCctStep4Dlg::ShowPreview(const PreviewImagePaths& paths)
{
    return preview_->ShowPreview(paths);
}

// The option presenter is built for this one opening and dies at the end of the method, while
// options_ itself lives on. The flags are copied only after the dialog was accepted, so a cancel
// leaves the caller's array as it was. The dialog's result is returned in both cases.
int CEditCustomCctStep4Dlg::ShowOptionDialog(std::array<int, 10>* flags)
{
    CEditCustomCctStepOptionPresenter presenter(options_);
    const int result = options_->exec();
    if (flags != nullptr && presenter_ != nullptr && result == QDialog::Accepted) {
        presenter_->SetOptionFlags(flags, options_->SavedFlags());
    }
    return result;
}

int CEditCustomCctStep4Dlg::ShowMessage(const CctMessageText& text, uint32_t style)
{
    return ShowCctInfo(this, text, style);
}

int CEditCustomCctStep4Dlg::ShowMessageBox(const CctMessageText& text, uint32_t style)
{
    return ShowCctError(this, text, style);
}

// The worker turns success into 0 and failure, or a missing presenter, into 1, and this is turned
// back into a bool at the end. The progress dialog's own result is ignored, as no cancel callback
// is given.
bool CEditCustomCctStep4Dlg::RunPreviewGeneration()
{
    const std::string title = LoggedString(kStep4TitleId, "fail LoadString[IDC_VSN_STX_APP_NAME]");
    const std::string message = LoggedString(5239, "fail LoadString[IDC_ECC_CCT_PREVIEW_PROGRESS_STX_MESSAGE]");
    CEditCustomCctStep4Presenter* presenter = presenter_;
    CProgressMsgDlg progress(
        title, message, [presenter](ProgressReporter&) { return presenter != nullptr && presenter->GeneratePreviewImages() ? 0 : 1; },
        this, false);
    progress.DoModal();
    return progress.WorkerResult() == 0;
}

// Both outputs are required, and a null one is logged and refused before the chooser is called.
// With no chooser set the result is false, the same as when the chooser itself returns false.
bool CEditCustomCctStep4Dlg::ShowSelectInputbinDlg(std::string* inputBin, std::string* paperSize)
{
    if (inputBin == nullptr) {
        STEP4_DLG_LOG("pInputbin is NULL");
        return false;
    }
    if (paperSize == nullptr) {
        STEP4_DLG_LOG("pPaperSize is NULL");
        return false;
    }
    return chooseInputbin_ && chooseInputbin_(this, inputBin, paperSize);
}

// Works as the chart print of step 2 does, with this page's presenter and worker function.
int CEditCustomCctStep4Dlg::RunTestPrint()
{
    const std::string title = LoggedString(kStep4TitleId, "fail LoadString[IDC_VSN_STX_APP_NAME]");
    const std::string message = LoggedString(1647, "fail LoadString[IDS_TP_MSG_SENDING_PRINT_DATA]");
    // The worker may still be winding down when the dialog hears of the
    // cancel; it owns its argument.
    auto arg = std::make_shared<TestPrintWorkerArg<CEditCustomCctStep4Presenter>>();
    arg->presenter = presenter_;
    // Worker and cancel callback share one argument through their copies of the pointer, so a
    // cancel reaches the running worker and the argument outlives this method if the worker does.
    CProgressMsgDlg progress(
        title, message, [arg](ProgressReporter&) { return CctTestPrintWorker(arg.get()); }, this, true,
        [arg] { SetCancelFlag(arg.get()); });
    const int result = progress.DoModal();
    return CctPrintRunResult(result, progress.WorkerResult());
}

// Makes the table in the worker and returns its code, or 1 without a presenter. The result of
// DoModal is not used; the outcome is the worker's.
int CEditCustomCctStep4Dlg::RunRegistration()
{
    const std::string title = LoggedString(kStep4TitleId, "fail LoadString[IDC_VSN_STX_APP_NAME]");
    const std::string message = LoggedString(1441, "fail LoadString[IDS_UR_MSG_UPDATE_MEDIA_NOW]");
    CEditCustomCctStep4Presenter* presenter = presenter_;
    CProgressMsgDlg progress(
        title, message,
        [presenter](ProgressReporter&) {
            if (presenter == nullptr) return 1;
            const int code = presenter->CreateColorMatchingTable(0);
            // Keeping only the selected table waits for success: if the new table could not be
            // made, this step is skipped and the failure code is returned unchanged.
            if (code == kCctTableSuccess) presenter->ApplyKeepOnlySelected();
            return code;
        },
        this, false);
    progress.DoModal();
    return progress.WorkerResult();
}

// This getter and the four below read straight from the option dialog, so they give its present
// values whether or not it has been opened in this run.
int CEditCustomCctStep4Dlg::GetOptionCyan()
{
    return options_->GetAdjustCyan();
}

int CEditCustomCctStep4Dlg::GetOptionMagenta()
{
    return options_->GetAdjustMagenta();
}

int CEditCustomCctStep4Dlg::GetOptionYellow()
{
    return options_->GetAdjustYellow();
}

int CEditCustomCctStep4Dlg::GetOptionBrightness()
{
    return options_->GetAdjustBrightness();
}

int CEditCustomCctStep4Dlg::GetOptionContrast()
{
    return options_->GetAdjustContrast();
}

// Values and flags are held separately in the option dialog, so both have to be reset to clear the
// options fully.
void CEditCustomCctStep4Dlg::ResetOptions()
{
    options_->ResetAdjustValues();
    options_->ResetOptionFlags();
}
