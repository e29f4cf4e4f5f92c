/*
 * Backs two dialogs over the same edited media: the ink page and the minor ink parameters. Both
 * read stored parameter texts through Pull, which finds the working presenter anew each time, and
 * both map list rows to values by position, so a list must be filled in the order of its value
 * vector. On the ink page a list choice or a new tube diameter is written at once, while length
 * and thickness wait in the page until the save takes them from Values after CommitFields. The
 * minor dialog writes nothing before OnOK. A successful write marks the document as modified.
 */
#include "common/custom_media_editor/ink_page.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_access/media_physical_unit.h"
#include "common/printer_data/printer_data_presenter.h"

namespace {

// Also passed with the length and tube-size units, so in Within the unit alone tells those limits
// apart.
constexpr int kThicknessKind = 234;
constexpr int kLengthUnit = 103;
constexpr int kTubeSizeUnit = 687;

constexpr int kParamDryWait = 25;
constexpr int kParamAutoCut = 28;
constexpr int kParamTubeClass = 36;
constexpr int kParamTubeSize = 46;
constexpr int kParamLength = 1045;
constexpr int kParamThickness = 18;

constexpr int kParamDryScan = 27;
constexpr int kParamDryScanBothBins = 60;
constexpr int kParamBiasLine = 30;
constexpr int kParamReduceWaste = 31;
constexpr int kParamFeed = 32;
constexpr int kParamPrint = 33;
constexpr int kParamWindup = 34;
constexpr int kParamEvacuation = 47;
constexpr int kParamCutLength = 55;
constexpr int kParamCutNormal = 56;
constexpr int kParamCutAbnormal = 57;
constexpr int kParamCutNormalDefault = 58;
constexpr int kParamCutAbnormalDefault = 59;
constexpr int kParamCutLocked = 61;

constexpr uint32_t kWordSecond = 1431;
constexpr uint32_t kWordMinute = 1432;
constexpr uint32_t kWordHour = 1628;
constexpr uint32_t kTextLengthRange = 1758;
// Labels and ranges follow the order of kThicknessUnits, because one list index is used for all
// three. Reordering one means reordering the others.
constexpr uint32_t kUnitLabels[] = {1756, 1755, 1757};
constexpr uint32_t kUnitRanges[] = {1654, 1553, 1653};

struct Raised {
    uint32_t id;
};
// Leaves a chain of steps at the first failure; the text goes to the log and only the id reaches
// the message box. Use it only where Raised is caught.
[[noreturn]] void Raise(const char* text, uint32_t id = kInkMsgUnexpected)
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
    throw Raised{id};
}

// The text goes through "%s", so a percent sign in something the user typed is printed and not
// taken as a format.
void Log(const std::string& text)
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text.c_str());
}

// Numbers are read and written the same in every UI language: the
// process locale must not turn "0.5" into "0,5".
std::string Fixed(double value, int precision)
{
    // A number too long for the buffer gives an empty text, not a cut-off number.
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return error == std::errc() ? std::string(buffer, end) : std::string();
}

// The decimal number a text starts with (blanks and a sign allowed).
bool LeadingDouble(const std::string& text, double* value)
{
    // Text after the number is ignored, so "12.5 mm" gives 12.5. from_chars takes no leading plus,
    // hence the skip, but it does accept "inf" and "nan", which the isfinite test rejects. Use
    // *value only after a true return.
    size_t at = text.find_first_not_of(" \t");
    if (at == std::string::npos) return false;
    if (text[at] == '+') ++at;
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), *value);
    return error == std::errc() && std::isfinite(*value);
}

// The whole decimal integer a text is; false for any other text.
bool WholeInt(const std::string& text, int* value)
{
    // The end test turns away "12a", though *value may already hold 12 by then, so only the return
    // value counts. Blanks and a leading plus are refused too.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
    return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// A stored value that is no number matches no list entry.
int StoredInt(const std::string& text)
{
    // INT_MIN stands for no number. FillWordList then finds no equal entry and leaves its first
    // row selected.
    int value = 0;
    return WholeInt(text, &value) ? value : INT_MIN;
}

// Both limits are inclusive, and the value must already be in the given unit.
bool Within(double value, int unit, int kind)
{
    const CMediaPhysicalUnit limits(unit, kind);
    return value >= limits.GetMinValue() && value <= limits.GetMaxValue();
}

// The -1 for an unknown unit is what ConvertThickness uses to refuse a conversion.
int UnitIndex(int unit)
{
    for (int i = 0; i < 3; ++i)
        if (kThicknessUnits[i] == unit) return i;
    return -1;
}

// The result can be null. The ink page logs and carries on without words, while the minor dialog
// treats it as a failure.
const WordTable* Words(const CTVLDoc& document, int wordType)
{
    return document.GetWordIdTable(wordType);
}

// The edited media: the presenter under the document's add-media key and
// the first of its media.
bool FindEdited(CTVLDoc& document, CPrinterMediaPresenter** presenter, std::string* mediaId)
{
    // Logs its own reason for each failure, so callers only need to pass the failure on or show a
    // message. On false the outputs must not be used.
    std::string key;
    if (!document.GetAddPresenterKey(&key) || key.empty()) {
        Log("fail GetCustomMediaPresenterKey");
        return false;
    }
    if (!document.GetPrinterMediaPresenter(key, presenter) || *presenter == nullptr) {
        Log("fail GetCustomMediaPresenter");
        return false;
    }
    const std::vector<std::string> ids = (*presenter)->GetConvertedMediaIdList();
    if (ids.empty()) {
        Log("addMediaIdList is empty");
        return false;
    }
    *mediaId = ids.front();
    return true;
}

}  // namespace

