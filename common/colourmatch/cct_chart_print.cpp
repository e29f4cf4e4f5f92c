// The chart print of the colour-matching wizard over the document: the
// paper and margins, the printed size of a chart, the pre-registration of
// the media and the job made by the test-print builder.

#include <algorithm>
#include <array>
#include <climits>
#include <ctime>
#include <cstdio>
#include <system_error>

#include "common/colourmatch/cct_document.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media/test_print_media.h"
#include "common/media_presenter/server_media_presenter.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_language.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/model/mini_pop.h"
#include "common/printer_data/printer_data_presenter.h"
#include "common/testprint/image_admin.h"
#include "common/testprint/test_print_builder.h"
#include "platform/folders.h"
#include "platform/module_loader.h"

// Prints a chart or test picture through the media presenters the document holds, and answers the
// chart step's questions about printer, trays and paper. PrintChartImage decides roll or sheet
// from the document's selected input bin, measures the image with its caption, picks the job paper
// and sends a PrintJob to the builder through an adapter. SetSelectedInputbinAndPaper stores the
// bin this reads, so it has to run before the print. PrepareTestPrintPresenter registers a
// separate presenter with its own temporary folder under a key in the document;
// RemoveTestPrintPresenter takes it out by that key.
#define CCT_PRINT_LOG(code, ...)                                                                              \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep2Presenter", __LINE__, static_cast<unsigned>(code), nullptr, \
                nullptr, __VA_ARGS__)

namespace fs = std::filesystem;

