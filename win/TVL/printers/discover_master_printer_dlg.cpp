/*
 * Gives the shared printer search dialog its main window form: its own control ids and texts, the
 * full rather than the simple mode, and an opening search queued on the first show. Titles coming
 * from the search logic are passed on to the main frame.
 */
#include "win/TVL/printers/discover_master_printer_dlg.h"

#include <QTimer>

#include "win/TVL/shell/main_frame.h"
#include "win/TVL/shell/shell_texts.h"

CDiscoverMasterPrinterDlg::CDiscoverMasterPrinterDlg(CTVLDoc* document, QWidget* parent,
                                                     PrinterSelectServices& services)
    : CMasterPrinterSearchDlg(document, parent, services, {1732, 1731, 1733, 1084, 1728, 1147}, false)
{
    setObjectName("CDiscoverMasterPrinterDlg");
    setWindowTitle(UiText(305));
}

CDiscoverMasterPrinterDlg::~CDiscoverMasterPrinterDlg() = default;

void CDiscoverMasterPrinterDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window gets a show event each time it is shown again; without the flag a second show would
    // queue a second search.
    if (initialised_) return;
    initialised_ = true;
    // The search starts once the window is up, so that the progress
    // dialog has a visible owner.
    QTimer::singleShot(0, this, [this] { OpenSearch(); });
}

void CDiscoverMasterPrinterDlg::SetFrameTitle(const std::string& title)
{
    if (CMainFrame* frame = GetMainFrame()) frame->setWindowTitle(QString::fromStdString(title));
}
