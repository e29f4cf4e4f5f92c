/*
 * Turns what is stored about one media into the labelled text rows of a parameter list. The
 * constructor settles which row ids may appear, and in what order, from the printer's flags. Build
 * then finds the presenter for the mode, reads each value through it and collects the texts in a
 * map keyed by row id. At the end it walks the candidates and emits those that have text, so an
 * empty text is the way to leave a row out. The media id, the flags and the category word table
 * are set at construction and shared by the helpers, whose false results mostly end the build.
 */
#include "common/custom_media_editor/custom_parameter_rows.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/model/media_name.h"

namespace {

// Label ids of the rows.
enum RowId : uint32_t {
    kRowVersion = 1785,
    kRowMediaId = 1618,
    kRowCategory = 128,
    kRowPanelName = 1289,
    kRowDriverName = 1291,
    kRowEnglishPanelName = 1471,
    kRowBaseMedia = 1458,
    kRowLfAdjust = 1398,
    kRowEjectPass = 1886,
    kRowDryTime = 1399,
    kRowParam36 = 1542,
    kRowPaperTube = 1853,
    kRowEvacuation = 1856,
    kRowInkUse = 1611,
    kRowInkUseFluorescenceCapable = 1897,
    kRowInkUseCad = 1878,
    kRowInkUseFluorescence = 1895,
    kRowHeadHeight = 1400,
    kRowInkPower = 1401,
    kRowCalibration = 1468,
    kRowIccSingle = 1403,
    kRowIccPhoto = 1928,
    kRowIccPhotoWithFluorescence = 1905,
    kRowIccCad = 1906,
    kRowIccFluorescence = 1907,
    kRowCutMode = 1541,
    kRowScanDrying = 1543,
    kRowReduceWaste = 1544,
    kRowPaperFeed = 1545,
    kRowPaperPrint = 1546,
    kRowPaperWindup = 1547,
    kRowBiasLine = 1548,
    kRowMinorParam = 1914,
    kRowBlackInk = 1269,
    kRowRestrictions = 135,
    kRowPrinterModel = 1857,
    // Not a row of its own: Build puts this label in place of an ink row's id when the media has a
    // single print purpose.
    kLabelSinglePurposeInk = 1927,
};

// Gives false back so that a caller can log and fail in one return statement. The text goes
// through "%s", so a percent sign in it is not read as a format.
bool Stop(const char* text)
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
    return false;
}

// The media ids that can neither be hidden nor deleted on a printer without
// a roll input bin.
const std::set<std::string> kUnhideableMedia = {
    "custom-media-type-oxlen-00000000-0000-0000-0000-000000000129",
    "custom-media-type-oxlen-00000000-0000-0000-0000-000000002013",
    "custom-media-type-oxlen-00000000-0000-0000-0000-000000002015",
};

// A whole decimal number, as the runtime's conversion to long reads it.
bool WholeNumber(const std::string& text, long* out)
{
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not reset it on success, so a stale value would make
    // a good number look out of range.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Refuses overflow, text without digits and trailing characters, and leaves the output
    // untouched: "12" passes, "12a" and "12 " do not. Leading white space is accepted because
    // strtol skips it.
    if (errno != 0 || end == text.c_str() || *end != '\0') return false;
    *out = value;
    return true;
}

// Without a printer presenter the roll, ASF and head-height flags keep the defaults of the struct.
// The fluorescence flag is still asked for, since it comes from the printer data presenter.
ParameterPrinterFlags DocumentFlags(CTVLDoc& document)
{
    ParameterPrinterFlags flags;
    std::string key;
    CPrinterMediaPresenter* printer = nullptr;
    if (document.GetPresenterKey(&key) && document.GetPrinterMediaPresenter(key, &printer)) {
        flags.roll = printer->IsRollInputBinSupported();
        flags.asf = printer->IsAsfInputBinSupported();
        std::string product;
        printer->GetUsbProductId(product);
        flags.headHeightParameter = HeadHeightParameter(product, true);
    }
    bool found = false;
    flags.fluorescenceCapability =
        document.GetPrinterDataPresenter().IsInCapabilityList("fluorescence", &found) == 0 && found;
    return flags;
}

}  // namespace

