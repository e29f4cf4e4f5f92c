/*
 * Turns the capability records handed over by the connector into plain lists and maps. Each setter
 * replaces what it is responsible for, so results of an earlier query do not mix with new ones.
 * The print setter copies lists and indexes bins by key, while the maintenance setter splits
 * comma-separated texts and sorts the parts by service type.
 */
#include "common/model/printer_capability_data.h"

#include <utility>

CPrinterCapabilityData::~CPrinterCapabilityData() = default;

namespace {

void FillFirstWins(std::map<std::string, std::string>& target, const std::vector<PrintCapabilityPair>& pairs) {
    // emplace keeps an existing entry, so without the clear the values of an earlier query would
    // win over the new ones.
    target.clear();
    for (const PrintCapabilityPair& pair : pairs) {
        target.emplace(pair.key, pair.value);
    }
}

void Append(std::vector<std::string>& target, const std::string& text) {
    // The parts belong to a temporary list that lives as long as the loop, so they can be moved
    // out.
    for (std::string& part : SplitCapabilityList(text)) {
        target.push_back(std::move(part));
    }
}

}  // namespace

std::vector<std::string> SplitCapabilityList(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    // "a,,b," gives "a", "" and "b": after the last comma start equals the size and the loop ends
    // without a further part.
    while (start < text.size()) {
        const size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            parts.push_back(text.substr(start));
            break;
        }
        parts.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return parts;
}

void CPrinterCapabilityData::SetPrintCapability(const PrintCapabilityInfo& capability,
                                                const std::optional<ConnectorCapabilityLists>& lists) {
    FillFirstWins(inputBinIds_, capability.physicalInputBinIds);
    FillFirstWins(inputBinLogicalNames_, capability.physicalInputBinLogicalNames);
    rollMediaWidths_ = capability.rollMediaWidths;
    paperSizes_ = capability.paperSizes;
    if (lists) {
        outputBinIds_ = lists->outputBinIds;
        printPurposes_ = lists->printPurposes;
        dryingTimesBetweenPages_ = lists->dryingTimesBetweenPages;
        dryingTimesBetweenScans_ = lists->dryingTimesBetweenScans;
    }
}

void CPrinterCapabilityData::SetMaintenanceCapability(const MaintenanceCapabilityInfo& capability) {
    lfAdjust1_.clear();
    calibrationTarget1_.clear();
    lfAdjust2_.clear();
    calibrationTarget2_.clear();
    // Several items of one service type add up in item order; items of other types are passed
    // over.
    for (const MaintenanceCapabilityItem& item : capability.items) {
        if (item.serviceType == kServiceTypeLfAdjust) {
            Append(lfAdjust1_, item.firstText);
            Append(lfAdjust2_, item.secondText);
        } else if (item.serviceType == kServiceTypeCalibrationTarget) {
            Append(calibrationTarget1_, item.firstText);
            Append(calibrationTarget2_, item.secondText);
        }
    }
}
