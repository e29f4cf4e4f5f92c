/*
 * Runs the choice of a base media for a new custom media. OnInitDialog picks the package, gathers
 * the categories that hold usable media and must come first, because the other steps find the
 * package through the key it stores in the document. ShowCategory then turns a category row into
 * media rows and keeps rowIds_ in step with them, so that Assist and OnDecide can translate
 * between a row number and a media id. OnDecide warns about limits, has the custom media created
 * from the chosen base and, for a general-name row, gives it the general name.
 */
#include "common/custom_media_editor/select_base_media.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "common/analytics/alm_admin.h"
#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media_editor/custom_parameter_rows.h"
#include "common/custom_media_editor/media_name_rules.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"

namespace {

constexpr int kAllMedia = 0;
constexpr int kCategorySplit = 3;
// Categories 100 and 101 are the two halves of category 3, split by black ink. They exist for
// display only: queries to the package still ask for 3.
constexpr int kPhotoBlackCategory = 100;
constexpr int kMatteBlackCategory = 101;
constexpr int kCustomCategory = 14;
constexpr uint32_t kResultNoPrinter = 14;

// Returns false in every case, so a caller can log, show the message and leave in one statement.
bool Fail(const char* text, uint32_t message = kBaseMsgUnexpected)
{
    // The text goes through "%s" so that a percent sign in it is not read as a format.
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
    ShowErrorMessage(nullptr, message);
    return false;
}

// Any other ink text, an empty one included, counts as matte black for the split.
bool PhotoBlack(const std::string& ink)
{
    return ink == "PBK" || ink == "BK";
}

}  // namespace

// Maps a stored category to the one shown. Category 3 with ink "BK" gives 100, category 3 with any
// other ink than "PBK" or "BK" gives 101, and category 14 stays 14 whatever the ink.
int BaseMediaCategory(int hmiCategory, const std::string& blackInk)
{
    if (hmiCategory != kCategorySplit) return hmiCategory;
    return PhotoBlack(blackInk) ? kPhotoBlackCategory : kMatteBlackCategory;
}

bool AssistAllowed(int shownCategory)
{
    return shownCategory != kAllMedia && shownCategory != kCustomCategory;
}

// A value that does not start with a number warns as well, since strtol then leaves end at the
// start of the text. So "0" gives no warning, while "2" and "" do, provided the printer has the
// eject pass.
bool EjectPassNeedsWarning(bool printerHasEjectPass, const std::string& parameter54)
{
    if (!printerHasEjectPass) return false;
    char* end = nullptr;
    const long value = std::strtol(parameter54.c_str(), &end, 10);
    return end == parameter54.c_str() || value != 0;
}

CSelectBaseMediaPresenter::CSelectBaseMediaPresenter(CTVLDoc& document) : document_(document) {}

bool CSelectBaseMediaPresenter::CalibrationColumn() const
{
    return document_.thirdPrinterFlag;
}

// Looks the package up again on each call through the document's add-media key. Null means the
// failure is already logged but no message was shown; callers show it through Fail.
CMediaPresenter* CSelectBaseMediaPresenter::Package()
{
    std::string key;
    CServerMediaPresenter* package = nullptr;
    if (!document_.GetAddPresenterKey(&key)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetCustomMediaPresenterKey");
        return nullptr;
    }
    if (!document_.GetServerMediaPresenter(key, &package)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetCustomMediaPresenter");
        return nullptr;
    }
    return package;
}

