#pragma once

// The program's way into the service libraries for one printer. Every
// operation loads the library it needs by name from the program's folder,
// builds a fresh connect record from the printer's discover data, calls,
// copies the answer into the program's types, releases what the library
// allocated, frees the library and returns a CONNECT_STATUS. Nothing
// outlives one operation; a connector is used by one thread at a time.

#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/model/printer_capability_data.h"
#include "common/printer_access/connect_status.h"
#include "common/printer_access/printer_discover_data.h"
#include "src/quibprint/qunbclPrint.h"
#include "src/shared/printer_connect_info.h"

// Printer state texts of the print service, by status word.
inline constexpr int kPrinterStateUnknown = 0;
inline constexpr int kPrinterStateProcessing = 1;
inline constexpr int kPrinterStateStopped = 2;
inline constexpr int kPrinterStateIdle = 3;
inline constexpr int kPrinterStateCanceling = 4;
inline constexpr int kPrinterStateBusying = 5;
inline constexpr int kPrinterStateSleep = 6;
inline constexpr int kPrinterStateInteraction = 7;
inline constexpr int kPrinterStateShuttingDown = 8;
// The status word of a state text (case-insensitive); 0 for any other text.
int PrinterStateWord(const std::string& state);

// Test-print types of StartTestPrint.
inline constexpr int32_t kTestPrintLfAdjust = 13;
inline constexpr int32_t kTestPrintCalibrationTarget = 15;

// A printer id whose conversion group is known without asking.
inline constexpr const char* kFixedGroupPrinterId = "9B1E";
inline constexpr uint32_t kFixedConversionGroup = 55;

// Most media items one SendMediaDataList takes.
inline constexpr size_t kMaxMediaDataItems = 1024;

struct MarkerEntry {
    std::string name;
    int32_t value = 0;
};

// One media of SendMediaDataList.
struct MediaDataItem {
    std::string key;
    std::string popHeaderPath;
    std::string miniPopPath;
};

// Media-quality files by set name: 0 type, 1 version, 2 USB product id
// ("%04X"), 3 format version, 4 calibration link group, 5 the set's path.
using MediaQualityFileMap = std::map<std::string, std::map<int32_t, std::string>>;

class CPrinterConnector {
public:
    explicit CPrinterConnector(const CPrinterDiscoverData& discoverData);
    CPrinterConnector(const CPrinterConnector&) = default;
    CPrinterConnector& operator=(const CPrinterConnector&) = default;
    virtual ~CPrinterConnector();

    const CPrinterDiscoverData& GetDiscoverData() const { return discoverData_; }
    const std::string& GetJobId() const { return jobId_; }

    // The record for the service libraries: port type OR the discover flags,
    // with `settings` as its extension when given. With a stop flag set, or
    // while an operation bound is set (operation_bound.h), the extension
    // also asks StopAsked throughout the call; with `basePopHeader` it names
    // the printer's POP header file a sent header was made from.
    bool MakeConnectInfo(PrinterConnectInfo* info, const PrinterConnectExtension* settings = nullptr,
                         const char* basePopHeader = nullptr) const;
    // The worker's flag that ends this connector's calls soon after it is
    // set (their result is a failure); null: none. Not owned: it outlives
    // the calls.
    void SetStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    const std::atomic<bool>* GetStopFlag() const { return stop_; }
    // The run's record of the printer's open jobs (printer_open_jobs.h),
    // which spares a run of jobs the printer's list before every start;
    // null: none. Not owned: it outlives the calls of the run.
    void SetOpenJobs(PrinterOpenJobs* openJobs) { openJobs_ = openJobs; }
    PrinterOpenJobs* GetOpenJobs() const { return openJobs_; }
    // Whether this connector's calls are to end now: its stop flag or the
    // process's is set, or the operation's bound has passed.
    bool StopAsked() const;
    // Process-wide, for a run that owns the process (the batch run): a
    // flag that, once set, ends every connector's calls as its own stop flag
    // would, and a watcher told of each exchange that failed on the link
    // to the printer (no connection, no answer in time ...) with the
    // transport's code. Null: none. Not owned; set them before the calls
    // and clear them after.
    using LinkFailureWatcher = void (*)(void* context, int transportCode);
    static void SetProcessStopFlag(const std::atomic<bool>* stop);
    static void SetLinkFailureWatcher(LinkFailureWatcher watcher, void* context);
    // The record for raw port access: the plain port type.
    virtual bool MakePortConnectInfo(PrinterConnectInfo* info) const;