// More lenient than WholeNumber: trailing text is ignored and text without a number gives 0, so
// "12ab" reads as 12 and "" as 0.
int32_t LeadingInteger(const std::string& text)
{
    return static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

CCustomParameterRows::CCustomParameterRows(CTVLDoc& document, int mode, std::string mediaId)
    : CCustomParameterRows(document, mode, std::move(mediaId), DocumentFlags(document))
{
}

// The order of the add calls is the order of the rows on output. A value that Build stores under
// an id not added here is never shown.
CCustomParameterRows::CCustomParameterRows(CTVLDoc& document, int mode, std::string mediaId,
                                           const ParameterPrinterFlags& flags)
    : document_(document), mode_(mode), mediaId_(std::move(mediaId)), flags_(flags)
{
    const bool roll = flags_.roll;
    const bool noAsf = !flags_.asf;
    const auto add = [this](uint32_t id, bool when = true) {
        if (when) candidates_.push_back(id);
    };
    add(kRowVersion);
    add(kRowMediaId);
    add(kRowCategory);
    add(kRowPanelName);
    add(kRowDriverName);
    add(kRowEnglishPanelName);
    add(kRowBaseMedia);
    add(kRowLfAdjust);
    add(kRowEjectPass);
    add(kRowDryTime);
    add(kRowParam36, roll);
    add(kRowPaperTube);
    add(kRowEvacuation);
    // One of the two ink-use ids becomes a candidate, never both. Build repeats this choice when
    // it stores the amount; if the two differed, the row would vanish without an error.
    add(flags_.fluorescenceCapability ? kRowInkUseFluorescenceCapable : kRowInkUse);
    add(kRowInkUseCad);
    add(kRowInkUseFluorescence);
    add(kRowHeadHeight);
    // Ink power, like paper windup below, needs a roll printer without ASF. Build reads both
    // parameters on every roll printer, so a failed read stops it even where the row is not a
    // candidate.
    add(kRowInkPower, roll && noAsf);
    add(kRowCalibration);
    add(kRowIccSingle);
    add(kRowIccPhoto);
    add(kRowIccPhotoWithFluorescence);
    add(kRowIccCad);
    add(kRowIccFluorescence);
    add(kRowCutMode, roll);
    add(kRowScanDrying, roll);
    add(kRowReduceWaste, roll);
    add(kRowPaperFeed, roll);
    add(kRowPaperPrint, roll);
    add(kRowPaperWindup, roll && noAsf);
    add(kRowBiasLine, roll);
    add(kRowMinorParam, roll);
    add(kRowBlackInk);
    add(kRowRestrictions);
    add(kRowPrinterModel);
    // A failed load is logged and the object stays usable; Build leaves out the category row when
    // it finds no word for the category.
    if (!document_.GetCategoryIdMap(0, &categoryWords_)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed to create category resource ID table.");
    }
}

// Printer mode uses the printer's key, the other modes the add-media key. Package mode then looks
// for a server presenter, the rest for a printer presenter. The caller must pass a null pointer
// in, because a pointer still null at the end is how failure is detected.
bool CCustomParameterRows::FindPresenter(CMediaPresenter** presenter)
{
    std::string key;
    const bool haveKey = mode_ == kParameterModePrinter ? document_.GetPresenterKey(&key)
                                                        : document_.GetAddPresenterKey(&key);
    if (!haveKey) TVL_APP_LOG(APP_LOG_ERROR, 0, "Failed to get the Master Media PresenterKey.");
    if (mode_ == kParameterModePackage) {
        CServerMediaPresenter* server = nullptr;
        if (haveKey && document_.GetServerMediaPresenter(key, &server)) *presenter = server;
    } else {
        CPrinterMediaPresenter* printer = nullptr;
        if (haveKey && document_.GetPrinterMediaPresenter(key, &printer)) *presenter = printer;
    }
    if (*presenter == nullptr) return Stop("Failed to get the Media Presenter.");
    return true;
}

std::string CCustomParameterRows::DryingTimeText(int32_t seconds)
{
    // Zero has no non-zero part, so the loop below would return an empty text and Build would drop
    // the row.
    if (seconds == 0) return "off";
    std::string text;
    // Hours, minutes and seconds: 3725 gives 1, 2 and 5. Parts that are zero are skipped below, so
    // 3600 shows the hours alone.
    const int32_t parts[3] = {seconds / 3600, (seconds % 3600) / 60, seconds % 60};
    const uint32_t units[3] = {1628, 1432, 1431};
    for (int i = 0; i < 3; ++i) {
        if (parts[i] != 0) text += std::to_string(parts[i]) + LoadUiString(units[i]);
    }
    return text;
}

// Reads one parameter and turns it into display text by one of three ways: the raw value with a
// unit, a head-height name, or a word from the parameter's table. True with an empty text means
// there is nothing to show; false means the value could not be read or understood.
bool CCustomParameterRows::GetMitParamText(const CMediaPresenter& presenter, int32_t parameter,
                                           std::string* text) const
{
    std::string value;
    if (presenter.PullMitParam(mediaId_, CMitData::MitParamId(parameter), value) != 0) return false;
    text->clear();
    // These parameters may be unset. Returning true with empty text drops the row, where the
    // number check further down would fail and stop the build.
    if (value.empty() && (parameter == 8 || parameter == 9 || parameter == 46 || parameter == 47 || parameter == 54)) {
        return true;
    }
    // Parameters 46 and 55 are shown as stored with a unit text behind, without a check that they
    // are numbers.
    if (parameter == 46) {
        *text = value == "0" ? "-" : value + LoadUiString(1850);
        return true;
    }
    if (parameter == 55) {
        *text = value + LoadUiString(1910);
        return true;
    }
    // An unset parameter 27 counts as 0 and gets that value's word. Parameter 60, which takes its
    // place on ASF printers, has no such default and fails when empty.
    if (parameter == 27 && value.empty()) value = "0";
    long number = 0;
    if (!WholeNumber(value, &number)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Failed to convert string to long. string:\"%s\"", value.c_str());
        return false;
    }
    if (parameter == 16 || parameter == 29) {
        return document_.GetHeadHeightName(static_cast<int32_t>(number), *text);
    }
    const WordTable* table = document_.GetWordIdTable(parameter);
    // The empty iterator is a placeholder for a missing table; the next line tests the table
    // first, so it is never compared.
    const auto found = table != nullptr ? table->find(static_cast<int32_t>(number)) : WordTable::const_iterator{};
    // A value without a word is an error, except for parameter 54, where the text stays empty and
    // the row is left out.
    if (table == nullptr || found == table->end()) return parameter == 54;
    *text = LoadUiString(found->second);
    // The word is looked up by the whole number, while its last two digits are tenths written in
    // front of it: 125 gives "2.5", 110 gives "1" and 105 gives "0.5". The values 0 and 100 show
    // the word alone.
    if ((parameter == 27 || parameter == 60) && number != 0 && number != 100) {
        const long rest = number % 100;
        char prefix[32];
        if (rest % 10 == 0) {
            std::snprintf(prefix, sizeof prefix, "%d", static_cast<int>(rest / 10));
        } else {
            std::snprintf(prefix, sizeof prefix, "%.1f", static_cast<double>(rest) / 10.0);
        }
        *text = prefix + *text;
    }
    // Value 2 of parameter 36 stands for two words, shown joined by a slash.
    if (parameter == 36 && number == 2) *text += "/" + LoadUiString(1526);
    return true;
}

