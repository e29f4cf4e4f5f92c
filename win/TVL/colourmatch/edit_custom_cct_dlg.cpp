/*
 * Builds the colour-matching page with its two buttons and four step pages, and passes the clicks
 * on to the presenter. RunWizard collects the pages, the quality source and the lab reader into a
 * CctWizardPages and leaves the run to RunCctWizard. The step 2 host and the step 4 media must be
 * set before a run, since a page without its partner is left out of it.
 */
#include "win/TVL/colourmatch/edit_custom_cct_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "win/TVL/colourmatch/cct_dialog_parts.h"
#include "win/TVL/colourmatch/edit_custom_cct_step1_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step2_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step3_dlg.h"
#include "win/TVL/colourmatch/edit_custom_cct_step4_dlg.h"
#include "win/TVL/shell/shell_texts.h"

CEditCustomCctDlg::CEditCustomCctDlg(ICctQualitySource& quality, QWidget* parent) : QWidget(parent), quality_(quality)
{
    setObjectName("CEditCustomCctDlg");
    auto* guide = new QLabel(UiText(50001), this);
    guide->setWordWrap(true);
    start_ = new QPushButton(UiText(50002), this);
    start_->setObjectName("button5003");
    auto* log = new QPushButton(UiText(50003), this);
    log->setObjectName("button5004");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(guide);
    layout->addWidget(start_, 0, Qt::AlignLeft);
    layout->addWidget(log, 0, Qt::AlignLeft);
    layout->addStretch(1);

    // As children of this widget the step pages are deleted by Qt together with it, so the plain
    // pointers need no clean-up.
    step1_ = new CEditCustomCctStep1Dlg(this);
    step2_ = new CEditCustomCctStep2Dlg(this);
    step3_ = new CEditCustomCctStep3Dlg(this);
    step4_ = new CEditCustomCctStep4Dlg(this);

    connect(start_, &QPushButton::clicked, this, [this] {
        // A click does nothing until a presenter has been set, which happens after construction.
        if (presenter_ != nullptr) presenter_->StartWizard();
    });
    connect(log, &QPushButton::clicked, this, [this] {
        if (presenter_ != nullptr) presenter_->OpenLogFile();
    });
}

CEditCustomCctDlg::~CEditCustomCctDlg() = default;

void CEditCustomCctDlg::SetTestPrint(ICctTestPrintHost* host,
                                     std::function<bool(QWidget*, std::string*, std::string*)> chooseInputbin)
{
    step4_->SetTestPrint(host, std::move(chooseInputbin));
}

void CEditCustomCctDlg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    start_->setFocus();
}

int CEditCustomCctDlg::ShowMessage(const CctMessageText& text, uint32_t style)
{
    return ShowCctInfo(this, text, style);
}

int CEditCustomCctDlg::ShowMessageBox(const CctMessageText& text, uint32_t style)
{
    return ShowCctError(this, text, style);
}

bool CEditCustomCctDlg::RunWizard()
{
    CctWizardPages pages;
    pages.frame = this;
    pages.step1 = step1_;
    pages.quality = &quality_;
    pages.step3 = step3_;
    pages.labReader = &labReader_;
    // Host and media are handed over again at each run, so one that is set between two runs takes
    // effect at the next.
    if (step2Host_ != nullptr) {
        step2_->SetHost(step2Host_);
        pages.step2 = step2_;
    }
    if (step4Media_ != nullptr) {
        step4_->SetMedia(step4Media_);
        pages.step4 = step4_;
    }
    // Asked at each run instead of once in the constructor, so step 1 starts with the current
    // answer.
    step1_->SetFluorescence(quality_.PrinterHasFluorescence());
    return RunCctWizard(pages, presenter_);
}
