/*
 * Builds the window for editing one custom media and its print settings page, and passes events
 * between the widgets and the presenters. Initialise asks the frame's presenter which tabs there
 * are and makes a page for each, most with a presenter of their own. On saving, OnSave copies what
 * the pages have gathered into the presenter's Pages() and only then calls SaveCustomMedia. The
 * initialised_ flag ties one run together: the first show or SelectTab sets it, and a completed
 * save or cancel clears it, so the next show builds the pages afresh.
 */
#include "win/TVL/editors/edit_custom_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/shell/main_menu.h"
#include "win/TVL/tvl_app.h"
#include "common/custom_media_editor/custom_parameter_rows.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/operating_mode.h"
#include "common/foundation/ui_language.h"
#include "win/TVL/editors/calibration_pages_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_dlg.h"
#include "win/TVL/editors/custom_parameter_dlg.h"
#include "win/TVL/editors/icc_page_dlg.h"
#include "win/TVL/editors/ink_page_dlg.h"
#include "win/TVL/editors/select_inputbin_dlg.h"
#include "win/TVL/editors/test_print_dlg.h"
#include "win/TVL/editors/editor_texts.h"
#include "win/TVL/shell/shell_texts.h"

// ---- print settings page ------------------------------------------------------------

std::function<void(QWidget*)>& CEditCustomRollDlg::TestPrintRunner()
{
    // Made on the first call and shared by every print settings page. The function hands out a
    // reference, so a caller can put in another runner or an empty one. This default does nothing
    // for a widget that is not a CEditCustomRollDlg.
    static std::function<void(QWidget*)> runner = [](QWidget* page) {
        if (auto* roll = dynamic_cast<CEditCustomRollDlg*>(page))
            RunEditorTestPrint(roll->document_, roll->Presenter().RowFlags(), page);
    };
    return runner;
}

// Makes the widgets and their connections but leaves the lists empty; Initialise has them filled
// through the presenter.
CEditCustomRollDlg::CEditCustomRollDlg(CTVLDoc& document, QWidget* parent)
    : QWidget(parent), document_(document), presenter_(document)
{
    setObjectName("CEditCustomRollDlg");
    auto* grid = new QGridLayout(this);
    int row = 0;
    // Captures by reference because it runs only inside this constructor. The handler connected
    // within it outlives the constructor and therefore takes listId by value.
    const auto addRow = [&](int labelId, uint32_t textId, int listId) {
        auto* label = new QLabel(UiLabel(textId), this);
        label->setObjectName(QString("static%1").arg(labelId));
        auto* list = new QComboBox(this);
        list->setObjectName(QString("list%1").arg(listId));
        list->setMinimumWidth(260);
        label->setBuddy(list);
        controls_[labelId] = label;
        controls_[listId] = list;
        grid->addWidget(label, row, 0);
        grid->addWidget(list, row, 1);
        ++row;
        // Filling a list changes its index too, and clearing it reports -1. Both are dropped here
        // so that only a real choice reaches the presenter.
        connect(list, &QComboBox::currentIndexChanged, this, [this, listId](int index) {
            if (filling_ || index < 0) return;
            if (listId == kRollInkLevelList || listId == kRollSecondLevelList) {
                presenter_.OnInkLevelChanged(*this, listId, index);
            } else if (listId == kRollHeadHeightList) {
                presenter_.OnHeadHeightChanged(index);
            } else {
                // Four lists are made below, so what is left for this branch is
                // kRollAdsorptionList.
                presenter_.OnInkAdsorptionChanged(index);
            }
        });
    };
    addRow(kRollInkLevelLabel, kEditorTextInkLevel, kRollInkLevelList);
    addRow(kRollSecondLevelLabel, kEditorTextSecondInkLevel, kRollSecondLevelList);
    addRow(1192, kEditorTextHeadHeight, kRollHeadHeightList);
    addRow(kRollAdsorptionLabel, kEditorTextInkAdsorption, kRollAdsorptionList);
    auto* testPrint = new QPushButton(UiText(kEditorTextTestPrint), this);
    testPrint->setObjectName("button1520");
    controls_[kRollTestPrintButton] = testPrint;
    connect(testPrint, &QPushButton::clicked, this, [this] {
        if (TestPrintRunner()) TestPrintRunner()(this);
    });
    grid->addWidget(testPrint, row, 1, Qt::AlignLeft);
    // The four addRow calls bring row to 4, where the test print button sits; row 5 takes the
    // spare height and keeps the controls at the top.
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(2, 1);
}

