/*
 * Answers the colour-matching wizard's questions about the custom media, its printer and its paper
 * by way of the document's presenters. A typical lookup goes from a document key to a presenter,
 * from there to the first media id, and then to one parameter or a pulled CMiniPOP, and it stops
 * at the first step that fails. No result is kept between calls, so each lookup finds its
 * presenter again. KeepOnlySelectedQuality also writes: it edits the HMI file on disk and then
 * hands the reread media back to the presenter.
 */
#include "common/colourmatch/cct_document.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_data/printer_data_presenter.h"
#include "common/model/mini_pop.h"
#include "common/foundation/operating_mode.h"
#include "common/xml_access/hmi_xml_edits.h"
#include "platform/folders.h"
#include "platform/module_loader.h"

// __LINE__ expands where the macro is used, so the logged line tells apart calls that share one
// text, such as the repeated "fail GetEditCustomPresenter". The component name is the same for all
// of them.
#define CCT_DOC_LOG(code, ...) \
    WriteAppLog(APP_LOG_ERROR, "EditCustomCctStep2Presenter", __LINE__, static_cast<unsigned>(code), nullptr, nullptr, \
                __VA_ARGS__)

// Only kCctTestPrintMedia takes the test-print key; 0 and any other number fall through to the
// add-media key. An empty key counts as a failure even when the document reports success. Callers
// must test the result for null.
CPrinterMediaPresenter* GetEditCustomPresenter(CTVLDoc& document, MediaKind kind)
{
    std::string key;
    if (kind == kCctTestPrintMedia) {
        key = document.GetTestPrintPresenterKey();
        if (key.empty()) {
            CCT_DOC_LOG(0, "fail GetTestPrintPresenterKey");
            return nullptr;
        }
    } else if (!document.GetAddPresenterKey(&key) || key.empty()) {
        CCT_DOC_LOG(0, "fail GetAddMediaPresenterKey");
        return nullptr;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document.GetPrinterMediaPresenter(key, &presenter) || presenter == nullptr) {
        CCT_DOC_LOG(0, "fail GetPrinterMediaPresenter");
        return nullptr;
    }
    return presenter;
}

// An empty result stands for two cases: no presenter, which is logged, and a presenter with an
// empty id list, which is not. For the ids "A" and "B" the answer is "A".
std::string GetMediaId(CTVLDoc& document, MediaKind kind)
{
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document, kind);
    if (presenter == nullptr) {
        CCT_DOC_LOG(0, "fail GetEditCustomPresenter");
        return {};
    }
    const std::vector<std::string> ids = presenter->GetConvertedMediaIdList();
    return ids.empty() ? std::string() : ids.front();
}

bool GetMiniPOP(CTVLDoc& document, CMiniPOP* miniPop, MediaKind kind)
{
    if (miniPop == nullptr) {
        CCT_DOC_LOG(0, "pMiniPOP is NULL");
        return false;
    }
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document, kind);
    if (presenter == nullptr) {
        CCT_DOC_LOG(0, "fail GetEditCustomPresenter");
        return false;
    }
    // The same kind goes to both lookups, so that the id comes from the list of the very presenter
    // that is asked for the data below.
    const std::string id = GetMediaId(document, kind);
    if (id.empty()) {
        CCT_DOC_LOG(0, "fail GetMediaId");
        return false;
    }
    // Pulled into a local object first, so a failed pull leaves the caller's object as it was.
    CMiniPOP pulled;
    if (const uint32_t code = presenter->PullMiniPop(id, pulled); code != 0) {
        CCT_DOC_LOG(code, "fail PullMiniPop");
        return false;
    }
    *miniPop = pulled;
    return true;
}

