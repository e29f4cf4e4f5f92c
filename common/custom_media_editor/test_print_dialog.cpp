/*
 * Drives the test print dialog: it shows the purposes, the quality slider and the ink levels of
 * the custom media, checks a chosen image against the loaded paper and runs the print in a worker
 * behind a progress window. Steps that fail throw a Failure with a message id, which the event
 * handlers catch and show. OnInitDialog has to come first, as it sets the media id, the purposes
 * and, through SetQuality and SetInkLevel, the slider position and level label that Print reads.
 * The worker reaches the document through DocumentTestPrintHost. MakeTestPrintArguments collects
 * beforehand the values the dialog is constructed with.
 */
#include "common/custom_media_editor/test_print_dialog.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/analytics/alm_admin.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media/test_print_media.h"
#include "common/custom_media/test_print_presenter.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/model/reference_pop.h"
#include "common/shell/progress_runner.h"
#include "platform/module_loader.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kLogSource = "CTestPrintDlg";
constexpr uint32_t kMsgUnexpected = 1329;
constexpr uint32_t kMsgFailed = 1348;
constexpr uint32_t kMsgCannotCommunicate = 1363;
constexpr uint32_t kMsgNotSetPaper = 1374;
// The one nonzero result of GetPaperSizeInfoOfInputBin that PaperOfInputBin does not treat as a
// failure.
constexpr uint32_t kNoPaperReported = 6;
constexpr uint32_t kImageFilterId = 1538;
// Ends Print without a message, for instance when the user does not answer the question with Yes.
constexpr uint32_t kSilent = 0xFFFFFFFFu;

// For failures raised through Throw the logged line is the one inside Throw, so the text is what
// tells the steps apart.
#define TP_LOG(text) WriteAppLog(APP_LOG_ERROR, kLogSource, __LINE__, 0, nullptr, nullptr, "%s", text)

// The step's failure: logged, carrying the id to show.
struct Failure {
    uint32_t id;
};
// Being noreturn, it lets callers go on without a return after a failed check. OnInitDialog,
// OnPurposeChanged, OnBrowseImage and OnPrint catch the Failure; a new entry point that calls the
// throwing helpers needs its own catch.
[[noreturn]] void Throw(const char* text, uint32_t id)
{
    TP_LOG(text);
    throw Failure{id};
}

bool Contains(const std::string& text, const char* part)
{
    return text.find(part) != std::string::npos;
}

// Purposes 2 and 3 have their own ink parameters, 8 and 9; purpose 0 and any other value fall back
// to 7.
int InkUseParameter(int purpose)
{
    return purpose == 2 ? 8 : purpose == 3 ? 9 : 7;
}

// The whole text has to be a number: an empty text and "12a" are refused and leave the value
// untouched, while leading spaces pass, as strtol skips them.
bool ParseInt(const std::string& text, int* value)
{
    if (text.empty()) return false;
    char* end = nullptr;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0') return false;
    *value = static_cast<int>(parsed);
    return true;
}

// The media being edited is the first converted id of the presenter. An empty id list is a failure
// only when the caller asks for the id.
CPrinterMediaPresenter& CustomPresenter(CTVLDoc& document, std::string* mediaId)
{
    std::string key;
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document.GetAddPresenterKey(&key)) Throw("fail GetCustomMediaPresenterKey", kMsgUnexpected);
    if (!document.GetPrinterMediaPresenter(key, &presenter)) Throw("fail GetCustomMediaPresenter", kMsgUnexpected);
    if (mediaId != nullptr) {
        const std::vector<std::string> ids = presenter->GetConvertedMediaIdList();
        if (ids.empty()) Throw("fail GetCustomMediaPresenter", kMsgUnexpected);
        *mediaId = ids.front();
    }
    return *presenter;
}

// The callers pass their own failure texts, so the log shows which of them failed although the
// lookup is shared.
CServerMediaPresenter& ConversionPresenter(CTVLDoc& document, const char* keyFailure, const char* mapFailure)
{
    std::string key;
    CServerMediaPresenter* presenter = nullptr;
    if (!document.GetConvertPresenterKey(&key)) Throw(keyFailure, kMsgUnexpected);
    if (!document.GetServerMediaPresenter(key, &presenter)) Throw(mapFailure, kMsgUnexpected);
    return *presenter;
}

CPrinterMediaPresenter& MasterPresenter(CTVLDoc& document, uint32_t id)
{
    std::string key;
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document.GetPresenterKey(&key)) Throw("fail GetPresenterKey", id);
    if (!document.GetPrinterMediaPresenter(key, &presenter)) Throw("fail GetMasterPrinterPresenter", id);
    return *presenter;
}