// Builds the text from the parts above zero: 5400 is 1 hour, 30 minutes and 0 seconds, so it reads
// 1 and 30 with their units and no seconds. A unit that fails to load is logged and its number
// stands alone.
std::string DryWaitDurationText(int seconds)
{
    if (seconds == 0) return "off";
    const int hours = seconds / 3600;
    const int minutes = (seconds % 3600) / 60;
    const int rest = seconds % 60;
    std::string text;
    const auto part = [&](int number, uint32_t word, const char* failure) {
        if (number <= 0) return;
        const std::string unit = LoadUiString(word);
        if (unit.empty()) Log(failure);
        text += std::to_string(number) + unit;
    };
    part(hours, kWordHour, "fail LoadUnitId(IDC_ECR_CMB_HOUR)");
    part(minutes, kWordMinute, "fail LoadUnitId(IDC_ECR_CMB_MIN)");
    part(rest, kWordSecond, "fail LoadUnitId(IDC_ECR_CMB_SEC)");
    return text;
}

// The last two digits are tenths and the hundreds only select another word. 5 gives "0.5" and 30
// gives "3", each before its word; 105 and 130 give the same numbers before the words of their own
// rows. 0 and 100 have no number and show the word alone.
std::string ScanDryTimeText(int value, const std::string& word)
{
    if (value == 0 || value == 100) return word;
    const int tenths = value % 100;
    const std::string number = tenths % 10 == 0 ? std::to_string(tenths / 10) : Fixed(tenths / 10.0, 1);
    return number + word;
}

// Goes through micrometres, so no pair of units needs its own rule. An unknown unit gives -1, and
// both callers take a result of 0 or less as no conversion.
double ConvertThickness(double value, int fromUnit, int toUnit)
{
    if (UnitIndex(fromUnit) < 0 || UnitIndex(toUnit) < 0) return -1;
    // The base unit of a thickness is the micrometre.
    const double micrometres = CMediaPhysicalUnit(fromUnit, kThicknessKind).ToMillimeters(value);
    const CMediaPhysicalUnit base(kThicknessMicrometre, kThicknessKind);
    if (toUnit == kThicknessMillimetre) return base.ToMeters(micrometres);
    if (toUnit == kThicknessMil) return base.ToInches(micrometres);
    return micrometres;
}

// LeadingDouble stops at a comma: "12,5" would read as 12, and after the replacement it reads as
// 12.5.
std::string ReplaceDecimalComma(std::string text)
{
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// Values from the word table win and then the roll flag has no effect. They are sorted so the list
// rises in seconds whatever order the table has. Without a table the fixed set is used, extended
// by three long waits for roll printers.
std::vector<int> InkDryWaitValues(bool roll, const std::vector<int32_t>& tableValues)
{
    if (!tableValues.empty()) {
        std::vector<int> values(tableValues.begin(), tableValues.end());
        std::sort(values.begin(), values.end());
        return values;
    }
    std::vector<int> values{0, 30, 60, 180, 300};
    if (roll) values.insert(values.end(), {600, 1800, 3600});
    return values;
}

// The extra value -1 is offered only when exactly one of the two input bins is supported; with
// both or neither the list is {0, 1}.
std::vector<int> InkAutoCutValues(bool roll, bool asf)
{
    std::vector<int> values{0, 1};
    if (roll != asf) values.push_back(-1);
    return values;
}

// Class 1 follows the same one-bin rule. When it is absent, GetDefaultPaperTubeOutterSize can only
// answer "58.8".
std::vector<int> InkTubeSizeValues(bool roll, bool asf)
{
    std::vector<int> values{0};
    if (roll != asf) values.push_back(1);
    return values;
}

// ---- the ink page --------------------------------------------------------------------

CEditCustomInkPresenter::CEditCustomInkPresenter(CTVLDoc& document, IEditCustomInkView& view)
    : document_(document), view_(view)
{
    // The value vectors are fixed here from the printer's abilities, before the lists are filled,
    // and later list indexes are looked up in them.
    std::vector<int32_t> table;
    if (const WordTable* words = Words(document, kParamDryWait))
        for (const auto& [value, word] : *words) table.push_back(value);
    dryWaitValues_ = InkDryWaitValues(document.supportRollInputBin, table);
    autoCutValues_ = InkAutoCutValues(document.supportRollInputBin, document.supportAsfInputBin);
    tubeSizeValues_ = InkTubeSizeValues(document.supportRollInputBin, document.supportAsfInputBin);
}

bool CEditCustomInkPresenter::Find(CPrinterMediaPresenter** presenter, std::string* mediaId) const
{
    return FindEdited(document_, presenter, mediaId);
}

// A missing media and a failed read give the same code; callers add the log text that tells which
// value was wanted.
uint32_t CEditCustomInkPresenter::Pull(int parameter, std::string* value) const
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!Find(&presenter, &mediaId)) return kInkMsgUnexpected;
    return presenter->PullMitParam(mediaId, CMitData::MitParamId(parameter), *value) == 0 ? 0 : kInkMsgUnexpected;
}

