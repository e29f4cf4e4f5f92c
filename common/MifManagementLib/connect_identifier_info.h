#pragma once

// The printer-slot half of the media package store: slots "1" to "50" of
// the data folder, one per registered printer, each with its
// "printer-connect-id.xml", the printer's media set expanded from its
// backup, its custom media archives and its "convert-media-info.xml".
//
// Results are numbers, 0 for success; the only log records are the two of
// the connection-id file ("failed to convert filepath.", "mutex lock
// timedout").

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "common/MifManagementLib/mif_store_paths.h"
#include "platform/clock.h"

inline constexpr int kPrinterSlotCount = 50;
inline constexpr const char* kConnectIdFileName = "printer-connect-id.xml";
inline constexpr const char* kConvertMediaInfoFileName = "convert-media-info.xml";
inline constexpr const char* kPopHeaderFileName = "pop-header.xml";
inline constexpr const char* kCustomMediaKeyPrefix = "custom-media-type-oxlen-";
inline constexpr const char* kCustomMediaArchivePrefix = "miniPOP_";
inline constexpr int32_t kDefaultSupportType = 185;

// One registered printer as its slot stores it.
struct ConnectIdentifier {
    uint32_t updateTime = 0;  // seconds since 1970 (UTC), low 32 bits
    std::string serialNumber;
    std::string macAddress;
    std::string modelName;
    std::string portName;
    std::string portType;
    std::string nicIndex;
    std::string locationId;
    bool rollInputBin = false;
    int32_t supportType = 0;
    bool asfInputBin = false;
    std::map<int32_t, std::string> headHeights;  // height -> display name
};

// Where a printer's media set goes (FindSlotForPrinter).
struct PrinterSlotChoice {
    int number = 0;        // 0: no slot may be used
    std::string path;      // empty with number 0
    bool free = false;     // no printer is registered there
    bool ownSlot = false;  // the printer's own slot
};

// --- the connection-id file ---------------------------------------------------
// 0; 2 empty path or no record; 43 unreadable, a value invalid, or the
// head-height lock not had in 30 s (the record then holds all but the head
// heights).
int32_t ReadConnectIdFile(const std::string& path, ConnectIdentifier* record,
                          platform::Clock& clock = platform::SystemClock());
// The file anew, with the current time: 0; 2; 42 the items; 1 the head heights.
int32_t WriteConnectIdFile(const ConnectIdentifier* record, const std::string& path,
                           platform::Clock& clock = platform::SystemClock());
// Sets the update time of the slot's file: 0 or 44.
int32_t UpdateConnectIdTime(const std::string& slotFolder, platform::Clock& clock = platform::SystemClock());
// The current time as the file's update-time text.
std::string GetCurrentTimeText(platform::Clock& clock = platform::SystemClock());

// The head-height names of a connection-id file: 0 or 17. (They are
// written with SaveHeadHeightName of the device-capability parser.)
int32_t ReadHeadHeightNames(const std::string& path, std::map<int32_t, std::string>& out);

// --- the convert-media-info file ----------------------------------------------
// Sets the entry `id` of the file (creating the file): 0 or 17.
int32_t AddConvertMediaEntry(const std::string& path, const std::string& id, const std::string& value);
// The value of the first entry `id`: 0 or 17.
int32_t ReadConvertMediaEntry(const std::string& path, const std::string& id, std::string& value);

// --- slot lookups ---------------------------------------------------------------
// The slot for a printer (MAC address and model name): its own when it has
// one (true), else the first free slot, else the slot written longest ago.
// A slot whose file cannot be read is never given to another printer, and
// while one cannot be read no registered printer is replaced: `number` 0.
bool FindSlotForPrinter(const std::string& dataFolder, const ConnectIdentifier* record, PrinterSlotChoice* choice);
// The first slot of this serial number and MAC address, or empty.
std::string FindSlotBySerialAndMac(const std::string& dataFolder, const std::string& serialNumber,
                                   const std::string& macAddress);
// The first slot of this serial number and model name, or empty.
std::string FindSlotBySerialAndModel(const std::string& dataFolder, const std::string& serialNumber,
                                     const std::string& modelName);

struct PackageInfo;
class CNamedMutexLock;

class CConnectIdentifierInfo {
public:
    // Results of the slot store.
    enum Result : int32_t {
        kConvertText = 1,
        kWrongModel = 4,
        kNewerVersion = 5,
        kOlderVersion = 6,
        kCopyBackup = 8,
        kAttributes = 10,
        kNoMemory = 12,
        kNotBackup = 13,
        kDecode = 14,
        kPackageInfo = 16,
        kConnectIdList = 24,
        kStoreCustomMedia = 25,
        kSpread = 28,
        kSlotFolder = 31,
        kCustomMediaCopy = 37,
        kMitMapMissing = 38,
        kPopHeaderCopy = 39,
        kConvertNotWritten = 52,
        kConvertNotRead = 53,
        kConvertMissing = 54,
        kNoSlot = 55,
    };

