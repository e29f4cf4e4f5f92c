/*
 * Runs the print-settings page: stored values of the edited media become worded list entries in
 * the view, and an accepted selection goes straight back through PutMitParam. The constructor
 * fixes the printer flags and the head-height values. OnInitDialog has to run before the change
 * handlers, since it fills headItems_, rowFlags_ and initialLevels_, which turn a list index into
 * a value, pick the second parameter and tell whether a level changed. The handlers look the
 * working copy up anew through Find and mark the document modified after the write. Ink levels
 * first pass the calibration check.
 */
#include "common/custom_media_editor/custom_roll_presenter.h"

#include <algorithm>
#include <cstdlib>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/ui_texts.h"

namespace {

constexpr int kSupportTypeSecondHeadHeights = 895;
// Positions in amounts, rowFlags_, initialLevels_ and levelChanged_; the ids and warnings arrays
// in InitInkLevel follow the same order and have to be changed together with these.
constexpr size_t kPhoto = 0, kCad = 1, kFluorescence = 2;

bool Fail(const char* text)
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
    return false;
}

// A text without leading digits gives 0, so an empty stored amount selects the entry of value 0;
// text after the number is ignored.
int ParseInt(const std::string& text)
{
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

// Parameter 7 reaches the photo row through the fallback, as does anything else that is neither 8
// nor 9.
size_t RowOfParameter(int parameter)
{
    return parameter == 8 ? kCad : parameter == 9 ? kFluorescence : kPhoto;
}

}  // namespace

// The order here becomes the display order. The tests run from strongest to weakest: without a
// roll bin neither asf nor the support type counts, and with both bins the support type is
// ignored, so (true, true, 895) gives {127, 5, 3}.
std::vector<int> HeadHeightValues(bool roll, bool asf, int supportType)
{
    if (!roll) return {1, 3, 4, 5};
    if (asf) return {127, 5, 3};
    if (supportType == kSupportTypeSecondHeadHeights) return {127, 7, 6, 5, 4, 3, 2, 1, 0};
    return {127, 5, 4, 3, 2, 1, 0};
}

// The shift by one keeps an empty amount (0) apart from the stored level "0" (1). Only a single
// character is accepted, so "05" or "-1" gives -1.
int InitialInkLevel(const std::string& amount)
{
    if (amount.empty()) return 0;
    if (amount.size() == 1 && amount[0] >= '0' && amount[0] <= '5') return amount[0] - '0' + 1;
    return -1;
}

CEditCustomRollPresenter::CEditCustomRollPresenter(CTVLDoc& document) : document_(document)
{
    std::string key;
    CPrinterMediaPresenter* master = nullptr;
    // When the master printer cannot be found, both flags stay false and the head parameter keeps
    // its default 16, which leads to the head heights {1, 3, 4, 5}.
    if (document_.GetPresenterKey(&key) && document_.GetPrinterMediaPresenter(key, &master)) {
        roll_ = master->IsRollInputBinSupported();
        asf_ = master->IsAsfInputBinSupported();
        std::string product;
        master->GetUsbProductId(product);
        headParameter_ = HeadHeightParameter(product, roll_);
    }
    headHeights_ = HeadHeightValues(roll_, asf_, document_.GetSupportType());
    // What arrives as key is the media id passed by IsInkLevelChangeBlocked, which takes a nonzero
    // result as a failed query.
    executedCalibration = [](CPrinterMediaPresenter& presenter, const std::string& key, bool* executed) {
        return presenter.GetExecutedCalibrationMediaList({key}, executed, nullptr);
    };
}

// Resolves the working copy through the document's add key and takes the first converted media id
// as the edited media. A failure is logged here but not shown, so the caller decides on the
// message. The presenter may already be set when the id list turns out empty, so only the return
// value tells whether both outputs can be used.
bool CEditCustomRollPresenter::Find(CPrinterMediaPresenter** presenter, std::string* mediaId) const
{
    std::string key;
    if (!document_.GetAddPresenterKey(&key)) return Fail("fail GetCustomMediaPresenterKey");
    if (!document_.GetPrinterMediaPresenter(key, presenter)) return Fail("fail GetCustomMediaPresenter");
    const std::vector<std::string> ids = (*presenter)->GetConvertedMediaIdList();
    if (ids.empty()) return Fail("fail GetCustomMediaPresenter");
    *mediaId = ids.front();
    return true;
}

