/*
 * Runs the last choices of the wizard: which image to use, the adjustments and flags, and from
 * these the preview, the test print and the final registration. All three build on the same state,
 * namely the two gamuts, the option flags and the adjustment values read from the view. The test
 * print stores the bin and paper on the page, then a worker prepares a copy of the media, writes
 * the table, prints and removes the copy. Long work is started through the view, whose result code
 * decides the message shown.
 */
#include "common/colourmatch/cct_step4.h"

#include "common/colourmatch/cct_print_helpers.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "common/foundation/app_log.h"
#include "common/model/mit_data.h"
#include "common/foundation/ui_texts.h"
#include "common/testprint/image_admin.h"

#define STEP4_LOG(code, ...)                                                                                      \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep4Presenter", __LINE__, static_cast<unsigned>(code), nullptr, \
                nullptr, __VA_ARGS__)

namespace fs = std::filesystem;

inline constexpr uint32_t kStep4GuideFirst = 5133;
inline constexpr uint32_t kStep4GuideSecond = 5184;

// The limit is inclusive, and 4,000,000,000 still fits in 32 bits (at most 4,294,967,295). A
// missing file, a folder or a failed size query all give false.
bool CheckSizeOfTiffImage(const std::string& path)
{
    std::error_code error;
    if (!fs::is_regular_file(path, error)) return false;
    const uintmax_t size = fs::file_size(path, error);
    // On failure file_size returns the largest uintmax_t, so the error is tested as well as the
    // size.
    return !error && size <= 4'000'000'000ULL;
}

bool CheckFormatOfTiffImage(const std::string& path)
{
    CImageAdmin admin;
    bool uncompressed = false;
    return admin.IsUncompressedTiff(path, &uncompressed) && admin.IsRgb24Image(path);
}

bool IsTiffExtension(const std::string& path)
{
    return gls_wrap::HasTiffExtension(path);
}

// The view is given its presenter before its options are reset, so any callback during the reset
// already finds one.
CEditCustomCctStep4Presenter::CEditCustomCctStep4Presenter(IEditCustomCctStep4View* view, ICctStep4Media& media,
                                                           CctTableBuilder builder)
    : view_(view), media_(media), tables_(std::move(builder))
{
    if (view_ != nullptr) {
        view_->SetPresenter(this);
        view_->ResetOptions();
    }
}

CEditCustomCctStep4Presenter::~CEditCustomCctStep4Presenter()
{
    if (view_ != nullptr) view_->SetPresenter(nullptr);
}

// Puts back the image type and path that OnBack stored, so leaving the page and returning keeps
// the choice.
void CEditCustomCctStep4Presenter::Init()
{
    if (view_ == nullptr) return;
    view_->SetImageType(imageType_);
    view_->SetImagePath(imagePath_);
    const std::string first = LoadUiString(kStep4GuideFirst);
    const std::string second = LoadUiString(kStep4GuideSecond);
    // The guide is two texts joined; if either fails to load, the page keeps the guide it has
    // rather than show half of it.
    if (!first.empty() && !second.empty()) view_->SetGuideText(first + second);
}

void CEditCustomCctStep4Presenter::OnBack()
{
    if (view_ == nullptr) return;
    imageType_ = view_->GetImageType();
    imagePath_ = view_->GetImagePath();
}

// The checks run from cheap to costly: extension, then size, then the image format. A file refused
// for size or format leaves the path field as it was.
void CEditCustomCctStep4Presenter::OnBrowse()
{
    if (view_ == nullptr) return;
    const std::string path = view_->BrowseImageFile();
    if (path.empty()) return;
    // The TIFF rules concern the user's own image only; for another image type the path is stored
    // unchecked.
    if (view_->GetImageType() != IMAGE_TYPE_USER_IMAGE) {
        view_->SetImagePath(path);
        return;
    }
    if (!IsTiffExtension(path)) {
        // Taken all the same, as the user may know better; nothing sends it
        // as print data unchecked (the print checks it again).
        view_->ShowMessageBox(CctMessageText{IDS_ECC_CCT_MSG_NOT_TIFF}, MB_OK);
        view_->SetImagePath(path);
        return;
    }
    if (!CheckSizeOfTiffImage(path)) {
        STEP4_LOG(0, "fail CheckSizeOfTiffImage");
        view_->ShowMessage(CctMessageText{IDS_ECC_CCT_MSG_TIFF_TOO_LARGE}, MB_OK);
        return;
    }
    if (!CheckFormatOfTiffImage(path)) {
        STEP4_LOG(0, "fail CheckFormatOfTiffImage");
        view_->ShowMessage(CctMessageText{IDS_ECC_CCT_MSG_TIFF_FORMAT}, MB_OK);
        return;
    }
    view_->SetImagePath(path);
}