bool CSelectBaseMediaPresenter::OnInitDialog(std::vector<CategoryRow>* rows)
{
    rows->clear();
    std::vector<int> order;
    std::map<int, uint32_t> words;
    if (!document_.GetCategoryIdList(1, &order)) return Fail("failed to create category list.");
    if (!document_.GetCategoryIdMap(1, &words)) return Fail("failed to create category resource ID table.");
    // -1 stands for no category shown yet; ShowCategory sets the real id.
    shownCategoryId_ = -1;
    // The package the custom media is made from is the one conversions use.
    std::string convertKey;
    if (!document_.GetConvertPresenterKey(&convertKey)) return Fail("fail GetConvertPresenterKey");
    // Must precede Package(), which reads this key back.
    document_.SetAddPresenterKey(convertKey);
    CMediaPresenter* package = Package();
    if (package == nullptr) return Fail("fail GetServerMediaPresenter");

    std::vector<std::string> ids;
    if (package->GetMediaIDByMitParam(custommit::kCreateCustomFlag, "1", ids) != 0) {
        return Fail("fail GetMediaIDByMitParam");
    }
    // The all-media entry is present from the start, so it is offered even when no media
    // qualifies.
    std::set<int> present{kAllMedia};
    for (const std::string& id : ids) {
        std::string category, ink;
        if (package->PullHmiParam(id, 0, category) != 0) return Fail("fail PullHmiParam");
        if (package->PullMitParam(id, custommit::kPanelNameSecondPart, ink) != 0) return Fail("fail GetKindOfBlackInk");
        const int shown = BaseMediaCategory(LeadingInteger(category), ink);
        // A category without a text is left out of the list, but its media still appear under all
        // media.
        if (words.count(shown) == 0) {
            TVL_APP_LOG(APP_LOG_INFO, 0, "fail GetCategoryResource");
            continue;
        }
        present.insert(shown);
    }
    categories_.clear();
    // The document's list decides the order, and a category outside it is not shown. categories_
    // and rows grow together, so a row number is also an index into categories_.
    for (int id : order) {
        if (present.count(id) == 0) continue;
        // Text 156 can only be reached by the all-media entry, as the loop above admits other
        // categories only when they have a word.
        std::string text = LoadUiString(words.count(id) != 0 ? words[id] : 156);
        if (id == kPhotoBlackCategory) text += LoadUiString(1563);
        if (id == kMatteBlackCategory) text += LoadUiString(1564);
        categories_.push_back(id);
        rows->push_back({id, text});
    }
    return true;
}

// Fills the name, ink and, if that column is shown, calibration text of one row. On failure it
// only sets the log text and leaves the message to the caller.
bool CSelectBaseMediaPresenter::MediaRowOf(CMediaPresenter& package, const std::string& id, MediaRow* row,
                                           std::string* failure)
{
    const int32_t languageId = GetCurrentUiLanguageId();
    std::string panel, driver;
    if (package.GetMediaNamebyMediaID(id, panel, driver, languageId) != 0) {
        *failure = "fail GetMediaNamebyMediaID";
        return false;
    }
    if (!StringToWStringByLanguage(panel, row->name, languageId)) {
        *failure = "fail ParsePanelName";
        return false;
    }
    std::string ink;
    if (package.PullMitParam(id, custommit::kPanelNameSecondPart, ink) != 0) {
        *failure = "fail GetKindOfBlackInk";
        return false;
    }
    if (!StringToWString(ink, row->blackInk)) {
        *failure = "fail StringToWString";
        return false;
    }
    if (CalibrationColumn()) row->calibration = LoadUiString(CheckColorCalibratable(package, id) ? 1392 : 1393);
    return true;
}