// Looks in the current printer's media first and in the convert package second, so the printer's
// name wins when both hold the base media.
bool CCustomParameterRows::FindBaseMediaData(const CMediaPresenter& presenter, std::string* name)
{
    std::string baseId;
    if (presenter.PullMitParam(mediaId_, custommit::kBaseMediaId, baseId) != 0) return Stop("fail GetBaseMediaId");
    const int32_t languageId = GetCurrentUiLanguageId();
    // The media of a set in its header's order; true with the name of the
    // first whose own id is the base id.
    const auto search = [&](const CMediaPresenter& set, bool* found) {
        const std::vector<std::string> order = set.GetMediaDataStore().GetPopHeader().GetMediaOrder();
        for (const std::string& key : order) {
            std::string ownId;
            if (set.PullMitParam(key, custommit::kMediaId, ownId) != 0) return Stop("fail GetMediaId");
            // The match is on the id stored in the media's parameters, not on the key it is listed
            // under.
            if (ownId != baseId) continue;
            std::string driver;
            if (set.GetMediaNamebyMediaID(key, *name, driver, languageId) != 0) {
                return Stop("fail GetMediaNamebyMediaID");
            }
            *found = true;
            return true;
        }
        // No match is not an error: true with the found flag still false sends the caller on to
        // the next set, while false means a read failed and ends the search.
        return true;
    };
    std::string key;
    if (!document_.GetPresenterKey(&key)) return Stop("fail GetPresenterKey");
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_.GetPrinterMediaPresenter(key, &printer)) return Stop("fail GetMasterPrinterPresenter");
    bool found = false;
    if (!search(*printer, &found)) return false;
    if (found) return true;
    std::string convertKey;
    if (!document_.GetConvertPresenterKey(&convertKey)) return Stop("fail GetConvertPresenterKey");
    CServerMediaPresenter* convert = nullptr;
    if (!document_.GetServerMediaPresenter(convertKey, &convert)) return Stop("fail GetConvertPrinterPresenter");
    if (!search(*convert, &found)) return false;
    // Stop returns false, so the message is logged just when neither set held the base media.
    return found || Stop("fail FindBaseMediaData");
}

