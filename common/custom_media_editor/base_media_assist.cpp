/*
 * Checks a weight or thickness typed as text and turns it into the number to search by, and
 * supplies the unit list and range texts beside it. A typed value passes a character check, a
 * parse, a range check in its own unit and, for thickness, a conversion to micrometres; failing a
 * step gives nullopt. Nothing is kept between calls, and the unit index ties the tables and
 * functions together.
 */
#include "common/custom_media_editor/base_media_assist.h"

#include <cstdlib>

#include "common/foundation/app_log.h"
#include "common/foundation/ui_texts.h"
#include "common/model/media_name.h"
#include "common/printer_access/media_physical_unit.h"

namespace {

constexpr int32_t kWeightUnit = 686;
constexpr int32_t kRollFeed = 234;
constexpr int32_t kSheetFeed = 839;
// Both tables are read with the same unit index, so their order must follow the kAssistUnit
// constants: mil, micrometre, millimetre.
constexpr int32_t kThicknessUnits[] = {399, 546, 734};
constexpr double kToMicrometres[] = {25.4, 1.0, 1000.0};

bool Reject(const char* text)
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
    return false;
}

// Languages whose decimal separator is a comma.
bool CommaLanguage(int32_t language)
{
    switch (language) {
    case 2: case 3: case 4: case 5: case 6: case 9: return true;
    default: return false;
    }
}

std::string TwoFeeds(uint32_t manualRange, uint32_t sheetRange)
{
    return LoadUiString(1419) + LoadUiString(manualRange) + "\n" + LoadUiString(1420) + LoadUiString(sheetRange);
}

}  // namespace

std::optional<double> ValidateBaseMediaInput(const std::string& text, int32_t uiLanguage, int quantity,
                                             int unitIndex, bool rollPrinter)
{
    bool separator = false, digit = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if ((c == '.' || (c == ',' && CommaLanguage(uiLanguage))) && !separator) {
            separator = true;
        } else {
            Reject("fail Not number userInputParam");
            return std::nullopt;
        }
    }
    if (separator && !digit) {
        Reject("fail Not number userInputParam");
        return std::nullopt;
    }
    std::string number = text;
    for (char& c : number)
        if (c == ',') c = '.';
    // Only digits and one point are left, so the C locale reads it whole.
    const double value = number.empty() ? 0.0 : std::strtod(number.c_str(), nullptr);
    // Empty text, ".0" and "00" parse to zero and are refused here; the exact text "0" goes on to
    // the range check.
    if (value == 0.0 && text != "0") {
        Reject("fail ParseUserInputParam");
        return std::nullopt;
    }
    if (quantity != kAssistWeight && (unitIndex < 0 || unitIndex > 2)) return std::nullopt;
    const int32_t unit = quantity == kAssistWeight ? kWeightUnit : kThicknessUnits[unitIndex];
    const CMediaPhysicalUnit range(unit, rollPrinter ? kRollFeed : kSheetFeed);
    // The limits apply to the unit as typed, so conversion comes last: 10 mil is checked as 10 and
    // returned as 254.
    if (value < range.GetMinValue() || value > range.GetMaxValue()) {
        Reject("fail ProhibitUserInputParam");
        return std::nullopt;
    }
    return quantity == kAssistWeight ? value : value * kToMicrometres[unitIndex];
}

std::vector<uint32_t> AssistUnitOrder(int32_t uiLanguage)
{
    if (uiLanguage == LANGUAGE_EN) return {1388, 1386, 1387};
    return {1386, 1387, 1388};
}

int AssistUnitIndexOfString(uint32_t stringId)
{
    return stringId == 1388 ? kAssistUnitMil : stringId == 1387 ? kAssistUnitMicrometre : kAssistUnitMillimetre;
}

std::string AssistWeightRangeText(bool rollPrinter)
{
    return rollPrinter ? LoadUiString(1552) : TwoFeeds(1585, 1021);
}

std::string AssistThicknessRangeText(bool rollPrinter, int unitIndex)
{
    static const uint32_t roll[] = {1653, 1654, 1553};
    static const uint32_t manual[] = {1655, 1657, 1586};
    // An index outside 0 to 2 falls back to millimetres instead of reading past the tables.
    const size_t i = static_cast<size_t>(unitIndex < 0 || unitIndex > 2 ? 2 : unitIndex);
    // The sheet text's id directly follows the manual one, for example 1655 and 1656 for mil.
    return rollPrinter ? LoadUiString(roll[i]) : TwoFeeds(manual[i], manual[i] + 1);
}
