/*
 * Drives the page that prints a colour-matching chart. Init fills the page with printer name,
 * papers, input bins and charts, and OnIdle keeps the print button in step with the chart
 * selection. OnPrint checks the choices, asks the user where needed, stores what the job needs in
 * the fields and starts the run through the view. ChartPrintWorker then calls SendPrintData, which
 * reads those fields and hands the job to the host. The worker's result and the dialog's result
 * are combined by CctPrintRunResult.
 */
#include "common/colourmatch/cct_step2.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"
#include "common/model/mit_data.h"

#define STEP2_LOG(...) \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep2Presenter", __LINE__, 0, nullptr, nullptr, __VA_ARGS__)

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kGuideFirst = 5187;
constexpr uint32_t kGuideSecond = 5134;
constexpr uint32_t kPriorityLabel = 5188;
constexpr uint32_t kQualityLabel = 5189;
constexpr uint32_t kInkUsageLabel = 5210;

// The cut sheets first, in the order they are offered.
constexpr struct {
    const char* name;
    uint32_t textId;
} kPaperSizes[] = {
    {"iso_a4_210x297mm", 1528}, {"iso_a3_297x420mm", 1590},       {"iso_a2_420x594mm", 1529},
    {"na_letter_8.5x11in", 1530}, {"custom_oxlen_329x483mm", 1591}, {"na_c_17x22in", 1592},
    {"PaperSizeAuto", 1595},    {"PanelPriority", 1593},
};
constexpr size_t kCutSheetCount = 6;

constexpr struct {
    const char* name;
    uint32_t textId;
} kInputbins[] = {
    {"manual_1", 1419}, {"asf_1", 1420}, {"roll_auto", 1630}, {"roll_1", 1631}, {"roll_2", 1632},
};

constexpr uint32_t kPrintQuestion = 51806;

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    // The casts are needed since tolower is undefined for negative char values.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

CctMessageText CctPrintQuestion(uint32_t note)
{
    return CctMessageText{LoadUiString(note) + "\n\n" + LoadUiString(kPrintQuestion)};
}

// A return of 0 means an unknown name, so no row of the table may use 0 as its text id.
// GetPaperSizeList relies on this to leave out such papers.
uint32_t CctPaperSizeTextId(const std::string& name)
{
    for (const auto& size : kPaperSizes) {
        if (name == size.name) return size.textId;
    }
    return 0;
}

uint32_t CctInputbinTextId(const std::string& name)
{
    for (const auto& bin : kInputbins) {
        if (name == bin.name) return bin.textId;
    }
    return 0;
}

// The dialog's result comes first: when it did not end with kCctResultNext, the run counts as
// cancelled whatever the worker returned.
int CctPrintRunResult(int dialogResult, int workerResult)
{
    if (dialogResult != kCctResultNext) return kCctPrintCancelled;
    return workerResult == 0 ? kCctPrintSent : kCctPrintFailed;
}

// Returns 0 for a sent job and 1 for everything else, including a cancel before the start, which
// skips SendPrintData altogether.
int ChartPrintWorker(TestPrintWorkerArg<CEditCustomCctStep2Presenter>* arg)
{
    if (arg == nullptr || arg->presenter == nullptr || arg->cancelled.load()) return 1;
    return arg->presenter->SendPrintData(&arg->cancelled) ? 0 : 1;
}

CEditCustomCctStep2Presenter::CEditCustomCctStep2Presenter(IEditCustomCctStep2View* view, ICctStep2Host& host)
    : view_(view), host_(host)
{
    if (view_ != nullptr) view_->SetPresenter(this);
}