// The test print check follows OnInitDialog, so that nothing the presenter enables during its
// set-up can switch the button back on.
bool CEditCustomRollDlg::Initialise()
{
    const bool ok = presenter_.OnInitDialog(*this);
    // Without a test print the button would lead nowhere.
    if (!TestPrintRunner()) controls_[kRollTestPrintButton]->setEnabled(false);
    return ok;
}

// Looks the id up without adding it to the map. An unknown id gives null, which the view methods
// below take as nothing to do.
QWidget* CEditCustomRollDlg::Control(int control) const
{
    const auto found = controls_.find(control);
    return found == controls_.end() ? nullptr : found->second;
}

void CEditCustomRollDlg::FillList(int control, const std::vector<std::string>& items, int selected)
{
    auto* list = qobject_cast<QComboBox*>(Control(control));
    if (list == nullptr) return;
    // Adding the first item to an empty combo box selects it and emits the change signal, so the
    // guard has to cover the whole refill and not just setCurrentIndex.
    filling_ = true;
    list->clear();
    for (const std::string& item : items) list->addItem(QString::fromStdString(item));
    list->setCurrentIndex(selected);
    filling_ = false;
}

void CEditCustomRollDlg::SetToolTip(int control, const std::string& text)
{
    if (QWidget* widget = Control(control)) widget->setToolTip(QString::fromStdString(text));
}

void CEditCustomRollDlg::SetLabel(int control, const std::string& text)
{
    if (auto* label = qobject_cast<QLabel*>(Control(control))) {
        // The words are those of the settings list; the label adds its colon.
        QString shown = QString::fromStdString(text);
        // "Ink level" is shown as "Ink level:", a text that already ends in a colon stays as it
        // is, and an empty one gets no lone colon.
        if (!shown.isEmpty() && !shown.endsWith(':')) shown += ':';
        label->setText(shown);
    }
}

void CEditCustomRollDlg::ShowControl(int control, bool shown)
{
    if (QWidget* widget = Control(control)) widget->setVisible(shown);
}

void CEditCustomRollDlg::EnableControl(int control, bool enabled)
{
    if (QWidget* widget = Control(control)) widget->setEnabled(enabled);
}

// ---- the editor ---------------------------------------------------------------------