void CEditCustomCctStep4Presenter::OnOption()
{
    // The dialog gets the member itself, so its edits are what the next table, preview and footer
    // use.
    if (view_ != nullptr) view_->ShowOptionDialog(&flags_);
}

// Stores strictly 0 or 1, which matters because the footer tests the flags with == 1.
bool CEditCustomCctStep4Presenter::SetOptionFlags(std::array<int, 10>* record, const std::array<bool, 10>& values)
{
    if (record == nullptr) return false;
    for (size_t i = 0; i < record->size(); ++i) (*record)[i] = values[i] ? 1 : 0;
    return true;
}

// The texts come in the order cyan, magenta, yellow, brightness, contrast. Nothing is written
// unless both outputs and the view are present.
bool CEditCustomCctStep4Presenter::GetOptionSettings(std::array<std::string, 5>* texts, std::array<int, 10>* flags)
{
    if (texts == nullptr) {
        STEP4_LOG(0, "pColor_c is NULL");
        return false;
    }
    if (flags == nullptr) {
        STEP4_LOG(0, "pOpprm is NULL");
        return false;
    }
    if (view_ == nullptr) return false;
    *texts = {std::to_string(view_->GetOptionCyan()), std::to_string(view_->GetOptionMagenta()),
              std::to_string(view_->GetOptionYellow()), std::to_string(view_->GetOptionBrightness()),
              std::to_string(view_->GetOptionContrast())};
    *flags = flags_;
    return true;
}

void CEditCustomCctStep4Presenter::UpdateFinish()
{
    if (view_ == nullptr) return;
    const int type = view_->GetImageType();
    // An image type that is neither of the two known ones disables the button, whereas UpdatePrint
    // and UpdatePreview demand a path for the user image only.
    view_->EnableFinish(type == IMAGE_TYPE_DEFAULT_CHART || (type == IMAGE_TYPE_USER_IMAGE && !view_->GetImagePath().empty()));
}

void CEditCustomCctStep4Presenter::UpdateBrowse()
{
    if (view_ != nullptr) view_->EnableBrowse(view_->GetImageType() == IMAGE_TYPE_USER_IMAGE);
}

void CEditCustomCctStep4Presenter::UpdateImagePath()
{
    if (view_ != nullptr) view_->EnableImagePath(view_->GetImageType() == IMAGE_TYPE_USER_IMAGE);
}

void CEditCustomCctStep4Presenter::UpdatePrint()
{
    if (view_ == nullptr) return;
    // Without a test print host there is nothing to print through, so the button stays off
    // whatever the image.
    view_->EnablePrint(testPrint_ != nullptr &&
                       (view_->GetImageType() != IMAGE_TYPE_USER_IMAGE || !view_->GetImagePath().empty()));
}

void CEditCustomCctStep4Presenter::UpdatePreview()
{
    if (view_ == nullptr) return;
    view_->EnablePreview(view_->GetImageType() != IMAGE_TYPE_USER_IMAGE || !view_->GetImagePath().empty());
}

// Contrast comes before brightness here, the reverse of GetOptionSettings and of the footer line.
// Swapping them would compile unnoticed, as these are positional values.
CCMatchAdjust CEditCustomCctStep4Presenter::Adjustments()
{
    if (view_ == nullptr) return {};
    return CCMatchAdjust{view_->GetOptionCyan(), view_->GetOptionMagenta(), view_->GetOptionYellow(),
                         view_->GetOptionContrast(), view_->GetOptionBrightness()};
}