bool CSelectBaseMediaPresenter::ShowCategory(int categoryRow, std::vector<MediaRow>* rows)
{
    rows->clear();
    rowIds_.clear();
    generalRows_.clear();
    // A row outside the list, such as -1 for no selection, is no error: the media list just stays
    // empty.
    if (categoryRow < 0 || static_cast<size_t>(categoryRow) >= categories_.size()) return true;
    CMediaPresenter* package = Package();
    if (package == nullptr) return Fail("fail GetCustomMediaPresenter");
    const int category = categories_[static_cast<size_t>(categoryRow)];
    shownCategoryId_ = category;
    std::vector<std::string> ids;
    uint32_t selected = 0;
    if (category == kAllMedia) {
        selected = package->GetMediaIDByMitParam(custommit::kCreateCustomFlag, "1", ids);
    } else if (category == kPhotoBlackCategory || category == kMatteBlackCategory) {
        std::vector<std::string> all;
        selected = package->SelectMediaIdByMediaCategoryAndMitParam(std::to_string(kCategorySplit),
                                                                    custommit::kCreateCustomFlag, "1", all);
        for (const std::string& id : all) {
            std::string ink;
            if (package->PullMitParam(id, custommit::kPanelNameSecondPart, ink) != 0) {
                return Fail("fail GetKindOfBlackInk");
            }
            // Keeps the media whose ink matches the half asked for. With "PBK" and "MBK" in
            // category 3, category 100 keeps the first and category 101 the second.
            if (PhotoBlack(ink) == (category == kPhotoBlackCategory)) ids.push_back(id);
        }
    } else {
        selected = package->SelectMediaIdByMediaCategoryAndMitParam(std::to_string(category),
                                                                    custommit::kCreateCustomFlag, "1", ids);
    }
    if (selected != 0) return Fail("fail SelectMediaIdByMediaCategoryAndMitParam");

    std::vector<std::string> generalIds;
    // General-name rows are collected apart and appended after the loop, so they follow all the
    // ordinary rows.
    std::vector<MediaRow> generalRows;
    for (const std::string& id : ids) {
        MediaRow row;
        std::string failure;
        if (!MediaRowOf(*package, id, &row, &failure)) return Fail(failure.c_str());
        rows->push_back(row);
        rowIds_.push_back(id);
        if (!document_.generalNameFlag) continue;
        std::string general;
        if (package->PullMitParam(id, CMitData::MitParamId(35), general) != 0) return Fail("fail PullMitParam");
        if (general == "0") continue;
        std::string registered;
        if (!PullRegisteredPanelName(*package, id, registered)) return Fail("fail RegisteredPanelName");
        const auto word = document_.GetKeyedWordTable().find(registered);
        // Without a keyed word there is no general name to build, so the media keeps only its
        // ordinary row.
        if (word == document_.GetKeyedWordTable().end()) continue;
        // Reuses the copy already pushed, so ink and calibration match the ordinary row and only
        // the name and the flag differ.
        row.name = LoadUiString(word->second) + "-" + LoadUiString(1560) + "-";
        row.general = true;
        generalIds.push_back(id);
        generalRows.push_back(row);
    }
    for (size_t j = 0; j < generalRows.size(); ++j) {
        // The size is taken before the push and is therefore the new row's own index. With five
        // media of which two have a general name, generalRows_ becomes 5 and 6, and rowIds_ holds
        // those two ids twice.
        generalRows_.push_back(rows->size());
        rows->push_back(generalRows[j]);
        rowIds_.push_back(generalIds[j]);
    }
    return true;
}

// Returns the row of the best match among the media now shown, or -1. Kind 0 searches by nearest
// value, kind 1 by weight, whose fraction is cut off (80.9 searches for 80). Any other kind is an
// error.
int CSelectBaseMediaPresenter::Assist(int kind, double value)
{
    CMediaPresenter* package = Package();
    if (package == nullptr) {
        Fail("fail GetCustomMediaPresenter");
        return -1;
    }
    std::string found;
    if (kind == 0) {
        CAlmAdmin::GetInstance().CountUp("AssistSelectMediaByThinUI");
        if (package->SearchMediaIdByNearestValue(value, found, rowIds_) != 0) {
            Fail("fail SearchMediaIdByThickness");
            return -1;
        }
    } else if (kind == 1) {
        CAlmAdmin::GetInstance().CountUp("AssistSelectMediaByWeightUI");
        if (package->SearchMediaIdByWeight(static_cast<int32_t>(value), found, rowIds_) != 0) {
            Fail("fail SearchMediaIdByWeight");
            return -1;
        }
    } else {
        Fail("fail GetInputUserParamOnAssistMediaDlg");
        return -1;
    }
    // An id with a general-name row occurs twice in rowIds_; the search stops at the first, which
    // is the ordinary row. An id not in the list gives -1 without a message.
    const auto at = std::find(rowIds_.begin(), rowIds_.end(), found);
    return at == rowIds_.end() ? -1 : static_cast<int>(at - rowIds_.begin());
}