CEditCustomCctStep2Presenter::~CEditCustomCctStep2Presenter()
{
    // Takes back the pointer given in the constructor, so the view must still exist at this point.
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

// Each part of the page is filled on its own: a failure is logged and the remaining parts are
// still set up.
void CEditCustomCctStep2Presenter::Init()
{
    if (view_ == nullptr) return;
    std::string name;
    if (host_.GetPrinterName(&name)) {
        view_->SetPrinterName(name);
    } else {
        STEP2_LOG("failed to get printer name.");
    }

    std::vector<ChoiceItem> sizes;
    // The empty check must come before sizes.front() is used as the first choice when no paper is
    // remembered.
    if (!GetPaperSizeList(&sizes) || sizes.empty()) {
        STEP2_LOG("failed to get paper size list.");
    } else if (!view_->SetPaperSizeList(sizes, paperSize_.empty() ? sizes.front().name : paperSize_)) {
        STEP2_LOG("failed to initialize papersize combo box.");
    }

    std::vector<ChoiceItem> bins;
    std::string defaultBin;
    if (!GetInputbinList(&bins, &defaultBin)) {
        STEP2_LOG("failed to get inputbin list.");
    } else if (!view_->SetInputbinList(bins, inputBin_.empty() ? defaultBin : inputBin_)) {
        STEP2_LOG("failed to initialize inputbin combo box.");
    }

    // The chart field may be empty here, in which case the view is given no earlier choice.
    std::vector<std::string> charts;
    if (!GetChartFileList(&charts)) {
        STEP2_LOG("failed to get chart file list.");
    } else if (!view_->SetChartList(charts, chart_)) {
        STEP2_LOG("failed to initialize chart list.");
    }

    const std::string first = LoadUiString(kGuideFirst);
    const std::string second = LoadUiString(kGuideSecond);
    if (!first.empty() && !second.empty()) view_->SetGuideText(first + second);
}

void CEditCustomCctStep2Presenter::OnIdle()
{
    UpdatePrint();
}

void CEditCustomCctStep2Presenter::UpdatePrint()
{
    // The state is read from the view at each call, so nothing has to report a change of the chart
    // selection.
    if (view_ != nullptr) view_->EnablePrint(view_->IsChartSelected());
}

// Keeps the names just as the page holds them. OnPrint fills the same three fields differently,
// with the converted bin, the paper name after the host's lookup and the full chart path.
void CEditCustomCctStep2Presenter::StoreSelection()
{
    if (view_ == nullptr) return;
    inputBin_ = view_->GetInputbin();
    paperSize_ = view_->GetPaperSize();
    chart_ = view_->GetChartFileName();
}

bool CEditCustomCctStep2Presenter::GetPaperSizeList(std::vector<ChoiceItem>* items)
{
    if (items == nullptr) {
        STEP2_LOG("invalid parameter.");
        return false;
    }
    // The host fills a local list, so the caller's items stay untouched if the call fails.
    std::vector<std::string> names;
    if (!host_.GetSupportPaperSizeList(&names)) {
        STEP2_LOG("failed to get paper size list.");
        return false;
    }
    items->clear();
    for (const std::string& name : names) {
        const uint32_t id = CctPaperSizeTextId(name);
        if (id == 0) {
            // A paper without a text cannot be shown and is left out. The result may then be empty
            // although the call succeeds, which Init checks for.
            STEP2_LOG("find unknown paper size. paperSize[%s]", name.c_str());
            continue;
        }
        items->push_back({name, id});
    }
    return true;
}

bool CEditCustomCctStep2Presenter::GetInputbinList(std::vector<ChoiceItem>* items, std::string* defaultName)
{
    if (items == nullptr || defaultName == nullptr) {
        STEP2_LOG("invalid parameter.");
        return false;
    }
    std::vector<std::string> logical;
    if (!host_.GetLogicalInputbinList(&logical)) return false;
    // An empty list is a failure here, so a default bin can be picked from it further down.
    if (logical.empty()) {
        STEP2_LOG("logical inputbin list is empty.");
        return false;
    }
    items->clear();
    for (const std::string& name : logical) {
        const uint32_t id = CctInputbinTextId(name);
        if (id == 0) {
            STEP2_LOG("find unknown logical inputbin. inputbin[%s]", name.c_str());
            continue;
        }
        items->push_back({name, id});
    }
    *defaultName = CctDefaultInputbin(logical);
    return true;
}

bool CEditCustomCctStep2Presenter::GetChartFileList(std::vector<std::string>* names)
{
    if (names == nullptr) {
        STEP2_LOG("invalid parameter.");
        return false;
    }
    const auto install = host_.InstallFolder();
    if (!install || install->empty()) {
        STEP2_LOG("failed to get application directory path.");
        return false;
    }
    // With the error code, a missing or unreadable chart folder is reported here instead of thrown
    // as an exception by the constructor.
    std::error_code error;
    fs::directory_iterator entries(*install / "chart", error);
    if (error) {
        STEP2_LOG("failed to find target file in folder");
        return false;
    }
    names->clear();
    // Records whether any entry had the extension, directories included. A folder holding nothing
    // but a directory called "x.tif" thus gives success with an empty list.
    bool matched = false;
    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        // Case is ignored, so "A.TIF" is listed as well as "a.tif".
        if (!EqualsIgnoringCase(entry.path().extension().string(), ".tif")) continue;
        matched = true;
        if (!entry.is_directory(error)) names->push_back(name);
    }
    if (!matched) {
        STEP2_LOG("failed to find target file in folder");
        return false;
    }
    // The folder's own order differs between file systems; the user sees
    // the same list on every machine.
    std::sort(names->begin(), names->end());
    return true;
}

