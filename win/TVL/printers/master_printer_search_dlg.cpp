/*
 * Builds the controls of the printer search window and joins them to logic_, which is told of
 * searches, selection changes and OK. In return logic_ works the window through the view calls
 * further down: filling and reading the rows, switching OK, and opening the progress and address
 * dialogs. The options button goes to the separate presenter_ instead and does nothing until one
 * is set. A derived dialog has to call OpenSearch itself, since the constructor starts no search.
 */
#include "win/TVL/printers/master_printer_search_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include "win/TVL/printers/printer_dialog_parts.h"
#include "win/TVL/printers/search_option_dlg.h"
#include "win/TVL/printers/select_printer_dlg.h"
#include "win/TVL/shell/shell_texts.h"
#include "win/TVL/tvl_app.h"

namespace {

// Joins kind and id to an object name: "button" and 1084 give "button1084".
QString ControlName(const char* kind, int id)
{
    return QString("%1%2").arg(kind).arg(id);
}

}  // namespace

// logic_ gets *this before any control exists. The view calls use list_, ok_ and method_ without a
// check, so they must not be reached until this body has created them.
CMasterPrinterSearchDlg::CMasterPrinterSearchDlg(CTVLDoc* document, QWidget* parent, PrinterSelectServices& services,
                                                 const ControlIds& ids, bool simpleMode)
    : QDialog(parent), logic_(*this, document, services)
{
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    logic_.SetSimpleMode(simpleMode);

    auto* methodLabel = new QLabel(UiText(30501), this);
    method_ = new QComboBox(this);
    method_->setObjectName(ControlName("combo", ids.method));
    // The method code is stored as item data, so SearchMethodCode does not depend on the order or
    // wording of the entries.
    method_->addItem(UiText(ids.automaticText), kSearchMethodAutomatic);
    method_->addItem(UiText(ids.byAddressText), kSearchMethodByAddress);
    method_->setCurrentIndex(0);
    methodLabel->setBuddy(method_);
    auto* search = new QPushButton(UiText(30502), this);
    search->setObjectName(ControlName("button", ids.search));
    // Buttons in a QDialog are auto-default unless told otherwise; Enter could then press this
    // button or the options button instead of OK.
    search->setAutoDefault(false);
    auto* options = new QPushButton(UiText(30503), this);
    options->setObjectName(ControlName("button", ids.options));
    options->setAutoDefault(false);
    auto* listLabel = new QLabel(UiText(30504), this);
    const QByteArray listName = ControlName("list", ids.list).toUtf8();
    list_ = MakePrinterList(this, listName.constData(), false);
    listLabel->setBuddy(list_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("button1");
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("button2");
    // No printer is selected yet; logic_ switches OK on through EnableOk.
    ok_->setEnabled(false);

    layout_ = new QGridLayout(this);
    layout_->addWidget(methodLabel, 0, 0);
    layout_->addWidget(method_, 0, 1);
    layout_->addWidget(search, 0, 2);
    layout_->setColumnStretch(1, 1);
    layout_->addWidget(listLabel, 1, 0, 1, 3);
    layout_->addWidget(list_, 2, 0, 1, 3);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(options);
    bottom->addStretch(1);
    bottom->addWidget(buttons);
    layout_->addLayout(bottom, 3, 0, 1, 3);
    // Tab reads the window top to bottom: the list comes before the options
    // button below it.
    setTabOrder(search, list_);
    setTabOrder(list_, options);

    connect(search, &QPushButton::clicked, this, [this] { logic_.OnSearchPrinter(); });
    connect(options, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->SaveCommunityName();
    });
    // OK does not close the window by itself: logic_ handles the choice, and the window is
    // accepted through EndDialogOk.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { logic_.DecideDiscoveredPrinter(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { logic_.OnPrinterListItemChanged(); });
    // A double click arrives whatever the state of OK, so that state is checked here to keep both
    // ways under the same condition.
    connect(list_, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (ok_->isEnabled()) logic_.DecideDiscoveredPrinter();
    });
}