// Turns a list row into its value and stores it as decimal text. An index outside the vector, such
// as -1, fails before the media is touched, and the modified flag is set only after the write
// succeeded.
uint32_t CEditCustomInkPresenter::PutSelected(const std::vector<int>& values, int index, int parameter)
{
    if (index < 0 || index >= static_cast<int>(values.size())) return kInkMsgUnexpected;
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!Find(&presenter, &mediaId)) return kInkMsgUnexpected;
    if (presenter->PutMitParam(mediaId, CMitData::MitParamId(parameter),
                               std::to_string(values[static_cast<size_t>(index)])) != 0)
        return kInkMsgUnexpected;
    document_.SetModifiedFlag();
    return 0;
}

uint32_t CEditCustomInkPresenter::PutTubeSize(const std::string& text)
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!Find(&presenter, &mediaId)) return kInkMsgUnexpected;
    // An empty diameter is stored as "0"; OnInitDialog does the reverse and shows "0" as an empty
    // field.
    if (presenter->PutMitParam(mediaId, CMitData::MitParamId(kParamTubeSize), text.empty() ? "0" : text) != 0)
        return kInkMsgUnexpected;
    document_.SetModifiedFlag();
    return 0;
}

// A missing word is logged but its row is still added, because dropping it would shift later rows
// away from their values. The first row is selected when no value equals the current one.
uint32_t CEditCustomInkPresenter::FillWordList(int control, int wordType, const std::vector<int>& values,
                                               int current, bool durations)
{
    if (values.empty()) {
        view_.FillList(control, {}, 0);
        return 0;
    }
    const WordTable* words = Words(document_, wordType);
    std::vector<std::string> items;
    int selected = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        std::string word;
        const auto row = words != nullptr ? words->find(values[i]) : WordTable::const_iterator();
        if (words != nullptr && row != words->end()) word = LoadUiString(row->second);
        if (word.empty()) Log("fail LoadUnitId");
        // Durations are composed from the seconds, so for them the table word is looked up only
        // for the log.
        items.push_back(durations ? DryWaitDurationText(values[i]) : word);
        if (values[i] == current) selected = static_cast<int>(i);
    }
    view_.FillList(control, items, selected);
    return 0;
}

// Reads the edit fields first, then shows or hides their groups, then fills the lists. Any read
// that fails ends the dialog start with a message and false.
bool CEditCustomInkPresenter::OnInitDialog()
{
    std::vector<std::string> units;
    for (uint32_t label : kUnitLabels) units.push_back(LoadUiString(label));
    view_.FillList(kInkUnitList, units, 0);
    unitIndex_ = 0;

    // Returns false so that a failing read can log, show the message and leave in a single return
    // statement.
    const auto stop = [this](const char* text) {
        Log(text);
        ShowErrorMessage(view_.Handle(), kInkMsgUnexpected);
        return false;
    };
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!Find(&presenter, &mediaId)) {
        ShowErrorMessage(view_.Handle(), kInkMsgUnexpected);
        return false;
    }

    std::string tube;
    if (Pull(kParamTubeSize, &tube) != 0) return stop("fail PullMitParam[PAPER_TUBE_OUTTER_SIZE]");
    // An empty parameter means the media has no tube diameter: hasTubeSize_ is not set and the
    // group is hidden. A stored "0" does count as having one, but shows as a blank field.
    if (!tube.empty()) {
        double value = 0;
        tubeSizeText_ = tube == "0" ? std::string() : Fixed(LeadingDouble(tube, &value) ? value : 0, 1);
        hasTubeSize_ = true;
        view_.SetText(kInkTubeSizeEdit, tubeSizeText_);
    }

    std::string length;
    if (Pull(kParamLength, &length) != 0) return stop("fail PullMitParam[MEDIA_LENGTH]");
    // A stored length that is no number shows as none.
    int tenths = 0;
    // The length is stored in tenths and shown in whole units with the rest dropped: 1055 shows as
    // 105.
    const int lengthValue = ParseLeadingInt(length, &tenths) ? tenths / 10 : 0;
    lengthText_ = std::to_string(lengthValue);
    view_.SetText(kInkLengthEdit, lengthText_);
    const std::string lengthRange = LoadUiString(kTextLengthRange);
    if (lengthRange.empty()) Log("fail LoadString[IDS_ECR_STX_LENGE_RANGE_LFP]");
    view_.SetText(kInkLengthRange, lengthRange);

    std::string thickness;
    if (Pull(kParamThickness, &thickness) != 0) return stop("fail PullMitParam[MEDIA_THICKNESS]");
    thicknessText_ = thickness;
    double micrometres = 0;
    // The field shows two decimals while thicknessText_ keeps the stored text, so "170.1234"
    // appears as 170.12. The page starts in micrometres, the unit of the stored value.
    view_.SetText(kInkThicknessEdit, Fixed(LeadingDouble(thickness, &micrometres) ? micrometres : 0, 2));
    unit_ = kThicknessMicrometre;
    const std::string thicknessRange = LoadUiString(kUnitRanges[0]);
    if (thicknessRange.empty()) Log("fail LoadString[IDS_ABM_STX_THICKNESS_RANGE_MANUAL_R58T07_UM]");
    view_.SetText(kInkThicknessRange, thicknessRange);

    // A length that shows as 0 hides its group, and so does a printer without roll input.
    const bool lengthShown = lengthValue >= 1 && document_.supportRollInputBin;
    for (int control : kInkLengthGroup) view_.ShowControl(control, lengthShown);
    for (int control : kInkTubeSizeGroup) view_.ShowControl(control, hasTubeSize_);

    try {
        std::string value;
        if (Pull(kParamDryWait, &value) != 0) Raise("fail GetDefaultDryWaitTime");
        if (FillWordList(kInkDryWaitList, kParamDryWait, dryWaitValues_, StoredInt(value), true) != 0)
            Raise("fail InsertDryTimeItemToCombobox");
        // Without roll input only the dry-wait list remains. The other lists are hidden and left
        // unfilled, and their parameters are not read.
        if (!document_.supportRollInputBin) {
            for (int control : {kInkMinorButton, kInkAutoCutLabel, kInkTubeLabel, kInkAutoCutList, kInkTubeList})
                view_.ShowControl(control, false);
            return true;
        }
        if (Pull(kParamAutoCut, &value) != 0) Raise("fail GetDefaultAutoCut");
        if (FillWordList(kInkAutoCutList, kParamAutoCut, autoCutValues_, StoredInt(value), false) != 0)
            Raise("fail AutoCutItemToCombobox");
        if (Pull(kParamTubeClass, &value) != 0) Raise("fail GetDefaultPaperPipeDiameter");
        const int current = StoredInt(value);
        if (FillWordList(kInkTubeList, kParamTubeClass, tubeSizeValues_, current, false) != 0)
            Raise("fail KamikanSizeItemToCombobox");
        // currentTubeSize_ keeps the stored class even when the list lacks it, while tubeIndex_
        // falls back to the first row that the list shows. A class other than 0 or 1 has no
        // default diameter for OnSelchangePaperTubeSize to compare with.
        currentTubeSize_ = current;
        const auto at = std::find(tubeSizeValues_.begin(), tubeSizeValues_.end(), current);
        tubeIndex_ = at == tubeSizeValues_.end() ? 0 : static_cast<int>(at - tubeSizeValues_.begin());
    } catch (const Raised& raised) {
        ShowErrorMessage(view_.Handle(), raised.id);
        return false;
    }
    return true;
}