// The kind selects the folder and the file that are written, so the test print and the
// registration can share this code. Both gamuts must have been set beforehand.
int CEditCustomCctStep4Presenter::CreateColorMatchingTable(int kind)
{
    const std::string folder = media_.MiniPopDirPath(kind);
    if (folder.empty()) {
        STEP4_LOG(0, "fail GetMiniPOPDirPath");
        return kCctTableFailure;
    }
    const std::string radoda = media_.RadodaFilePath(kind);
    if (radoda.empty()) {
        STEP4_LOG(0, "fail GetRADODAFilePath");
        return kCctTableFailure;
    }
    if (srcGamut_ == nullptr || dstGamut_ == nullptr) return kCctTableFailure;
    std::vector<uint16_t> table;
    bool regenerated = false;
    const int code = tables_.CreateAdjustTable(*srcGamut_, *dstGamut_, flags_, Adjustments(), &table, &regenerated);
    if (code != 0) {
        STEP4_LOG(code, "fail CCMatch_CreateColorMatchingAdjustTBL");
        // An invalid gamut gets its own result so that OnFinish can tell the user the table was
        // refused, not that registration failed.
        return code == CCMATCH_INVALID_GAMUT ? kCctTableRefused : kCctTableFailure;
    }
    // The files are written for the current priority and quality, so both must be chosen before
    // this runs.
    return WriteCctLutFiles(folder, radoda, priority_, selectedQuality_, table);
}

bool CEditCustomCctStep4Presenter::OnFinish()
{
    if (view_ == nullptr) return false;
    // The work runs behind the view; only its result code comes back here.
    const int code = view_->RunRegistration();
    if (code == kCctTableSuccess) return true;
    // Every result other than success undoes the changes first and then reports. A failed restore
    // is logged, and the user still sees the original reason.
    if (!media_.RestoreMiniPop()) STEP4_LOG(0, "fail RestoreMiniPop");
    view_->ShowMessage(CctMessageText{code == kCctTableRefused ? IDS_ECC_CCT_MSG_TABLE_REFUSED
                                                                : IDS_ECC_CCT_MSG_REGISTER_FAILED},
                       MB_OK);
    return false;
}

// Has an effect only when the option is on. A failure is logged and not returned, so the caller
// carries on.
void CEditCustomCctStep4Presenter::ApplyKeepOnlySelected()
{
    if (!keepOnlySelected_) return;
    if (!media_.KeepOnlySelectedQuality(priority_, selectedQuality_)) STEP4_LOG(0, "failed to remove quality.");
}

// The path is filled in before it is checked, so callers must use it only after a true return.
bool CEditCustomCctStep4Presenter::GetSrcImgPath(std::string* path)
{
    if (path == nullptr || view_ == nullptr) return false;
    const int type = view_->GetImageType();
    if (type == IMAGE_TYPE_USER_IMAGE) {
        *path = view_->GetImagePath();
    } else if (type == IMAGE_TYPE_DEFAULT_CHART) {
        *path = (media_.ProgramFolder() / kCctDefaultChartName).string();
    } else {
        STEP4_LOG(type, "IMAGE_TYPE is unknown.");
        return false;
    }
    std::error_code error;
    // The overload taking an error code returns false instead of throwing when the path cannot be
    // examined.
    if (path->empty() || !fs::is_regular_file(*path, error)) {
        STEP4_LOG(0, "[%s] is Illegal file path.", path->c_str());
        return false;
    }
    return true;
}

