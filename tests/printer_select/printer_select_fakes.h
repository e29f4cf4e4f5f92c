/*
 * Gives tests ready-made printer records, a scripted PrinterSelectServices and a private program
 * environment. A test fills the public answer fields of FakeServices, runs the code under test
 * against it, then reads the recording vectors and strings to see what was asked and in what
 * order. The fake does no input or output of its own. IsolatedProgram is independent of it and
 * must outlive whatever reads the environment or shows a message box.
 */
#pragma once

// Stand-ins for the printer selection dialogs' tests: the world outside the
// dialogs as a table of answers, and a settings, data and temporary folder
// of the test's own.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "common/foundation/message_box.h"
#include "common/printer_select/printer_select_services.h"
#include "tests/support/test_support.h"

namespace selecttest {

// A found printer.
inline CPrinterDiscoverData Printer(const std::string& device, const std::string& serial, const std::string& address,
                                    const std::string& portType)
{
    CPrinterDiscoverData data;
    data.SetItem(kDiscoverItemDeviceName, device);
    data.SetItem(kDiscoverItemSerialNumber, serial);
    data.SetItem(kDiscoverItemPort, address);
    data.SetItem(kDiscoverItemPortType, portType);
    return data;
}

// The fixed values match the defaults of FakeServices: support type 103 and, unless mac is given,
// the same MAC address. An untouched entry therefore agrees with the printer that the fake
// reports.
inline PrinterConnectIdItem Remembered(const std::string& model, const std::string& serial,
                                       const std::string& port, const std::string& mac = "00:11:22:33:44:55")
{
    PrinterConnectIdItem entry;
    entry.modelName = model;
    entry.serialNumber = serial;
    entry.portName = port;
    entry.portType = "1";
    entry.macAddress = mac;
    entry.supportType = 103;
    entry.rollInputBin = true;
    return entry;
}

// Result fields of 0 mean success. Not every call leaves a trace: the support, capability,
// calibration, MAC and header queries answer without adding to calls, so a test can't prove from
// calls that they ran.
class FakeServices : public PrinterSelectServices {
public:
    int DiscoverAll(std::vector<CPrinterDiscoverData>* found) override
    {
        calls.push_back("DiscoverAll");
        *found = all;
        // A set allResult wins over the list, yet found is filled either way. With allResult 0, an
        // empty list gives 3 and one printer gives 0.
        return allResult != 0 ? allResult : (all.empty() ? 3 : 0);
    }
    int DiscoverBySearchType(int type, const std::string& address, std::vector<CPrinterDiscoverData>* found) override
    {
        calls.push_back("Discover " + std::to_string(type) + " " + address);
        const auto at = byAddress.find(address);
        // An unlisted address and one listed with no printers both give 3 and leave found as it
        // was. The type is recorded but doesn't affect the answer.
        if (at == byAddress.end() || at->second.empty()) return 3;
        *found = at->second;
        return 0;
    }
    void CancelDiscovery() override { calls.push_back("Cancel"); }
    uint32_t GetSupportType(const CPrinterDiscoverData&, int* level) override
    {
        *level = supportType;
        return supportResult;
    }
    int ReadCapabilityData(const CPrinterDiscoverData&, CPrinterDataPresenter* data) override
    {
        // On failure the presenter stays untouched; on success each printer gets the same two bins
        // and one head height.
        if (capabilityResult != 0) return capabilityResult;
        PrintCapabilityInfo info;
        info.physicalInputBinLogicalNames = {{"roll_1", "0"}, {"asf_1", "1"}};
        data->GetCapabilityData().SetPrintCapability(info);
        data->GetCapabilityData().SetHeadHeightNames({{1, "Standard"}});
        return 0;
    }
    int GetCalibrationTargetSupport(const CPrinterDiscoverData&, bool* supported) override
    {
        *supported = calibrationTarget;
        return calibrationResult;
    }
    int ReceiveMacAddress(const CPrinterDiscoverData&, std::string* macAddress) override
    {
        *macAddress = mac;
        // An empty mac stands for a failed read, and the output is then overwritten with the empty
        // string.
        return mac.empty() ? 1 : 0;
    }
    uint32_t ReceivePopHeader(CPrinterMediaPresenter&, int32_t* popDbTime) override
    {
        *popDbTime = printerPopDbTime;
        return popResult;
    }
    int ReceiveLatestMediaData(CPrinterMediaPresenter&, int32_t, bool qualityParameters) override
    {
        calls.push_back("ReceiveLatestMediaData");
        // Recorded before the result is returned, so failed reads count too.
        readAsSets.push_back(qualityParameters);
        return receiveResult;
    }
    int RegisterLocalPrinterMediaFile(CPrinterMediaPresenter&, bool rearchive,
                                      const std::map<int32_t, std::string>&) override
    {
        calls.push_back(rearchive ? "Register rearchived" : "Register");
        repacked.push_back(rearchive);
        return 0;
    }
    int PrepareLocalPrinterMediaFile(CPrinterMediaPresenter&, bool rearchive, const std::map<int32_t, std::string>&,
                                     LocalPrinterMediaCopy* copy) override
    {
        calls.push_back(rearchive ? "Prepare rearchived" : "Prepare");
        // The flag travels in the copy, so preparing with true logs "Prepare rearchived" and
        // writing that copy logs "Write rearchived". This two-step route doesn't add to repacked;
        // only the direct registration does.
        copy->rearchive = rearchive;
        return 0;
    }
    int WriteLocalPrinterMediaFile(const LocalPrinterMediaCopy& copy) override
    {
        calls.push_back(copy.rearchive ? "Write rearchived" : "Write");
        return 0;
    }
    int LoadLocalPrinterMif(CPrinterMediaPresenter&, const PrinterConnectIdItem&, int32_t) override
    {
        calls.push_back("LoadLocal");
        return loadLocalResult;
    }
    int GetConnectIdentifier(const std::string& filter, std::vector<PrinterConnectIdItem>* out) override
    {
        calls.push_back("GetConnectIdentifier " + filter);
        if (rememberedResult != 0) return rememberedResult;
        out->clear();
        for (const PrinterConnectIdItem& entry : remembered) {
            // A serial without a product id gets an empty one inserted by the lookup, so it
            // matches only the empty filter. With ids {A: "x"} and entries A and B, filter "x"
            // returns A alone.
            if (filter.empty() || rememberedProductIds[entry.serialNumber] == filter) out->push_back(entry);
        }
        return 0;
    }
    int CopyStoredPopHeader(const std::string&, const std::string&, const std::string& folder) override
    {
        copiedInto = folder;
        // No file is written. Without storedPopDbTime this gives 39 and ReadPopDbTime false, so
        // the two fail together.
        return storedPopDbTime ? 0 : 39;
    }
    bool ReadPopDbTime(const std::string&, int32_t* time) override
    {
        if (!storedPopDbTime) return false;
        *time = *storedPopDbTime;
        return true;
    }
    int RemovePrinterPackage(const PrinterConnectIdItem& entry) override
    {
        // Holds attempts, including failed ones. The entry stays in remembered, so a later
        // GetConnectIdentifier still returns it.
        removed.push_back(entry.serialNumber);
        const auto failure = removeFailures.find(entry.serialNumber);
        return failure == removeFailures.end() ? 0 : failure->second;
    }
    void CountUp(const char* counter) override { counters.emplace_back(counter); }
    void SetCurrentPrinterModel(const std::string& model) override { currentModel = model; }
    uint32_t Now() override { return now; }
    int32_t UiLanguageId() override { return 1; }