// Depends on the rows InitInkLevel filled: CAD goes before fluorescence, and 8 is also the answer
// when neither row is on.
int CEditCustomRollPresenter::SecondParameter() const
{
    return rowFlags_[kCad] != 0 ? 8 : rowFlags_[kFluorescence] != 0 ? 9 : 8;
}

// The tip is the word of the value; for value 0 the word of the base media's level follows in
// parentheses. If the base holds "3", the tip reads as the word of 0 and then the word of 3 in
// brackets. A failure can leave the first word in text, so callers use it only on success.
bool CEditCustomRollPresenter::ToolTipOf(int parameter, int value, std::string* text)
{
    const WordTable* table = document_.GetWordIdTable(parameter);
    const auto word = table != nullptr ? table->find(value) : WordTable::const_iterator{};
    // The null test comes first because without a table the iterator is only a default one and
    // must not be compared.
    if (table == nullptr || word == table->end()) return Fail("fail PullMsgId");
    *text = LoadUiString(word->second);
    if (value != 0) return true;
    // The media-group standard names the level the base media has.
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!Find(&presenter, &mediaId)) return false;
    std::string baseValue;
    bool found = false;
    std::string key;
    CPrinterMediaPresenter* master = nullptr;
    // The master printer is asked for the base value first; the convert presenter is tried only if
    // that gave nothing.
    if (document_.GetPresenterKey(&key) && document_.GetPrinterMediaPresenter(key, &master)) {
        found = document_.PullBaseMitParam(mediaId, *presenter, *master, CMitData::MitParamId(parameter), &baseValue);
    }
    CServerMediaPresenter* convert = nullptr;
    if (!found && document_.GetConvertPresenterKey(&key) && document_.GetServerMediaPresenter(key, &convert)) {
        found = document_.PullBaseMitParam(mediaId, *presenter, *convert, CMitData::MitParamId(parameter), &baseValue);
    }
    if (!found) return Fail("fail PullBaseMediaMitParam");
    const auto baseWord = table->find(ParseInt(baseValue));
    if (baseWord == table->end()) return Fail("fail PullMitWordId");
    *text += "(" + LoadUiString(baseWord->second) + ")";
    return true;
}

// Words are resolved and the tooltip is built before FillList, so a missing word or a failed tip
// leaves the list as it was. The selected index is the position of current, or 0 when the value is
// not offered: in {4, 3, 2, 1, 0, -1} a current value of 1 selects index 3.
bool CEditCustomRollPresenter::FillValueList(IEditCustomRollView& view, int control, int parameter,
                                             const std::vector<int>& values, int current)
{
    if (values.empty()) {
        view.FillList(control, {}, 0);
        return true;
    }
    const WordTable* table = document_.GetWordIdTable(parameter);
    std::vector<std::string> items;
    for (int value : values) {
        const auto word = table != nullptr ? table->find(value) : WordTable::const_iterator{};
        if (table == nullptr || word == table->end()) return Fail("fail PullMsgId");
        items.push_back(LoadUiString(word->second));
    }
    const auto at = std::find(values.begin(), values.end(), current);
    // Only the ink-level parameters 7 to 9 carry a tooltip; the adsorption list, filled with
    // parameter 17, passes without one.
    if (parameter >= 7 && parameter <= 9 && at != values.end()) {
        std::string tip;
        if (!ToolTipOf(parameter, current, &tip)) return false;
        view.SetToolTip(control, tip);
    }
    view.FillList(control, items, at == values.end() ? 0 : static_cast<int>(at - values.begin()));
    return true;
}