namespace {

// The widest caption a chart print can carry, measured once per print
// whatever the UI language.
constexpr const char* kCaptionSample =
    "シアン：-10　マゼンタ：-10　イエロー：-10　明るさ：-10　コントラスト：-10";

// The builder's view of a printer media presenter the document owns.
class DocumentPrintPresenter : public ITestPrintPresenter {
public:
    // Keeps only a reference, so the presenter must outlive this adapter.
    // CreateAndSendPrintData_by_TIFF makes the adapter as a local for one builder call.
    explicit DocumentPrintPresenter(CPrinterMediaPresenter& presenter) : presenter_(presenter) {}
    uint32_t PullMitParam(const std::string& mediaId, int parameter, std::string* value) override
    {
        if (value == nullptr) return kMediaResultOther;
        return presenter_.PullMitParam(mediaId, CMitData::MitParamId(parameter), *value);
    }
    uint32_t GetMediaGroupFileName(const std::string& mediaId, const std::string& groupId,
                                   const std::string& photoFile, const std::string& cadFile,
                                   const std::string& fluorescenceFile, int languageId, int flag) override
    {
        // The interface passes the flag as an int; any nonzero value, not just 1, becomes true.
        return presenter_.UpdateMediaGroupFiles(mediaId, groupId, photoFile, cadFile, fluorescenceFile, languageId,
                                                flag != 0);
    }
    bool PullQualityResolutionMap(const std::string& mediaId, int purpose, std::map<int, int>* map) override
    {
        // The leading :: is needed: inside the class the member of the same name hides the free
        // function, and the four-argument call would not compile. A null map gives false before it
        // is dereferenced.
        return map != nullptr && ::PullQualityResolutionMap(presenter_, mediaId, purpose, *map);
    }
    std::string GetModelName() override { return presenter_.GetMediaFolder(); }
    uint32_t StartTestPrint(const std::string& printFile) override { return presenter_.StartTestPrint(printFile); }

private:
    CPrinterMediaPresenter& presenter_;
};

// The presenter's printer calls stop when the run is cancelled, for as
// long as the print lasts; the presenter outlives the run.
class CancelScope {
public:
    // The flag is borrowed from the caller and may be null, which leaves the presenter without
    // one. The destructor always sets null rather than an earlier flag, so two scopes on one
    // presenter must not nest: the inner one would end cancelling for the outer.
    CancelScope(CPrinterMediaPresenter& presenter, const std::atomic<bool>* cancel) : presenter_(presenter)
    {
        presenter_.SetCancelFlag(cancel);
    }
    ~CancelScope() { presenter_.SetCancelFlag(nullptr); }
    // A copy would clear the flag when it is destroyed, while the print of the first scope is
    // still running.
    CancelScope(const CancelScope&) = delete;
    CancelScope& operator=(const CancelScope&) = delete;

private:
    CPrinterMediaPresenter& presenter_;
};

// Everything the builder needs for one image, gathered by PrintChartImage before anything is sent.
// Sizes and margins are unsigned here and are narrowed to int only in
// CreateAndSendPrintData_by_TIFF.
struct PrintJob {
    int priority = 0;
    std::string inputBin;
    std::string paperName;
    std::string quality;
    std::string mode;
    std::string imagePath;
    std::vector<std::string> footerLines;
    // Whether the printer supports roll bins at all, taken from the document. It does not say that
    // this job uses a roll; that answer comes from CheckUseTray and only shapes the measured size
    // and the job paper.
    bool rollSupport = false;
    uint32_t width = 0;
    uint32_t length = 0;
    std::array<uint32_t, 4> margins{};
    // The bin selected in the document, while inputBin above comes from the print request. Both go
    // to the builder as separate arguments.
    std::string logicalInputBin;
    // Stays empty unless the printer reports both eject and front position.
    std::string outputBin;
};

// The job of one TIFF with its footer lines, made and sent by the
// test-print builder; 0 when sent.
int CreateAndSendPrintData_by_TIFF(CPrinterMediaPresenter& presenter, const std::string& mediaId,
                                   const CPrinterDataPresenter& printerData, const PrintJob& job)
{
    DocumentPrintPresenter print(presenter);
    // The chart is printed as the printer's colour mode says ("none" for a
    // measurement chart, "pro" with the media's tables for a test print).
    bool tempBuffer = true;
    // Each call carries a single image, so it is also the last one.
    bool last = true;
    // Clamps before the cast so that a huge unsigned size cannot turn negative: 4294967295 becomes
    // 2147483647 instead of -1, and 210 stays 210.
    const auto toInt = [](uint32_t value) { return static_cast<int>(std::min<uint32_t>(value, INT32_MAX)); };
    return MakeTestPrint(print, mediaId, job.priority, &printerData, job.inputBin, job.paperName, job.quality,
                         job.mode, tempBuffer, job.imagePath, job.footerLines, last, job.rollSupport,
                         toInt(job.width), toInt(job.length), toInt(job.margins[0]), toInt(job.margins[1]),
                         toInt(job.margins[2]), toInt(job.margins[3]), false, job.logicalInputBin, job.outputBin);
}

// Looks up the document's current key, then the presenter under it. The two texts let each caller
// log its own wording, and they pass through "%s" so that a percent sign in them is not read as a
// format. The pointer belongs to the document; null means the failure is already logged, so
// callers just return.
CPrinterMediaPresenter* CurrentPrinterPresenter(CTVLDoc& document, const char* keyFailure,
                                                const char* presenterFailure)
{
    std::string key;
    if (!document.GetPresenterKey(&key) || key.empty()) {
        CCT_PRINT_LOG(0, "%s", keyFailure);
        return nullptr;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document.GetPrinterMediaPresenter(key, &presenter) || presenter == nullptr) {
        CCT_PRINT_LOG(0, "%s", presenterFailure);
        return nullptr;
    }
    return presenter;
}

}  // namespace