// An id of 0 and the two silent cases show nothing: kSilent, and kTpMsgProtrude, whose question
// the user has already answered. Ids not listed here are shown as errors, so a new informational
// id needs a branch of its own.
void ShowMessage(WindowHandle parent, uint32_t id)
{
    if (id == kSilent) return;
    if (id == kMsgCannotCommunicate)
        ShowCommunicationMessage(parent);
    else if (id == kTpMsgConfirmTiff || id == kTpMsgImageError)
        ShowInfoMessage(parent, id);
    else if (id != 0 && id != kTpMsgProtrude)
        ShowErrorMessage(parent, id);
}

}  // namespace

// ---- rules ----------------------------------------------------------------------------

std::set<int> AllowedSliderPositions(const std::vector<int>& disallowed)
{
    // Slider positions run against the qualities: position = 5 - quality, so quality 0 is position
    // 5 and quality 4 is position 1. Disallowed {0, 3} removes 5 and 2 and leaves {1, 3, 4}.
    // Values outside 0 to 4 remove nothing.
    std::set<int> allowed{1, 2, 3, 4, 5};
    for (int value : disallowed) allowed.erase(5 - value);
    return allowed;
}

// With {1, 3, 5} allowed, moving from 5 to 2 ends at 3, while moving from 1 to 2 falls back to 1.
// The result can be a position that is not allowed only if the accepted one already was.
int SnapSliderPosition(int position, int accepted, const std::set<int>& allowed)
{
    // Each step goes towards the accepted position, so the walk ends there
    // at the latest.
    while (allowed.count(position) == 0 && position != accepted) position += position < accepted ? 1 : -1;
    return position;
}

// The paper is in hundredths of a millimetre and the need in whole millimetres, hence the factor
// 100; the wide type keeps the products from overflowing. A sheet 21000 wide with margins of 300
// on both sides leaves 20400, so 204 mm fits and 205 mm does not.
bool ImageFitsPaper(int needWidthMm, int needLengthMm, const PaperArea& paper, bool roll)
{
    const long long printableWidth = static_cast<long long>(paper.width) - paper.left - paper.right;
    const long long printableLength = static_cast<long long>(paper.length) - paper.top - paper.bottom;
    const bool widthFits = static_cast<long long>(needWidthMm) * 100 <= printableWidth;
    const bool lengthFits = static_cast<long long>(needLengthMm) * 100 <= printableLength;
    // A roll limits only the width, so its reported length plays no part.
    if (roll) return widthFits;
    return widthFits && lengthFits;
}

TestPrintSizes ComputeTestPrintSizes(bool roll, int levels, const TestPrintLayout& need, const PaperArea& paper,
                                     const std::string& paperSizeName)
{
    TestPrintSizes sizes;
    sizes.paperSizeName = roll ? "UserDefinitionSize" : paperSizeName;
    // A roll takes all levels in one print, while sheets need one print for each level.
    sizes.prints = roll ? 1 : levels;
    const int needWidth = need.widthMm * 100;
    const int needLength = need.lengthMm * 100;
    // A width of 0 stands for an unknown paper, and the needed width is then used. Otherwise the
    // smaller one counts: paper 21000 and need 30000 store 21000 and show 210 mm.
    sizes.storedWidth = paper.width != 0 && paper.width < needWidth ? paper.width : needWidth;
    sizes.shownWidthMm = sizes.storedWidth / 100;
    if (roll) {
        sizes.storedLength = needLength;
        sizes.shownLengthMm = need.lengthMm;
        sizes.totalMetres = need.totalLengthMetres;
        sizes.totalInches = need.totalLengthInches;
        return sizes;
    }
    // On sheets the stored length is the full sheet even when the image is shorter, but the shown
    // length is the smaller of the two. Paper 29700 with a need of 20000 stores 29700 and shows
    // 200 mm.
    sizes.storedLength = paper.length != 0 ? paper.length : needLength;
    sizes.shownLengthMm = paper.length != 0 && paper.length < needLength ? paper.length / 100 : need.lengthMm;
    // The total counts whole sheets, not printed lengths: three levels on 297 mm sheets give 891
    // mm, which is 0.891 m and, cut to a whole number, 35 inches.
    const int totalMm = sizes.prints * (sizes.storedLength / 100);
    sizes.totalMetres = totalMm / 1000.0;
    sizes.totalInches = static_cast<int>(totalMm / 25.4);
    return sizes;
}

std::string TestPrintConfirmationText(int levels, const TestPrintSizes& sizes, bool frontNote)
{
    // The values fill the message's places by position, so their order and types have to follow
    // the text: levels, width in mm and inches, length in mm and inches, prints, then the total in
    // metres and inches.
    std::string text = FormatMessageText(
        LoadUiString(kTpMsgConfirmPrint),
        {levels, sizes.shownWidthMm, sizes.shownWidthMm / 25.4, sizes.shownLengthMm, sizes.shownLengthMm / 25.4,
         sizes.prints, sizes.totalMetres, sizes.totalInches});
    if (frontNote) text += "\n\n" + LoadUiString(kTpMsgFrontNote);
    return text;
}

// ---- the worker's host ------------------------------------------------------------------