    // Results of the package currency check.
    enum CurrencyResult : int32_t {
        kAdminXmlFailed = 40,
        kCompareFailed = 41,
        kPackageDiffers = 48,
        kPackageCurrent = 49,
    };

    explicit CConnectIdentifierInfo(platform::Clock& clock = platform::SystemClock()) : clock_(clock) {}

    std::string GetDataFolder();
    void ReleasePackagePaths() { workPaths_.reset(); }

    // The registered printers in slot order, those whose stored POP header
    // names the USB product id `productIdFilter` when it is not empty.
    // Free the array with ReleaseConnectIdentifier. 0; 2; 24.
    int32_t GetConnectIdentifier(ConnectIdentifier** array, int* count, const std::string& productIdFilter);
    void ReleaseConnectIdentifier(ConnectIdentifier* array, int count);

    // Stores a printer's backup (type 4, of `productId`) in its slot. The
    // slot is built anew beside the old one and replaces it only when
    // complete; "convert-media-info.xml" stays with its own printer.
    int32_t StorePrinterMediaPackage(const std::string& backupPath, const ConnectIdentifier* record,
                                     const std::string& productId, const std::string& formatVersion);
    // The same store for a backup archive the caller has just built itself,
    // still plain (not transformed for writing), whose type text it made
    // from `productId` and `formatVersion`: the archive is expanded straight
    // into the new slot, and the type text read there must hold exactly
    // those values (13, 4 or 16 otherwise). The archive is left in place.
    int32_t StoreBuiltPrinterMediaArchive(const std::string& archivePath, const ConnectIdentifier* record,
                                          const std::string& productId, const std::string& formatVersion);
    int32_t RemovePrinterPackage(const ConnectIdentifier* record);

    int32_t CopyStoredCustomMedia(const std::string& serialNumber, const std::string& macAddress,
                                  const std::string& mediaKey, const std::string& targetFolder);
    // For a caller that copies every media of one printer: the slot is
    // looked up once (FindStoredPrinterSlot, "" when there is none) and
    // each media copied from it with CopyStoredCustomMedia's results.
    std::string FindStoredPrinterSlot(const std::string& serialNumber, const std::string& macAddress);
    int32_t CopyCustomMediaFromSlot(const std::string& slot, const std::string& mediaKey,
                                    const std::string& targetFolder);
    int32_t CopyStoredMitMap(const std::string& serialNumber, const std::string& macAddress,
                             const std::string& targetFolder);
    int32_t CopyStoredPopHeader(const std::string& serialNumber, const std::string& macAddress,
                                const std::string& targetFolder);
    int32_t StoreCustomMediaArchive(const std::string& serialNumber, const std::string& macAddress,
                                    const std::string& mediaKey, const std::string& sourceFolder);
    int32_t StorePopHeader(const std::string& serialNumber, const std::string& macAddress,
                           const std::string& popHeaderPath);

    int32_t SetConvertMediaInfo(const std::string& serialNumber, const std::string& modelName, const std::string& id,
                                const std::string& value);
    int32_t GetConvertMediaInfo(const std::string& serialNumber, const std::string& modelName, const std::string& id,
                                std::string* value);

    // ---- whether a model's unpacked package is the one the update list offers ----
    // The update list a package came from is kept, under its own file name,
    // in the model folder (relative to the data folder). 0; 2 an empty
    // argument; 40 a text that does not convert, no "mif" entry for the
    // model in the list, no model folder, or the copy failed (an earlier
    // copy then stays).
    int32_t UpdateAdminXml(const std::string& listPath, const std::string& model, const std::string& modelFolder);
    // Compares the "mif" entry of the model in a newly downloaded list with
    // the one of the copy kept in the model folder: 49 both name the same
    // package address (versions are not compared: the address identifies
    // the package); 48 another address, or no readable kept copy with an
    // entry for the model; 41 the check cannot be made (an empty or
    // unconvertible text, no entry in the new list, no model folder).
    int32_t CompareMifVersion(const std::string& newListPath, const std::string& model,
                              const std::string& modelFolder);

private:
    // The results of one slot-file copy.
    struct SlotFileCodes {
        int32_t noSlot;
        int32_t missing;
        int32_t notCopied;
    };

    MifWorkPaths& WorkPaths();
    int32_t CopySlotFile(const std::string& serialNumber, const std::string& macAddress, const char* name,
                         const std::string& targetFolder, const SlotFileCodes& codes);
    // Takes the store lock (the caller holds it on until the slot is
    // replaced), chooses the printer's slot, makes a staging folder beside
    // it and stores the archive there with the connection record.
    int32_t StoreIntoStaging(CNamedMutexLock& storeLock, const std::string& archive,
                             const ConnectIdentifier& record, const PackageInfo* expected,
                             PrinterSlotChoice& slot, std::optional<std::string>& staging);

    platform::Clock& clock_;
    std::unique_ptr<MifWorkPaths> workPaths_;
};