// Checks the image before the generation starts, so that an unsupported extension or size gets its
// own message instead of the general preview failure.
void CEditCustomCctStep4Presenter::OnPreview()
{
    if (view_ == nullptr) return;
    std::string source;
    if (!GetSrcImgPath(&source)) {
        STEP4_LOG(0, "fail get srcImgPath.");
        return;
    }
    bool generated = false;
    gls_wrap::GlissorWrapper wrapper(&generated);
    if (!generated) {
        STEP4_LOG(0, "Generation failed GlissorWrapper.");
        return;
    }
    const gls_wrap::IMAGE_ERROR check = wrapper.CheckCanProcessedImage(source);
    if (check == gls_wrap::IMAGE_ERR_EXTENSION) {
        STEP4_LOG(1, "glissor unsupported image extension.");
        view_->ShowMessage(CctMessageText{IDS_ECC_CCT_MSG_PREVIEW_EXTENSION}, MB_OK);
        return;
    }
    if (check == gls_wrap::IMAGE_ERR_SIZE) {
        STEP4_LOG(2, "glissor unsupported image size.");
        view_->ShowMessage(CctMessageText{IDS_ECC_CCT_MSG_PREVIEW_SIZE}, MB_OK);
        return;
    }
    if (check != gls_wrap::IMAGE_OK) {
        STEP4_LOG(check, "unknown IMAGE_ERROR CheckCanProcessedImage().");
        // The value is that of kCctMsgUnexpected, the general message for a result with no text of
        // its own.
        view_->ShowMessageBox(CctMessageText{uint32_t{1329}}, MB_OK);
        return;
    }
    if (!view_->RunPreviewGeneration()) {
        STEP4_LOG(0, "Failed to generate preview image.");
        view_->ShowMessageBox(CctMessageText{IDS_ECC_CCT_MSG_ERR_PREVIEW_IMAGE}, MB_OK);
        return;
    }
    // These paths are set by GeneratePreviewImages, so the generation has to come first.
    view_->ShowPreview(previewPaths_);
}

// Collects everything one preview depends on into a request: source image, output paths, gamuts,
// flags and adjustments. It makes its own wrapper and resolves the source again instead of taking
// them from OnPreview.
bool CEditCustomCctStep4Presenter::GeneratePreviewImages()
{
    bool generated = false;
    gls_wrap::GlissorWrapper wrapper(&generated);
    if (!generated) {
        STEP4_LOG(0, "Generation failed GlissorWrapper.");
        return false;
    }
    CctPreviewRequest request;
    if (!GetSrcImgPath(&request.source)) {
        STEP4_LOG(0, "fail get srcImgPath.");
        return false;
    }
    const auto temp = media_.TempFolder();
    std::error_code error;
    // The temporary folder itself must already exist; only the subfolder below it is created.
    if (!temp || temp->empty() || !fs::is_directory(*temp, error)) {
        STEP4_LOG(0, "fail get TvlTempDir.");
        return false;
    }
    const fs::path folder = *temp / "previewImage";
    // create_directories returns false for a folder that is already there, so existence is tested
    // first; otherwise the second preview would fail.
    if (!fs::is_directory(folder, error) && !fs::create_directories(folder, error)) {
        STEP4_LOG(0, "[%s] Failed to generate directory.", folder.c_str());
        return false;
    }
    previewPaths_ = CctPreviewImagePaths(folder, request.source);
    request.paths = previewPaths_;
    request.target = srcGamut_;
    request.device = dstGamut_;
    request.flags = flags_;
    request.adjust = Adjustments();
    std::string used;
    if (!GenerateCctPreviewImages(wrapper, images_, tables_, request, &used)) return false;
    // Recorded only after success, while previewPaths_ is already set when the generation fails.
    lastSourceImage_ = used;
    return true;
}

// ---- the test print with the table ----------------------------------------------------

namespace {

// The texts the footer draws on, in no printing order. CreateFooterStrings loads them all up
// front, and one missing text stops the print.
constexpr uint32_t kFooterIds[] = {5210, 5188, 5189, 5190, 5191, 5192, 5196, 5197, 5198,
                                   5193, 5194, 5195, 5199, 5207, 5208, 5209, 5200, 5201};

// Gives no value when the clock or the conversion fails, which makes the footer, and with it the
// print, fail.
std::optional<std::tm> LocalNow()
{
    const std::time_t now = std::time(nullptr);
    if (now < 0) {
        STEP4_LOG(0, "failed to get cuurent time.");
        return std::nullopt;
    }
    std::tm local{};
    // localtime_r fills the caller's struct; localtime would share one static buffer with other
    // threads, and the footer is built on the print worker.
    if (localtime_r(&now, &local) == nullptr) {
        STEP4_LOG(errno, "failed to get local time.");
        return std::nullopt;
    }
    return local;
}

// The separator goes before every label but the first: "A" and "B" give "A, B", and an empty list
// gives an empty text.
std::string JoinLabels(const std::vector<std::string>& labels)
{
    std::string joined;
    for (const std::string& label : labels) {
        if (!joined.empty()) joined += ", ";
        joined += label;
    }
    return joined;
}

}  // namespace