// Runs in a fixed order, stopping with false at the first nonzero code: pull the media's archive,
// get the map file path, write the archive, then do the test-print preparation for the same id.
// The archive path used by the write comes from the object filled by the first pull, so that pull
// must stay ahead of it.
bool PreRegisterMediaToPrinter(CTVLDoc& document, const std::string& mediaId, MediaKind kind)
{
    if (mediaId.empty()) {
        CCT_PRINT_LOG(0, "fail WStringToString");
        return false;
    }
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document, kind);
    if (presenter == nullptr) {
        CCT_PRINT_LOG(0, "fail GetEditCustomPresenter");
        return false;
    }
    CMiniPOP miniPop;
    if (const uint32_t code = presenter->PullMiniPop(mediaId, miniPop); code != 0) {
        CCT_PRINT_LOG(code, "fail PullMiniPop");
        return false;
    }
    std::string mitMap;
    if (const uint32_t code = presenter->PullMitMapFilePath(mitMap); code != 0) {
        CCT_PRINT_LOG(code, "fail PullMitMapFilePath");
        return false;
    }
    if (const int32_t code = presenter->WriteMiniPOP(miniPop.GetArchivePath(), nullptr, mediaId,
                                                     GetCurrentUiLanguageId());
        code != 0) {
        CCT_PRINT_LOG(code, "fail WriteMiniPOP");
        return false;
    }
    if (const uint32_t code = presenter->TestPrintPreproc(mediaId); code != 0) {
        CCT_PRINT_LOG(code, "fail TestPrintPreproc");
        return false;
    }
    return true;
}

// Reads the bin stored in the document, not the one in the print request. A caller that changes
// the bin has to store it through SetSelectedInputbinAndPaper first, or the size is worked out for
// the earlier choice.
bool CheckUseTray(CTVLDoc& document, bool* isRoll)
{
    if (isRoll == nullptr) {
        CCT_PRINT_LOG(0, "pIsRollTray is NULL");
        return false;
    }
    *isRoll = CctIsRollInputbin(document.selectedInputBin);
    return true;
}

// Both outputs are written only at the end, so a false return leaves them as they were. Length
// comes before width here, but CctPrintedChartSize takes width before length and returns length
// first; swapping any of these still compiles, since the types match.
bool GetSizeOfTiffImg(CTVLDoc& document, const std::string& chart, bool isRoll, int* lengthMm, int* widthMm,
                      bool withFooter)
{
    if (lengthMm == nullptr) {
        CCT_PRINT_LOG(0, "p_mm_height is NULL");
        return false;
    }
    if (widthMm == nullptr) {
        CCT_PRINT_LOG(0, "p_mmUniWidth is NULL");
        return false;
    }
    // The caption sample is drawn in the document's own temporary folder:
    // two prints of different printers never share the file.
    std::string temp;
    if (!document.GetTvlTempDir(&temp) || temp.empty()) {
        CCT_PRINT_LOG(0, "fail GetTvlTempDir");
        return false;
    }
    const std::string bitmap = (fs::path(temp) / "caption.bmp").string();

    CImageAdmin admin;
    double chartWidth = 0;
    double chartLength = 0;
    if (!admin.GetImageSizeAndResolution(chart, &chartWidth, &chartLength)) {
        CCT_PRINT_LOG(0, "fail GetImageSizeAndResolution");
        return false;
    }
    const uint8_t black[3] = {0, 0, 0};
    double captionWidth = 0;
    double captionLength = 0;
    // A caption that cannot be drawn or measured is logged but does not stop the print. When the
    // drawing itself fails, the measuring is skipped and both caption sizes stay 0, so the chart's
    // own size is used with an empty caption.
    if (!admin.DrawTextToBitmap(bitmap, kCaptionSample, black, 600) ||
        !admin.GetImageSizeAndResolution(bitmap, &captionWidth, &captionLength)) {
        CCT_PRINT_LOG(0, "fail DrawTextToBitmap");
    }
    // The error_code form does not throw when the file is missing, which happens if the drawing
    // failed. The removal is done on both outcomes, and its result does not affect the size.
    std::error_code error;
    fs::remove(bitmap, error);
    const auto [length, width] =
        CctPrintedChartSize(chartWidth, chartLength, captionWidth, captionLength, isRoll, withFooter);
    *lengthMm = length;
    *widthMm = width;
    return true;
}