DocumentTestPrintHost::DocumentTestPrintHost(CTVLDoc& document, CPrinterMediaPresenter& master,
                                             const CPrinterDataPresenter& data, const CReferencePOP& referencePop)
    : document_(document), master_(master), data_(data), referencePop_(std::make_unique<CReferencePOP>(referencePop))
{
}

// Defined here, where CReferencePOP is a complete type, which deleting the held reference POP
// requires.
DocumentTestPrintHost::~DocumentTestPrintHost() = default;

uint32_t DocumentTestPrintHost::PullMitParam(const std::string& mediaId, int parameter, std::string* value)
{
    // The call below needs an object to write to, so a null target returns 54 without asking the
    // presenter.
    return value == nullptr ? 54u : master_.PullMitParam(mediaId, CMitData::MitParamId(parameter), *value);
}

uint32_t DocumentTestPrintHost::CheckAvailableSendMedia(bool* available)
{
    return master_.CheckAvailableSendMedia(available);
}

bool DocumentTestPrintHost::HasRollInputbinSupport()
{
    return master_.IsRollInputBinSupported();
}

int DocumentTestPrintHost::HeadHeightParameter()
{
    std::string product;
    master_.GetUsbProductId(product);
    // The leading colons are needed: the member of the same name hides the free function that
    // holds the rule.
    return ::HeadHeightParameter(product, master_.IsRollInputBinSupported());
}

bool DocumentTestPrintHost::GetTvlTempDir(std::string* folder)
{
    return document_.GetTvlTempDir(folder);
}

int DocumentTestPrintHost::UiLanguageId()
{
    return GetCurrentUiLanguageId();
}

bool DocumentTestPrintHost::LoadUiString(uint32_t id, std::string* text)
{
    *text = ::LoadUiString(id);
    // An empty text counts as a failed load.
    return !text->empty();
}

bool DocumentTestPrintHost::IsInCapabilityList(const std::string& item)
{
    bool found = false;
    // A query that fails reads as not listed, so callers cannot tell the two apart.
    return data_.IsInCapabilityList(item, &found) == 0 && found;
}

void DocumentTestPrintHost::SetCancelFlag(const std::atomic<bool>* cancel)
{
    master_.SetCancelFlag(cancel);
}

bool DocumentTestPrintHost::HasAddMediaPresenter()
{
    std::string key;
    CPrinterMediaPresenter* presenter = nullptr;
    return document_.GetAddPresenterKey(&key) && document_.GetPrinterMediaPresenter(key, &presenter);
}

bool DocumentTestPrintHost::GetCustomMinorParam(const std::string& mediaId, int parameter, std::string* text)
{
    return GetAddMediaMinorParam(mediaId, parameter, *text);
}

std::unique_ptr<ITestPrintLevelPresenter> DocumentTestPrintHost::CreateTestPresenter(const std::string& workFolder)
{
    std::string temp;
    document_.GetTvlTempDir(&temp);
    // The level presenter receives pointers to the reference POP and the printer data held here,
    // so this host has to live as long as it uses them.
    return std::make_unique<TestPrintLevelPresenter>(master_.GetConnector().GetDiscoverData(), temp, workFolder,
                                                     master_.IsRollInputBinSupported(),
                                                     master_.IsAsfInputBinSupported(), referencePop_.get(), &data_);
}

int DocumentTestPrintHost::MakeMediaTestPrint(ITestPrintLevelPresenter& presenter, const std::string& mediaId,
                                              const TestPrintRequest& request)
{
    // A builder set from outside replaces the print job; without one the base class does the work.
    // The call names the base class explicitly, as a plain call would come back to this override.
    if (builder) return builder(presenter, mediaId, request);
    return ITestPrintWorkerHost::MakeMediaTestPrint(presenter, mediaId, request);
}

// ---- the dialog -----------------------------------------------------------------------

CTestPrintPresenter::CTestPrintPresenter(CTVLDoc& document, ITestPrintView& view, std::string inputBinInfo,
                                         std::string paperSizeName, std::map<int, int> currentQualities,
                                         std::map<int, std::vector<int>> disallowed, CHmiInfoBase purpose)
    : document_(document),
      view_(view),
      inputBinInfo_(std::move(inputBinInfo)),
      paperSizeName_(std::move(paperSizeName)),
      currentQualities_(std::move(currentQualities)),
      disallowed_(std::move(disallowed)),
      purpose_(std::move(purpose))
{
    programFolder = platform::ProgramFolder().string();
    // The paper query and the layout are replaceable functions, with these as defaults. Both
    // capture this object, so it must not be copied or moved while they are in use. The name is
    // filled in before the query, which can itself change paperSizeName_, so Print reads the
    // member afterwards.
    paperQuery = [this](PaperArea* paper, std::string* name) {
        *name = paperSizeName_;
        return PaperOfInputBin(paper);
    };
    layout = [this](const std::string& image, int count, bool roll, TestPrintLayout* out) {
        return GetNeedPaperSize(image, count, roll, out);
    };
}

