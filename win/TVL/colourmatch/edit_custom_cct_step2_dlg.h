#pragma once

// Step 2 of the colour-matching wizard: the printer, the paper and input
// bin, the chart files beside the program and the Print button. The logic
// is CEditCustomCctStep2Presenter's (common/colourmatch/); a presenter is
// made for each run, so the choices of a run survive Back and Next only.

#include <QDialog>

#include <memory>

#include "common/colourmatch/cct_step2.h"
#include "common/colourmatch/cct_wizard.h"

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class CEditCustomCctStep2Dlg : public QDialog, public IEditCustomCctStep2View, public ICctStep2 {
public:
    explicit CEditCustomCctStep2Dlg(QWidget* parent = nullptr);
    ~CEditCustomCctStep2Dlg() override;

    // What the page asks of the document; set before a run.
    void SetHost(ICctStep2Host* host) { host_ = host; }

    // The wizard's side.
    void BeginRun() override;
    int Show(const CctStep2Input& input) override;
    void EndRun() override;

    void SetPresenter(CEditCustomCctStep2Presenter* presenter) override { presenter_ = presenter; }
    int ShowMessage(const CctMessageText& text, uint32_t style) override;
    int ShowMessageBox(const CctMessageText& text, uint32_t style) override;
    int RunTestPrint() override;
    void EnablePrint(bool enable) override;
    bool SetPaperSizeList(const std::vector<ChoiceItem>& items, const std::string& selected) override;
    bool SetInputbinList(const std::vector<ChoiceItem>& items, const std::string& selected) override;
    bool SetChartList(const std::vector<std::string>& files, const std::string& selected) override;
    void SetPrinterName(const std::string& name) override;
    void SetGuideText(const std::string& text) override;
    bool IsChartSelected() override;
    std::string GetPaperSize() override;
    std::string GetInputbin() override;
    std::string GetChartFileName() override;
    int DoModal() override { return exec(); }

    CEditCustomCctStep2Presenter* Presenter() const { return presenter_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FillChoices(QComboBox* combo, const std::vector<ChoiceItem>& items, const std::string& selected);

    ICctStep2Host* host_ = nullptr;
    std::unique_ptr<CEditCustomCctStep2Presenter> run_;
    CEditCustomCctStep2Presenter* presenter_ = nullptr;
    QLabel* printer_ = nullptr;
    QLabel* guide_ = nullptr;
    QComboBox* paperSize_ = nullptr;
    QComboBox* inputBin_ = nullptr;
    QListWidget* charts_ = nullptr;
    QPushButton* print_ = nullptr;
};
