#pragma once

// Step 2 of the colour-matching wizard: the chart printed on the paper the
// printer and the custom media allow, before it is measured in step 3.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/colourmatch/cct_messages.h"
#include "common/colourmatch/cct_print_helpers.h"
#include "common/testprint/test_print_worker.h"

class CEditCustomCctStep2Presenter;

inline constexpr uint32_t kCctMsgUnexpected = 1329;
inline constexpr uint32_t IDS_CCT_MSG_CHART_PRINTED = 5135;
inline constexpr uint32_t kCctMsgPrintFailed = kTestPrintTextFailed;
inline constexpr uint32_t IDS_MSG_CANCEL_PROCESS = 1581;

// Results of a print under the progress dialog, step 2 and step 4 alike.
inline constexpr int kCctPrintSent = 498;
inline constexpr int kCctPrintFailed = 839;
inline constexpr int kCctPrintCancelled = 209;

// A paper size or input bin offered on the page: its name and the id of
// its display text.
struct ChoiceItem {
    std::string name;
    uint32_t textId = 0;
};

// The chart folder beside the program and the document's answers the step
// needs; the program's are the document's (CCctDocumentPrintHost).
class ICctStep2Host {
public:
    virtual ~ICctStep2Host() = default;
    // "<device name>(<port>)" of the current printer.
    virtual bool GetPrinterName(std::string* name) = 0;
    // The sizes the printer offers among the six cut sheets, or
    // "PaperSizeAuto" alone on a printer with a roll input bin.
    virtual bool GetSupportPaperSizeList(std::vector<std::string>* names) = 0;
    // The printer's logical input bins that the custom media supports.
    virtual bool GetLogicalInputbinList(std::vector<std::string>* names) = 0;
    // The program's install folder ("chart" is inside it).
    virtual std::optional<std::filesystem::path> InstallFolder() = 0;
    virtual bool PullUlvoInputbinInfoFromLogical(const std::string& logical, std::string* ulvo) = 0;
    // The editors' last choice in the document, which the chart print reads.
    virtual void SetSelectedInputbinAndPaper(const std::string& logical, const std::string& paperSize) = 0;
    virtual bool CheckUseTray(bool* isRoll) = 0;
    // The printed size of a chart in millimetres.
    virtual bool GetSizeOfTiffImg(const std::string& chart, bool isRoll, int* lengthMm, int* widthMm,
                                  bool withFooter) = 0;
    virtual bool GetPaperSizeAndMargin(bool isRoll, const std::string& inputBin, std::string* paperSizeName,
                                       CctPaper* paper) = 0;
    // Both a "TOP" and a "FRONT_01" output: the user is asked first.
    virtual bool HasTopAndFrontOutput() = 0;
    virtual std::string GetMediaId() = 0;
    virtual bool GetMitParamString(const std::string& mediaId, int parameter, std::string* text) = 0;
    virtual bool IsMultiPurposeMedia(bool* multiPurpose) = 0;
    struct ChartPrint {
        std::string chartPath;
        std::string inputBin;
        std::string paperSize;
        std::string mediaId;
        int qualityValue = 0;
        int priority = 0;
        std::vector<std::string> footerLines;
    };
    // Sends the chart; `cancel` stops the printer calls on the way.
    virtual bool PrintChartImage(const ChartPrint& print, const std::atomic<bool>* cancel) = 0;
};

class IEditCustomCctStep2View : public ICctModalPage {
public:
    virtual void SetPresenter(CEditCustomCctStep2Presenter* presenter) = 0;
    virtual int ShowMessage(const CctMessageText& text, uint32_t style) = 0;
    virtual int ShowMessageBox(const CctMessageText& text, uint32_t style) = 0;
    // 498, 839 or 209.
    virtual int RunTestPrint() = 0;
    virtual void EnablePrint(bool enable) = 0;
    virtual bool SetPaperSizeList(const std::vector<ChoiceItem>& items, const std::string& selected) = 0;
    virtual bool SetInputbinList(const std::vector<ChoiceItem>& items, const std::string& selected) = 0;
    virtual bool SetChartList(const std::vector<std::string>& files, const std::string& selected) = 0;
    virtual void SetPrinterName(const std::string& name) = 0;
    virtual void SetGuideText(const std::string& text) = 0;
    virtual bool IsChartSelected() = 0;
    virtual std::string GetPaperSize() = 0;
    virtual std::string GetInputbin() = 0;
    virtual std::string GetChartFileName() = 0;
};

// The front-output note (1892) is a statement; asked with Yes and No it
// ends in the question it answers. (1614 asks its own question.)
CctMessageText CctPrintQuestion(uint32_t note);

// The display text id of a paper size or input bin; 0 for none.
uint32_t CctPaperSizeTextId(const std::string& name);
uint32_t CctInputbinTextId(const std::string& name);

class CEditCustomCctStep2Presenter {
public:
    CEditCustomCctStep2Presenter(IEditCustomCctStep2View* view, ICctStep2Host& host);
    CEditCustomCctStep2Presenter(const CEditCustomCctStep2Presenter&) = delete;
    CEditCustomCctStep2Presenter& operator=(const CEditCustomCctStep2Presenter&) = delete;
    virtual ~CEditCustomCctStep2Presenter();

    virtual void Init();
    virtual void OnIdle();
    // The chart print on the progress dialog's thread; `cancel` is the
    // run's flag, read before anything reaches the printer.
    virtual bool SendPrintData(const std::atomic<bool>* cancel = nullptr);
    virtual void StoreSelection();
    virtual void OnPrint();
    void SetPriority(int priority) { priority_ = priority; }
    void SetQualityValue(int quality) { qualityValue_ = quality; }
    void SetPriorityString(const std::string& text) { priorityText_ = text; }
    void SetQualityString(const std::string& text) { qualityText_ = text; }
    virtual void UpdatePrint();
    virtual bool GetPaperSizeList(std::vector<ChoiceItem>* items);
    virtual bool GetInputbinList(std::vector<ChoiceItem>* items, std::string* defaultName);
    virtual bool GetChartFileList(std::vector<std::string>* names);
    virtual bool GetChartFilePath(const std::string& name, std::string* path);
    virtual bool CreateFooterStrings(std::vector<std::string>* lines);

    // What a print started with (the ULVO input bin and the chart's path).
    const std::string& StoredInputbin() const { return inputBin_; }
    const std::string& StoredPaperSize() const { return paperSize_; }
    const std::string& StoredChart() const { return chart_; }

private:
    IEditCustomCctStep2View* view_;
    ICctStep2Host& host_;
    std::string chart_;
    std::string inputBin_;
    std::string paperSize_;
    int priority_ = 0;
    int qualityValue_ = 0;
    std::string priorityText_;
    std::string qualityText_;
};

// The argument of the print workers of step 2 and step 4: the presenter
// and the cancel flag the progress dialog sets on the UI thread.
template <class Presenter>
struct TestPrintWorkerArg {
    Presenter* presenter = nullptr;
    std::atomic<bool> cancelled{false};
};

// 0 when the chart was sent, 1 otherwise (also when cancelled first).
int ChartPrintWorker(TestPrintWorkerArg<CEditCustomCctStep2Presenter>* arg);
template <class Presenter>
int SetCancelFlag(TestPrintWorkerArg<Presenter>* arg)
{
    if (arg != nullptr) arg->cancelled.store(true);
    return 0;
}

// The page's result of a print run: 498 sent, 839 failed, 209 cancelled.
int CctPrintRunResult(int dialogResult, int workerResult);