uint32_t CTestPrintPresenter::SetQuality(int purpose)
{
    const auto found = disallowed_.find(purpose);
    // A purpose without an entry has no refused qualities, so all five positions are allowed.
    allowed_ = AllowedSliderPositions(found == disallowed_.end() ? std::vector<int>{} : found->second);
    const auto current = currentQualities_.find(purpose);
    // A purpose without a current quality counts as quality 0 and starts at position 5. The start
    // position is shown as it is and not checked against the allowed ones; only later moves go
    // through SnapSliderPosition.
    accepted_ = 5 - (current == currentQualities_.end() ? 0 : current->second);
    view_.SetSlider(accepted_);
    return 0;
}

// Reads the same ink parameter twice: the base media's value gives the label of the base level,
// and the custom media's own value decides which level box is checked.
uint32_t CTestPrintPresenter::SetInkLevel(int purpose)
{
    const int parameter = InkUseParameter(purpose);
    std::string mediaId;
    CPrinterMediaPresenter& custom = CustomPresenter(document_, &mediaId);
    CServerMediaPresenter& conversion = ConversionPresenter(document_, "fail GetMediaPresenterKey", "fail GetMediaPresenter");
    std::string baseValue;
    if (!document_.PullBaseMitParam(mediaId, custom, conversion, CMitData::MitParamId(parameter), &baseValue))
        Throw("fail PullBaseMitParam", kMsgUnexpected);
    const WordTable* words = document_.GetWordIdTable(parameter);
    int value = 0;
    // The table turns a parameter value into a text id. The null test has to come first, and a
    // value missing from the table is a failure, since the lookup with at() below would otherwise
    // throw an exception the handlers do not catch.
    if (words == nullptr || !ParseInt(baseValue, &value) || words->count(value) == 0)
        Throw("fail PullMitWordId", kMsgUnexpected);
    // Kept in a member as well as shown, because Print hands the same label to the worker.
    baseLevelLabel_ = LoadUiString(kTpBaseLevel) + " (" + LoadUiString(words->at(value)) + ")";
    view_.SetBaseLevelLabel(baseLevelLabel_);

    std::string own;
    if (custom.PullMitParam(mediaId, CMitData::MitParamId(parameter), own) != 0)
        Throw("fail PullInkUseAmountParam", kMsgUnexpected);
    if (!ParseInt(own, &value) || words->count(value) == 0) Throw("fail PullMitWordId", kMsgUnexpected);
    const uint32_t word = words->at(value);
    if (word != 0) {
        // The six levels have consecutive text ids from kTpBaseLevel, so at most one box is set:
        // the id kTpBaseLevel + 2 checks the third. An id outside the six clears all boxes, while
        // 0 leaves them as they were.
        std::array<bool, 6> checks{};
        for (int i = 0; i < 6; ++i) checks[static_cast<size_t>(i)] = static_cast<uint32_t>(kTpBaseLevel + i) == word;
        view_.SetLevelChecks(checks);
    }
    return 0;
}

bool CTestPrintPresenter::OnInitDialog()
{
    try {
        CPrinterMediaPresenter& custom = CustomPresenter(document_, &mediaId_);
        CMiniPOP miniPop;
        if (custom.PullMiniPop(mediaId_, miniPop) != 0) Throw("fail GetMiniPOP", kMsgUnexpected);
        std::string mitMap;
        if (custom.PullMitMapFilePath(mitMap) != 0) Throw("fail GetMitMapFilePath", kMsgUnexpected);
        // The MiniPOP just read is written back to its own archive path with the current UI
        // language; if that fails, the dialog does not open.
        if (custom.WriteMiniPOP(miniPop.GetArchivePath(), nullptr, mediaId_, GetCurrentUiLanguageId()) != 0)
            Throw("fail WriteMiniPOP", kMsgUnexpected);

        CMediaPresenter* base = nullptr;
        std::string baseId, panel, driver;
        if (!GetBaseMediaInfo(custom, base, baseId, false) || base == nullptr)
            Throw("fail GetBaseMediaInfo", kMsgUnexpected);
        if (base->GetMediaNamebyMediaID(baseId, panel, driver, GetCurrentUiLanguageId()) != 0)
            Throw("fail GetMediaNamebyMediaID", kMsgUnexpected);
        view_.SetBaseName(panel);

        bool fluorescence = false;
        // The flag starts as false and the result is not checked, so a failed query only means
        // that purpose 0 gets its other text.
        document_.GetPrinterDataPresenter().IsInCapabilityList("fluorescence", &fluorescence);
        purposes_.clear();
        std::vector<std::string> texts;
        const std::pair<int, uint32_t> offered[] = {{0, fluorescence ? 1896u : 1723u}, {2, 1877u}, {3, 1893u}};
        for (const auto& [purpose, text] : offered) {
            // A purpose is offered only if the caller supplied a quality for it. The ids and the
            // texts grow together, so an index in the list is also the index in purposes_.
            if (currentQualities_.count(purpose) == 0) continue;
            purposes_.push_back(purpose);
            texts.push_back(LoadUiString(text));
        }
        if (purposes_.empty()) Throw("fail Set Priority.", kMsgUnexpected);
        // An item is its purpose id alone; a default purpose with children matches none.
        const auto at = std::find_if(purposes_.begin(), purposes_.end(),
                                     [this](int purpose) { return CHmiInfoBase(purpose) == purpose_; });
        // A default purpose that is not offered selects the first item.
        const int selected = at == purposes_.end() ? 0 : static_cast<int>(at - purposes_.begin());
        const bool one = purposes_.size() == 1;
        // A single purpose leaves nothing to choose, so the list gets the selection -1. Print
        // accepts a negative index in just this case and takes the only purpose.
        view_.FillPurposes(texts, one ? -1 : selected, !one);
        SetQuality(purposes_[static_cast<size_t>(selected)]);
        SetInkLevel(purposes_[static_cast<size_t>(selected)]);
        return true;
    } catch (const Failure& failure) {
        ShowErrorMessage(view_.Handle(), failure.id);
        return false;
    }
}