// Unlike std::stoi this reports bad input by nullopt instead of an exception. "12abc" gives 12, "
// -3" gives -3, and "abc" or an empty text gives nullopt.
std::optional<int> CctLeadingInt(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    // strtol sets errno on overflow but does not reset it on success, so an old ERANGE would
    // otherwise make a good number look bad.
    errno = 0;
    const long value = std::strtol(begin, &end, 10);
    // end == begin means that no digit was read. The int limits matter where long has 64 bits:
    // 3000000000 then parses without ERANGE but does not fit an int.
    if (end == begin || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    return static_cast<int>(value);
}

// Runs in three steps: the parameter's raw text from the presenter, its leading number, and the
// string id stored under that number in the parameter's word table. `text` is written only once
// all three have succeeded.
bool GetMitParamString(CTVLDoc& document, const std::string& mediaId, int parameter, std::string* text)
{
    if (text == nullptr) {
        CCT_DOC_LOG(0, "pMitParamString is NULL");
        return false;
    }
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document, kCctEditedMedia);
    if (presenter == nullptr) {
        CCT_DOC_LOG(0, "fail GetEditCustomPresenter");
        return false;
    }
    std::string value;
    if (presenter->PullMitParam(mediaId, static_cast<CMitData::MitParamId>(parameter), value) != 0) {
        CCT_DOC_LOG(0, "fail PullMitParam");
        return false;
    }
    const auto number = CctLeadingInt(value);
    if (!number) {
        CCT_DOC_LOG(0, "fail std::stoi");
        return false;
    }
    const WordTable* table = document.GetWordIdTable(parameter);
    // Without a table the iterator is a mere placeholder; the test below looks at the table first
    // and so does not compare it.
    const auto word = table != nullptr ? table->find(*number) : WordTable::const_iterator{};
    if (table == nullptr || word == table->end()) {
        CCT_DOC_LOG(0, "faile PullMsgIdByMitParam");
        return false;
    }
    *text = LoadUiString(word->second);
    // A string that loads empty is logged but still counts as success, so callers can get true
    // with an empty text.
    if (text->empty()) CCT_DOC_LOG(0, "fail LoadString");
    return true;
}

bool IsMultiPurposeMedia(CTVLDoc& document, bool* multiPurpose)
{
    if (multiPurpose == nullptr) {
        CCT_DOC_LOG(0, "pIsMultiPurpose is NULL");
        return false;
    }
    std::string key;
    if (!document.GetAddPresenterKey(&key) || key.empty()) {
        CCT_DOC_LOG(0, "fail to get custom media presenter key");
        return false;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document.GetPrinterMediaPresenter(key, &presenter) || presenter == nullptr) {
        CCT_DOC_LOG(0, "fail to get custom media presenter");
        return false;
    }
    const std::vector<std::string> ids = presenter->GetConvertedMediaIdList();
    if (ids.empty()) return false;
    // The list's length decides: one purpose gives false, two give true. On any failure
    // `multiPurpose` keeps the caller's value, so the return value has to be checked first.
    std::vector<int32_t> purposes;
    if (!GetPrintPurposeList(*presenter, ids.front(), &purposes, nullptr)) {
        CCT_DOC_LOG(0, "Cannot get the purposeList.");
        return false;
    }
    *multiPurpose = purposes.size() >= 2;
    return true;
}

// ---- the wizard's lookups ----------------------------------------------------------

std::optional<std::string> CCctDocumentFacts::MediaId()
{
    std::string id = GetMediaId(document_, kCctEditedMedia);
    if (id.empty()) return std::nullopt;
    return id;
}

bool CCctDocumentFacts::MediaNames(int language, std::string* panel, std::string* driver)
{
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document_, kCctEditedMedia);
    const auto id = MediaId();
    if (presenter == nullptr || !id) return false;
    return presenter->GetMediaNamebyMediaID(*id, *panel, *driver, language) == 0;
}

