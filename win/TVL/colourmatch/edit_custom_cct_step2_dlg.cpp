/*
 * Builds the page for printer, paper, input bin and chart, and runs the chart print behind a
 * progress dialog. BeginRun makes a presenter, which run_ owns until EndRun, and Show may be
 * called repeatedly in between. Show hands over the wizard's input before the dialog opens, since
 * opening it triggers the presenter's Init. Button handlers go through presenter_, and the
 * presenter reads the choices back through the Get methods, which return stored names and not the
 * translated texts of the two boxes.
 */
#include "win/TVL/colourmatch/edit_custom_cct_step2_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "win/TVL/colourmatch/cct_dialog_parts.h"
#include "win/TVL/shell/progress_msg_dlg.h"
#include "win/TVL/shell/shell_texts.h"

// __LINE__ expands where the macro is used, so the log shows the line of the failing call. The
// first argument is a printf-style format.
#define STEP2_DLG_LOG(...) \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep2Dlg", __LINE__, 0, nullptr, nullptr, __VA_ARGS__)

namespace {

// The first two ids are loaded in RunTestPrint, which logs a missing text; the rest are looked up
// once, when the page is built.
constexpr uint32_t kTitleId = 1174;
constexpr uint32_t kSendingId = 1647;
constexpr uint32_t kPrinterLabelId = 51801;
constexpr uint32_t kPaperLabelId = 51802;
constexpr uint32_t kInputbinLabelId = 51803;
constexpr uint32_t kChartLabelId = 51804;
constexpr uint32_t kPrintTextId = 51805;

}  // namespace

CEditCustomCctStep2Dlg::CEditCustomCctStep2Dlg(QWidget* parent) : QDialog(parent)
{
    setObjectName("CEditCustomCctStep2Dlg");
    setWindowTitle(UiText(kCctWizardTitleId));

    guide_ = new QLabel(this);
    guide_->setObjectName("static5123");
    guide_->setWordWrap(true);
    printer_ = new QLabel(this);
    printer_->setObjectName("static5132");
    // Lets the user mark the printer's name with the mouse and copy it.
    printer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    paperSize_ = new QComboBox(this);
    paperSize_->setObjectName("combo5128");
    inputBin_ = new QComboBox(this);
    inputBin_->setObjectName("combo5129");
    charts_ = new QListWidget(this);
    charts_->setObjectName("list5130");
    // At most one chart can be selected, which is why GetChartFileName needs to look only at the
    // first selected item.
    charts_->setSelectionMode(QAbstractItemView::SingleSelection);
    charts_->setMinimumHeight(72);
    print_ = new QPushButton(UiText(kPrintTextId), this);
    print_->setObjectName("button5031");

    auto* form = new QFormLayout;
    form->addRow(UiText(kPrinterLabelId), printer_);
    auto* paperLabel = new QLabel(UiText(kPaperLabelId), this);
    paperLabel->setBuddy(paperSize_);
    form->addRow(paperLabel, paperSize_);
    auto* binLabel = new QLabel(UiText(kInputbinLabelId), this);
    binLabel->setBuddy(inputBin_);
    form->addRow(binLabel, inputBin_);
    auto* chartLabel = new QLabel(UiText(kChartLabelId), this);
    chartLabel->setBuddy(charts_);
    // Print sits beside the charts it prints.
    auto* chartRow = new QHBoxLayout;
    chartRow->addWidget(charts_, 1);
    auto* printColumn = new QVBoxLayout;
    printColumn->addWidget(print_);
    printColumn->addStretch(1);
    chartRow->addLayout(printColumn);
    form->addRow(chartLabel, chartRow);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    auto* buttons = new QDialogButtonBox(this);
    // The reset role keeps Back out of the box's accepted and rejected signals, so its own click
    // handler decides how the page closes.
    auto* back = buttons->addButton(UiText(kCctBackTextId), QDialogButtonBox::ResetRole);
    back->setObjectName("button5034");
    auto* next = buttons->addButton(UiText(kCctNextTextId), QDialogButtonBox::AcceptRole);
    next->setObjectName("button5131");
    // Enter then means Next rather than Print, unless another button has the focus.
    next->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("button2");

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(guide_);
    layout->addLayout(form, 1);
    layout->addWidget(buttons);
    setMinimumWidth(560);

    connect(print_, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OnPrint();
    });
    // Back and Next both store the selection before closing, so the run still has it when the page
    // is shown again. Cancel closes without storing.
    connect(back, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->StoreSelection();
        done(kCctResultBack);
    });
    connect(next, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->StoreSelection();
        done(kCctResultNext);
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] { done(kCctResultCancel); });
    // Print follows the chart selection at once, as the page's idle update
    // would.
    connect(charts_, &QListWidget::itemSelectionChanged, this, [this] {
        if (presenter_ != nullptr) presenter_->OnIdle();
    });
}

// run_ is destroyed before the QDialog base deletes the child widgets, so the presenter goes while
// the controls still exist.
CEditCustomCctStep2Dlg::~CEditCustomCctStep2Dlg() = default;

// The old presenter is released first; assigning the new one directly would have two presenters
// alive on the same view for a moment. Without a host no presenter is made and run_ stays empty.
void CEditCustomCctStep2Dlg::BeginRun()
{
    run_.reset();
    if (host_ != nullptr) run_ = std::make_unique<CEditCustomCctStep2Presenter>(this, *host_);
}

void CEditCustomCctStep2Dlg::EndRun()
{
    run_.reset();
}