// The slider and the level boxes both depend on the purpose, so both are set again; choices made
// for the previous purpose can be overwritten.
void CTestPrintPresenter::OnPurposeChanged(int index)
{
    if (index < 0 || index >= static_cast<int>(purposes_.size())) {
        TP_LOG("fail Get Priority.");
        ShowErrorMessage(view_.Handle(), kMsgUnexpected);
        return;
    }
    try {
        SetQuality(purposes_[static_cast<size_t>(index)]);
        SetInkLevel(purposes_[static_cast<size_t>(index)]);
    } catch (const Failure& failure) {
        ShowErrorMessage(view_.Handle(), failure.id);
    }
}

int CTestPrintPresenter::OnHScroll(int position)
{
    // The stored position is the starting point of the next move, so it has to be updated before
    // the slider is set back to it.
    accepted_ = SnapSliderPosition(position, accepted_, allowed_);
    view_.SetSlider(accepted_);
    return accepted_;
}

void CTestPrintPresenter::UpdateControlState(const TestPrintChoices& choices)
{
    view_.EnableImageChoice(choices.userImage);
    // The built-in image needs no path, so an empty edit field blocks printing only when the
    // user's own image is chosen.
    const bool imageReady = !choices.userImage || !choices.imageEdit.empty();
    const bool anyLevel = std::any_of(choices.levels.begin(), choices.levels.end(), [](bool b) { return b; });
    view_.EnablePrint(imageReady && anyLevel);
}

bool CTestPrintPresenter::GetNeedPaperSize(const std::string& image, int count, bool roll, TestPrintLayout* out)
{
    std::string key;
    CServerMediaPresenter* conversion = nullptr;
    // The layout needs the reference POP of the conversion media; without it the result is false
    // and the callers report the failure.
    if (!document_.GetConvertPresenterKey(&key) || !document_.GetServerMediaPresenter(key, &conversion) ||
        !conversion->HasReferencePop())
        return false;
    const std::string caption = (fs::path(conversion->GetMediaFolder()) / "caption.bmp").string();
    CImageAdmin images;
    // The flag is true only for the user's own image, found by comparing the path with that of the
    // built-in one. Print builds the built-in path with the same expression, and the two have to
    // stay alike for the comparison to hold.
    images.CalcTestPrintLayout(image, caption, count, !image.empty() && image != (fs::path(programFolder) / kDefaultTestImageName).string(),
                               document_.supportRollInputBin, roll, out);
    return true;
}

// The size has two sources. A printer with roll support is asked what is loaded in the selected
// bin; other printers get the size from the printer data by its name. Failed queries throw instead
// of returning a code.
uint32_t CTestPrintPresenter::PaperOfInputBin(PaperArea* paper)
{
    CPrinterMediaPresenter& master = MasterPresenter(document_, kMsgUnexpected);
    const CPrinterDataPresenter data = document_.GetPrinterDataPresenter();
    const CPrinterDiscoverData& printer = master.GetConnector().GetDiscoverData();
    const bool rollBin = Contains(document_.selectedInputBin, "roll");
    std::array<int32_t, 4> border{}, borderless{};
    if (document_.supportRollInputBin) {
        std::string info;
        if (data.PullUlvoInputbinInfoFromLogical(document_.selectedInputBin, &info) != 0)
            Throw("fail PullUlvoInputbinInfoFromLogical", kMsgUnexpected);
        std::pair<int32_t, int32_t> size{0, 0};
        std::string name;
        const uint32_t result = master.GetPaperSizeInfoOfInputBin(info, &size, &name);
        if (result == kNoPaperReported) {
            // No paper is not an error here: the flag tells the caller that size and margins are
            // unknown.
            paper->reported = false;
            return 0;
        }
        if (result != 0) Throw("fail GetPaperSizeInfoOfInputBin", kMsgCannotCommunicate);
        paper->width = size.first;
        paper->length = size.second;
        // The loaded paper replaces the size name given at construction, and both the margin query
        // below and Print use the new name.
        paperSizeName_ = name;
        // For a roll the margins stay as the caller passed them; Print fetches them later under
        // the size name used for rolls.
        if (rollBin) return 0;
    } else {
        int32_t width = 0, height = 0;
        if (data.GetCutPaperSize(printer, paperSizeName_, &width, &height) != 0)
            Throw("fail GetCutPaperSize", kMsgCannotCommunicate);
        paper->width = width;
        paper->length = height;
    }
    if (data.GetMarginBorder(printer, paperSizeName_, &border, &borderless) != 0)
        Throw("fail GetMarginBorder", kMsgCannotCommunicate);
    // The printer gives top, bottom, left, right.
    paper->top = border[0];
    paper->bottom = border[1];
    paper->left = border[2];
    paper->right = border[3];
    return 0;
}