// The choice goes into the media at once, not at the save; index is a row of dryWaitValues_.
void CEditCustomInkPresenter::OnSelchangeDryWaitTime(int index)
{
    if (PutSelected(dryWaitValues_, index, kParamDryWait) != 0) {
        Log("fail SetDryWaitTime");
        ShowErrorMessage(view_.Handle(), kInkMsgUnexpected);
    }
}

void CEditCustomInkPresenter::OnSelchangeAutoCut(int index)
{
    if (PutSelected(autoCutValues_, index, kParamAutoCut) != 0) {
        Log("fail SetAutoCut");
        ShowErrorMessage(view_.Handle(), kInkMsgUnexpected);
    }
}

// Gives the default diameter of the selected class: "82.2" for class 1, "58.8" for any other. An
// index outside the list or a list with one class also ends at "58.8".
std::string CEditCustomInkPresenter::GetDefaultPaperTubeOutterSize() const
{
    if (tubeIndex_ < 0 || tubeSizeValues_.size() < 2 || tubeIndex_ >= static_cast<int>(tubeSizeValues_.size()))
        return "58.8";
    return tubeSizeValues_[static_cast<size_t>(tubeIndex_)] == 1 ? "82.2" : "58.8";
}

// Stores the class and lets an untouched diameter follow it. From class 0 with "58.8" in the
// field, choosing class 1 shows and stores "82.2"; a typed "60.0" stays.
void CEditCustomInkPresenter::OnSelchangePaperTubeSize(int index)
{
    if (PutSelected(tubeSizeValues_, index, kParamTubeClass) != 0) {
        Log("fail SetPaperPipeDiameter");
        ShowErrorMessage(view_.Handle(), kInkMsgUnexpected);
        return;
    }
    // Must be set before the default is asked for below, since GetDefaultPaperTubeOutterSize reads
    // it.
    tubeIndex_ = index;
    // Only a diameter that is still the old class's default follows the
    // class; one the user typed stays.
    const std::string oldDefault = currentTubeSize_ == 0 ? "58.8" : currentTubeSize_ == 1 ? "82.2" : "";
    if (hasTubeSize_ && !oldDefault.empty() && tubeSizeText_ == oldDefault) {
        double value = 0;
        LeadingDouble(GetDefaultPaperTubeOutterSize(), &value);
        tubeSizeText_ = Fixed(value, 1);
        view_.SetText(kInkTubeSizeEdit, tubeSizeText_);
        if (PutTubeSize(tubeSizeText_) != 0) {
            Log("fail SetValueForPaperTubeOutterSizeValue");
            ShowErrorMessage(view_.Handle(), kInkMsgUnexpected);
            return;
        }
    }
    // Updated last, because the old class was needed above to recognise its default.
    currentTubeSize_ = tubeSizeValues_[static_cast<size_t>(index)];
}