// Finds the package entry the custom media was made from. The media stores a base id, which is
// compared with parameter 0 of each entry in the convert presenter's list; `id` receives the
// entry's list key, not the base id. With base id "A" and entries k1 holding "B" and k2 holding
// "A", the result is k2.
bool CCctDocumentFacts::BaseMedia(std::string* id, std::string* name)
{
    CPrinterMediaPresenter* custom = GetEditCustomPresenter(document_, kCctEditedMedia);
    const auto mediaId = MediaId();
    if (custom == nullptr || !mediaId) return false;
    std::string baseId;
    if (custom->PullMitParam(*mediaId, CMitData::BASE_MEDIA_ID, baseId) != 0 || baseId.empty()) {
        CCT_DOC_LOG(0, "fail GetBaseMediaIdOnMit");
        return false;
    }
    std::string key;
    CServerMediaPresenter* package = nullptr;
    if (!document_.GetConvertPresenterKey(&key) || !document_.GetServerMediaPresenter(key, &package) ||
        package == nullptr) {
        CCT_DOC_LOG(0, "fail GetConvertPresenter");
        return false;
    }
    std::vector<std::string> keys;
    if (package->GetMediaIDList(keys) != 0) return false;
    for (const std::string& candidate : keys) {
        std::string own;
        // An entry whose parameter cannot be read is skipped like one that does not match, so one
        // bad entry does not end the search.
        if (package->PullMitParam(candidate, static_cast<CMitData::MitParamId>(0), own) != 0 || own != baseId) continue;
        std::string driver;
        // The first match decides: if its name cannot be read, the search ends with false and `id`
        // stays unset. The driver name is needed for the call only and is dropped.
        if (package->GetMediaNamebyMediaID(candidate, *name, driver, GetCurrentUiLanguageId()) != 0) return false;
        *id = candidate;
        return true;
    }
    return false;
}

std::optional<std::string> CCctDocumentFacts::MiniPopVersion()
{
    CMiniPOP miniPop;
    if (!GetMiniPOP(document_, &miniPop, kCctEditedMedia)) return std::nullopt;
    return miniPop.GetMiniPopVersion();
}

std::optional<std::string> CCctDocumentFacts::DeviceName()
{
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document_, kCctEditedMedia);
    std::string name;
    if (presenter == nullptr || presenter->GetDeviceName(name) != 0) return std::nullopt;
    return name;
}

// Priority 2 and 3 have ink amounts of their own; any other value, such as 0 or 1, reads the
// general INK_USE_AMOUNT.
std::optional<std::string> CCctDocumentFacts::InkUsageText(int priority)
{
    const auto id = MediaId();
    if (!id) return std::nullopt;
    CMitData::MitParamId parameter = CMitData::INK_USE_AMOUNT;
    if (priority == 2) parameter = CMitData::INK_USE_AMOUNT_CAD;
    if (priority == 3) parameter = CMitData::INK_USE_AMOUNT_FLUORESCENCE;
    std::string text;
    if (!GetMitParamString(document_, *id, parameter, &text)) return std::nullopt;
    return text;
}

std::optional<std::string> CCctDocumentFacts::ProgramVersion()
{
    return ReadAppVersion();
}

// A failed query gives the same answer as a printer without the capability: false.
bool CCctDocumentFacts::PrinterHasFluorescence()
{
    bool found = false;
    return document_.GetPrinterDataPresenter().IsInCapabilityList("fluorescence", &found) == 0 && found;
}

std::optional<bool> CCctDocumentFacts::HasSeveralPurposes()
{
    // The initial value does not reach the caller: it is either overwritten on success or replaced
    // by nullopt on failure.
    bool several = true;
    if (!IsMultiPurposeMedia(document_, &several)) return std::nullopt;
    return several;
}

std::optional<std::filesystem::path> CCctDocumentFacts::MediaFolder()
{
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document_, kCctEditedMedia);
    // An empty folder text is turned into nullopt, so callers do not build paths on an empty base.
    if (presenter == nullptr || presenter->GetMediaFolder().empty()) return std::nullopt;
    return std::filesystem::path(presenter->GetMediaFolder());
}

bool CCctDocumentFacts::GetSupportQualityList(int priority, CctQualityData* data)
{
    if (data == nullptr) {
        CCT_DOC_LOG(0, "pQualityList is NULL");
        return false;
    }
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document_, kCctEditedMedia);
    if (presenter == nullptr) {
        CCT_DOC_LOG(0, "pPresenter is NULL");
        return false;
    }
    const auto id = MediaId();
    if (!id) return false;
    // The results are collected in locals and copied at the end, so a failed pull leaves `data`
    // unchanged. On success the old list contents are replaced, not added to.
    int32_t defaultQuality = 0;
    std::vector<int32_t> qualities;
    std::vector<std::pair<int32_t, int32_t>> pairs;
    if (!PullSupportQualityList(*presenter, *id, priority, defaultQuality, qualities, &pairs)) {
        CCT_DOC_LOG(0, "fail PullSupportQualityList");
        return false;
    }
    data->defaultQuality = defaultQuality;
    data->qualities.assign(qualities.begin(), qualities.end());
    data->frontPairs.assign(pairs.begin(), pairs.end());
    return true;
}