void CTestPrintPresenter::OnBrowseImage(const TestPrintChoices& choicesIn)
{
    // A copy, so that the new path can be entered and the button state follows the outcome, before
    // the view passes its own choices again.
    TestPrintChoices choices = choicesIn;
    std::string path;
    const uint32_t filter[] = {kImageFilterId, 0};
    // Leaving the file dialog without OK keeps the image chosen before.
    if (ShowFileDialog(FileKind::Image, true, nullptr, filter, [this](const std::string& p) { view_.SetImagePath(p); },
                       view_.Handle(), path) != IDOK) {
        UpdateControlState(choices);
        return;
    }
    choices.imageEdit = path;
    try {
        std::error_code error;
        if (!fs::is_regular_file(path, error)) Throw("fail FileOpen", kMsgUnexpected);
        const uintmax_t bytes = fs::file_size(path, error);
        if (error) Throw("fail fseek", kMsgUnexpected);
        // The size is checked before the image is examined, so an oversized file is never opened
        // as an image. A file of exactly the maximum size passes.
        if (bytes > kTpMaxImageBytes) Throw("fail FileSizeOverMaxSize", kTpMsgImageError);
        {
            CImageAdmin images;
            bool uncompressed = false;
            if (!images.IsUncompressedTiff(path, &uncompressed) || !images.IsRgb24Image(path))
                Throw("fail NotSupportedFileFormat", kTpMsgConfirmTiff);
        }
        PaperArea paper;
        std::string name;
        paperQuery(&paper, &name);
        // Without a reported paper there is nothing to compare with, so the image is accepted
        // without the fit test.
        if (paper.reported) {
            const int count = static_cast<int>(std::count(choices.levels.begin(), choices.levels.end(), true));
            TestPrintLayout need;
            if (!layout(path, count, document_.supportRollInputBin, &need)) Throw("fail GetNeedPaperSize", kMsgUnexpected);
            if (!ImageFitsPaper(need.widthMm, need.lengthMm, paper, Contains(document_.selectedInputBin, "roll"))) {
                // Refusing to print an image that does not fit goes through the same path as a
                // failure, so the choice is cleared, but ShowMessage stays silent for this id.
                if (ShowInfoText(view_.Handle(), LoadUiString(kTpMsgProtrude), MB_YESNO) != IDYES) throw Failure{kTpMsgProtrude};
            }
        }
        // Reached only after all checks, so the stored path is that of an accepted image.
        imagePath_ = path;
    } catch (const Failure& failure) {
        // A refused image also drops the one accepted before, in the view and in the member;
        // otherwise an empty field would hide an image that Print could still use.
        view_.SetImagePath("");
        imagePath_.clear();
        choices.imageEdit.clear();
        ShowMessage(view_.Handle(), failure.id);
    }
    UpdateControlState(choices);
}

void CTestPrintPresenter::OnPrint(const TestPrintChoices& choices)
{
    uint32_t id = 0;
    try {
        // A returned id and a thrown one end in the same message call, so Print must return 0 or
        // kSilent once it has shown its own message.
        id = Print(choices);
    } catch (const Failure& failure) {
        id = failure.id;
    }
    ShowMessage(view_.Handle(), id);
}

