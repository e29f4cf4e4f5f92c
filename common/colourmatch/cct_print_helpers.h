#pragma once

// The arithmetic of a chart print: whether a chart fits the printable area
// of the paper, the paper the job asks for, the printed size of a chart
// with its caption lines, the default input bin and the footer line.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint32_t IDS_TP_MSG_CONFIRM_PROTRUDE_PAPER_SIZE = 1614;
inline constexpr uint32_t IDS_CCT_MSG_CONFIRM_FRONT_OUTPUT = 1892;

// Paper and margins in 1/100 mm: m1 and m3 come off the length, m2 and m4
// off the width.
struct CctPaper {
    uint32_t width = 0;
    uint32_t length = 0;
    std::array<uint32_t, 4> margins{};  // m1, m2, m3, m4
};

// True when a chart of widthMm x lengthMm fits the printable area; on a
// roll only the width counts. Margins larger than the paper leave no
// printable area (nothing fits) rather than wrapping round to a huge one.
bool CctChartFits(const CctPaper& paper, bool isRoll, int chartWidthMm, int chartLengthMm);

// The paper a chart job asks for, in 1/100 mm.
struct CctJobPaper {
    std::string name;
    uint32_t width = 0;
    uint32_t length = 0;
};
// A roll job is named "UserDefinitionSize", as wide as the chart unless the
// roll is known and narrower, as long as the chart; a cut-sheet job keeps
// the paper's name and size, the chart's size where the paper's is unknown.
CctJobPaper CctChartJobPaper(bool isRoll, const std::string& paperName, const CctPaper& paper, int chartWidthMm,
                             int chartLengthMm);

// The printed size of a chart (whole centimetres from the picture and the
// widest caption sample), in millimetres: {length, width}. Negative sizes
// become 0.
std::array<int, 2> CctPrintedChartSize(double chartWidthCm, double chartLengthCm, double captionWidthCm,
                                       double captionLengthCm, bool isRoll, bool withFooter);

// "roll_1" when offered, else "asf_1", else the first bin; empty for none.
std::string CctDefaultInputbin(const std::vector<std::string>& logicalBins);

// The selected input bin is a roll when its name says so.
bool CctIsRollInputbin(const std::string& selectedInputBin);

// The MIT parameter holding the ink usage of a print priority, and the log
// text for when it cannot be read; false for a priority that has none.
bool CctInkUseParameter(int priority, int* parameter, const char** failure);

// "<label> : <value>".
std::string FormatFooterLine(const std::string& label, const std::string& value);
// The one footer line of a chart print: purpose (only for a media of
// several purposes), quality and ink usage.
std::string CctFooterLine(bool multiPurpose, const std::string& priorityLabel, const std::string& priorityText,
                          const std::string& qualityLabel, const std::string& qualityText,
                          const std::string& inkLabel, const std::string& inkText);