CEditCustomDlg::CEditCustomDlg(CTVLDoc& document, QWidget* parent, std::function<uint64_t()> now)
    : QDialog(parent), document_(document), presenter_(document, std::move(now)), cctFacts_(document), cctMedia_(document), cctPrintHost_(document)
{
    setObjectName("CEditCustomDlg");
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowTitle(UiText(kEditorTextEditorTitle));
    panelName_ = new QLineEdit(this);
    panelName_->setObjectName("edit1082");
    panelName_->setReadOnly(true);
    driverName_ = new QLineEdit(this);
    driverName_->setObjectName("edit1033");
    driverName_->setReadOnly(true);
    auto* names = new QFormLayout;
    names->addRow(UiLabel(kEditorTextPanelName), panelName_);
    names->addRow(UiLabel(kEditorTextDriverName), driverName_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("tab1066");
    tabs_->setMinimumSize(560, 320);
    // Each change of page puts the focus on the parameters button. The button is looked up by name
    // when the signal comes, as it is made only further down.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int) {
        if (QWidget* button = findChild<QWidget*>("button1096")) button->setFocus();
    });

    auto* parameters = new QPushButton(UiText(kEditorTextParameters), this);
    parameters->setObjectName("button1096");
    auto* help = new QPushButton(UiText(kEditorTextHelp), this);
    help->setObjectName("button1597");
    auto* save = new QPushButton(UiText(kEditorTextSave), this);
    save->setObjectName("button1097");
    save->setDefault(true);
    auto* cancel = new QPushButton(UiText(kEditorTextCancel), this);
    cancel->setObjectName("button2");
    connect(parameters, &QPushButton::clicked, this, [this] { OnParameters(); });
    connect(help, &QPushButton::clicked, this, [this] { OnHelp(); });
    connect(save, &QPushButton::clicked, this, [this] { OnSave(); });
    // Goes through the reject override, the same way as Esc and the window's close button, so all
    // of them ask for confirmation.
    connect(cancel, &QPushButton::clicked, this, &CEditCustomDlg::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(parameters);
    buttons->addWidget(help);
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(names);
    layout->addWidget(tabs_, 1);
    layout->addLayout(buttons);

    // The presenter reaches the ink page through these hooks. They test the page pointer at each
    // call, because Initialise replaces the pages and a run may have no such tab.
    presenter_.Pages().commitInkFields = [this] {
        if (ink_ != nullptr) ink_->Presenter().CommitFields();
    };
    // Without an ink page the values already held in Pages() are the answer.
    presenter_.Pages().inkValues = [this] {
        return ink_ != nullptr ? ink_->Presenter().Values() : presenter_.Pages().ink;
    };
    presenter_.Pages().dropIccImports = [this](const std::map<int, bool>& iccStates) {
        if (icc_ != nullptr) icc_->Presenter().RemoveInvalidatedProfiles(iccStates);
    };

    if (OperatingMode::GetMode() == 1) {
        // Made once here and not in Initialise. The page gets its media and print host before the
        // presenter that drives it is created.
        cct_ = new CEditCustomCctDlg(cctFacts_, this);
        cct_->SetStep4Media(&cctMedia_);
        cct_->SetStep2Host(&cctPrintHost_);
        cct_->SetTestPrint(&cctPrintHost_, [this](QWidget* parent, std::string* inputBin, std::string* paperSize) {
            // The colour-matching test print asks for the bin as the editors'
            // test print does; the choice lands in the document.
            CSelectInputbinDlg dialog(document_, 0, parent);
            // Cancelling is not a failure: the callback returns true with both strings empty.
            // False is kept for an input bin that could not be read, and then paperSize is left
            // untouched.
            if (dialog.exec() != QDialog::Accepted) {
                inputBin->clear();
                paperSize->clear();
                return true;
            }
            if (document_.GetPrinterDataPresenter().PullUlvoInputbinInfoFromLogical(document_.selectedInputBin,
                                                                                   inputBin) != 0) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail PullUlvoInputbinInfoFromLogical");
                return false;
            }
            *paperSize = document_.selectedPaperSize;
            return true;
        });
        // A child widget that is in no layout would appear on top of the dialog when it opens; the
        // page stays hidden until a tab takes it in.
        cct_->hide();
        cctPresenter_ = std::make_unique<CEditCustomCctPresenter>(cct_, cctFacts_);
    }
}

// Members are destroyed in reverse order, so cctPresenter_ goes first, while the page and the
// facts it was built with still exist.
CEditCustomDlg::~CEditCustomDlg() = default;

// Outside operating mode 1 there is no colour-matching presenter, and the answer is false.
bool CEditCustomDlg::HasSettingLog() const
{
    return cctPresenter_ != nullptr && cctPresenter_->HasSettingLog();
}

// A missing presenter is logged as an error just like a failed write, so ask HasSettingLog first.
std::string CEditCustomDlg::CreateAndGetLogFile()
{
    std::string path;
    if (cctPresenter_ == nullptr || !cctPresenter_->CreateLogFile(&path)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CreateAndGetLogFile");
        return {};
    }
    return path;
}

// A dialog can be shown several times in one run, and SelectTab may have built the pages
// beforehand; the flag keeps the set-up to once per run.
void CEditCustomDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!initialised_) Initialise();
}