// Converts the number now in the field from unit_ to the chosen unit, so text typed but not yet
// accepted is converted too.
void CEditCustomInkPresenter::OnSelchangeThicknessUnit(int index)
{
    if (index < 0 || index >= 3) return;
    unitIndex_ = index;
    const int unit = kThicknessUnits[index];
    double shown = 0;
    if (!LeadingDouble(view_.Text(kInkThicknessEdit), &shown)) shown = 0;
    const double converted = ConvertThickness(shown, unit_, unit);
    if (converted <= 0) return;
    view_.SetText(kInkThicknessEdit, Fixed(converted, 2));
    view_.SetText(kInkThicknessRange, LoadUiString(kUnitRanges[index]));
    unit_ = unit;
    // Six decimals are kept beside the two shown: a result of 0.1234567 appears as 0.12 and is
    // held as 0.123457.
    thicknessText_ = Fixed(converted, 6);
}

// Takes a new diameter if it is a number within the limits and writes it at once; otherwise the
// last accepted one returns to the field. A typed "60,5" within the limits becomes "60.5".
// Unchanged text returns early, so merely leaving the field does not mark the document as
// modified.
void CEditCustomInkPresenter::OnKillfocusPaperTubeOutterSize()
{
    const std::string text = view_.Text(kInkTubeSizeEdit);
    if (text == tubeSizeText_) return;
    const std::string typed = ReplaceDecimalComma(text);
    double value = 0;
    if (!typed.empty() && LeadingDouble(typed, &value) && Within(value, kTubeSizeUnit, kThicknessKind)) {
        tubeSizeText_ = Fixed(value, 1);
        if (PutTubeSize(tubeSizeText_) != 0) return;
    }
    double kept = 0;
    view_.SetText(kInkTubeSizeEdit,
                  tubeSizeText_.empty() ? std::string() : Fixed(LeadingDouble(tubeSizeText_, &kept) ? kept : 0, 1));
}

// Only lengthText_ changes here; the media gets the length through Values and the save. Text
// without a leading number counts as 0, and a value outside the limits brings back the previous
// length.
void CEditCustomInkPresenter::OnKillfocusMediaLength()
{
    const std::string text = view_.Text(kInkLengthEdit);
    if (text == lengthText_) return;
    int value = 0;
    if (!ParseLeadingInt(text, &value)) value = 0;
    if (Within(value, kLengthUnit, kThicknessKind)) lengthText_ = std::to_string(value);
    int kept = 0;
    ParseLeadingInt(lengthText_, &kept);
    view_.SetText(kInkLengthEdit, std::to_string(kept));
}

// The limits are those of the selected unit, and thicknessText_ holds the number in that unit, not
// in micrometres. A rejected entry is replaced by the kept number with two decimals.
void CEditCustomInkPresenter::OnKillfocusMediaThickness()
{
    const std::string text = view_.Text(kInkThicknessEdit);
    if (text == thicknessText_) return;
    const int unit = kThicknessUnits[unitIndex_];
    const std::string typed = ReplaceDecimalComma(text);
    double value = 0;
    if (!typed.empty() && LeadingDouble(typed, &value) && Within(value, unit, kThicknessKind))
        thicknessText_ = Fixed(value, 6);
    double kept = 0;
    view_.SetText(kInkThicknessEdit, Fixed(LeadingDouble(thicknessText_, &kept) ? kept : 0, 2));
}

// Works from the field as it stands and answers in micrometres with six decimals, whichever unit
// is selected. A number of 0 or less is returned as typed, and text that is no number gives an
// empty result.
std::string CEditCustomInkPresenter::GetMediaThickness() const
{
    const std::string text = view_.Text(kInkThicknessEdit);
    double value = 0;
    if (!LeadingDouble(text, &value)) {
        Log("invalid thickness. string is \"" + text + "\"");
        return {};
    }
    const double micrometres = ConvertThickness(value, kThicknessUnits[unitIndex_], kThicknessMicrometre);
    return micrometres > 0 ? Fixed(micrometres, 6) : text;
}

// Runs the focus-loss checks directly, since a field may still have the focus when the save
// begins. Call it before Values, which otherwise can pick up text that was not checked.
void CEditCustomInkPresenter::CommitFields()
{
    OnKillfocusMediaLength();
    OnKillfocusPaperTubeOutterSize();
    OnKillfocusMediaThickness();
}

InkPageValues CEditCustomInkPresenter::Values() const
{
    InkPageValues values;
    values.hadPaperTube = hasTubeSize_;
    values.tubeEditText = GetPaperTubeOutterSize();
    // This is the default diameter of the selected class, not the class number, so the save can
    // set it beside the typed diameter.
    values.tubeListSize = GetDefaultPaperTubeOutterSize();
    values.lengthText = GetMediaLength();
    values.thicknessText = GetMediaThickness();
    return values;
}

// ---- the minor ink parameters ------------------------------------------------------------