    std::vector<CPrinterDiscoverData> all;
    int allResult = 0;
    std::map<std::string, std::vector<CPrinterDiscoverData>> byAddress;
    int supportType = 103;
    uint32_t supportResult = 0;
    int capabilityResult = 0;
    bool calibrationTarget = true;
    int calibrationResult = 0;
    std::string mac = "00:11:22:33:44:55";
    uint32_t popResult = 0;
    int32_t printerPopDbTime = 1000;
    // Equal to printerPopDbTime by default, so stored and printer times agree until a test changes
    // one.
    std::optional<int32_t> storedPopDbTime = 1000;
    int receiveResult = 0;
    int loadLocalResult = 0;
    std::vector<PrinterConnectIdItem> remembered;
    std::map<std::string, std::string> rememberedProductIds;  // serial -> product id
    int rememberedResult = 0;
    std::map<std::string, int> removeFailures;

    std::vector<std::string> calls;
    // Per media read, whether it read expanded sets; per copy stored,
    // whether it packed every media anew.
    std::vector<bool> readAsSets, repacked;
    std::vector<std::string> counters;
    std::vector<std::string> removed;
    std::string currentModel;
    std::string copiedInto;
    uint32_t now = 1700000000;
};

// Settings, data and temporary files of the test's own, each test fresh;
// message boxes recorded.
class IsolatedProgram {
public:
    IsolatedProgram() { SetMessageBoxService(&boxes); }
    // The destructor body runs before members are destroyed, so the service pointer is cleared
    // while boxes still exists.
    ~IsolatedProgram() { SetMessageBoxService(nullptr); }

    // Must stay the first member: the folders below are built from its path, and being destroyed
    // last it outlives them.
    testsupport::TempDir root;
    testsupport::ScopedEnv config{"TVL_CONFIG_HOME", (root.Path() / "config").string()};
    testsupport::ScopedEnv machine{"TVL_MACHINE_CONFIG_DIR", (root.Path() / "machine").string()};
    testsupport::ScopedEnv userData{"TVL_USER_DATA_DIR", (root.Path() / "user").string()};
    testsupport::ScopedEnv commonData{"TVL_COMMON_DATA_DIR", (root.Path() / "common").string()};
    // The only folder created up front; the others are just named.
    testsupport::ScopedEnv temp{"TMPDIR", Made(root.Path() / "tmp")};
    // No desktop secret service: secrets go to the settings file.
    testsupport::ScopedEnv bus{"DBUS_SESSION_BUS_ADDRESS", std::nullopt};
    RecordingMessageBoxService boxes;

private:
    static std::string Made(const std::filesystem::path& folder)
    {
        std::filesystem::create_directories(folder);
        return folder.string();
    }
};

}  // namespace selecttest