// Works out which ink-level rows the media supports, fills those lists and then sets visibility,
// enabling and labels to match. The drop-rank text sets the upper limit, and the quality reads and
// the stored amounts narrow it further.
bool CEditCustomRollPresenter::InitInkLevel(IEditCustomRollView& view, CPrinterMediaPresenter& presenter,
                                            const std::string& mediaId)
{
    int32_t defaultQuality = 0;
    std::vector<int32_t> qualities;
    // Of the quality queries only success or failure counts here; the default quality and the list
    // share variables that the later calls reuse.
    const bool photoRead = PullSupportQualityList(presenter, mediaId, kPurposePhoto, defaultQuality, qualities, nullptr);

    std::array<std::string, 3> amounts;
    const CMitData::MitParamId ids[3] = {custommit::kInkUseAmount, custommit::kInkUseAmountCad,
                                         custommit::kInkUseAmountFluorescence};
    const char* warnings[3] = {"fail GetInkLevelValueFromString for InkLevelPhoto",
                               "fail GetInkLevelValueFromString for InkLevelCad",
                               "fail GetInkLevelValueFromString for InkLevelFluorescence"};
    for (size_t i = 0; i < 3; ++i) {
        if (presenter.PullMitParam(mediaId, ids[i], amounts[i]) != 0) return false;
        const int level = InitialInkLevel(amounts[i]);
        if (level < 0) TVL_APP_LOG(APP_LOG_WARNING, 0, "%s", warnings[i]);
        // An amount that is not understood is stored as 0, the same as an empty one, and
        // OnInkLevelChanged then records no change for that row.
        initialLevels_[i] = std::max(level, 0);
    }

    std::string drop;
    if (presenter.PullMitParam(mediaId, custommit::kDropRankSupport, drop) != 0) {
        return Fail("failed to get supportedCustomInkLevel");
    }
    bool photoOn = false, cadOn = false, fluorescenceOn = false;
    // "1" and an empty text allow the photo row alone, "2" allows a second row as well, and "0"
    // allows none. Any other text is logged and treated like "0", without failing the page.
    if (drop == "1" || drop.empty() || drop == "2") {
        const bool cadRead = PullSupportQualityList(presenter, mediaId, kPurposeCad, defaultQuality, qualities, nullptr);
        const bool fluorescenceRead =
            PullSupportQualityList(presenter, mediaId, kPurposeFluorescence, defaultQuality, qualities, nullptr);
        photoOn = photoRead;
        cadOn = drop == "2" && cadRead && !amounts[kCad].empty();
        // There is one second list for two purposes, so fluorescence gets it only when CAD does
        // not: with "2" and both amounts present, just the CAD row is filled.
        fluorescenceOn = !cadOn && drop == "2" && fluorescenceRead && !amounts[kFluorescence].empty();
    } else if (drop != "0") {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "TVL_Drop is unexpected value. TVL_Drop=%s", drop.c_str());
    }

    rowFlags_ = {0, 0, 0};
    // The photo list is filled even when its row is off, because it stays visible, though
    // disabled, when no row is on at all.
    if (!FillValueList(view, kRollInkLevelList, 7, levels_, ParseInt(amounts[kPhoto]))) {
        return Fail("fail InsertInkLevelItemToCombobox");
    }
    if (photoOn) rowFlags_[kPhoto] = 1;
    if (cadOn || fluorescenceOn) {
        const int parameter = cadOn ? 8 : 9;
        if (!FillValueList(view, kRollSecondLevelList, parameter, levels_,
                           ParseInt(amounts[cadOn ? kCad : kFluorescence]))) {
            return Fail("fail InsertInkLevelItemToCombobox");
        }
        rowFlags_[cadOn ? kCad : kFluorescence] = 1;
    }

    // With no row on, the first list and the test-print button are shown as disabled or switched
    // off rather than leaving the page without a level list. With only a second row on, the first
    // list is hidden instead.
    const bool anyRow = photoOn || cadOn || fluorescenceOn;
    view.ShowControl(kRollInkLevelLabel, photoOn || !anyRow);
    view.ShowControl(kRollInkLevelList, photoOn || !anyRow);
    view.ShowControl(kRollSecondLevelLabel, cadOn || fluorescenceOn);
    view.ShowControl(kRollSecondLevelList, cadOn || fluorescenceOn);
    view.EnableControl(kRollInkLevelLabel, anyRow);
    view.EnableControl(kRollInkLevelList, anyRow);
    testPrintEnabled_ = anyRow;
    view.EnableControl(kRollTestPrintButton, anyRow);

    std::vector<int32_t> purposes;
    if (!GetPrintPurposeList(presenter, mediaId, &purposes, nullptr)) return Fail("Cannot get the PurposeList.");
    bool fluorescenceCapability = false;
    const bool asked = document_.GetPrinterDataPresenter().IsInCapabilityList("fluorescence", &fluorescenceCapability) == 0;
    // A media with a single purpose gets the pair 1925 and 1926 whatever the printer can do.
    // Otherwise a label is replaced only in the fluorescence cases and keeps the view's own text
    // in the others.
    if (purposes.size() == 1) {
        view.SetLabel(kRollInkLevelLabel, LoadUiString(1925));
        view.SetLabel(kRollSecondLevelLabel, LoadUiString(1926));
    } else {
        if (asked && fluorescenceCapability) view.SetLabel(kRollInkLevelLabel, LoadUiString(1898));
        if (fluorescenceOn && !cadOn) view.SetLabel(kRollSecondLevelLabel, LoadUiString(1894));
    }
    return true;
}

