/*
 * Works out which input bins and paper sizes the dialog can offer and turns the chosen texts back
 * into the names a print uses. The free functions hold the rules on plain lists; the presenter
 * collects the lists from the media, the printer data and the document and passes them through
 * those rules. OnInitDialog has to run before OnOk, because it loads the display texts that OnOk
 * compares with. Those texts are kept in the order of the two name tables, so a table index is
 * also the index of its text, and both must change together.
 */
#include "common/custom_media_editor/select_inputbin.h"

#include <algorithm>
#include <cctype>

#include "common/custom_media_editor/media_name_rules.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/operating_mode.h"
#include "common/foundation/ui_texts.h"

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// An empty prefix matches nothing, so a text that failed to load cannot select the first item. The
// casts keep bytes above 127 from reaching tolower as negative values, for which its behaviour is
// undefined.
bool StartsWithNoCase(const std::string& text, const std::string& prefix)
{
    if (prefix.empty() || text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

const std::vector<NamedText>& InputbinNames()
{
    // The order is fixed: OfferedInputbins uses a bin code as index here, and OnInitDialog takes
    // the roll text from index 3 and the sheet text from index 0.
    static const std::vector<NamedText> names = {
        {"asf_1", 1420}, {"manual_1", 1419}, {"roll_auto", 1630}, {"roll_1", 1631}, {"roll_2", 1632}};
    return names;
}

const std::vector<NamedText>& PaperSizeNames()
{
    // Rows 0 to 5 are the sizes mode 0 can offer, and PaperSizeOfText holds row numbers too, so a
    // new row in the middle would shift both.
    static const std::vector<NamedText> names = {
        {"iso_a4_210x297mm", 1528},   {"iso_a3_297x420mm", 1590}, {"iso_a2_420x594mm", 1529},
        {"na_letter_8.5x11in", 1530}, {"custom_oxlen_329x483mm", 1591}, {"na_c_17x22in", 1592},
        {"PanelPriority", 1593},      {"PaperSizeAuto", 1595}};
    return names;
}

std::vector<std::string> OfferedInputbins(int mode, const std::vector<int>& codes,
                                          const std::vector<std::string>& logicalBins,
                                          const std::vector<std::string>& maintenanceBins)
{
    std::vector<std::string> offered;
    if (!codes.empty()) {
        // An unknown code still adds an entry, so positions stay those of the caller's codes: {3,
        // 7} gives "roll_auto" and an empty name.
        for (int code : codes) {
            offered.push_back(code >= 0 && code < 5 ? InputbinNames()[static_cast<size_t>(code)].name : "");
        }
        return offered;
    }
    if (mode == kInputbinModeTestPrint) return logicalBins;
    for (const std::string& bin : logicalBins) {
        if (Contains(maintenanceBins, bin)) offered.push_back(bin);
    }
    // The bins are tested after the filter, so a roll bin the maintenance list lacks does not
    // remove the sheet feeder. With {asf_1, manual_1, roll_1} and the maintenance list {asf_1,
    // roll_1}, both are kept first, then asf_1 goes and {roll_1} is left.
    const bool roll = std::any_of(offered.begin(), offered.end(), [](const std::string& b) { return b.rfind("roll", 0) == 0; });
    const bool asf = std::any_of(offered.begin(), offered.end(), [](const std::string& b) { return b.rfind("asf", 0) == 0; });
    if (roll && asf) offered.erase(std::remove(offered.begin(), offered.end(), "asf_1"), offered.end());
    return offered;
}

std::vector<std::string> OfferedPaperSizes(int mode, bool rollPrinter, const std::vector<std::string>& maintenanceSizes,
                                           const std::vector<std::string>& capabilitySizes)
{
    // This comes before the mode is looked at, so a roll printer gets the automatic size in mode 0
    // as well.
    if (rollPrinter) return {"PaperSizeAuto"};
    std::vector<std::string> offered;
    if (mode != kInputbinModeTestPrint) {
        if (maintenanceSizes.empty()) return {"PaperSizeAuto"};
        for (const std::string& size : maintenanceSizes) {
            const auto& names = PaperSizeNames();
            if (std::any_of(names.begin(), names.end(), [&](const NamedText& n) { return size == n.name; })) {
                offered.push_back(size);
            }
        }
        return offered;
    }
    // Walking the table instead of the capability list gives the sizes in table order and leaves
    // out "PanelPriority" and "PaperSizeAuto", which are rows 6 and 7.
    for (size_t i = 0; i < 6; ++i) {
        const std::string name = PaperSizeNames()[i].name;
        if (Contains(capabilitySizes, name)) offered.push_back(name);
    }
    return offered;
}

int FirstInputbinSelection(int operatingMode, int mode, const std::vector<std::string>& itemTexts,
                           const std::string& rollText, const std::string& sheetText)
{
    if (operatingMode != 1 || mode != kInputbinModeTestPrint) return 0;
    // The whole list is searched for the roll text before the sheet text is tried, so a later roll
    // item wins: for "Sheet", "Roll 1" and the roll text "Roll" the result is 1.
    for (const std::string* prefix : {&rollText, &sheetText}) {
        for (size_t i = 0; i < itemTexts.size(); ++i) {
            if (StartsWithNoCase(itemTexts[i], *prefix)) return static_cast<int>(i);
        }
    }
    return 0;
}

std::string InputbinOfText(const std::string& text, const std::vector<std::string>& displayTexts)
{
    // The second bound covers display texts that are fewer than the names, as before OnInitDialog
    // has loaded them.
    for (size_t i = 0; i < InputbinNames().size() && i < displayTexts.size(); ++i) {
        if (text == displayTexts[i]) return InputbinNames()[i].name;
    }
    return {};
}

std::string PaperSizeOfText(const std::string& text, const std::vector<std::string>& displayTexts)
{
    // OK compares in this order; the display texts are in table order.
    static const int order[] = {2, 1, 0, 3, 6, 7, 5, 4};
    // The order decides only when two sizes share one display text: the A2 row (2) then wins over
    // the A4 row (0).
    for (int i : order) {
        if (static_cast<size_t>(i) < displayTexts.size() && text == displayTexts[static_cast<size_t>(i)]) {
            return PaperSizeNames()[static_cast<size_t>(i)].name;
        }
    }
    return {};
}

// ---- over the document ---------------------------------------------------------------

CSelectInputbinPresenter::CSelectInputbinPresenter(CTVLDoc& document, int mode, std::vector<int> codes)
    : document_(document), mode_(codes.empty() ? mode : kInputbinModeCalibration), codes_(std::move(codes))
{
}

bool CSelectInputbinPresenter::OnInitDialog(Items* items, WindowHandle owner)
{
    const auto fail = [owner](const std::string& text) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text.c_str());
        ShowErrorMessage(owner, 1329);
        return false;
    };
    *items = Items{};
    CPrinterMediaPresenter* printer = nullptr;
    std::string mediaId;
    std::string failure;
    if (!FindSelectedPrinterMedia(document_, &printer, &mediaId, &failure)) return fail(failure);
    const CPrinterDataPresenter data = document_.GetPrinterDataPresenter();

    // A text that fails to load stays as an empty entry and is only logged, since dropping it
    // would shift the texts after it against the table.
    binTexts_.clear();
    bool missing = false;
    for (const NamedText& bin : InputbinNames()) {
        binTexts_.push_back(LoadUiString(bin.textId));
        missing = missing || binTexts_.back().empty();
    }
    if (missing) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetInputbinMsg");

    std::vector<std::string> logical;
    std::vector<std::string> maintenance;
    // With codes from the caller the bins are already decided, so the media and the printer are
    // not asked and both lists stay empty.
    if (codes_.empty()) {
        std::vector<std::string> physical;
        if (printer->GetSupportPhysicalInputbinList(mediaId, physical) != 0) {
            return fail("fail GetSupportPhysicalInputbinList");
        }
        if (data.GetSupportLogicalInputbinList(physical, &logical) != 0) return fail("fail GetSupportLogicalInputbinList");
        if (mode_ != kInputbinModeTestPrint) {
            const CPrinterCapabilityData& capability = data.GetCapabilityData();
            const std::vector<std::string>& bins = mode_ == kInputbinModeLineFeed ? capability.GetLfAdjustList1()
                                                                                  : capability.GetCalibrationTargetList1();
            // A printer that lists no bin of the media's for the
            // adjustment cannot make it: an empty dialog would leave the
            // user with an OK that does nothing.
            if (data.GetSupportMaintenanceInputbinList(bins, &maintenance) != 0 ||
                OfferedInputbins(mode_, codes_, logical, maintenance).empty()) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetSupportMaintenanceInputbinList");
                ShowErrorMessage(owner, kMsgNoInputbinForAdjustment);
                items->noInputbin = true;
                return false;
            }
        }
    }
    // A name outside the table keeps its row with an empty text, so the rows still match the
    // offered bins one to one.
    for (const std::string& bin : OfferedInputbins(mode_, codes_, logical, maintenance)) {
        std::string text;
        for (size_t i = 0; i < InputbinNames().size(); ++i) {
            if (bin == InputbinNames()[i].name) text = binTexts_[i];
        }
        items->bins.push_back(text);
    }
    items->binSelected = FirstInputbinSelection(OperatingMode::GetMode(), mode_, items->bins, binTexts_[3], binTexts_[0]);

    sizeTexts_.clear();
    missing = false;
    for (const NamedText& size : PaperSizeNames()) {
        sizeTexts_.push_back(LoadUiString(size.textId));
        missing = missing || sizeTexts_.back().empty();
    }
    if (missing) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetMediaSizeMsg");
    const CPrinterCapabilityData& capability = data.GetCapabilityData();
    // Mode 0 gets the calibration list here too, but OfferedPaperSizes does not read it in that
    // mode. A dialog opened with codes runs in the calibration mode set by the constructor and so
    // uses this list as well.
    const std::vector<std::string>& maintenanceSizes =
        mode_ == kInputbinModeLineFeed ? capability.GetLfAdjustList2() : capability.GetCalibrationTargetList2();
    for (const std::string& size :
         OfferedPaperSizes(mode_, printer->IsRollInputBinSupported(), maintenanceSizes, capability.GetPaperSizes())) {
        for (size_t i = 0; i < PaperSizeNames().size(); ++i) {
            if (size == PaperSizeNames()[i].name) items->sizes.push_back(sizeTexts_[i]);
        }
    }
    return true;
}

bool CSelectInputbinPresenter::OnOk(const std::string& binText, const std::string& sizeText)
{
    const std::string bin = InputbinOfText(binText, binTexts_);
    if (bin.empty()) return false;
    document_.selectedInputBin = bin;
    const std::string size = PaperSizeOfText(sizeText, sizeTexts_);
    if (size.empty()) return false;
    document_.selectedPaperSize = size;
    return true;
}
