#pragma once

// A program document for the printer data presenter's tests: it keeps what
// a capability read hands it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/printer_data/printer_data_host.h"

namespace testsupport {

class RecordingDocument : public ICapabilityDocument {
public:
    void SetCalibrationTargetSupport(bool supported) override { calibrationTarget = supported; }
    void SetMarkerCount(int count) override { markerCount = count; }
    void SetHeadHeightLabels(const std::map<int32_t, std::string>& labels) override { headHeightLabels = labels; }

    std::optional<bool> calibrationTarget;
    std::optional<int> markerCount;
    std::map<int32_t, std::string> headHeightLabels;
};

}  // namespace testsupport