    // ---- print service ----
    CONNECT_STATUS GetStatusInfo(int* status, std::vector<MarkerEntry>* markers);
    CONNECT_STATUS GetPrintCapability(CPrinterCapabilityData* capability);
    CONNECT_STATUS GetPapersizeCap(const std::string& paperSize, PAPERSIZE_CAP* record);
    CONNECT_STATUS GetCurrentPaperTypeNames(const std::string& inputBin, std::string* paperType,
                                            std::string* customPaperType);
    CONNECT_STATUS GetCurrentPapersizeInfo(const std::string& physicalInputBin, std::string* sizeName,
                                           int32_t* width, int32_t* height);
    // ---- maintenance service ----
    CONNECT_STATUS GetMaintenanceCapabilityInfo(CPrinterCapabilityData* capability);
    // True when the printer can print a calibration target.
    virtual CONNECT_STATUS GetMaintenanceCapability(bool* calibrationTarget);
    // ---- device library ----
    CONNECT_STATUS GetHeadHeightName(std::map<int32_t, std::string>* names);
    virtual CONNECT_STATUS GetDeviceId(std::string* deviceId);
    CONNECT_STATUS ReceivePrinterMacAddress(std::string* macAddress);
    CONNECT_STATUS QuerySupportService(std::vector<std::string>* services);

    // ---- media service ----
    CONNECT_STATUS ReceiveMitFormatVersion(std::string* version);
    CONNECT_STATUS GetConversionGroup(const std::string& printerId, uint32_t* group);
    CONNECT_STATUS ReceivePopHeader(const std::string& path, bool tempBuffer);
    CONNECT_STATUS ReceiveMitMapFile(const std::string& path);
    CONNECT_STATUS ReceiveMiniPOP(const std::string& path, const std::string& key);
    CONNECT_STATUS ReceiveMediaQualityParamFiles(const std::string& folder, MediaQualityFileMap* files);
    // The sends of a POP header. `basePopHeaderPath`, when not empty, is the
    // printer's header (as ReceivePopHeader saved it) that the sent header
    // was made from: the printer's header is read again once the job is
    // open, and unless it is still that one nothing is sent
    // (CONNECT_ERR_BASE_CHANGED).
    CONNECT_STATUS SendPopHeader(const std::string& path, const std::string& basePopHeaderPath = {});
    CONNECT_STATUS SendMediaData(const std::string& key, const std::string& popHeaderPath,
                                 const std::string& miniPopPath, bool tempBuffer,
                                 const std::string& basePopHeaderPath = {});
    CONNECT_STATUS SendMediaDataList(const std::vector<MediaDataItem>& items,
                                     const std::string& basePopHeaderPath = {});
    CONNECT_STATUS GetAvailableOperationFormat(std::vector<std::string>* operations,
                                               std::vector<std::string>* formats);
    CONNECT_STATUS IsMaskFormatSupported();
    virtual CONNECT_STATUS ReceiveCalibrationInfo(std::vector<std::string>* entries);
    CONNECT_STATUS RecieveAutoDistinctionFile(const std::string& path);
    CONNECT_STATUS ReceiveLFAdjustResult(const std::string& path);
    CONNECT_STATUS ReceiveCreateCalibTargetResult(const std::string& path, const std::string& name);

    // ---- maintenance jobs ----
    // paperSize: null when none is sent.
    CONNECT_STATUS StartTestPrint(int32_t type, const std::string& key, const std::string& inputBin,
                                  uint32_t flags, const std::string* paperSize);
    CONNECT_STATUS CancelAdjustJob();
    CONNECT_STATUS GetAdjustJobStatus(int32_t* status);
    CONNECT_STATUS CancelCalibTargetJob();
    CONNECT_STATUS GetCalibTargetJobStatus(int32_t* status);
    // 0, 1 or 2 as the printer answers the end of a test-print job.
    CONNECT_STATUS GetTestPrintSyncType(int32_t* syncType);

private:
    static int StopRequested(void* connector);
    CONNECT_STATUS CancelJob(CONNECT_STATUS code, CONNECT_STATUS recordCode);
    CONNECT_STATUS JobStatus(int32_t* status, CONNECT_STATUS code, CONNECT_STATUS recordCode);

    CPrinterDiscoverData discoverData_;
    std::string jobId_;
    const std::atomic<bool>* stop_ = nullptr;
    PrinterOpenJobs* openJobs_ = nullptr;
    // The extension of the record built last: it lives as long as the call
    // it was built for, on the one thread that uses the connector.
    mutable PrinterConnectExtension extension_{};
};

// A new folder "mPC…" in the temporary folder, made under the temp-folder
// mutex; 0 and its path, or 38.
int CreateUniqueTempFolder(std::string* folder);
// Deletes the folder with everything in it; false at the first failure.
bool DeleteFolderTree(const std::string& folder);