bool CEditCustomCctStep2Presenter::GetChartFilePath(const std::string& name, std::string* path)
{
    if (path == nullptr) {
        STEP2_LOG("invalid parameter.");
        return false;
    }
    const auto install = host_.InstallFolder();
    if (!install || install->empty()) {
        STEP2_LOG("failed to get application directory path.");
        return false;
    }
    // The name comes from the page's list; it must stay inside the folder.
    const fs::path file(name);
    // "a.tif" becomes chart/a.tif under the install folder, while "sub/a.tif" is refused for its
    // parent path. Whether the file exists is not checked here.
    if (name.empty() || file.has_parent_path() || name == "." || name == "..") {
        STEP2_LOG("failed to append chart file name to chart directory path.");
        return false;
    }
    *path = (*install / "chart" / file).string();
    return true;
}

// Gathers every text before it touches the list, so a failure adds nothing and a success appends
// exactly one line. It needs the priority and the two texts for priority and quality to be set
// beforehand.
bool CEditCustomCctStep2Presenter::CreateFooterStrings(std::vector<std::string>* lines)
{
    if (lines == nullptr) return false;
    const std::string priorityLabel = LoadUiString(kPriorityLabel);
    if (priorityLabel.empty()) {
        STEP2_LOG("failed to load priority string. id[%u]", kPriorityLabel);
        return false;
    }
    const std::string qualityLabel = LoadUiString(kQualityLabel);
    if (qualityLabel.empty()) {
        STEP2_LOG("failed to load quality string. id[%u]", kQualityLabel);
        return false;
    }
    const std::string inkLabel = LoadUiString(kInkUsageLabel);
    if (inkLabel.empty()) {
        STEP2_LOG("failed to load quality string. id[%u]", kInkUsageLabel);
        return false;
    }
    const std::string mediaId = host_.GetMediaId();
    if (mediaId.empty()) {
        STEP2_LOG("fail GetMediaId");
        return false;
    }
    int parameter = 0;
    const char* failure = nullptr;
    // The failure text is set together with the parameter, so it is valid for the log call below
    // once this has succeeded.
    if (!CctInkUseParameter(priority_, &parameter, &failure)) {
        STEP2_LOG("Ink Usage is unknown.");
        return false;
    }
    std::string inkText;
    if (!host_.GetMitParamString(mediaId, parameter, &inkText)) {
        STEP2_LOG("%s", failure);
        return false;
    }
    bool multiPurpose = true;
    // The flag is set again because a failed call may have changed it. When in doubt the footer
    // names the purpose.
    if (!host_.IsMultiPurposeMedia(&multiPurpose)) multiPurpose = true;
    lines->push_back(
        CctFooterLine(multiPurpose, priorityLabel, priorityText_, qualityLabel, qualityText_, inkLabel, inkText));
    return true;
}

// Builds the job from the stored fields, not from the view. A cancel returns false just like a
// failure; CctPrintRunResult tells them apart by the dialog's result.
bool CEditCustomCctStep2Presenter::SendPrintData(const std::atomic<bool>* cancel)
{
    ICctStep2Host::ChartPrint print;
    print.mediaId = host_.GetMediaId();
    if (print.mediaId.empty()) {
        STEP2_LOG("fail GetMediaId");
        return false;
    }
    if (!CreateFooterStrings(&print.footerLines)) {
        STEP2_LOG("invalid parameter.");
        return false;
    }
    // The last check before the job is handed over; from there on the host receives the same flag.
    if (cancel != nullptr && cancel->load()) return false;
    // The chart field must hold the full path by now, as OnPrint leaves it, and not the bare name
    // that StoreSelection keeps.
    print.chartPath = chart_;
    print.inputBin = inputBin_;
    print.paperSize = paperSize_;
    print.qualityValue = qualityValue_;
    print.priority = priority_;
    return host_.PrintChartImage(print, cancel);
}

