/*
 * Works out the sizes, paper, input bin and footer text of a chart print from plain values,
 * without touching a printer or any stored state. Lengths arrive in centimetres or millimetres and
 * leave in millimetres or 1/100 mm, so the factors 10 and 100 below are unit changes.
 */
#include "common/colourmatch/cct_print_helpers.h"

#include "common/model/mit_data.h"

#include <algorithm>

bool CctChartFits(const CctPaper& paper, bool isRoll, int chartWidthMm, int chartLengthMm)
{
    // The unsigned fields are widened before subtracting, so that oversized margins give a
    // negative number here.
    const int64_t printableWidth =
        int64_t{paper.width} - int64_t{paper.margins[1]} - int64_t{paper.margins[3]};
    const int64_t printableLength =
        int64_t{paper.length} - int64_t{paper.margins[0]} - int64_t{paper.margins[2]};
    // A 190 mm chart needs 19000; paper 21000 wide with margins of 500 on both sides leaves 20000,
    // so it fits.
    if (printableWidth < int64_t{chartWidthMm} * 100) return false;
    return isRoll || printableLength >= int64_t{chartLengthMm} * 100;
}

CctJobPaper CctChartJobPaper(bool isRoll, const std::string& paperName, const CctPaper& paper, int chartWidthMm,
                             int chartLengthMm)
{
    // Negative sizes are raised to 0 before the cast, which would otherwise turn them into huge
    // unsigned values.
    const uint32_t width = static_cast<uint32_t>(std::max(0, chartWidthMm)) * 100;
    const uint32_t length = static_cast<uint32_t>(std::max(0, chartLengthMm)) * 100;
    CctJobPaper job;
    if (isRoll) {
        job.name = "UserDefinitionSize";
        // A paper width of 0 means unknown, so the chart's width is used then.
        job.width = paper.width != 0 && paper.width < width ? paper.width : width;
        job.length = length;
    } else {
        job.name = paperName;
        job.width = paper.width != 0 ? paper.width : width;
        job.length = paper.length != 0 ? paper.length : length;
    }
    return job;
}

std::array<int, 2> CctPrintedChartSize(double chartWidthCm, double chartLengthCm, double captionWidthCm,
                                       double captionLengthCm, bool isRoll, bool withFooter)
{
    // A 20 cm chart on a roll with a footer and 0.5 cm captions is 20 + 3.5 + 0.5 + 0.5 = 24.5 cm,
    // which gives 245 mm.
    const double lengthCm = chartLengthCm + (withFooter ? 7 * captionLengthCm : 0.0) + 0.5 + (isRoll ? 0.5 : 2.3);
    const int length = static_cast<int>(lengthCm * 10);
    const int width = static_cast<int>(10 * std::max(chartWidthCm, captionWidthCm) + 10);
    return {std::max(0, length), std::max(0, width)};
}

std::string CctDefaultInputbin(const std::vector<std::string>& logicalBins)
{
    for (const char* preferred : {"roll_1", "asf_1"}) {
        if (std::find(logicalBins.begin(), logicalBins.end(), preferred) != logicalBins.end()) return preferred;
    }
    return logicalBins.empty() ? std::string() : logicalBins.front();
}

bool CctIsRollInputbin(const std::string& selectedInputBin)
{
    // The match is case-sensitive and anywhere in the name, so "roll_1" and "roll_auto" both
    // count.
    return selectedInputBin.find("roll") != std::string::npos;
}

std::string FormatFooterLine(const std::string& label, const std::string& value)
{
    return label + " : " + value;
}

std::string CctFooterLine(bool multiPurpose, const std::string& priorityLabel, const std::string& priorityText,
                          const std::string& qualityLabel, const std::string& qualityText,
                          const std::string& inkLabel, const std::string& inkText)
{
    std::string line;
    if (multiPurpose) line = FormatFooterLine(priorityLabel, priorityText) + " ";
    return line + FormatFooterLine(qualityLabel, qualityText) + " " + FormatFooterLine(inkLabel, inkText);
}

// For a priority without a parameter both outputs stay as they were, so the caller must test the
// result before using them.
bool CctInkUseParameter(int priority, int* parameter, const char** failure)
{
    switch (priority) {
    case 0:
        *parameter = CMitData::INK_USE_AMOUNT;
        *failure = "fail GetMitParamString[INK_USE_AMOUNT]";
        return true;
    case 2:
        *parameter = CMitData::INK_USE_AMOUNT_CAD;
        *failure = "fail GetMitParamString[INK_USE_AMOUNT_CAD]";
        return true;
    case 3:
        *parameter = CMitData::INK_USE_AMOUNT_FLUORESCENCE;
        *failure = "fail GetMitParamString[INK_USE_AMOUNT_FLUORESCENCE]";
        return true;
    default:
        return false;
    }
}
