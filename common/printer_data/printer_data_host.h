#pragma once

// What the printer data presenter needs of the parts around it: the
// program's document, which keeps three results of a capability read, and
// the package store, which knows each printer's folder. The application
// program registers both at start-up (one place, for every launch mode);
// until it does, there is no document and no printer folder, and each use
// logs an error.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

// The members of the program's document that a capability read fills.
class ICapabilityDocument {
public:
    virtual ~ICapabilityDocument() = default;
    virtual void SetCalibrationTargetSupport(bool supported) = 0;
    virtual void SetMarkerCount(int count) = 0;
    // Replaces the head height -> display label map as a whole.
    virtual void SetHeadHeightLabels(const std::map<int32_t, std::string>& labels) = 0;
};

// The program's document, or null when none exists.
ICapabilityDocument* GetTVLDocument();
// The shell sets its document (null when it goes away).
void SetTVLDocument(ICapabilityDocument* document);

// The package store's answers: its data folder, and the folder of the
// printer with that serial number and device name inside it (empty when
// the printer is not in the store).
struct PrinterStoreLookup {
    std::function<std::string()> dataFolder;
    std::function<std::string(const std::string& dataFolder, const std::string& serialNumber,
                              const std::string& deviceName)>
        printerFolder;
};
void SetPrinterStoreLookup(PrinterStoreLookup lookup);