// Returns 0 only when PrintChart succeeded; a cancel, a failed table and a failed print all return
// 1. The table has to be written between preparing the copy and printing, since the print is meant
// to show it.
int CctTestPrintWorker(TestPrintWorkerArg<CEditCustomCctStep4Presenter>* arg)
{
    if (arg == nullptr || arg->presenter == nullptr) return 1;
    CEditCustomCctStep4Presenter& presenter = *arg->presenter;
    if (arg->cancelled.load() || presenter.PrepareTestPrintPresenter() != 0) return 1;
    int result = 1;
    // A cancel between two steps skips the rest; the copy is always removed,
    // so no half-made copy stays registered in the document.
    if (!arg->cancelled.load() && presenter.CreateColorMatchingTable(kCctTestPrintKind) == kCctTableSuccess &&
        !arg->cancelled.load()) {
        // The flag is passed on so that a cancel can still take effect while the chart is being
        // sent.
        result = presenter.PrintChart(&arg->cancelled) ? 0 : 1;
    }
    presenter.RemoveTestPrintPresenter();
    return result;
}

// Asks everything that needs the user before the worker starts: bin and paper, an image too large
// for the paper, and front output. A No to either question ends the call without a message.
void CEditCustomCctStep4Presenter::OnPrint()
{
    if (view_ == nullptr || testPrint_ == nullptr) return;
    const std::string path = view_->GetImagePath();
    const int type = view_->GetImageType();
    if (type == IMAGE_TYPE_USER_IMAGE && !IsTiffExtension(path)) {
        // Anything but a TIFF would reach the printer as raw print data.
        STEP4_LOG(0, "not a TIFF image; not printed. path[%s]", path.c_str());
        view_->ShowMessageBox(CctMessageText{IDS_ECC_CCT_MSG_NOT_TIFF}, MB_OK);
        return;
    }
    std::string inputBin;
    std::string paperSize;
    // False means the dialog failed and is reported. True with an empty bin or paper means no
    // choice was made, and the call ends quietly.
    if (!view_->ShowSelectInputbinDlg(&inputBin, &paperSize)) {
        STEP4_LOG(0, "fail showSelectInputbinDlg");
        view_->ShowMessageBox(CctMessageText{kCctMsgUnexpected}, MB_OK);
        return;
    }
    if (inputBin.empty() || paperSize.empty()) return;
    // Only the user's image can have an arbitrary size, so only it is measured against the paper.
    if (type == IMAGE_TYPE_USER_IMAGE) {
        bool isRoll = false;
        if (!testPrint_->CheckUseTray(&isRoll)) {
            STEP4_LOG(0, "fail CheckUseTray");
            view_->ShowMessageBox(CctMessageText{kCctMsgUnexpected}, MB_OK);
            return;
        }
        int lengthMm = 0;
        int widthMm = 0;
        // The last argument asks for the size with the footer, because PrintChart adds footer
        // lines to the image.
        if (!testPrint_->GetSizeOfTiffImg(path, isRoll, &lengthMm, &widthMm, true)) {
            STEP4_LOG(0, "fail GetSizeOfTiffImg");
            view_->ShowMessageBox(CctMessageText{kCctMsgUnexpected}, MB_OK);
            return;
        }
        CctPaper paper;
        // The question comes up only when the paper is known and the image does not fit; if the
        // paper cannot be determined, printing goes on without it. The call may also replace
        // paperSize, which is why it is stored only afterwards. Width comes before length here,
        // unlike in GetSizeOfTiffImg.
        if (testPrint_->GetPaperSizeAndMargin(isRoll, inputBin, &paperSize, &paper) &&
            !CctChartFits(paper, isRoll, widthMm, lengthMm) &&
            view_->ShowMessage(CctMessageText{IDS_TP_MSG_CONFIRM_PROTRUDE_PAPER_SIZE}, MB_YESNO) != IDYES) {
            return;
        }
    }
    // PrintChart takes the bin and paper from these members, so they must be set before
    // RunTestPrint.
    inputBin_ = inputBin;
    paperSize_ = paperSize;
    if (testPrint_->HasTopAndFrontOutput() &&
        view_->ShowMessage(CctPrintQuestion(IDS_CCT_MSG_CONFIRM_FRONT_OUTPUT), MB_YESNO) != IDYES) {
        return;
    }
    const int code = view_->RunTestPrint();
    // Cancelled is the starting assumption, so any code other than sent or failed, such as 209,
    // gives the cancel message.
    uint32_t message = IDS_MSG_CANCEL_PROCESS;
    if (code == kCctPrintSent) message = IDS_TP_MSG_PRINT_SENT;
    if (code == kCctPrintFailed) message = kCctMsgPrintFailed;
    view_->ShowMessage(CctMessageText{message}, MB_OK);
}