void CEditCustomDlg::Initialise()
{
    initialised_ = true;
    std::string panel, driver;
    // On failure the two name fields keep their former text, but the tabs are still built.
    if (presenter_.OnInitDialog(&panel, &driver)) {
        panelName_->setText(QString::fromStdString(panel));
        driverName_->setText(QString::fromStdString(driver));
    }
    // The pages are made anew for each run, as the values may have changed.
    while (tabs_->count() > 0) {
        // Taking out page 0 moves the others down, so the loop ends when the tab widget is empty.
        // removeTab does not delete the page; that is done by deleteLater, except for the
        // colour-matching page, which is used again.
        QWidget* page = tabs_->widget(0);
        tabs_->removeTab(0);
        if (page != cct_) page->deleteLater();
    }
    // The old pages are on their way out. Clearing the pointers also leaves null for each kind of
    // page that this run does not have, which OnSave and the hooks rely on.
    roll_ = nullptr;
    calibration_ = nullptr;
    lineFeed_ = nullptr;
    icc_ = nullptr;
    ink_ = nullptr;
    for (const EditorTab& tab : presenter_.Tabs()) {
        QWidget* page = nullptr;
        if (tab.kind == kTabPrintSettings) {
            roll_ = new CEditCustomRollDlg(document_, tabs_);
            roll_->Initialise();
            page = roll_;
        } else if (tab.kind == kTabCalibration) {
            calibration_ = new CEditCustomCaribrationDlg(document_, tabs_, PrintServices());
            calibration_->Initialise();
            page = calibration_;
        } else if (tab.kind == kTabIcc) {
            icc_ = new CEditCustomIccDlg(document_, tabs_);
            icc_->Initialise();
            page = icc_;
        } else if (tab.kind == kTabInk) {
            ink_ = new CEditCustomInkDlg(document_, tabs_);
            ink_->Initialise();
            page = ink_;
        } else if (tab.kind == kTabLineFeed) {
            lineFeed_ = new CEditCustomLfDlg(document_, tabs_, PrintServices());
            lineFeed_->Initialise();
            page = lineFeed_;
        } else if (tab.kind == kTabColourMatching && cct_ != nullptr) {
            page = cct_;
        } else {
            // Also reached for the colour-matching tab when cct_ was not made, that is outside
            // operating mode 1.
            auto* missing = new QLabel(UiText(kEditorTextPageMissing), tabs_);
            missing->setObjectName(QString("page%1").arg(tab.kind));
            missing->setAlignment(Qt::AlignCenter);
            missing->setWordWrap(true);
            page = missing;
        }
        tabs_->addTab(page, UiText(tab.wordId));
    }
    tabs_->setCurrentIndex(0);
    // The pages are made after the buttons below them; Tab goes through a
    // page before it reaches the buttons.
    QWidget* last = previousInFocusChain();
    while (last != this && last->focusPolicy() == Qt::NoFocus) last = last->previousInFocusChain();
    // Chains the last focusable widget to parameters, help, save and cancel in this order. Only
    // direct children are searched, so a control inside a page that has the same name is not
    // picked up.
    for (const char* name : {"button1096", "button1597", "button1097", "button2"}) {
        if (auto* button = findChild<QPushButton*>(name, Qt::FindDirectChildrenOnly)) {
            if (button != last) setTabOrder(last, button);
            last = button;
        }
    }
}

// The pages must exist before the choice is made: a later first show would run Initialise, which
// goes back to tab 0.
void CEditCustomDlg::SelectTab(int index)
{
    if (!initialised_) Initialise();
    tabs_->setCurrentIndex(index);
}

// roll_ is reset only by the next Initialise, so the answer can still be read after the dialog has
// closed. Without that page it is three times false, from a static because a reference is
// returned.
const std::array<bool, 3>& CEditCustomDlg::InkLevelChanged() const
{
    static const std::array<bool, 3> none{false, false, false};
    return roll_ != nullptr ? roll_->Presenter().InkLevelChanged() : none;
}