CEditCustomInkMinorParamPresenter::CEditCustomInkMinorParamPresenter(CTVLDoc& document,
                                                                     IEditCustomInkMinorParamView& view)
    : document_(document), view_(view)
{
    // The slots are dry scan, waste, feed, print, wind-up, bias line and evacuation, in that
    // order. OnInitDialog and OnOK address them by number, and the order inside each slot is the
    // order of the list rows.
    values_[0] = {0, 5, 10, 30, 50, 70, 90, 100, 105, 110, 130, 150, 170, 190};
    values_[1] = {0, 1};
    values_[2] = {1, 0, -1};
    values_[3] = {1, 0, -1};
    values_[4] = {1, 0, -1};
    values_[5] = {0, 2, 1};
    values_[6] = {0, 1};
    std::vector<int32_t> dryTimes;
    // Dry times reported by the document replace the built-in ones. Each of them needs a row in
    // the word table, or FillWordList fails and the dialog does not open.
    if (document.GetDryTimeValues(dryTimes) && !dryTimes.empty()) values_[0].assign(dryTimes.begin(), dryTimes.end());
}

// With both input bins the scan dry time lives in a parameter of its own. Reading and writing both
// ask here, so the value goes back to where it came from.
int CEditCustomInkMinorParamPresenter::DryScanParameter() const
{
    return document_.supportRollInputBin && document_.supportAsfInputBin ? kParamDryScanBothBins : kParamDryScan;
}

// Asked both when the list is filled and when it is saved, so a hidden wind-up list is never read
// back for a write.
bool CEditCustomInkMinorParamPresenter::WindupShown() const
{
    return !document_.supportAsfInputBin;
}

bool CEditCustomInkMinorParamPresenter::Find(CPrinterMediaPresenter** presenter, std::string* mediaId) const
{
    return FindEdited(document_, presenter, mediaId);
}

uint32_t CEditCustomInkMinorParamPresenter::Pull(int parameter, std::string* value) const
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!Find(&presenter, &mediaId)) return kInkMsgUnexpected;
    return presenter->PullMitParam(mediaId, CMitData::MitParamId(parameter), *value) == 0 ? 0 : kInkMsgUnexpected;
}

// The log names media, parameter and value, because OnOK calls this for many parameters in a row.
// The document is marked as modified only after a successful write.
uint32_t CEditCustomInkMinorParamPresenter::Put(const std::string& value, int parameter)
{
    CPrinterMediaPresenter* presenter = nullptr;
    std::string mediaId;
    if (!Find(&presenter, &mediaId)) return kInkMsgUnexpected;
    if (presenter->PutMitParam(mediaId, CMitData::MitParamId(parameter), value) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot put the MitParam. editMediaID:%s in_customElement:%d customParam:%s",
                    mediaId.c_str(), parameter, value.c_str());
        return kInkMsgUnexpected;
    }
    document_.SetModifiedFlag();
    return 0;
}

// Stricter than the ink page's list: a missing table or row is a failure, and only an empty text
// is merely logged. The view is filled after the loop, so a failure leaves the list on screen as
// it was.
uint32_t CEditCustomInkMinorParamPresenter::FillWordList(int control, const std::vector<int>& values, int wordType,
                                                         int current, bool dryScan)
{
    if (values.empty()) {
        view_.FillList(control, {}, 0);
        return 0;
    }
    const WordTable* words = Words(document_, wordType);
    if (words == nullptr) return kInkMsgUnexpected;
    std::vector<std::string> items;
    int selected = 0;
    for (size_t i = 0; i < values.size(); ++i) {
        const auto row = words->find(values[i]);
        if (row == words->end()) return kInkMsgUnexpected;
        const std::string word = LoadUiString(row->second);
        if (word.empty()) Log("fail LoadUnitId");
        items.push_back(dryScan ? ScanDryTimeText(values[i], word) : word);
        if (values[i] == current) selected = static_cast<int>(i);
    }
    view_.FillList(control, items, selected);
    return 0;
}

// Compares the two defaults as numbers, since as text "90" would rank above "100". The optional
// outputs receive the stored texts unchanged, and no output is written unless both defaults are
// whole numbers.
uint32_t CEditCustomInkMinorParamPresenter::CutLengthDefaultMax(std::string* larger, std::string* normal,
                                                                std::string* abnormal) const
{
    std::string first, second;
    if (Pull(kParamCutNormalDefault, &first) != 0) {
        Log("fail GetDefaultCutNormalDef");
        return kInkMsgUnexpected;
    }
    if (Pull(kParamCutAbnormalDefault, &second) != 0) {
        Log("fail GetDefaultCutAbnormalDef");
        return kInkMsgUnexpected;
    }
    int a = 0, b = 0;
    if (!WholeInt(first, &a) || !WholeInt(second, &b)) {
        Log("fail GetDefaultCutLength");
        return kInkMsgUnexpected;
    }
    *larger = std::to_string(std::max(a, b));
    if (normal != nullptr) *normal = first;
    if (abnormal != nullptr) *abnormal = second;
    return 0;
}

