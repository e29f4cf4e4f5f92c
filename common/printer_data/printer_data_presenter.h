#pragma once

// One printer's product information and capabilities, and the answers the
// program asks of them: input bins and their names, roll and sheet feeder,
// output bins, print purposes, drying times, cut-paper sizes and margins,
// head-height labels. A plain value that dialogs and engines copy freely;
// only GetPrinterCapabilityData and the paper-size queries talk to the
// printer, each through a connector of its own for the call.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/MifManagementLib/connect_identifier_info.h"  // kConnectIdFileName
#include "common/model/info_records.h"
#include "common/model/printer_capability_data.h"
#include "common/printer_access/printer_discover_data.h"
#include "platform/clock.h"
#include "src/quibprint/qunbclPrint.h"

inline constexpr int kPrinterDataOk = 0;
inline constexpr int kPrinterDataNoOutput = 2;
inline constexpr int kPrinterDataQueryFailed = 33;
inline constexpr int kPrinterDataFailed = 54;

class CPrinterDataPresenter {
public:
    CPrinterDataPresenter();
    CPrinterDataPresenter(const CPrinterDataPresenter&) = default;
    CPrinterDataPresenter& operator=(const CPrinterDataPresenter&) = default;
    virtual ~CPrinterDataPresenter();

    // Reads the print and maintenance capabilities and the head-height names
    // of the printer (33 when one of them cannot be read), leaves the
    // calibration-target support, the marker count and the head-height
    // labels in the program's document (54 without a document or when a
    // label is missing) and saves the head-height names into the printer's
    // connection-id file under the store mutex, waited for through `clock`.
    // A failed save is logged and does not change the result.
    int GetPrinterCapabilityData(const CPrinterDiscoverData& printer,
                                 platform::Clock& clock = platform::SystemClock());

    // The logical names of the physical bins with these ids, in the order of
    // the ids (ids without a bin skipped); 54 when none.
    int GetSupportLogicalInputbinList(const std::vector<std::string>& ids, std::vector<std::string>* out) const;
    // The logical names of these physical bins; 54 when none.
    int GetSupportMaintenanceInputbinList(const std::vector<std::string>& bins, std::vector<std::string>* out) const;
    // The physical bin whose logical name this is (the first in bin order).
    int PullUlvoInputbinInfoFromLogical(const std::string& logicalName, std::string* out) const;
    // Whether the text is one of the print purposes. Always 0.
    int IsInCapabilityList(const std::string& text, bool* found) const;
    // Whether a logical bin name holds "roll" / "asf_1"; 54 without bins.
    int CheckRollInputbinSupport(bool* supported) const;
    int CheckSupportAsfInputbinFromPhysical(bool* supported) const;
    // Whether an output-bin id holds "TOP" / "FRONT_01"; 54 without output bins.
    int GetEjectPass(bool* supported) const;
    int GetFrontPosition(bool* supported) const;
    // The output-bin name of this id (the first in name order).
    int PullOutputbinFromId(const std::string& id, std::string* name) const;

    // The cut-paper width and height of one of the printer's paper sizes,
    // asked of the printer; 54 for a size it does not list.
    int GetCutPaperSize(const CPrinterDiscoverData& printer, const std::string& paperSize, int32_t* width,
                        int32_t* height) const;
    // The border and borderless margins of that paper size, each in the
    // printer's order (top, bottom, left, right).
    int GetMarginBorder(const CPrinterDiscoverData& printer, const std::string& paperSize,
                        std::array<int32_t, 4>* border, std::array<int32_t, 4>* borderless) const;

    // The drying times between pages in seconds / between scans in tenths of
    // a second; 54 when there is none.
    int ParseDuration(std::vector<int32_t>* out) const;
    int ParseDurationTenths(std::vector<int32_t>* out) const;

    // head height -> display label (position label followed by the label of
    // its "_max", "_standard" or "_min" suffix); false at the first keyword
    // without a label.
    bool MakeHeadHeightLabels(std::map<int32_t, std::string>* out) const;
    // The label of one keyword; true with an empty label for an empty one.
    static bool GetHeadHeightLabel(const std::string& keyword, std::string* label);
    // Splits at the first "_max", else "_standard", else "_min"; without one
    // the prefix is the whole keyword and the suffix empty.
    static void SplitHeadHeightKeyword(const std::string& keyword, std::string* prefix, std::string* suffix);
    // The printer's connection-id file in its store folder.
    static bool GetConnectIdFilePath(std::string* out, const std::string& serialNumber,
                                     const std::string& deviceName);

    CTvlInfo& GetTvlInfo() { return tvlInfo_; }
    const CTvlInfo& GetTvlInfo() const { return tvlInfo_; }
    CPrinterCapabilityData& GetCapabilityData() { return capability_; }
    const CPrinterCapabilityData& GetCapabilityData() const { return capability_; }
    const std::vector<std::string>& GetPaperSizeKeywords() const { return paperSizeKeywords_; }

private:
    // The logical name of the physical bin with this id.
    bool LookupLogicalInputbin(const std::string& id, std::string* logicalName) const;
    int PaperSizeRecord(const CPrinterDiscoverData& printer, const std::string& paperSize,
                        PAPERSIZE_CAP* record) const;

    CTvlInfo tvlInfo_;
    CPrinterCapabilityData capability_;
    std::vector<std::string> paperSizeKeywords_;
};

// Seconds (or tenths of a second) of each drying-time text, as
// ParseDuration and ParseDurationTenths read them.
std::vector<int32_t> ParseDurationTexts(const std::vector<std::string>& texts, bool tenths);