void CEditCustomCctStep2Presenter::OnPrint()
{
    if (view_ == nullptr) return;
    // The choices stay in local variables until the checks are done, so leaving early keeps the
    // fields of the previous selection.
    const std::string inputBin = view_->GetInputbin();
    std::string paperSize = view_->GetPaperSize();
    const std::string chartName = view_->GetChartFileName();
    if (inputBin.empty() || paperSize.empty() || chartName.empty()) {
        STEP2_LOG("invalid parameter which is print chart file.");
        view_->ShowMessageBox(CctMessageText{kCctMsgUnexpected}, MB_OK);
        return;
    }
    std::string ulvoInputBin;
    if (!host_.PullUlvoInputbinInfoFromLogical(inputBin, &ulvoInputBin)) {
        STEP2_LOG("fail to convert inputbin.");
        return;
    }
    // The host is told the bin and paper before CheckUseTray, which is passed neither of them.
    host_.SetSelectedInputbinAndPaper(inputBin, paperSize);
    std::string chartPath;
    if (!GetChartFilePath(chartName, &chartPath)) {
        STEP2_LOG("failed to create chart file path.");
        view_->ShowMessageBox(CctMessageText{kCctMsgUnexpected}, MB_OK);
        return;
    }
    // A4 skips the size check and its question altogether; the sizes of tray, chart and paper are
    // not even fetched.
    if (!EqualsIgnoringCase(paperSize, "iso_a4_210x297mm")) {
        bool isRoll = false;
        if (!host_.CheckUseTray(&isRoll)) {
            STEP2_LOG("fail CheckUseTray");
            view_->ShowMessageBox(CctMessageText{kCctMsgUnexpected}, MB_OK);
            return;
        }
        int lengthMm = 0;
        int widthMm = 0;
        // Length comes before width here, but CctChartFits takes the width first.
        if (!host_.GetSizeOfTiffImg(chartPath, isRoll, &lengthMm, &widthMm, false)) {
            STEP2_LOG("fail GetSizeOfTiffImg");
            view_->ShowMessageBox(CctMessageText{kCctMsgUnexpected}, MB_OK);
            return;
        }
        CctPaper paper;
        // The order of the conditions matters: the question appears when the paper is known and
        // the chart does not fit it. If the paper's size cannot be read, printing goes on without
        // asking. The host gets a pointer to the paper name and may replace it, and the resulting
        // name is what gets stored.
        if (host_.GetPaperSizeAndMargin(isRoll, ulvoInputBin, &paperSize, &paper) &&
            !CctChartFits(paper, isRoll, widthMm, lengthMm) &&
            view_->ShowMessage(CctMessageText{IDS_TP_MSG_CONFIRM_PROTRUDE_PAPER_SIZE}, MB_YESNO) != IDYES) {
            return;
        }
    }
    // These must be set before RunTestPrint, since SendPrintData takes bin, paper and chart from
    // them.
    inputBin_ = ulvoInputBin;
    paperSize_ = paperSize;
    chart_ = chartPath;
    // Asked after the fields are set, so answering No stops the print but leaves the new selection
    // stored.
    if (host_.HasTopAndFrontOutput() &&
        view_->ShowMessage(CctPrintQuestion(IDS_CCT_MSG_CONFIRM_FRONT_OUTPUT), MB_YESNO) != IDYES) {
        return;
    }
    const int code = view_->RunTestPrint();
    // Cancelled is the starting value, so any code other than sent or failed is reported as a
    // cancel.
    uint32_t message = IDS_MSG_CANCEL_PROCESS;
    if (code == kCctPrintSent) message = IDS_CCT_MSG_CHART_PRINTED;
    if (code == kCctPrintFailed) message = kCctMsgPrintFailed;
    view_->ShowMessage(CctMessageText{message}, MB_OK);
}