bool CCctDocumentFacts::GetInkKindNum(int* count)
{
    if (count == nullptr) {
        CCT_DOC_LOG(0, "invalid parameter.");
        return false;
    }
    // This is a different key from the one GetEditCustomPresenter uses, so the ink count is read
    // from the presenter under GetPresenterKey and not from the edited media's.
    std::string key;
    if (!document_.GetPresenterKey(&key) || key.empty()) {
        CCT_DOC_LOG(0, "fail GetPresenterKey");
        return false;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document_.GetPrinterMediaPresenter(key, &presenter) || presenter == nullptr) {
        CCT_DOC_LOG(0, "fail GetPrinterMediaPresenter");
        return false;
    }
    *count = presenter->GetInkKindNum();
    return true;
}

std::string GetMiniPOPDirPath(CTVLDoc& document, MediaKind kind)
{
    CMiniPOP miniPop;
    if (!GetMiniPOP(document, &miniPop, kind)) {
        CCT_DOC_LOG(0, "fail GetMiniPOP");
        return {};
    }
    // An empty id is refused here because the name checked below would otherwise consist of the
    // prefix alone.
    const std::string id = miniPop.GetMitData().GetStringParam(custommit::kMediaId);
    if (id.empty()) {
        CCT_DOC_LOG(0, "mediaIdOnMit is empty");
        return {};
    }
    // The id comes from the media's own data: it must name a folder inside
    // the media's folder.
    if (!platform::IsPlainFileName(kMiniPopNamePrefix + id)) {
        CCT_DOC_LOG(0, "fail PathCombine");
        return {};
    }
    return MiniPopFolderOf(miniPop);
}

std::string GetRADODAFilePath(CTVLDoc& document, MediaKind kind)
{
    CMiniPOP miniPop;
    if (!GetMiniPOP(document, &miniPop, kind)) {
        CCT_DOC_LOG(0, "fail GetMiniPOP");
        return {};
    }
    // The path is passed on as recorded, with no check that the file exists. A record without a
    // path looks the same to the caller as a failed pull.
    return miniPop.GetLutData().GetPath();
}

bool RestoreMiniPop(CTVLDoc& document)
{
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document, kCctEditedMedia);
    if (presenter == nullptr) {
        CCT_DOC_LOG(0, "fail GetEditCustomPresenter");
        return false;
    }
    const std::string id = GetMediaId(document, kCctEditedMedia);
    if (id.empty()) {
        CCT_DOC_LOG(0, "fail GetMediaId");
        return false;
    }
    if (const uint32_t code = presenter->ReceiveMiniPopFile(id, GetCurrentUiLanguageId()); code != 0) {
        CCT_DOC_LOG(code, "fail ReceiveMiniPopFile");
        return false;
    }
    return true;
}

// Works in a fixed order: pull a copy of the media, edit its HMI file, read that file back into
// the copy, and add the copy to the presenter.
bool CCctDocumentStep4Media::KeepOnlySelectedQuality(int priority, int quality)
{
    CPrinterMediaPresenter* presenter = GetEditCustomPresenter(document_, kCctEditedMedia);
    if (presenter == nullptr) {
        CCT_DOC_LOG(0, "fail to get EditCustomPresenter.");
        return false;
    }
    CMiniPOP miniPop;
    if (!GetMiniPOP(document_, &miniPop, kCctEditedMedia)) {
        CCT_DOC_LOG(0, "failed to get minipop.");
        return false;
    }
    const std::string hmi = miniPop.GetHmiData().GetPath();
    if (hmi.empty()) {
        CCT_DOC_LOG(0, "failed to get hmi file path from minipop.");
        return false;
    }
    // The leading :: selects the free function that edits the file; without it the name would find
    // this method. A false returned after this call succeeded means that the file has already been
    // changed.
    if (const int result = ::KeepOnlySelectedQuality(hmi, priority, quality); result != 0) {
        CCT_DOC_LOG(result, "failed to remove quality.");
        return false;
    }
    const int32_t mode = OperatingMode::GetMode();
    // The copy was pulled before the edit, so it has to take in the changed file before it goes
    // back to the presenter.
    if (const int32_t result = ReadHmiData(miniPop, hmi, &mode); result != 0) {
        CCT_DOC_LOG(result, "failed to read hmi file.");
        return false;
    }
    if (presenter->AddMiniPop(miniPop) != 0) {
        CCT_DOC_LOG(0, "failed to set hmi to presenter.");
        return false;
    }
    return true;
}