int CEditCustomCctStep4Presenter::PrepareTestPrintPresenter()
{
    // Any value but 0 makes the worker stop, so the message id serves as the failure code.
    if (testPrint_ == nullptr) return static_cast<int>(kCctMsgUnexpected);
    return testPrint_->PrepareTestPrintPresenter();
}

bool CEditCustomCctStep4Presenter::RemoveTestPrintPresenter()
{
    return testPrint_ != nullptr && testPrint_->RemoveTestPrintPresenter();
}

// Runs between PrepareTestPrintPresenter and RemoveTestPrintPresenter and prints on the test
// media. The media is registered with the printer before the image is sent, as the print refers to
// it by its id.
bool CEditCustomCctStep4Presenter::PrintChart(const std::atomic<bool>* cancel)
{
    if (testPrint_ == nullptr || view_ == nullptr) return false;
    ICctStep2Host::ChartPrint print;
    print.mediaId = testPrint_->GetTestMediaId();
    if (print.mediaId.empty()) {
        STEP4_LOG(0, "fail GetMediaId");
        return false;
    }
    if (!testPrint_->PreRegisterTestMedia(print.mediaId)) {
        STEP4_LOG(0, "fail PreRegisterMediaToPrinter");
        return false;
    }
    // -1 marks a quality that was never chosen; it must not reach the printer as a setting.
    if (selectedQuality_ == -1) {
        STEP4_LOG(0, "m_selectedQuality is not setting");
        return false;
    }
    if (!CreateFooterStrings(&print.footerLines)) {
        STEP4_LOG(0, "failed to create footer strings.");
        return false;
    }
    print.inputBin = inputBin_;
    print.paperSize = paperSize_;
    print.qualityValue = selectedQuality_;
    print.priority = priority_;
    const int type = view_->GetImageType();
    if (type == IMAGE_TYPE_DEFAULT_CHART) {
        print.chartPath = (media_.ProgramFolder() / kCctDefaultChartName).string();
        // The second argument is 0 for the default chart and 1 for the user's image.
        return testPrint_->PrintTestImage(print, 0, cancel);
    }
    if (type == IMAGE_TYPE_USER_IMAGE) {
        print.chartPath = view_->GetImagePath();
        // Only a TIFF is printed: anything else would go to the printer as
        // raw print data.
        if (!IsTiffExtension(print.chartPath)) {
            STEP4_LOG(0, "not a TIFF image; not printed. path[%s]", print.chartPath.c_str());
            return false;
        }
        return testPrint_->PrintTestImage(print, 1, cancel);
    }
    STEP4_LOG(type, "imagetype is unknown. imagetype[%d]", type);
    return false;
}