bool CEditCustomRollPresenter::OnInitDialog(IEditCustomRollView& view)
{
    const auto fail = [](const char* text) {
        if (text != nullptr) TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
        ShowErrorMessage(nullptr, kRollMsgUnexpected);
        return false;
    };
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    // Find has logged its reason already, so null is passed to show the message without a second
    // log entry.
    if (!Find(&presenter, &mediaId)) return fail(nullptr);
    if (!InitInkLevel(view, *presenter, mediaId)) return fail("fail InitInkLevel");

    const int headParameter = headParameter_;
    std::string stored;
    if (presenter->PullMitParam(mediaId, CMitData::MitParamId(headParameter), stored) != 0) {
        return fail("fail GetDefaultHeadHeight");
    }
    std::vector<std::string> items;
    // headItems_ grows in step with items, so that an index from the list can be turned back into
    // a value by OnHeadHeightChanged.
    headItems_.clear();
    const std::map<int32_t, std::string>& labels = document_.GetHeadHeightLabels();
    // Labels held by the document replace the fixed head heights completely, in ascending order of
    // their values because they come from a map.
    if (!labels.empty()) {
        for (const auto& [value, name] : labels) {
            headItems_.push_back(value);
            items.push_back(name);
        }
    } else {
        const WordTable* table = document_.GetWordIdTable(headParameter);
        for (int value : headHeights_) {
            const auto word = table != nullptr ? table->find(value) : WordTable::const_iterator{};
            if (table == nullptr || word == table->end()) return fail("fail PullMsgId");
            headItems_.push_back(value);
            items.push_back(LoadUiString(word->second));
        }
    }
    const auto at = std::find(headItems_.begin(), headItems_.end(), ParseInt(stored));
    // A stored height that is not offered passes -1, unlike FillValueList, which falls back to the
    // first entry.
    view.FillList(kRollHeadHeightList, items, at == headItems_.end() ? -1 : static_cast<int>(at - headItems_.begin()));

    // Adsorption is read and offered only for a roll bin without a sheet feeder; in the other
    // cases the parameter is not read at all.
    if (roll_ && !asf_) {
        if (presenter->PullMitParam(mediaId, custommit::kInkPower, stored) != 0) return fail("fail GetDefaultInkAdsorption");
        if (!FillValueList(view, kRollAdsorptionList, 17, adsorptions_, ParseInt(stored))) {
            return fail("fail InsertInkAdsorptionItemToCombobox");
        }
    } else {
        view.ShowControl(kRollAdsorptionLabel, false);
        view.ShowControl(kRollAdsorptionList, false);
    }
    return true;
}