// Returns true on every path, so a base name that cannot be had does not stop the build. The text
// tells the cases apart: empty when the custom check or the conversion fails, "-" for a media that
// is not custom, and a fixed message when the base media is not found.
bool CCustomParameterRows::GetBaseMediaNameText(const CMediaPresenter& presenter, std::string* text)
{
    bool custom = false;
    if (presenter.CheckCustomMedia(mediaId_, custom) != 0) {
        text->clear();
        return true;
    }
    if (!custom) {
        *text = "-";
        return true;
    }
    std::string name;
    if (!FindBaseMediaData(presenter, &name)) {
        *text = LoadUiString(1713);
        return true;
    }
    if (!StringToWStringByLanguage(name, *text, GetCurrentUiLanguageId())) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail StringToWString [Base Name]");
        text->clear();
    }
    return true;
}

bool CCustomParameterRows::GetOriginalPrinterNameList(std::string* text)
{
    if (mediaId_.empty()) return false;
    std::string key;
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_.GetPresenterKey(&key) || !document_.GetPrinterMediaPresenter(key, &printer)) return false;
    std::string printerProductId;
    printer->GetUsbProductId(printerProductId);
    std::string modelName;
    // An empty model name is allowed here; modelOf then uses the unknown text even when the
    // product ids match.
    StringToWString(printer->GetConnector().GetDiscoverData().GetItem(kDiscoverItemDeviceName), modelName);
    // Models are known here only by the current printer's own product id;
    // any other model is named as unknown.
    const auto modelOf = [&](const std::string& productId) {
        *text = productId == printerProductId && !modelName.empty() ? modelName : LoadUiString(1858);
        return true;
    };
    if (mode_ == kParameterModePackage) {
        std::string addKey;
        CServerMediaPresenter* package = nullptr;
        if (!document_.GetAddPresenterKey(&addKey) || !document_.GetServerMediaPresenter(addKey, &package)) {
            return false;
        }
        std::string productId;
        package->GetUsbProductId(productId);
        // A package must name its product: an empty id fails here and thereby stops Build.
        if (productId.empty()) return false;
        return modelOf(productId);
    }
    std::string conversion;
    // No conversion record, or one that cannot be read, is taken to mean that the media belongs to
    // the current printer, so its own model name is shown.
    if (printer->LoadConvertMediaInfo(mediaId_, conversion) != 0 || conversion.empty()) {
        *text = modelName;
        return true;
    }
    return modelOf(conversion);
}