// Everything that can fail comes before the first push_back, so a false return leaves the caller's
// list untouched. On success 8 lines are appended, or 9 with the priority line.
bool CEditCustomCctStep4Presenter::CreateFooterStrings(std::vector<std::string>* lines)
{
    if (lines == nullptr) {
        STEP4_LOG(0, "invalid parameter.");
        return false;
    }
    if (testPrint_ == nullptr) return false;
    std::map<uint32_t, std::string> label;
    for (const uint32_t id : kFooterIds) {
        label[id] = LoadUiString(id);
        if (label[id].empty()) {
            STEP4_LOG(0, "failed to load string. id[%u]", id);
            return false;
        }
    }
    int parameter = 0;
    const char* failure = nullptr;
    // The failure text is not used for this call; it is what gets logged if the lookup of the
    // parameter fails next.
    if (!CctInkUseParameter(priority_, &parameter, &failure)) {
        STEP4_LOG(0, "Ink Usage is unknown.");
        return false;
    }
    std::string inkText;
    if (!testPrint_->GetMitParamString(testPrint_->GetTestMediaId(), parameter, &inkText)) {
        STEP4_LOG(0, "%s", failure);
        return false;
    }
    const CCMatchAdjust adjust = Adjustments();
    // Puts one number into its label; the five results share a single footer line, separated by
    // spaces.
    const auto value = [&label](uint32_t id, int number) { return FormatFooterLine(label[id], std::to_string(number)); };
    const std::string adjustments = value(5190, adjust.cyan) + " " + value(5191, adjust.magenta) + " " +
                                    value(5192, adjust.yellow) + " " + value(5193, adjust.brightness) + " " +
                                    value(5194, adjust.contrast);
    // Flags: white C, M, Y, primary R, G, B, C, M, Y, absolute black.
    std::vector<std::string> primaries;
    // Pairs a flag index with its label. The list order is the printed order, so flags 6 to 8 are
    // named before 3 to 5: with flags 3 and 6 set, label 5190 comes before 5196.
    for (const auto& [flag, id] : {std::pair{6, 5190u}, {7, 5191u}, {8, 5192u}, {3, 5196u}, {4, 5197u}, {5, 5198u}}) {
        if (flags_[flag] == 1) primaries.push_back(label[id]);
    }
    std::vector<std::string> whites;
    // The white flags 0 to 2 reuse the labels of primary flags 6 to 8; the two lists differ only
    // in the footer line they go into.
    for (const auto& [flag, id] : {std::pair{0, 5190u}, {1, 5191u}, {2, 5192u}}) {
        if (flags_[flag] == 1) whites.push_back(label[id]);
    }
    std::string name;
    if (!testPrint_->GetMediaName(&name)) {
        STEP4_LOG(0, "failed to create media name.");
        return false;
    }
    // A localNow that has been set replaces the system clock, which gives a footer with a fixed
    // time.
    const std::optional<std::tm> now = localNow ? localNow() : LocalNow();
    if (!now) return false;
    char stamp[32];
    // tm_year counts from 1900 and tm_mon from 0, so 100 and 2 print as 2000/03. A four-digit year
    // makes 16 characters, well within the buffer.
    if (std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d", now->tm_year + 1900, now->tm_mon + 1,
                      now->tm_mday, now->tm_hour, now->tm_min) <= 0) {
        STEP4_LOG(0, "failed to crete current time strings.");
        return false;
    }
    int purposes = 0;
    if (!testPrint_->GetPurposeCount(&purposes)) {
        STEP4_LOG(0, "Cannot get the PurposeList.");
        // Not knowing the number of purposes is no reason to stop the print; with 0 the priority
        // line is simply left out.
        purposes = 0;
    }
    lines->push_back(FormatFooterLine(label[5210], inkText));
    // With a single purpose there is no priority to tell apart, so the line appears from two
    // upwards.
    if (purposes >= 2) lines->push_back(FormatFooterLine(label[5188], priorityText_));
    lines->push_back(FormatFooterLine(label[5189], qualityText_));
    lines->push_back(adjustments);
    lines->push_back(FormatFooterLine(label[5195], JoinLabels(primaries)));
    lines->push_back(FormatFooterLine(label[5199], JoinLabels(whites)));
    // The inner choice picks the text for the absolute black flag: 5208 when it is 1, otherwise
    // 5209.
    lines->push_back(FormatFooterLine(label[5207], label[flags_[9] == 1 ? 5208 : 5209]));
    lines->push_back(FormatFooterLine(label[5200], name));
    lines->push_back(FormatFooterLine(label[5201], stamp));
    return true;
}