uint32_t CTestPrintPresenter::Print(const TestPrintChoices& choices)
{
    // Counted before any check, so attempts that fail or that the user declines are included.
    CAlmAdmin::GetInstance().CountUp("StartTestPrintUI");
    CServerMediaPresenter& conversion =
        ConversionPresenter(document_, "fail GetConvertPresenterKey", "fail GetConvertPrinterPresenter");
    if (!conversion.HasReferencePop()) Throw("fail PullReferencePop", kMsgUnexpected);
    const CReferencePOP referencePop = conversion.GetMediaDataStore().GetReferencePOP();
    CPrinterMediaPresenter& master = MasterPresenter(document_, kMsgUnexpected);

    std::vector<std::string> ids;
    // The selected row is an index into the list of the shown category, where index 0 takes the
    // whole media order. The list has to be built in the same way as the row numbers, or another
    // media's id would be picked.
    if (document_.GetSelectionIndex() != 0) {
        if (master.GetMediaIDByCategory(std::to_string(document_.GetSelectionIndex()), ids) != 0)
            Throw("fail GetMediaIDByCategory", kMsgUnexpected);
    } else {
        ids = master.GetMediaDataStore().GetPopHeader().GetMediaOrder();
    }
    const std::vector<int>& selection = document_.GetIdList();
    // The front element may be read only after the empty test, and the sign is tested before the
    // cast, which would turn -1 into a huge index.
    if (selection.empty() || selection.front() < 0 || static_cast<size_t>(selection.front()) >= ids.size())
        Throw("fail GetSelectedMediaId", kMsgUnexpected);
    const std::string selectedMediaId = ids[static_cast<size_t>(selection.front())];

    const CPrinterDiscoverData& masterPrinter = master.GetConnector().GetDiscoverData();
    std::vector<CPrinterDiscoverData> found;
    for (const CPrinterDiscoverData& printer : document_.GetPrinterList()) {
        // Serial number and port both have to match, so one printer found on two ports gives two
        // different records.
        if (printer.GetItem(kDiscoverItemSerialNumber) == masterPrinter.GetItem(kDiscoverItemSerialNumber) &&
            printer.GetItem(kDiscoverItemPort) == masterPrinter.GetItem(kDiscoverItemPort))
            found.push_back(printer);
    }
    // A printer chosen without a search is not in the list; its own record names it.
    const CPrinterDiscoverData printer = found.empty() ? masterPrinter : found.front();

    // The path comes from the last accepted image, not from the text in the edit field.
    std::string image = imagePath_;
    if (!choices.userImage) {
        if (programFolder.empty()) Throw("fail GetModulePathString", kMsgUnexpected);
        image = (fs::path(programFolder) / kDefaultTestImageName).string();
    }
    std::vector<int> levels;
    // Levels go to the worker as text ids in rising order: boxes 0 and 2 give kTpBaseLevel and
    // kTpBaseLevel + 2.
    for (int i = 0; i < 6; ++i)
        if (choices.levels[static_cast<size_t>(i)]) levels.push_back(kTpBaseLevel + i);
    const bool roll = Contains(document_.selectedInputBin, "roll");
    TestPrintLayout need;
    if (!layout(image, static_cast<int>(levels.size()), roll, &need)) Throw("fail GetNeedPaperSize", kMsgUnexpected);
    PaperArea paper;
    std::string paperSizeName;
    paperQuery(&paper, &paperSizeName);
    // Drops whatever the query left behind, so that no partial size enters the calculation.
    if (!paper.reported) paper = PaperArea{};
    const TestPrintSizes sizes = ComputeTestPrintSizes(roll, static_cast<int>(levels.size()), need, paper, paperSizeName_);
    if (roll) {
        std::array<int32_t, 4> border{}, borderless{};
        // The roll's margins depend on the size name chosen in ComputeTestPrintSizes, so they can
        // be read only now. If the query fails, the print goes on with margins of 0.
        if (document_.GetPrinterDataPresenter().GetMarginBorder(printer, sizes.paperSizeName, &border, &borderless) == 0) {
            paper.top = border[0];
            paper.bottom = border[1];
            paper.left = border[2];
            paper.right = border[3];
        } else {
            paper.top = paper.bottom = paper.left = paper.right = 0;
        }
    }

    const CPrinterDataPresenter& data = document_.GetPrinterDataPresenter();
    bool top = false, front = false;
    // Both queries have to succeed and both flags be true. The same condition adds the note to the
    // question and fetches the front output key below, so the note and the job agree.
    const bool note = data.GetEjectPass(&top) == 0 && data.GetFrontPosition(&front) == 0 && top && front;
    // Checked before the question is built, so that the user is not asked to confirm an empty
    // text.
    if (LoadUiString(kTpMsgConfirmPrint).empty()) Throw("fail LoadMsgConfirmStartTestprint", kMsgUnexpected);
    if (ShowInfoText(view_.Handle(), TestPrintConfirmationText(static_cast<int>(levels.size()), sizes, note),
                     MB_YESNO) != IDYES)
        return kSilent;
    std::string frontKey;
    if (note) data.PullOutputbinFromId("FRONT_01", &frontKey);

    int purposeIndex = choices.purposeIndex;
    if (purposeIndex < 0) {
        // A negative index is valid only for the single purpose that OnInitDialog shows without a
        // selection; with several purposes it means none was chosen.
        if (purposes_.size() != 1) return kSilent;
        purposeIndex = 0;
    }
    if (purposeIndex >= static_cast<int>(purposes_.size())) return kSilent;

    // Host and job data are shared because the worker and the cancel function hold them as well.
    // The job data keeps only a plain pointer to the host, so the worker function has to capture
    // both.
    auto host = std::make_shared<DocumentTestPrintHost>(document_, master, data, referencePop);
    host->builder = builder;
    auto info = std::make_shared<TestPrintInfo>();
    info->host = host.get();
    info->mediaId = mediaId_;
    info->printer = printer;
    info->inputBinInfo = inputBinInfo_;
    info->selectedMediaId = selectedMediaId;
    info->paperSizeName = sizes.paperSizeName;
    // Turns the slider back into a quality, the reverse of SetQuality: position 4 gives "1".
    info->quality = std::to_string(5 - accepted_);
    info->imagePath = image;
    info->paperWidth = sizes.storedWidth;
    info->paperLength = sizes.storedLength;
    info->marginTop = paper.top;
    info->marginLeft = paper.left;
    info->marginBottom = paper.bottom;
    info->marginRight = paper.right;
    info->userImage = choices.userImage;
    info->inkLevels = levels;
    info->logicalInputBin = document_.selectedInputBin;
    info->inkLevelLabel = baseLevelLabel_;
    info->purpose = purposes_[static_cast<size_t>(purposeIndex)];
    info->frontEjectKey = frontKey;
    info->purposeCount = static_cast<int>(purposes_.size());
    if (clock != nullptr) info->clock = clock;

    EditorProgressRequest request;
    request.title = LoadUiString(kPageTextProgressTitle);
    request.message = LoadUiString(kTpTextRunning);
    request.worker = [host, info] { return TestPrintWorker(info.get()); };
    request.cancellable = true;
    request.onCancel = [info] { CancelTestPrint(info.get()); };
    int result = 1;
    // Any end other than OK is reported as cancelled, and the worker's result is not looked at.
    // The 0 keeps OnPrint from showing a second message.
    if (view_.RunProgress(request, &result) != kProgressOk) {
        ShowInfoMessage(view_.Handle(), kTpMsgCancelled);
        return 0;
    }
    if (result == kTestPrintAllSent) {
        ShowInfoMessage(view_.Handle(), kTpMsgSent);
        return 0;
    }
    // The message names the media that should be loaded, by its panel name in the current
    // language.
    if (result == kTestPrintWrongMedia) {
        std::string panel, driver;
        if (master.GetMediaNamebyMediaID(mediaId_, panel, driver, GetCurrentUiLanguageId()) != 0)
            Throw("fail GetMediaNamebyMediaID", kMsgFailed);
        ShowInfoText(view_.Handle(), FormatMessageText(LoadUiString(kMsgNotSetPaper), {panel}), MB_OK);
        return 0;
    }
    // The remaining results are used as message ids, so OnPrint shows them as they are.
    return static_cast<uint32_t>(result);
}