// Sends one image and returns true only when the builder reports 0. All sizes and the presenter
// are settled first, so a failure in those steps returns before any job is made.
bool PrintChartImage(CTVLDoc& document, const ICctStep2Host::ChartPrint& print, int imageKind, bool withFooter,
                     MediaKind kind, const std::atomic<bool>* cancel)
{
    (void)imageKind;  // the builder prints a chart and a picture alike
    bool isRoll = false;
    if (!CheckUseTray(document, &isRoll)) {
        CCT_PRINT_LOG(0, "fail CheckUseTray");
        return false;
    }
    int lengthMm = 0;
    int widthMm = 0;
    if (!GetSizeOfTiffImg(document, print.chartPath, isRoll, &lengthMm, &widthMm, withFooter)) {
        CCT_PRINT_LOG(0, "fail GetSizeOfTiffImg");
        return false;
    }
    // A copy, because the paper lookup takes the name by pointer and may change it; the request
    // itself is const.
    std::string paperName = print.paperSize;
    CctPaper paper;
    // A failed lookup is not fatal. The paper is reset to its default so that values filled in
    // halfway do not reach the job's size or margins.
    if (!GetPaperSizeAndMargin(document, isRoll, print.inputBin, &paperName, &paper)) paper = CctPaper{};
    // Takes width before length, the reverse of the GetSizeOfTiffImg call above.
    const CctJobPaper jobPaper = CctChartJobPaper(isRoll, paperName, paper, widthMm, lengthMm);

    if (print.mediaId.empty()) {
        CCT_PRINT_LOG(0, "fail WStringToString");
        return false;
    }
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document, kind);
    if (presenter == nullptr) {
        CCT_PRINT_LOG(0, "pPresenter is NULL");
        return false;
    }
    // Held by value for the whole function, so the address given to the builder stays valid until
    // the send returns.
    const CPrinterDataPresenter printerData = document.GetPrinterDataPresenter();

    PrintJob job;
    bool eject = false;
    bool front = false;
    // The front output bin is looked up only when both queries succeed and both answers are true.
    // In every other case the bin stays empty and the print goes on.
    if (printerData.GetEjectPass(&eject) == 0 && printerData.GetFrontPosition(&front) == 0 && eject && front) {
        printerData.PullOutputbinFromId("FRONT_01", &job.outputBin);
    }
    job.priority = print.priority;
    job.inputBin = print.inputBin;
    job.paperName = jobPaper.name;
    job.quality = std::to_string(print.qualityValue);
    // The footer flag also selects the colour mode: a print with a footer is a test print and uses
    // "pro", one without is a measurement chart and uses "none".
    job.mode = withFooter ? "pro" : "none";
    job.imagePath = print.chartPath;
    job.footerLines = print.footerLines;
    job.rollSupport = document.supportRollInputBin;
    job.width = jobPaper.width;
    job.length = jobPaper.length;
    job.margins = paper.margins;
    job.logicalInputBin = document.selectedInputBin;

    // Last look at the flag before the job is made. A cancelled run returns false without a log
    // entry, since it is not a failure.
    if (cancel != nullptr && cancel->load()) return false;
    // Declared after the early returns and before the send, so both returns below clear the flag.
    // Without that the presenter would keep a pointer to the caller's atomic after the run.
    CancelScope scope(*presenter, cancel);
    if (const int code = CreateAndSendPrintData_by_TIFF(*presenter, print.mediaId, printerData, job); code != 0) {
        CCT_PRINT_LOG(code, "fail CreateAndSendPrintData_by_TIFF");
        return false;
    }
    return true;
}

// ---- the chart step over the document ----------------------------------------------

bool CCctDocumentPrintHost::GetPrinterName(std::string* name)
{
    if (name == nullptr) return false;
    CPrinterMediaPresenter* presenter =
        CurrentPrinterPresenter(document_, "fail to get PresenterKey.", "fail to get PrinterMediaPresenter.");
    if (presenter == nullptr) return false;
    const CPrinterDiscoverData& printer = presenter->GetConnector().GetDiscoverData();
    *name = printer.GetItem(kDiscoverItemDeviceName) + "(" + printer.GetItem(kDiscoverItemPort) + ")";
    return true;
}