// Reads the values first and fills the lists afterwards, so a parameter that cannot be read stops
// the dialog before any list changes.
bool CEditCustomInkMinorParamPresenter::OnInitDialog()
{
    const auto cannotGet = [](int parameter) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get the MITParameter. MITParam:%d", parameter);
        throw Raised{kInkMsgUnexpected};
    };
    try {
        // The order matches the slots of values_, so current[i] is the selection for values_[i].
        // The bias line stands at 5 although its parameter number is lower than the others around
        // it.
        const std::pair<int, const char*> reads[] = {
            {DryScanParameter(), "fail GetDefaultDryTimeScan"}, {kParamReduceWaste, "fail GetDefaultReduceWaste"},
            {kParamFeed, "fail GetDefaultRollPaperFeed"},      {kParamPrint, "fail GetDefaultRollPaperPrint"},
            {kParamWindup, "fail GetDefaultRollPaperWindup"},  {kParamBiasLine, "fail GetDefaultBiasLine"},
            {kParamEvacuation, "fail GetDefaultEvacuationState"}};
        int current[7] = {};
        for (size_t i = 0; i < 7; ++i) {
            std::string value;
            if (Pull(reads[i].first, &value) != 0) Raise(reads[i].second);
            current[i] = StoredInt(value);
            // An empty evacuation text means the media has no such setting; its list is then
            // hidden, left unfilled and skipped by OnOK.
            if (i == 6) evacuationShown_ = !value.empty();
        }

        bool top = false;
        const CPrinterDataPresenter data = document_.GetPrinterDataPresenter();
        // A failed query counts as false, so it does not hide the cut length by itself.
        if (data.GetEjectPass(&top) != 0) top = false;
        std::string normalDefault;
        if (Pull(kParamCutNormalDefault, &normalDefault) != 0) cannotGet(kParamCutNormalDefault);
        // A normal default of "0" keeps the cut length off the dialog, and so does a true answer
        // from GetEjectPass. OnOK writes cut parameters only when cutLengthShown_ was set here.
        if (!top && normalDefault != "0") {
            cutLengthShown_ = true;
            std::string cutLength;
            if (Pull(kParamCutLength, &cutLength) != 0) cannotGet(kParamCutLength);
            view_.SetText(kMinorCutLengthEdit, cutLength);
        }

        // The words come from the table of kParamDryScan even when the value was read from the
        // both-bins parameter.
        if (FillWordList(kMinorDryScanList, values_[0], kParamDryScan, current[0], true) != 0)
            Raise("fail InsertDryTimeScanItemToCombobox");
        if (FillWordList(kMinorReduceWasteList, values_[1], kParamReduceWaste, current[1], false) != 0)
            Raise("fail InsertRecudeWasteItemToCombobox");
        if (FillWordList(kMinorFeedList, values_[2], kParamFeed, current[2], false) != 0)
            Raise("fail InsertRollPaperFeedItemToCombobox");
        if (FillWordList(kMinorPrintList, values_[3], kParamPrint, current[3], false) != 0)
            Raise("fail InsertRollPaperPrintItemToCombobox");
        view_.ShowControl(kMinorWindupLabel, WindupShown());
        view_.ShowControl(kMinorWindupList, WindupShown());
        if (WindupShown() && FillWordList(kMinorWindupList, values_[4], kParamWindup, current[4], false) != 0)
            Raise("fail InsertRollPaperWindupItemToCombobox");
        if (FillWordList(kMinorBiasLineList, values_[5], kParamBiasLine, current[5], false) != 0)
            Raise("fail InsertBiasLineItemToCombobox");
        view_.ShowControl(kMinorEvacuationLabel, evacuationShown_);
        view_.ShowControl(kMinorEvacuationList, evacuationShown_);
        if (evacuationShown_ &&
            FillWordList(kMinorEvacuationList, values_[6], kParamEvacuation, current[6], false) != 0)
            Raise("fail InsertEvacuationStateItemToCombobox");

        for (int control : kMinorCutGroup) view_.ShowControl(control, cutLengthShown_);
        std::string locked;
        if (Pull(kParamCutLocked, &locked) != 0) cannotGet(kParamCutLocked);
        // A stored "4" disables the cut controls; whether they are visible is decided separately
        // by cutLengthShown_.
        for (int control : kMinorCutGroup) view_.EnableControl(control, locked != "4");
    } catch (const Raised& raised) {
        ShowErrorMessage(view_.Handle(), raised.id);
        return false;
    }
    return true;
}

// Accepts 10 to 999 and rewrites the field as a plain number. Anything else, including text
// without a number, which counts as 0, is replaced by the length stored in the media, not by an
// earlier entry.
void CEditCustomInkMinorParamPresenter::OnKillfocusCutLength()
{
    int value = 0;
    if (!ParseLeadingInt(view_.Text(kMinorCutLengthEdit), &value)) value = 0;
    if (value >= 10 && value <= 999) {
        view_.SetText(kMinorCutLengthEdit, std::to_string(value));
        return;
    }
    std::string stored;
    if (Pull(kParamCutLength, &stored) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get the MITParameter. MITParam:%d", kParamCutLength);
        ShowErrorMessage(view_.Handle(), kInkMsgUnexpected);
        return;
    }
    view_.SetText(kMinorCutLengthEdit, stored);
}