// A failed check returns an empty text, which drops the row; "-" means that both checks succeeded
// and found no restriction.
std::string CCustomParameterRows::GetMediaRestrictionText(const CMediaPresenter& presenter) const
{
    bool cannotDelete = false;
    if (presenter.CheckCantDeleteMedia(mediaId_, cannotDelete) != 0) return {};
    bool cannotHide = false;
    if (flags_.roll) {
        if (presenter.CheckCantHideMedia(mediaId_, cannotHide) != 0) return {};
    } else {
        // The fixed list answers the hiding question alone. Whether the media can be deleted has
        // already been asked of the presenter.
        cannotHide = kUnhideableMedia.count(mediaId_) != 0;
    }
    std::string text;
    if (cannotDelete) text = LoadUiString(1682);
    if (cannotHide) text += (text.empty() ? "" : "/") + LoadUiString(1683);
    return text.empty() ? "-" : text;
}

// On false the rows are empty: they are cleared first and filled in the last loop, after the last
// step that can fail. Some failures are just logged and cost one row, others end the build.
bool CCustomParameterRows::Build(std::vector<ParameterRow>* rows)
{
    rows->clear();
    CMediaPresenter* presenter = nullptr;
    if (!FindPresenter(&presenter)) return false;
    const CMediaPresenter& media = *presenter;
    const int32_t languageId = GetCurrentUiLanguageId();
    std::map<uint32_t, std::string> values;

    CMiniPOP miniPop;
    if (media.PullMiniPop(mediaId_, miniPop) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail PullMiniPop");
    } else if (!StringToWString(miniPop.GetMiniPopVersion(), values[kRowVersion])) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail StringToWString[miniPOP Version]");
    }

    std::vector<int32_t> purposes;
    if (!GetPrintPurposeList(media, mediaId_, &purposes, nullptr)) return Stop("Cannot get the PurposeList.");
    // Decides two things further down: the single ICC row in place of one per purpose, and the
    // shared label of the ink rows.
    const bool singlePurpose = purposes.size() == 1;

    if (!StringToWString(mediaId_, values[kRowMediaId])) return Stop("fail ParseMediaId");

    std::string category;
    if (media.PullHmiParam(mediaId_, 0, category) != 0) return Stop("fail GetMediaClass");
    // A category without a word is logged and its row left out, whereas a failed read of the
    // category above ends the build.
    if (const auto word = categoryWords_.find(LeadingInteger(category)); word == categoryWords_.end()) {
        TVL_APP_LOG(APP_LOG_INFO, 0, "fail GetMediaCategory");
    } else {
        values[kRowCategory] = LoadUiString(word->second);
    }

    std::string panel, driver, englishPanel, englishDriver;
    if (media.GetMediaNamebyMediaID(mediaId_, panel, driver, languageId) != 0 ||
        media.GetMediaNamebyMediaID(mediaId_, englishPanel, englishDriver, LANGUAGE_EN) != 0) {
        return Stop("fail GetMediaNamebyMediaID");
    }
    if (!GetBaseMediaNameText(media, &values[kRowBaseMedia])) return false;
    if (!StringToWStringByLanguage(panel, values[kRowPanelName], languageId)) return Stop("fail ParsePanelName");
    if (!StringToWStringByLanguage(driver, values[kRowDriverName], languageId)) return Stop("fail ParseDriverName");
    values[kRowEnglishPanelName] = englishPanel;

    std::string blackInk;
    if (media.PullMitParam(mediaId_, custommit::kPanelNameSecondPart, blackInk) != 0) {
        return Stop("fail GetKindOfBlackInk");
    }
    if (!StringToWString(blackInk, values[kRowBlackInk])) return Stop("fail StringToWString");

    std::string dryTime;
    if (media.PullMitParam(mediaId_, custommit::kDryWaitTime, dryTime) != 0) return Stop("fail GetInkDryTime");
    // Dry time text that is empty or has no leading number reads as 0 and so shows "off".
    values[kRowDryTime] = DryingTimeText(LeadingInteger(dryTime));

    uint32_t calibration = 0;
    if (media.CheckCalibStatus(mediaId_, calibration) != 0) return Stop("fail CheckCalibStatus");
    static const std::map<uint32_t, uint32_t> kCalibrationWords = {{0, 1406}, {1, 1408}, {2, 1469}, {3, 1470}};
    // A status outside 0 to 3 has no word: it is logged and the calibration row is left out.
    if (const auto word = kCalibrationWords.find(calibration); word != kCalibrationWords.end()) {
        values[kRowCalibration] = LoadUiString(word->second);
    } else {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadCalibrationParam");
    }

    // ICC profiles by purpose; the proof purpose's is not shown.
    std::vector<int32_t> again;
    if (!GetPrintPurposeList(media, mediaId_, &again, nullptr)) {
        return Stop("Cannot determine a supported Purpose. Because, cannot get Purpose List.");
    }
    bool fluorescence = false;
    // Settled before the ICC loop because the photo profile's row id depends on it, wherever the
    // fluorescence purpose stands in the list.
    for (int32_t purpose : again) fluorescence = fluorescence || purpose == kPurposeFluorescence;
    for (int32_t purpose : purposes) {
        std::string name;
        if (!PullIccProfileName(media, mediaId_, name, purpose, fluorescence)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Failed to pull the Icc Profile Name.");
            // A profile name that cannot be read costs its row, not the whole build.
            name.clear();
        }
        std::string wide;
        if (!StringToWString(name, wide)) return Stop("Failed to convert to wstring.");
        // Stays 0 for a purpose that has no row, and the name is then discarded. A sole purpose
        // takes the single row whichever purpose it is.
        uint32_t row = 0;
        if (singlePurpose) {
            row = kRowIccSingle;
        } else if (purpose == kPurposePhoto) {
            row = fluorescence ? kRowIccPhotoWithFluorescence : kRowIccPhoto;
        } else if (purpose == kPurposeCad) {
            row = kRowIccCad;
        } else if (purpose == kPurposeFluorescence) {
            row = kRowIccFluorescence;
        }
        if (row != 0) values[row] = wide;
    }

    // Must be the same choice as in the constructor, or the amount would be stored under an id
    // that is no candidate.
    const uint32_t inkRow = flags_.fluorescenceCapability ? kRowInkUseFluorescenceCapable : kRowInkUse;
    if (!GetMitParamText(media, 7, &values[inkRow])) return Stop("fail GeInkUseAmount");
    std::string dropRank;
    if (media.PullMitParam(mediaId_, custommit::kDropRankSupport, dropRank) != 0) {
        return Stop("fail GeSupportCustomInkLevel");
    }
    char* end = nullptr;
    errno = 0;
    const long rank = dropRank.empty() ? 0 : std::strtol(dropRank.c_str(), &end, 10);
    // The separate CAD and fluorescence amounts are read for drop rank 2 alone. An empty,
    // non-numeric or overflowing rank skips them without an error.
    if (!dropRank.empty() && errno == 0 && end != dropRank.c_str() && rank == 2) {
        int32_t defaultQuality = 0;
        std::vector<int32_t> qualities;
        // Success of the pull serves as the test that the media supports the purpose; the
        // qualities themselves are not used. CAD is tried first, so a media with both purposes
        // gets the CAD row and no fluorescence row.
        if (PullSupportQualityList(media, mediaId_, kPurposeCad, defaultQuality, qualities, nullptr)) {
            if (!GetMitParamText(media, 8, &values[kRowInkUseCad])) return Stop("fail GeInkUseAmountCad");
        } else if (PullSupportQualityList(media, mediaId_, kPurposeFluorescence, defaultQuality, qualities, nullptr)) {
            if (!GetMitParamText(media, 9, &values[kRowInkUseFluorescence])) {
                return Stop("fail GeInkUseAmountFluorescence");
            }
        }
    }

    if (!flags_.roll) {
        // Without a roll bin a missing head height is tolerated and the row dropped; on roll
        // printers the same failure ends the build.
        if (!GetMitParamText(media, 16, &values[kRowHeadHeight])) {
            TVL_APP_LOG(APP_LOG_INFO, 0, "fail GeHeadHeight");
            values[kRowHeadHeight].clear();
        }
    } else {
        struct RollParam {
            int32_t parameter;
            uint32_t row;
            const char* failure;  // null: no check
        };
        // Both parameters feed the same scan-drying row; the ASF flag decides which one is read.
        const int32_t scanDrying = flags_.asf ? 60 : 27;
        const RollParam params[] = {
            {flags_.headHeightParameter, kRowHeadHeight, "fail GeHeadHeight"},
            {28, kRowCutMode, "fail GetCutMode"},
            {17, kRowInkPower, "fail GetInkPower"},
            {36, kRowParam36, nullptr},
            {scanDrying, kRowScanDrying, "Failed to get the MIT parameters. mitParam:"},
            {31, kRowReduceWaste, "fail GetReduceWaste"},
            {32, kRowPaperFeed, "fail GetPaperFeed"},
            {33, kRowPaperPrint, "fail GetPaperPrint"},
            {34, kRowPaperWindup, "fail GetPaperWindup"},
            {30, kRowBiasLine, "fail GetBiasLine"},
        };
        for (const RollParam& p : params) {
            if (GetMitParamText(media, p.parameter, &values[p.row])) continue;
            // Clears what a failed read may have left behind, so that an entry without a failure
            // text is dropped and the loop goes on.
            values[p.row].clear();
            if (p.failure == nullptr) continue;
            const std::string failure =
                p.row == kRowScanDrying ? p.failure + std::to_string(p.parameter) : std::string(p.failure);
            return Stop(failure.c_str());
        }
        bool ejectPass = false;
        document_.GetPrinterDataPresenter().GetEjectPass(&ejectPass);
        std::string minor;
        if (media.PullMitParam(mediaId_, CMitData::MitParamId(58), minor) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot pull the MitParameter. MediaID:%s MITParam:%d", mediaId_.c_str(), 58);
            return false;
        }
        std::string wideMinor;
        if (!StringToWString(minor, wideMinor)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot change \"%s\" to WString.", minor.c_str());
            return false;
        }
        // The minor value is shown when the printer reports no eject pass and parameter 58 is not
        // "0"; an empty 58 counts as not "0". Parameter 55 is read last, so its failure matters
        // just when the row is wanted.
        if (!ejectPass && wideMinor != "0" && !GetMitParamText(media, 55, &values[kRowMinorParam])) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get the CustomMinorParam.  MITParam:%d", 55);
            return false;
        }
    }

    if (!GetMitParamText(media, 46, &values[kRowPaperTube])) return Stop("fail GetPaperTubeOuterSize");
    if (!GetMitParamText(media, 47, &values[kRowEvacuation])) return Stop("fail GetEvacuationState");
    if (!GetOriginalPrinterNameList(&values[kRowPrinterModel])) return Stop("fail GetOriginalPrinterNameList");
    bool ejectPass = false;
    // Here the eject-pass query must succeed and report true before parameter 54 is read;
    // otherwise the row is left out.
    if (document_.GetPrinterDataPresenter().GetEjectPass(&ejectPass) == 0 && ejectPass) {
        if (!GetMitParamText(media, 54, &values[kRowEjectPass])) return Stop("fail GetEjectPass");
    }

    std::string lfDone;
    media.PullMitParam(mediaId_, custommit::kLfAdjustDone, lfDone);
    // Just a stored "0" selects word 1405; any other text, an empty one included, selects 1404.
    values[kRowLfAdjust] = LoadUiString(lfDone == "0" ? 1405 : 1404);
    values[kRowRestrictions] = GetMediaRestrictionText(media);

    // Walks the candidates rather than the map, which is sorted by id, so the rows keep the
    // constructor's order.
    for (uint32_t id : candidates_) {
        const auto value = values.find(id);
        if (value == values.end() || value->second.empty()) continue;
        const bool inkRowOfPurpose =
            id == kRowInkUse || id == kRowInkUseFluorescenceCapable || id == kRowInkUseCad || id == kRowInkUseFluorescence;
        // With one purpose the label changes and the text stays: a CAD ink amount goes out under
        // 1927 instead of 1878.
        rows->push_back({singlePurpose && inkRowOfPurpose ? kLabelSinglePurposeInk : id, value->second});
    }
    return true;
}