// With roll support the list is the single entry "PaperSizeAuto" and the printer's keywords are
// not consulted. Otherwise it holds those of the fixed sizes below that the printer offers, and
// may come back empty with true.
bool CCctDocumentPrintHost::GetSupportPaperSizeList(std::vector<std::string>* names)
{
    if (names == nullptr) {
        CCT_PRINT_LOG(0, "invalid parameter.");
        return false;
    }
    names->clear();
    if (document_.supportRollInputBin) {
        names->push_back("PaperSizeAuto");
        return true;
    }
    const std::vector<std::string>& offered = document_.GetPrinterDataPresenter().GetPaperSizeKeywords();
    // The result follows this order, not the printer's: a printer offering A2, letter and A4
    // yields A4, A2, letter.
    for (const char* size : {"iso_a4_210x297mm", "iso_a3_297x420mm", "iso_a2_420x594mm", "na_letter_8.5x11in",
                             "custom_oxlen_329x483mm", "na_c_17x22in"}) {
        if (std::find(offered.begin(), offered.end(), size) != offered.end()) names->push_back(size);
    }
    return true;
}

// Works in two steps: the physical bins that the edited media supports, then the logical bins the
// printer data gives for them. The first converted media id stands for the whole media; with no id
// the method returns false without logging.
bool CCctDocumentPrintHost::GetLogicalInputbinList(std::vector<std::string>* names)
{
    if (names == nullptr) {
        CCT_PRINT_LOG(0, "invalid parameter.");
        return false;
    }
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document_, kCctEditedMedia);
    if (presenter == nullptr) {
        CCT_PRINT_LOG(0, "failed to get printer media presenter.");
        return false;
    }
    const std::vector<std::string> ids = presenter->GetConvertedMediaIdList();
    if (ids.empty()) return false;
    std::vector<std::string> physical;
    if (presenter->GetSupportPhysicalInputbinList(ids.front(), physical) != 0) {
        CCT_PRINT_LOG(0, "failed to get physical inputbin list.");
        return false;
    }
    if (document_.GetPrinterDataPresenter().GetSupportLogicalInputbinList(physical, names) != 0) {
        CCT_PRINT_LOG(0, "failed to get logical inputbin list.");
        return false;
    }
    return true;
}

// A recorded but empty folder counts as not recorded and falls through to the program's own
// folder.
std::optional<std::filesystem::path> CCctDocumentPrintHost::InstallFolder()
{
    std::string folder;
    if (ReadRegString(platform::Hive::LocalMachine, kProductMachineKey, kRegAppPath, &folder) && !folder.empty()) {
        return fs::path(folder);
    }
    // An installation that does not record its folder runs from it.
    return platform::ProgramFolder();
}

bool CCctDocumentPrintHost::PullUlvoInputbinInfoFromLogical(const std::string& logical, std::string* ulvo)
{
    return ulvo != nullptr && document_.GetPrinterDataPresenter().PullUlvoInputbinInfoFromLogical(logical, ulvo) == 0;
}

// PrintChartImage later reads the bin twice, once to decide between roll and sheet and once as the
// job's logical bin.
void CCctDocumentPrintHost::SetSelectedInputbinAndPaper(const std::string& logical, const std::string& paperSize)
{
    document_.selectedInputBin = logical;
    document_.selectedPaperSize = paperSize;
}

// Uses the same condition as the output bin choice in PrintChartImage; the two need to change
// together. A failed query counts as no.
bool CCctDocumentPrintHost::HasTopAndFrontOutput()
{
    const CPrinterDataPresenter& data = document_.GetPrinterDataPresenter();
    bool eject = false;
    bool front = false;
    return data.GetEjectPass(&eject) == 0 && data.GetFrontPosition(&front) == 0 && eject && front;
}

// ---- the test print's copy of the custom media -----------------------------------------

#define CCT_STEP4_LOG(code, ...)                                                                              \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep4Presenter", __LINE__, static_cast<unsigned>(code), nullptr, \
                nullptr, __VA_ARGS__)