// True means the caller must not write the selection, either because a calibration has run or
// because a query failed; the message has been shown by then. stored is set only once the
// parameter has been read, so it keeps the caller's value on the early returns.
bool CEditCustomRollPresenter::IsInkLevelChangeBlocked(int parameter, int selectedIndex, int* stored)
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    const auto refuse = [](const char* text) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
        ShowErrorMessage(nullptr, kRollMsgUnexpected);
        return true;
    };
    if (!Find(&presenter, &mediaId)) return refuse("Cannot get PrinterMediaPresenter.");
    if (!CheckColorCalibratable(*presenter, mediaId)) return false;
    bool executed = false;
    if (executedCalibration(*presenter, mediaId, &executed) != 0) {
        return refuse("Fail to get executed common calibration media list.");
    }
    std::string value;
    if (presenter->PullMitParam(mediaId, CMitData::MitParamId(parameter), value) != 0) {
        return refuse("Fail to get default ink level.");
    }
    *stored = ParseInt(value);
    // The index can be compared with the stored value directly because levels_ holds 0 to 5 at
    // positions 0 to 5; reordering that list would break this test. Choosing the stored level
    // again is allowed even after a calibration.
    if (selectedIndex == *stored || !executed) return false;
    ShowErrorMessage(nullptr, kRollMsgCommonCalibration);
    return true;
}

void CEditCustomRollPresenter::OnInkLevelChanged(IEditCustomRollView& view, int control, int index)
{
    const int parameter = control == kRollInkLevelList ? 7 : SecondParameter();
    int stored = 0;
    if (IsInkLevelChangeBlocked(parameter, index, &stored)) {
        // Refilling the list moves the selection back to the stored level, since the control
        // already shows the refused one.
        if (!FillValueList(view, control, parameter, levels_, stored)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail InsertInkLevelItemToCombobox");
            ShowErrorMessage(nullptr, kRollMsgUnexpected);
        }
        return;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    std::string tip;
    // The order of these tests matters: the index is checked before it is used on levels_, and
    // Find sets the presenter before the write goes through it.
    if (index < 0 || static_cast<size_t>(index) >= levels_.size() || !Find(&presenter, &mediaId) ||
        presenter->PutMitParam(mediaId, CMitData::MitParamId(parameter), std::to_string(levels_[index])) != 0 ||
        !ToolTipOf(parameter, levels_[index], &tip)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SetInkAmount");
        ShowErrorMessage(nullptr, kRollMsgUnexpected);
        return;
    }
    view.SetToolTip(control, tip);
    document_.SetModifiedFlag();

    // The value is read back only to track the change. The selection has been written by now, so a
    // failure here is logged without a message.
    std::string value;
    if (presenter->PullMitParam(mediaId, CMitData::MitParamId(parameter), value) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetDefaultValueForCombobox");
        return;
    }
    const int level = InitialInkLevel(value);
    if (level <= 0) {
        if (level < 0) {
            TVL_APP_LOG(APP_LOG_WARNING, 0,
                        "fail GetInkLevelValueFromString, but the process is not interrupted because it is for usage "
                        "analytics.[Ink Level:%s]",
                        value.c_str());
        }
        return;
    }
    const size_t row = RowOfParameter(parameter);
    // The comparison is with the level at initialisation, not the previous selection: starting
    // from "2" (level 3), choosing 4 gives level 5 and sets the flag, and going back to 2 clears
    // it.
    if (initialLevels_[row] != 0) levelChanged_[row] = level != initialLevels_[row];
}

// The index refers to headItems_, so with {127, 5, 3} index 1 writes "5". Before OnInitDialog the
// list is empty and every index is refused.
void CEditCustomRollPresenter::OnHeadHeightChanged(int index)
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    const int parameter = headParameter_;
    if (index < 0 || static_cast<size_t>(index) >= headItems_.size() || !Find(&presenter, &mediaId) ||
        presenter->PutMitParam(mediaId, CMitData::MitParamId(parameter), std::to_string(headItems_[index])) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SetHeadHeight");
        ShowErrorMessage(nullptr, kRollMsgUnexpected);
        return;
    }
    document_.SetModifiedFlag();
}

// Positions and values run in opposite directions here: index 0 writes "4" and index 5 writes
// "-1".
void CEditCustomRollPresenter::OnInkAdsorptionChanged(int index)
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (index < 0 || static_cast<size_t>(index) >= adsorptions_.size() || !Find(&presenter, &mediaId) ||
        presenter->PutMitParam(mediaId, custommit::kInkPower, std::to_string(adsorptions_[index])) != 0) {
        ShowErrorMessage(nullptr, kRollMsgUnexpected);
        return;
    }
    document_.SetModifiedFlag();
}