// Puts the larger of the two defaults in the field and remembers that the button was used. Nothing
// is written until OnOK, which needs the flag to store each cut's own default.
void CEditCustomInkMinorParamPresenter::OnClickedCutLengthDefault()
{
    std::string larger;
    if (const uint32_t failure = CutLengthDefaultMax(&larger); failure != 0) {
        Log("Cannot get the CutLengthDefaultMaxValue.");
        ShowErrorMessage(view_.Handle(), failure);
        return;
    }
    view_.SetText(kMinorCutLengthEdit, larger);
    defaultApplied_ = true;
}

// Normalises the cut length, asks about a short one, then writes the lists and at last the cut
// parameters. The question comes before the first write, so declining it leaves the media
// unchanged.
bool CEditCustomInkMinorParamPresenter::OnOK()
{
    OnKillfocusCutLength();
    // Throws, so the statements after a failing call do not run and the single catch below shows
    // the message.
    const auto fail = [](const std::string& text) {
        Log(text);
        throw Raised{kInkMsgUnexpected};
    };
    const auto cannotGet = [&fail](int parameter) {
        fail("Cannot get the MITParameter. MITParam:" + std::to_string(parameter));
    };
    try {
        std::string stored;
        if (Pull(kParamCutLength, &stored) != 0) cannotGet(kParamCutLength);
        // Read after the focus-loss check, so the warning, the comparison and the write use the
        // same checked text.
        const std::string edit = view_.Text(kMinorCutLengthEdit);
        // The warning belongs to the cut length the dialog writes.
        if (cutLengthShown_ && edit != stored) {
            std::string normal, abnormal;
            if (Pull(kParamCutNormalDefault, &normal) != 0) cannotGet(kParamCutNormalDefault);
            if (Pull(kParamCutAbnormalDefault, &abnormal) != 0) cannotGet(kParamCutAbnormalDefault);
            int value = 0, a = 0, b = 0;
            ParseLeadingInt(edit, &value);
            // A default that is no whole number cannot trigger the warning. With defaults 100 and
            // 60, an entry of 80 is below the first, and one is enough to ask.
            const bool belowNormal = WholeInt(normal, &a) && value < a;
            const bool belowAbnormal = WholeInt(abnormal, &b) && value < b;
            // The box appears only when the length is short. Any answer but OK puts the stored
            // length back and returns false.
            if ((belowNormal || belowAbnormal) &&
                ShowErrorMessage(view_.Handle(), kMinorMsgCutLengthShort) != IDOK) {
                if (Pull(kParamCutLength, &stored) != 0) cannotGet(kParamCutLength);
                view_.SetText(kMinorCutLengthEdit, stored);
                return false;
            }
        }

        // Looks up the selected row in the vector that filled the list. No selection is treated
        // like a failed write, so lists that were hidden and never filled must not be passed in.
        const auto putSelected = [&](int control, const std::vector<int>& values, int parameter,
                                     const char* failure) {
            const int index = view_.SelectedIndex(control);
            if (index < 0 || index >= static_cast<int>(values.size()) ||
                Put(std::to_string(values[static_cast<size_t>(index)]), parameter) != 0)
                fail(failure);
        };
        putSelected(kMinorDryScanList, values_[0], DryScanParameter(), "fail SetDryTimeScan");
        putSelected(kMinorReduceWasteList, values_[1], kParamReduceWaste, "fail SetReduceWaste");
        putSelected(kMinorFeedList, values_[2], kParamFeed, "fail SetRollPaperFeed");
        putSelected(kMinorPrintList, values_[3], kParamPrint, "fail SetRollPaperPrint");
        if (WindupShown()) putSelected(kMinorWindupList, values_[4], kParamWindup, "fail SetRollPaperWindup");
        putSelected(kMinorBiasLineList, values_[5], kParamBiasLine, "fail SetBiasLine");
        if (evacuationShown_)
            putSelected(kMinorEvacuationList, values_[6], kParamEvacuation, "fail SetEvacuationState");

        // An unchanged length leaves all three cut parameters alone, even if the default button
        // was pressed.
        if (cutLengthShown_ && edit != stored) {
            const auto cannotSet = [&fail](int parameter) {
                fail("Cannot set the MITParameter. setEditbox:CutLength MITParam:" + std::to_string(parameter) + " ");
            };
            if (Put(edit, kParamCutLength) != 0) cannotSet(kParamCutLength);
            std::string larger, normal, abnormal;
            if (CutLengthDefaultMax(&larger, &normal, &abnormal) != 0) fail("Cannot get the CutLengthDefaultMaxValue.");
            // Both conditions are needed, as the user may type another length after pressing the
            // button. With defaults 100 and 60, the button stores 100 for the normal cut and 60
            // for the abnormal one, while a typed 100 stores 100 for both.
            if (defaultApplied_ && edit == larger) {
                // The media's own defaults, each for its own cut.
                if (Put(normal, kParamCutNormal) != 0) cannotSet(kParamCutNormal);
                if (Put(abnormal, kParamCutAbnormal) != 0) cannotSet(kParamCutAbnormal);
            } else {
                if (Put(edit, kParamCutNormal) != 0) cannotSet(kParamCutNormal);
                if (Put(edit, kParamCutAbnormal) != 0) cannotSet(kParamCutAbnormal);
            }
        }
    } catch (const Raised& raised) {
        ShowErrorMessage(view_.Handle(), raised.id);
        return false;
    }
    return true;
}