// Returns 0 or the id of a message that the caller has to show; after a failure the output may be
// partly filled.
uint32_t MakeTestPrintArguments(CTVLDoc& document, const std::array<int, 3>& rowFlags, TestPrintArguments* out)
{
    std::string key;
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document.GetAddPresenterKey(&key) || !document.GetPrinterMediaPresenter(key, &presenter)) return kMsgUnexpected;
    const std::vector<std::string> ids = presenter->GetConvertedMediaIdList();
    if (ids.empty()) return kMsgUnexpected;
    if (document.GetPrinterDataPresenter().PullUlvoInputbinInfoFromLogical(document.selectedInputBin,
                                                                           &out->inputBinInfo) != 0) {
        TP_LOG("fail PullUlvoInputbinInfoFromLogical");
        return kMsgFailed;
    }
    out->paperSizeName = document.selectedPaperSize;
    // The row flags stand for these purposes by position, so the third flag belongs to purpose 3.
    const int purposes[3] = {0, 2, 3};
    for (size_t i = 0; i < 3; ++i) {
        if (rowFlags[i] == 0) continue;
        int32_t defaultQuality = 0;
        std::vector<int32_t> qualities;
        // A purpose without a quality list gets no entry, and OnInitDialog then does not offer it.
        if (!PullSupportQualityList(*presenter, ids.front(), purposes[i], defaultQuality, qualities, nullptr)) continue;
        out->currentQualities[purposes[i]] = defaultQuality;
        // The slider offers the qualities the media supports.
        std::vector<int>& refused = out->disallowed[purposes[i]];
        // With supported qualities {0, 2, 4} this refuses 1 and 3, which AllowedSliderPositions
        // turns into the free positions {1, 3, 5}.
        for (int quality = 0; quality <= 4; ++quality)
            if (std::find(qualities.begin(), qualities.end(), quality) == qualities.end()) refused.push_back(quality);
    }
    // OnInitDialog compares this purpose with the offered ones to select the first item shown.
    PullDefaultPurpose(*presenter, ids.front(), out->purpose);
    return 0;
}
