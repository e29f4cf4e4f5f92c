#pragma once

// What the printer media presenter asks its printer or fetches from it one
// file at a time: readiness, capability level, id, groups, MAC address, the
// POP header, MIT map and single MiniPOPs, and the preparation and start of
// test prints. The presenter derives from this class and gives it its
// store, folders, connector and the media-file readers and writers.

#include <cstdint>
#include <string>
#include <vector>

#include "common/model/media_data_store.h"
#include "common/model/mini_pop.h"
#include "common/model/pop_header.h"
#include "common/printer_access/printer_connector.h"
#include "platform/clock.h"

// Result codes of the printer media presenter's operations.
inline constexpr uint32_t kMediaResultOk = 0;
inline constexpr uint32_t kMediaResultEmptyPath = 2;
inline constexpr uint32_t kMediaResultNoName = 7;
inline constexpr uint32_t kMediaResultNotReady = 10;
inline constexpr uint32_t kMediaResultFolder = 11;
inline constexpr uint32_t kMediaResultWrite = 12;
inline constexpr uint32_t kMediaResultReceive = 14;
inline constexpr uint32_t kMediaResultPopHeader = 15;
inline constexpr uint32_t kMediaResultDbTime = 16;
inline constexpr uint32_t kMediaResultStatus = 21;
inline constexpr uint32_t kMediaResultTestPrint = 22;
inline constexpr uint32_t kMediaResultCalibTargetPrint = 23;
inline constexpr uint32_t kMediaResultGroup = 33;
inline constexpr uint32_t kMediaResultMacAddress = 40;
inline constexpr uint32_t kMediaResultSupport = 41;
inline constexpr uint32_t kMediaResultOther = 54;

// Capability levels of GetCapability.
inline constexpr int kCapabilityNoMedia = 185;
inline constexpr int kCapabilityAllHeaders = 103;
inline constexpr int kCapabilityNoAllHeaders = 205;
inline constexpr int kCapabilityAllHeadersNoCalibTarget = 895;
inline constexpr int kCapabilityNoAllHeadersNoCalibTarget = 1100;

// How the waiting test-print starters wait for a printer that does not take
// media yet.
inline constexpr int kTestPrintWaitCount = 60;
inline constexpr std::chrono::milliseconds kTestPrintWaitStep{5000};

class CPrinterMediaQueries {
public:
    explicit CPrinterMediaQueries(platform::Clock& clock = platform::SystemClock()) : clock_(&clock) {}
    virtual ~CPrinterMediaQueries() = default;

    uint32_t CheckAvailableSendMedia(bool* available);
    uint32_t CheckAvailableReceiveMedia(bool* available);
    virtual uint32_t GetCapability(int* level);
    uint32_t GetPrinterId(std::string* id);
    uint32_t GetCalibrationGroup(std::string* group);
    uint32_t GetMacAddress(std::string* address);
    uint32_t ReceivePopHeaderFile();
    uint32_t ReceiveMitMapFile();
    // `languageId`: the UI language whose media names are read.
    uint32_t ReceiveMiniPopFile(const std::string& key, int32_t languageId);
    uint32_t SavePopHeaderFile(const std::string& path);
    uint32_t AddPendingDeletion(const std::string& key);
    uint32_t TestPrintPreproc(const std::string& key);
    uint32_t StartTestPrint1(int32_t type, const std::string& key, const std::string& inputBin,
                             const std::string& paperSize);
    uint32_t StartTestPrint2(int32_t type, const std::string& key, const std::string& inputBin,
                             const std::string& paperSize, uint32_t flags);
    uint32_t StartTestPrintWait1(const std::string& key, const std::string& inputBin, const std::string& paperSize);
    uint32_t StartTestPrintWait2(const std::string& key, const std::string& inputBin, const std::string& paperSize,
                                 uint32_t flags);

    void SetClock(platform::Clock& clock) { clock_ = &clock; }
    platform::Clock& GetClock() const { return *clock_; }

protected:
    // The presenter's parts these operations work on.
    virtual CMediaDataStore& Store() = 0;
    virtual CPrinterConnector& Connector() = 0;
    virtual std::string MediaFolder() const = 0;
    virtual std::string& UsbProductId() = 0;
    virtual std::vector<std::string>& PendingDeletions() = 0;
    // The media-file readers and writers of the program.
    virtual bool ReadPopHeader(const std::string& path, CPopHeader* header) = 0;
    virtual bool WritePopHeader(const std::string& path, const CPopHeader& header) = 0;
    virtual bool ReadMiniPop(const std::string& archivePath, const std::string& mitMapPath, int32_t languageId,
                             CMiniPOP* miniPop) = 0;
    // True for the six paper sizes of test prints.
    virtual bool CheckTestPrintPaperSize(const std::string& paperSize) = 0;

private:
    uint32_t StartTestPrint(bool wait, int32_t type, const std::string& key, const std::string& inputBin,
                            const std::string& paperSize, uint32_t flags, uint32_t failure);
    // The media folder's sub-folder, created when missing; empty on failure.
    std::string SubFolder(const char* name, bool create) const;

    platform::Clock* clock_;
};