// A run already begun is reused, which keeps its choices when the user returns to the page; a
// missing one is started here. The values must be set before exec(), because showEvent calls Init
// from inside it.
int CEditCustomCctStep2Dlg::Show(const CctStep2Input& input)
{
    if (run_ == nullptr) BeginRun();
    if (run_ != nullptr) {
        run_->SetPriority(input.priority);
        run_->SetQualityValue(input.qualityValue);
        run_->SetPriorityString(input.priorityText);
        run_->SetQualityString(input.qualityText);
    }
    return exec();
}

// Init comes before OnIdle, so the idle update sees the page as Init left it. Without a presenter
// there is nothing to carry out a print, so the button is greyed.
void CEditCustomCctStep2Dlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (presenter_ != nullptr) {
        presenter_->Init();
        presenter_->OnIdle();
    } else {
        print_->setEnabled(false);
    }
}

int CEditCustomCctStep2Dlg::ShowMessage(const CctMessageText& text, uint32_t style)
{
    return ShowCctInfo(this, text, style);
}

int CEditCustomCctStep2Dlg::ShowMessageBox(const CctMessageText& text, uint32_t style)
{
    return ShowCctError(this, text, style);
}

// Blocks in the progress dialog until the print run ends. A missing title or message is logged and
// the print goes ahead with an empty text.
int CEditCustomCctStep2Dlg::RunTestPrint()
{
    std::string title = LoadUiString(kTitleId);
    if (title.empty()) STEP2_DLG_LOG("fail LoadString[IDC_VSN_STX_APP_NAME]");
    std::string message = LoadUiString(kSendingId);
    if (message.empty()) STEP2_DLG_LOG("fail LoadString[IDS_TP_MSG_SENDING_PRINT_DATA]");
    // The worker may still be winding down when the dialog is told of the
    // cancel; it owns its argument.
    auto arg = std::make_shared<TestPrintWorkerArg<CEditCustomCctStep2Presenter>>();
    arg->presenter = presenter_;
    // Both lambdas hold the shared argument by value, so it lives until the last of them is gone,
    // even after this method has returned. A cancel marks the same argument the worker was given.
    CProgressMsgDlg progress(
        title, message, [arg](ProgressReporter&) { return ChartPrintWorker(arg.get()); }, this, true,
        [arg] { SetCancelFlag(arg.get()); });
    const int result = progress.DoModal();
    // Two outcomes are merged here: how the progress dialog closed and what the worker returned.
    return CctPrintRunResult(result, progress.WorkerResult());
}

void CEditCustomCctStep2Dlg::EnablePrint(bool enable)
{
    print_->setEnabled(enable);
}

// Shows the translated text and keeps the item's name as row data, which is what the getters
// return and what `selected` is compared with. Items without a text are logged and skipped, so the
// row is taken from the count: if the second of three items is skipped, the third is row 1. With
// no match the box stays on its first row, which Qt selects when an empty box gets an item.
bool CEditCustomCctStep2Dlg::FillChoices(QComboBox* combo, const std::vector<ChoiceItem>& items,
                                         const std::string& selected)
{
    combo->clear();
    for (const ChoiceItem& item : items) {
        const std::string text = LoadUiString(item.textId);
        if (text.empty()) {
            STEP2_DLG_LOG("failed to load resource ID. id[%u]", item.textId);
            continue;
        }
        combo->addItem(QString::fromStdString(text), QString::fromStdString(item.name));
        if (item.name == selected) combo->setCurrentIndex(combo->count() - 1);
    }
    return true;
}

bool CEditCustomCctStep2Dlg::SetPaperSizeList(const std::vector<ChoiceItem>& items, const std::string& selected)
{
    return FillChoices(paperSize_, items, selected);
}

bool CEditCustomCctStep2Dlg::SetInputbinList(const std::vector<ChoiceItem>& items, const std::string& selected)
{
    return FillChoices(inputBin_, items, selected);
}

// Passing charts_ as parent both appends the item and gives the list ownership of it. With no
// match no row is selected and IsChartSelected returns false; if a name occurs twice, the later
// row ends up selected.
bool CEditCustomCctStep2Dlg::SetChartList(const std::vector<std::string>& files, const std::string& selected)
{
    charts_->clear();
    for (const std::string& file : files) {
        auto* item = new QListWidgetItem(QString::fromStdString(file), charts_);
        if (file == selected) {
            item->setSelected(true);
            charts_->setCurrentItem(item);
        }
    }
    return true;
}

void CEditCustomCctStep2Dlg::SetPrinterName(const std::string& name)
{
    printer_->setText(QString::fromStdString(name));
}

void CEditCustomCctStep2Dlg::SetGuideText(const std::string& text)
{
    guide_->setText(QString::fromStdString(text));
}

bool CEditCustomCctStep2Dlg::IsChartSelected()
{
    return !charts_->selectedItems().isEmpty();
}

// Gives the name stored by FillChoices, or an empty string when the box has no current row.
// GetInputbin works the same way.
std::string CEditCustomCctStep2Dlg::GetPaperSize()
{
    return paperSize_->currentIndex() < 0 ? std::string() : paperSize_->currentData().toString().toStdString();
}

std::string CEditCustomCctStep2Dlg::GetInputbin()
{
    return inputBin_->currentIndex() < 0 ? std::string() : inputBin_->currentData().toString().toStdString();
}

// The row's text is the file name exactly as SetChartList received it; with no selection the
// result is empty.
std::string CEditCustomCctStep2Dlg::GetChartFileName()
{
    const QList<QListWidgetItem*> selected = charts_->selectedItems();
    return selected.isEmpty() ? std::string() : selected.front()->text().toStdString();
}