namespace {

// The master printer's record among the printers found by the last search.
bool GetPrinterDiscoverData(CTVLDoc& document, CPrinterDiscoverData* out)
{
    std::string key;
    if (!document.GetPresenterKey(&key) || key.empty()) {
        CCT_STEP4_LOG(0, "fail GetPresenterKey");
        return false;
    }
    CPrinterMediaPresenter* master = nullptr;
    if (!document.GetPrinterMediaPresenter(key, &master) || master == nullptr) {
        CCT_STEP4_LOG(0, "fail GetMasterPrinterPresenter");
        return false;
    }
    const CPrinterDiscoverData& record = master->GetConnector().GetDiscoverData();
    std::vector<CPrinterDiscoverData> found;
    // Searches with the serial number and port from the master's own record. If several printers
    // match, the first one is taken.
    document.GetDiscoverPresenter().SelectPrinterBySerialAndAddress(record.GetItem(kDiscoverItemSerialNumber),
                                                                    record.GetItem(kDiscoverItemPort), &found);
    if (found.empty()) {
        CCT_STEP4_LOG(0, "fail GetDiscoverDataBySerialAndAddress");
        return false;
    }
    *out = found.front();
    return true;
}

}  // namespace

// Returns 0 or a message code: kCctMsgPrintFailed when the folder or the media copy cannot be
// made, kCctMsgUnexpected when something expected from the document is absent. The document is
// changed only by the last two calls, so a failed run registers no presenter and leaves the stored
// key alone.
int CCctDocumentPrintHost::PrepareTestPrintPresenter()
{
    const std::string mediaId = ::GetMediaId(document_, kCctEditedMedia);
    if (mediaId.empty()) {
        CCT_STEP4_LOG(0, "mediaId is empty");
        return kCctMsgUnexpected;
    }
    CPrinterDiscoverData printer;
    if (!GetPrinterDiscoverData(document_, &printer)) {
        CCT_STEP4_LOG(0, "fail GetPrinterDiscoverData");
        return kCctMsgUnexpected;
    }
    const std::string deviceName = printer.GetItem(kDiscoverItemDeviceName);
    std::string key;
    CPrinterMediaPresenter* master = nullptr;
    if (!document_.GetPresenterKey(&key) || key.empty()) {
        CCT_STEP4_LOG(0, "fail GetPresenterKey");
        return kCctMsgUnexpected;
    }
    if (!document_.GetPrinterMediaPresenter(key, &master) || master == nullptr) {
        CCT_STEP4_LOG(0, "fail GetMasterPrinterPresenter");
        return kCctMsgUnexpected;
    }
    std::string temp;
    std::error_code error;
    if (!document_.GetTvlTempDir(&temp) || temp.empty() || !fs::is_directory(temp, error)) {
        CCT_STEP4_LOG(0, "fail GetTvlTempDir");
        return kCctMsgUnexpected;
    }
    // The folder (and the presenter's key) is named by the printer and the
    // second: one copy per print, never one of an earlier print reused.
    const std::time_t seconds = now ? now() : std::time(nullptr);
    // With the clock at 1000 and a device called Printer, the name is Printer_1000. The clock can
    // be replaced through `now`, which makes the name predictable.
    const std::string folderName = deviceName + "_" + std::to_string(static_cast<unsigned long long>(seconds));
    // The device name comes from the printer's record, so the combined name is checked before it
    // becomes part of a path.
    if (!platform::IsPlainFileName(folderName)) {
        CCT_STEP4_LOG(0, "fail CreateDeviceDir");
        return kCctMsgPrintFailed;
    }
    const fs::path folder = fs::path(temp) / folderName;
    // create_directory also returns false when the folder already exists. A second preparation for
    // the same device within the same second therefore fails here instead of writing into the
    // first one's folder.
    if (!fs::create_directory(folder, error)) {
        CCT_STEP4_LOG(0, "fail CreateDeviceDir");
        return kCctMsgPrintFailed;
    }
    // Built from the record of the last search, while the roll and ASF support is taken over from
    // the master presenter.
    CPrinterMediaPresenter copy(printer, temp, folder.string(), master->IsRollInputBinSupported(),
                                master->IsAsfInputBinSupported());
    if (::CreatePresenterForTestPrint(copy, mediaId) != 0) {
        CCT_STEP4_LOG(0, "fail CreatePresenterForTestPrint");
        return kCctMsgPrintFailed;
    }
    std::string convertKey;
    if (!document_.GetConvertPresenterKey(&convertKey) || convertKey.empty()) {
        CCT_STEP4_LOG(0, "fail GetConvertPresenterKey");
        return kCctMsgUnexpected;
    }
    CServerMediaPresenter* package = nullptr;
    if (!document_.GetServerMediaPresenter(convertKey, &package) || package == nullptr) {
        CCT_STEP4_LOG(0, "fail GetConvertPrinterPresenter");
        return kCctMsgUnexpected;
    }
    // Has to come before the copy is handed to the document, so that the registered presenter
    // includes the reference. A package without one is accepted.
    if (package->HasReferencePop()) copy.PutReferencePop(package->GetMediaDataStore().GetReferencePOP());
    document_.AddPrinterMediaPresenter(folderName, copy);
    // Set last, so the key never names a presenter that has not been added yet.
    document_.SetTestPrintPresenterKey(folderName);
    return 0;
}