CMasterPrinterSearchDlg::~CMasterPrinterSearchDlg() = default;

void CMasterPrinterSearchDlg::OpenSearch()
{
    if (!searchOnOpen_) {
        logic_.LoadModelTable();
        return;
    }
    std::optional<DiscoverMasterPrinterDlgPresenter::DirectedSearch> commandLine;
    if (CTVLApp* app = GetTVLApp(); app != nullptr && app->startedWithPrinter) {
        // Cleared in the application object, so the directed search happens once for the whole
        // program and not once per dialog. When the search on opening is off, the return above
        // leaves the flag set for a later dialog.
        app->startedWithPrinter = false;
        commandLine = DiscoverMasterPrinterDlgPresenter::DirectedSearch{
            DiscoverMasterPrinterDlgPresenter::CommandLineSearchType(app->addressText, app->addressIsUsb),
            app->addressText};
    }
    if (logic_.IsSimpleMode())
        logic_.OnInitSimpleDialog(commandLine);
    else
        logic_.OnInitDialog(commandLine);
}

int CMasterPrinterSearchDlg::ShowSearchOption(std::string& communityName)
{
    SearchOptionDlg dialog(this);
    // The presenter holds a pointer to the caller's string, so that string must live until exec
    // returns.
    CSearchOptionPresenter presenter(&dialog, &communityName);
    return dialog.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

bool CMasterPrinterSearchDlg::ClearRows()
{
    list_->clear();
    return true;
}

void CMasterPrinterSearchDlg::AddRow(const std::array<std::string, 3>& cells)
{
    // Passing the list as parent appends the item as the last top-level row and makes the list its
    // owner.
    auto* item = new QTreeWidgetItem(list_);
    for (int column = 0; column < 3; ++column) item->setText(column, QString::fromStdString(cells[column]));
}

void CMasterPrinterSearchDlg::FitLastColumn()
{
    // Column 2 is the last of the three that AddRow fills.
    FitColumn(list_, 2);
}

int CMasterPrinterSearchDlg::RowCount() const
{
    return list_->topLevelItemCount();
}

int CMasterPrinterSearchDlg::SelectedRow() const
{
    // Gives -1 when nothing is selected, which callers must expect before they use the row.
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.front());
}

std::array<std::string, 3> CMasterPrinterSearchDlg::RowCells(int row) const
{
    std::array<std::string, 3> cells;
    // A row outside the list, such as the -1 from SelectedRow, has no item; the three cells then
    // stay empty.
    if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
        for (int column = 0; column < 3; ++column) cells[column] = item->text(column).toStdString();
    }
    return cells;
}

void CMasterPrinterSearchDlg::SelectFirstRow()
{
    list_->setFocus();
    // An empty list only takes the focus. Otherwise selecting the row raises itemSelectionChanged,
    // so logic_ hears of it just as it does after a click.
    if (QTreeWidgetItem* first = list_->topLevelItem(0)) {
        list_->setCurrentItem(first);
        first->setSelected(true);
    }
}

void CMasterPrinterSearchDlg::EnableOk(bool enable)
{
    ok_->setEnabled(enable);
}

int CMasterPrinterSearchDlg::SearchMethodCode() const
{
    return method_->currentData().toInt();
}

int CMasterPrinterSearchDlg::RunProgress(const ProgressRequest& request, int* workerResult)
{
    return RunProgressRequest(this, request, workerResult);
}

bool CMasterPrinterSearchDlg::AskPrinterAddress(int* searchType, std::string* address)
{
    CSelectPrinterDlg dialog(this);
    // On Cancel both outputs keep the values the caller had in them.
    if (dialog.exec() != QDialog::Accepted) return false;
    *searchType = dialog.SearchType();
    *address = dialog.Address();
    return true;
}