// If the presenter does not confirm, the dialog stays open with its pages as they are.
void CEditCustomDlg::reject()
{
    if (presenter_.ConfirmCancel()) {
        initialised_ = false;
        QDialog::reject();
    }
}

// The defaults are fetched once, on the first call. Whatever is assigned through the reference
// stays in force for later editors too.
EditorPrintServices& CEditCustomDlg::PrintServices()
{
    static EditorPrintServices services = DefaultEditorPrintServices();
    return services;
}

// Everything has to be in Pages() before SaveCustomMedia runs. The ink values are not copied here,
// since the presenter can fetch them through the inkValues hook.
void CEditCustomDlg::OnSave()
{
    if (roll_ != nullptr) presenter_.Pages().rowFlags = roll_->Presenter().RowFlags();
    if (calibration_ != nullptr && !calibration_->Presenter().GetInkUseAmount().empty()) {
        // A calibration run read the ink-use amounts the printer left.
        CEditCustomCaribrationPresenter& run = calibration_->Presenter();
        presenter_.Pages().calibrationCopies = {run.GetInkUseAmount(), run.GetInkUseAmountCad(),
                                                run.GetInkUseAmountFluorescence()};
    }
    if (icc_ != nullptr && icc_->Presenter().Imported()) {
        // The amounts as the last import left them, and the profiles it named.
        const CEditCustomIccPresenter& icc = icc_->Presenter();
        // Each amount is replaced only by one that is not empty. If an import gave just the first,
        // copies[1] and copies[2] keep what they held.
        std::array<std::string, 3>& copies = presenter_.Pages().iccCopies;
        if (!icc.GetInkUseAmount().empty()) copies[0] = icc.GetInkUseAmount();
        if (!icc.GetInkUseAmountCad().empty()) copies[1] = icc.GetInkUseAmountCad();
        if (!icc.GetInkUseAmountFluorescence().empty()) copies[2] = icc.GetInkUseAmountFluorescence();
        // A purpose without an imported profile keeps its entry: after an import for purpose 2
        // alone, only profileNames[2] is written.
        for (int purpose : {0, 2, 3}) {
            const auto name = icc.ImportedProfileNames().find(purpose);
            if (name != icc.ImportedProfileNames().end()) presenter_.Pages().profileNames[purpose] = name->second;
        }
    }
    // When saving fails, the dialog stays open and initialised_ stays set, so the pages are not
    // rebuilt and the user can go on.
    if (presenter_.SaveCustomMedia(OperatingMode::GetMode(), HasSettingLog())) {
        initialised_ = false;
        accept();
    }
}

void CEditCustomDlg::OnParameters()
{
    // The list is looked up by media id, so an empty id ends in an error message instead of a
    // dialog.
    const std::string id = presenter_.MediaId();
    if (id.empty()) {
        ShowErrorMessage(nullptr, kEditMsgUnexpected);
        return;
    }
    CCustomParameterDlg dialog(document_, kParameterModeCustom, id, this);
    dialog.exec();
}

void CEditCustomDlg::OnHelp()
{
    CTVLApp* app = GetTVLApp();
    if (app == nullptr) return;
    // The use of help is counted before the check for StartWebManual, and so also where that
    // function is not available.
    app->Environment().Analytics().SendStartHelpEvent("SID_CUSTOM");
    CAlmAdmin::GetInstance().CountUp("OpenWebManualFM");
    WebManualRequest request = MainWindowWebManual(app->GetLanguageId());
    request.contentPart = "CTN=TVL%2Ftp191034.html";
    CAdmUtilLib& admin = app->Environment().AdminUtility();
    if (admin.StartWebManual == nullptr) return;
    // The c_str() pointers belong to request, which lives until this call has returned.
    admin.StartWebManual(this, request.baseUrl.c_str(), request.separator.c_str(), request.functionPart.c_str(),
                         nullptr, request.versionPart.c_str(), request.language, request.countryPart.c_str(),
                         request.contentPart.c_str());
}