// The key is cleared only after the removal succeeds; a failed removal keeps it, so the call can
// be repeated. False also covers the case where no test print was prepared.
bool CCctDocumentPrintHost::RemoveTestPrintPresenter()
{
    const std::string key = document_.GetTestPrintPresenterKey();
    if (key.empty() || !document_.RemovePrinterMediaPresenter(key)) return false;
    document_.SetTestPrintPresenterKey({});
    return true;
}

// The media id comes from the test print's presenter, but the name is asked of the master
// printer's, in the current UI language. Only the panel name is returned; the driver name is
// fetched because the query fills both.
bool CCctDocumentPrintHost::GetMediaName(std::string* name)
{
    if (name == nullptr) {
        CCT_STEP4_LOG(0, "invalid parameter.");
        return false;
    }
    CPrinterMediaPresenter* copy = GetEditCustomPresenter(document_, kCctTestPrintMedia);
    if (copy == nullptr) {
        CCT_STEP4_LOG(0, "fail to get EditCustomPresenter.");
        return false;
    }
    const std::vector<std::string> ids = copy->GetConvertedMediaIdList();
    if (ids.empty()) {
        CCT_STEP4_LOG(0, "fail to get media id list.");
        return false;
    }
    CPrinterMediaPresenter* master =
        CurrentPrinterPresenter(document_, "fail to get PresenterKey.", "fail to get PrinterMediaPresenter.");
    if (master == nullptr) return false;
    std::string panel;
    std::string driver;
    if (master->GetMediaNamebyMediaID(ids.front(), panel, driver, GetCurrentUiLanguageId()) != 0) {
        CCT_STEP4_LOG(0, "fail to get media name.");
        return false;
    }
    *name = panel;
    return true;
}

bool CCctDocumentPrintHost::GetPurposeCount(int* count)
{
    if (count == nullptr) return false;
    CPrinterMediaPresenter* custom = GetEditCustomPresenter(document_, kCctEditedMedia);
    if (custom == nullptr) {
        CCT_STEP4_LOG(0, "fail GetCustomMediaPresenter");
        return false;
    }
    const std::vector<std::string> ids = custom->GetConvertedMediaIdList();
    std::vector<int32_t> purposes;
    // The empty check must stay first, because front() on an empty list is undefined. On failure
    // the caller's count is left unchanged.
    if (ids.empty() || !GetPrintPurposeList(*custom, ids.front(), &purposes, nullptr)) return false;
    *count = static_cast<int>(purposes.size());
    return true;
}