bool CSelectBaseMediaPresenter::OnDecide(int mediaRow)
{
    CMediaPresenter* package = Package();
    if (package == nullptr) return Fail("fail GetCustomMediaPresenter");
    if (mediaRow < 0 || static_cast<size_t>(mediaRow) >= rowIds_.size()) {
        ShowErrorMessage(nullptr, kBaseMsgSelectMedia);
        return false;
    }
    const std::string base = rowIds_[static_cast<size_t>(mediaRow)];
    // The id alone cannot tell the two rows of a media apart, so the row number decides whether
    // the general name is wanted.
    const bool general =
        std::find(generalRows_.begin(), generalRows_.end(), static_cast<size_t>(mediaRow)) != generalRows_.end();

    std::vector<uint32_t> warnings;
    if (document_.thirdPrinterFlag && !CheckColorCalibratable(*package, base)) warnings.push_back(1711);
    std::string fluorescence;
    if (package->PullMitParam(base, custommit::kInkUseAmountFluorescence, fluorescence) != 0) {
        return Fail("fail PullInkUseAmountParamFLUORESCENCE");
    }
    if (!CheckDropRankSupport(*package, base)) warnings.push_back(1712);
    bool ejectPass = false;
    // If the printer's setting cannot be read, this warning is skipped and the decision goes on.
    if (document_.GetPrinterDataPresenter().GetEjectPass(&ejectPass) == 0) {
        std::string value;
        package->PullMitParam(base, CMitData::MitParamId(54), value);
        if (EjectPassNeedsWarning(ejectPass, value)) warnings.push_back(1888);
    }
    if (!warnings.empty()) {
        // All limits go into one question, one line each below the heading text. Any answer but
        // yes returns before anything is created.
        std::string text = LoadUiString(kBaseMsgConfirmLimits);
        for (uint32_t id : warnings) text += "\n" + LoadUiString(id);
        if (ShowInfoText(nullptr, text, MB_YESNO | MB_ICONQUESTION) != IDYES) return false;
    }

    std::string key;
    if (!document_.GetPresenterKey(&key)) return Fail("fail GetPresenterKey");
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_.GetPrinterMediaPresenter(key, &printer)) return Fail("Cannot get PrinterMediaPresenter.");
    const int created = CreateCustomMiniPOP(*package, *printer, base, GetCurrentUiLanguageId(),
                                            printer->IsRollInputBinSupported());
    // This result gets its own text on the lost connection; every other nonzero result shows the
    // unexpected-error message.
    if (created == static_cast<int>(kResultNoPrinter)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CreateCustomMiniPOP: Cannot communicate with the printer.");
        ShowErrorText(nullptr, CannotCommunicateText(), MB_OK | MB_ICONERROR, kNameMsgCannotCommunicate);
        return false;
    }
    if (created != 0) return Fail("fail CreateCustomMiniPOP");
    const std::vector<std::string> ids = package->GetConvertedMediaIdList();
    if (ids.empty()) return Fail("fail CreateCustomMiniPOP");

    if (general) {
        std::string registered;
        if (!PullRegisteredPanelName(*package, base, registered)) return Fail("fail RegisteredPanelName");
        const auto word = document_.GetKeyedWordTable().find(registered);
        // ShowCategory passes over a missing word, but here it is an error, because the chosen row
        // was built from one.
        if (word == document_.GetKeyedWordTable().end()) return Fail("fail NotFoundMessageId");
        const std::string name = LoadUiString(word->second) + "-" + LoadUiString(1560) + "-";
        std::string eightBit;
        if (!WStringToStringByLanguage(name, eightBit, GetCurrentUiLanguageId())) return Fail("fail ParseMediaName");
        // The first created id is the one renamed, and the same text serves as panel name and
        // driver name.
        if (package->SetMediaNameByMediaId(ids.front(), eightBit, eightBit, GetCurrentUiLanguageId()) != 0) {
            return Fail("fail PutMediaName");
        }
    }
    // Counted only at the end, so cancelled or failed attempts do not enter these figures.
    CAlmAdmin::GetInstance().CountBasePaperSelection(*printer, *package, base);
    CAlmAdmin::GetInstance().CountUp("SelectBaseMediaUI");
    return true;
}