std::optional<std::filesystem::path> CCctDocumentStep4Media::TempFolder()
{
    std::string folder;
    if (!document_.GetTvlTempDir(&folder) || folder.empty()) return std::nullopt;
    return std::filesystem::path(folder);
}

std::filesystem::path CCctDocumentStep4Media::ProgramFolder()
{
    return platform::ProgramFolder();
}

// `paperSizeName` is an input for cut sheets but an output on printers with a roll input bin. The
// size is stored before the margins are read, so on a false result `paper` may be partly filled.
bool GetPaperSizeAndMargin(CTVLDoc& document, bool isRoll, const std::string& inputBin, std::string* paperSizeName,
                           CctPaper* paper)
{
    if (paper == nullptr || paperSizeName == nullptr) {
        CCT_DOC_LOG(0, "pPaperSize is NULL");
        return false;
    }
    std::string key;
    if (!document.GetPresenterKey(&key) || key.empty()) {
        CCT_DOC_LOG(0, "fail GetPresenterKey");
        return false;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document.GetPrinterMediaPresenter(key, &presenter) || presenter == nullptr) {
        CCT_DOC_LOG(0, "fail GetPrinterMediaPresenter");
        return false;
    }
    const CPrinterDiscoverData printer = presenter->GetConnector().GetDiscoverData();
    const CPrinterDataPresenter printerData = document.GetPrinterDataPresenter();
    // Reads `paperSizeName` when called, not when defined, so in the roll-bin branch it must run
    // after the loaded name has been stored.
    const auto takeMargins = [&]() {
        std::array<int32_t, 4> border{};
        std::array<int32_t, 4> borderless{};
        if (printerData.GetMarginBorder(printer, *paperSizeName, &border, &borderless) != 0) {
            CCT_DOC_LOG(0, "fail PullMarginBorder");
            return false;
        }
        // The printer gives top, bottom, left, right; the record keeps the
        // length's margins first and third.
        const auto positive = [](int32_t value) { return static_cast<uint32_t>(std::max(0, value)); };
        // A border of 3, 5, 2, 4 is stored as 3, 2, 5, 4. Negative values become 0, since a plain
        // cast to unsigned would turn -1 into 4294967295.
        paper->margins = {positive(border[0]), positive(border[2]), positive(border[1]), positive(border[3])};
        return true;
    };
    if (document.supportRollInputBin) {
        std::pair<int32_t, int32_t> size{};
        std::string loadedName;
        const uint32_t code = presenter->GetPaperSizeInfoOfInputBin(inputBin, &size, &loadedName);
        // Code 6 only gets a log text of its own; like every other non-zero code it ends in false.
        if (code == 6) {
            CCT_DOC_LOG(code, "successGetPaperSize is RESULT_NOT_FIND_DATA");
            return false;
        }
        if (code != 0) {
            CCT_DOC_LOG(code, "fail GetPaperSizeInfoOfInputBin");
            return false;
        }
        paper->width = static_cast<uint32_t>(std::max(0, size.first));
        paper->length = static_cast<uint32_t>(std::max(0, size.second));
        *paperSizeName = loadedName;
        // A roll ends here with `margins` untouched, so they keep what the caller put there.
        if (isRoll) return true;
        return takeMargins();
    }
    // Without a roll input bin the size comes from the given name alone; `isRoll` and `inputBin`
    // play no part.
    int32_t width = 0;
    int32_t length = 0;
    if (printerData.GetCutPaperSize(printer, *paperSizeName, &width, &length) != 0) {
        CCT_DOC_LOG(0, "fail PullCutPaperSize");
        return false;
    }
    paper->width = static_cast<uint32_t>(std::max(0, width));
    paper->length = static_cast<uint32_t>(std::max(0, length));
    return takeMargins();
}
