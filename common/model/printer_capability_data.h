#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What the capability setters read of the service libraries' records. The
// printer connector copies them out of the library's record (before it
// releases it) and hands them over.

// An element of the print capability that belongs to a physical input bin:
// the element's text and its `physicalinputbin` attribute.
struct PrintCapabilityPair {
    std::string value;
    std::string key;
};

// The parts of the print service's capability record that are kept.
struct PrintCapabilityInfo {
    std::vector<PrintCapabilityPair> physicalInputBinIds;           // `physicalinputbinid`
    std::vector<PrintCapabilityPair> physicalInputBinLogicalNames;  // `inputbin_logical_name`
    std::vector<std::string> rollMediaWidths;                       // `roll_media_width`
    std::vector<std::string> paperSizes;                            // supported paper sizes
};

// The lists the connector reads beside the capability record.
struct ConnectorCapabilityLists {
    std::vector<std::string> printPurposes;
    std::vector<std::string> dryingTimesBetweenPages;
    std::vector<std::string> dryingTimesBetweenScans;
    std::map<std::string, std::string> outputBinIds;  // output-bin name -> id
};

// One item of the maintenance capability: its service type and its two
// comma-separated texts.
struct MaintenanceCapabilityItem {
    int32_t serviceType = 0;
    std::string firstText;
    std::string secondText;
};

struct MaintenanceCapabilityInfo {
    std::vector<MaintenanceCapabilityItem> items;
};

inline constexpr int32_t kServiceTypeLfAdjust = 13;           // "lf_adjust"
inline constexpr int32_t kServiceTypeCalibrationTarget = 15;  // "calibration_target"

// What a printer reports it can do. A plain value.
class CPrinterCapabilityData {
public:
    CPrinterCapabilityData() = default;
    CPrinterCapabilityData(const CPrinterCapabilityData&) = default;
    CPrinterCapabilityData(CPrinterCapabilityData&&) = default;
    CPrinterCapabilityData& operator=(const CPrinterCapabilityData&) = default;
    CPrinterCapabilityData& operator=(CPrinterCapabilityData&&) = default;
    virtual ~CPrinterCapabilityData();

    // Replaces the input-bin ids and logical names, roll widths and paper
    // sizes; with `lists` also the output bins, purposes and drying times,
    // which otherwise keep their contents. The first pair of a bin wins.
    void SetPrintCapability(const PrintCapabilityInfo& capability,
                            const std::optional<ConnectorCapabilityLists>& lists = std::nullopt);
    // Replaces the LF-adjust and calibration-target lists.
    void SetMaintenanceCapability(const MaintenanceCapabilityInfo& capability);

    // physical input bin -> id
    const std::map<std::string, std::string>& GetInputBinIds() const { return inputBinIds_; }
    // physical input bin -> logical name
    const std::map<std::string, std::string>& GetInputBinLogicalNames() const { return inputBinLogicalNames_; }
    // output-bin name -> id
    const std::map<std::string, std::string>& GetOutputBinIds() const { return outputBinIds_; }
    // head height -> name; replaced whole by the connector's head-height query
    const std::map<int32_t, std::string>& GetHeadHeightNames() const { return headHeightNames_; }
    void SetHeadHeightNames(const std::map<int32_t, std::string>& names) { headHeightNames_ = names; }
    const std::vector<std::string>& GetRollMediaWidths() const { return rollMediaWidths_; }
    const std::vector<std::string>& GetPaperSizes() const { return paperSizes_; }
    const std::vector<std::string>& GetLfAdjustList1() const { return lfAdjust1_; }
    const std::vector<std::string>& GetCalibrationTargetList1() const { return calibrationTarget1_; }
    const std::vector<std::string>& GetLfAdjustList2() const { return lfAdjust2_; }
    const std::vector<std::string>& GetCalibrationTargetList2() const { return calibrationTarget2_; }
    const std::vector<std::string>& GetPrintPurposes() const { return printPurposes_; }
    const std::vector<std::string>& GetDryingTimesBetweenPages() const { return dryingTimesBetweenPages_; }
    const std::vector<std::string>& GetDryingTimesBetweenScans() const { return dryingTimesBetweenScans_; }

private:
    std::map<std::string, std::string> inputBinIds_;
    std::map<std::string, std::string> inputBinLogicalNames_;
    std::map<std::string, std::string> outputBinIds_;
    std::map<int32_t, std::string> headHeightNames_;
    std::vector<std::string> rollMediaWidths_;
    std::vector<std::string> paperSizes_;
    std::vector<std::string> lfAdjust1_;
    std::vector<std::string> calibrationTarget1_;
    std::vector<std::string> lfAdjust2_;
    std::vector<std::string> calibrationTarget2_;
    std::vector<std::string> printPurposes_;
    std::vector<std::string> dryingTimesBetweenPages_;
    std::vector<std::string> dryingTimesBetweenScans_;
};

// The parts between commas, an empty part between adjacent commas, none
// after a final comma; an empty text has no part.
std::vector<std::string> SplitCapabilityList(const std::string& text);
