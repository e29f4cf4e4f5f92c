// The printer slots: choosing a printer's slot, storing its media backup
// there, the list of registered printers, and the files copied into and
// out of a slot.
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <system_error>

#include "common/MifManagementLib/connect_id_items.h"
#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/MifManagementLib/mif_management_lib.h"
#include "common/foundation/named_mutex_lock.h"
#include "common/foundation/string_conversion.h"
#include "common/media_files/media_file_parser.h"
#include "common/model/pop_header.h"
#include "platform/folders.h"
#include "platform/text.h"

namespace fs = std::filesystem;

namespace {


// A printer without a slot, or texts that cannot name one.
constexpr int32_t kNoSlotHere = 21;

// A slot is a folder named by its number: slot 3 of "/data" is "/data/3". Numbers start at 1,
// which leaves 0 to mean that no slot was chosen.
std::string SlotPath(const std::string& dataFolder, int number)
{
    return CombinePath(dataFolder, std::to_string(number));
}

std::string ConnectIdFileOf(const std::string& slotFolder)
{
    return CombinePath(slotFolder, kConnectIdFileName);
}

// The first slot whose readable connection record `matches`; unreadable
// ones are passed over.
std::string FindSlot(const std::string& dataFolder, const std::function<bool(const ConnectIdentifier&)>& matches)
{
    for (int n = 1; n <= kPrinterSlotCount; ++n) {
        const std::string slot = SlotPath(dataFolder, n);
        const std::string file = ConnectIdFileOf(slot);
        // A slot counts as taken when its connection record exists; the folder alone does not make
        // it so.
        if (!ExistsNoLink(file)) continue;
        ConnectIdentifier read;
        if (ReadConnectIdItems(file, &read) == 0 && matches(read)) return slot;
    }
    return {};
}


bool ParseVersion(const std::string& text, uint32_t& out)
{
    // Versions are compared as numbers, so that "10" ranks above "9", which a text comparison
    // would get wrong.
    return !text.empty() && StringToNumber(text.c_str(), 10, &out, nullptr);
}

}  // namespace

// Chooses in this order: the printer's own slot, the first free one, the one with the smallest
// update time. True means only that the printer already has a slot; a free or replaceable slot
// comes back with false, so a caller that stores must look at the choice and not at the result.
// With three slots holding times 50, none and 20, a new printer gets slot 2; were slot 2 taken
// with time 70, it would get slot 3.
bool FindSlotForPrinter(const std::string& dataFolder, const ConnectIdentifier* record, PrinterSlotChoice* choice)
{
    if (dataFolder.empty() || record == nullptr || choice == nullptr) return false;
    int freeSlot = 0;
    int oldest = 0;
    uint32_t oldestTime = 0;
    bool unreadSlot = false;
    for (int n = 1; n <= kPrinterSlotCount; ++n) {
        const std::string file = ConnectIdFileOf(SlotPath(dataFolder, n));
        if (!ExistsNoLink(file)) {
            // Only the first gap is remembered, and the scan goes on because the printer's own
            // slot may have a higher number.
            if (freeSlot == 0) freeSlot = n;
            continue;
        }
        ConnectIdentifier read;
        if (ReadConnectIdItems(file, &read) != 0) {
            // Whose slot this is cannot be told: it is neither a match nor
            // a candidate to be replaced, and the scan goes on.
            unreadSlot = true;
            continue;
        }
        // Ownership is decided by MAC address and model name together; the serial number plays no
        // part here, unlike in the two lookups below.
        if (read.macAddress == record->macAddress && read.modelName == record->modelName) {
            *choice = {n, SlotPath(dataFolder, n), false, true};
            return true;
        }
        // The test for 0 takes the first readable record whatever its time, since no unsigned time
        // is below the starting value 0. On equal times the lower slot number stays chosen.
        if (oldest == 0 || read.updateTime < oldestTime) {
            oldest = n;
            oldestTime = read.updateTime;
        }
    }
    // A free slot is usable even when another slot could not be read, because nothing is
    // overwritten by taking it.
    if (freeSlot != 0) {
        *choice = {freeSlot, SlotPath(dataFolder, freeSlot), true, false};
    } else if (oldest != 0 && !unreadSlot) {
        *choice = {oldest, SlotPath(dataFolder, oldest), false, false};
    } else {
        // Every slot is taken and not all could be read: replacing the
        // oldest readable one might drop a printer that is in use while
        // the unread slot may be this printer's own.
        *choice = {};
    }
    return false;
}

std::string FindSlotBySerialAndMac(const std::string& dataFolder, const std::string& serialNumber,
                                   const std::string& macAddress)
{
    if (dataFolder.empty()) return {};
    return FindSlot(dataFolder, [&](const ConnectIdentifier& read) {
        return read.serialNumber == serialNumber && read.macAddress == macAddress;
    });
}

std::string FindSlotBySerialAndModel(const std::string& dataFolder, const std::string& serialNumber,
                                     const std::string& modelName)
{
    // Empty texts identify no printer; without this check they would match a record whose own
    // fields are empty.
    if (dataFolder.empty() || serialNumber.empty() || modelName.empty()) return {};
    return FindSlot(dataFolder, [&](const ConnectIdentifier& read) {
        return read.serialNumber == serialNumber && read.modelName == modelName;
    });
}

MifWorkPaths& CConnectIdentifierInfo::WorkPaths()
{
    // Made on first use and kept for the life of this object. The work folder on disk comes later,
    // with GetMediaAdminTempDir.
    if (!workPaths_) workPaths_ = std::make_unique<MifWorkPaths>();
    return *workPaths_;
}

std::string CConnectIdentifierInfo::GetDataFolder()
{
    WorkPaths();
    return GetDataFolderPath();
}

// Works in two passes: the first collects the slots that have a connection record and pass the
// filter, the second reads the records into an array of exactly that size, in slot order. The
// caller owns the array and gives it back through ReleaseConnectIdentifier.
int32_t CConnectIdentifierInfo::GetConnectIdentifier(ConnectIdentifier** array, int* count,
                                                     const std::string& productIdFilter)
{
    if (array == nullptr || count == nullptr || !platform::IsValidUtf8(productIdFilter)) return MIF_ERR_ARGUMENT;
    WorkPaths();
    const std::string dataFolder = GetDataFolderPath();
    std::vector<std::string> slots;
    // Without a data folder the loop does not run, and the answer is an empty list with success.
    for (int n = 1; n <= kPrinterSlotCount && !dataFolder.empty(); ++n) {
        const std::string slot = SlotPath(dataFolder, n);
        if (!ExistsNoLink(ConnectIdFileOf(slot))) continue;
        if (!productIdFilter.empty()) {
            CPopHeader header;
            // With a filter set, a slot whose header cannot be read is left out; without one the
            // header is not looked at and the slot is listed.
            if (ReadPopHeader(header, CombinePath(slot, kPopHeaderFileName)) != 0) continue;
            char text[16];
            // The filter must have this same form, four upper-case digits: a product id of 0x1A2
            // becomes "01A2", so a filter of "1a2" or "1A2" finds nothing.
            std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(header.GetProductId()));
            if (productIdFilter != text) continue;
        }
        slots.push_back(slot);
    }
    if (slots.empty()) {
        *array = nullptr;
        *count = 0;
        return MIF_OK;
    }
    // The non-throwing form lets a failed allocation come back as a result code like the other
    // failures.
    ConnectIdentifier* records = new (std::nothrow) ConnectIdentifier[slots.size()];
    if (records == nullptr) return kConnectIdList;
    for (size_t i = 0; i < slots.size(); ++i) {
        // A slot that cannot be read stays an empty record.
        if (ReadConnectIdFile(ConnectIdFileOf(slots[i]), &records[i], clock_) != 0) records[i] = ConnectIdentifier{};
    }
    *array = records;
    *count = static_cast<int>(slots.size());
    return MIF_OK;
}

void CConnectIdentifierInfo::ReleaseConnectIdentifier(ConnectIdentifier* array, int count)
{
    // An array with no count is not one this object handed out.
    if (array == nullptr || count == 0) return;
    // Matches the new[] in GetConnectIdentifier; an array allocated in another way must not be
    // passed here.
    delete[] array;
}

namespace {

// The staging folder takes the slot's place when the store went well, and
// is removed otherwise.
int32_t PlaceStaging(int32_t result, const std::optional<std::string>& staging, const std::string& slot)
{
    // Success is reported only after StoreIntoStaging has made the staging folder, so the optional
    // holds a value here. A failed swap changes the result, which makes the next step remove the
    // staging folder.
    if (result == MIF_OK && !ReplaceFolder(*staging, slot)) result = MIF_ERR_DELETE;
    // The optional is empty when the operation stopped before a staging folder was made, and then
    // there is nothing to remove.
    if (result != MIF_OK && staging) {
        std::error_code ec;
        fs::remove_all(*staging, ec);
    }
    return result;
}

}  // namespace

// Decodes a copy of the backup in the work folder, compares its type, product and version with the
// printer's, and only then spreads it into a staging folder beside the slots. The slot itself is
// not touched until PlaceStaging, so a failure at an earlier step leaves the printer's stored
// contents as they were.
int32_t CConnectIdentifierInfo::StorePrinterMediaPackage(const std::string& backupPath,
                                                         const ConnectIdentifier* record,
                                                         const std::string& productId,
                                                         const std::string& formatVersion)
{
    if (record == nullptr) return MIF_ERR_ARGUMENT;
    if (!AllValidText({&backupPath, &productId, &formatVersion})) return kNotBackup;
    MifWorkPaths& paths = WorkPaths();
    std::string work;
    if (int32_t result = paths.GetMediaAdminTempDir(work); result != MIF_OK) return result;

    PrinterSlotChoice slot;
    std::optional<std::string> staging;
    // Held from the choice of the slot until the new contents are in it:
    // another program storing at the same time must neither choose the same
    // free slot nor replace this one meanwhile.
    CNamedMutexLock storeLock(clock_);
    // Wrapped in a lambda so that each early return still reaches the deletion of the work folder
    // and PlaceStaging below.
    int32_t result = [&]() -> int32_t {
        if (backupPath.empty() || work.empty()) return MIF_ERR_ARGUMENT;
        PackageInfo info;
        if (int32_t opened = OpenWorkingArchive(paths, backupPath, &info); opened != MIF_OK) return opened;
        if (info.type != kPackageTypeBackup) return kNotBackup;
        if (info.productId != productId) return kWrongModel;
        // An empty version from the caller skips the comparison; the type and product checks above
        // still apply.
        if (!formatVersion.empty()) {
            uint32_t printerVersion = 0;
            uint32_t backupVersion = 0;
            if (!ParseVersion(formatVersion, printerVersion) || !ParseVersion(info.formatVersion, backupVersion))
                return kPackageInfo;
            // Only equal versions pass. A printer at 3 with a backup at 4 gives kNewerVersion, a
            // printer at 5 with the same backup kOlderVersion: the code describes the backup, not
            // the printer.
            if (printerVersion < backupVersion) return kNewerVersion;
            if (printerVersion > backupVersion) return kOlderVersion;
        }
        // No expected values are passed, because the type text has just been checked above.
        return StoreIntoStaging(storeLock, paths.workingArchive, *record, nullptr, slot, staging);
    }();

    // Done before the swap on purpose of order: if the work folder cannot be deleted, this code
    // replaces the earlier result, PlaceStaging drops the staging folder and the slot keeps its
    // old contents.
    if (paths.DeleteDirectory(work, true) != MIF_OK) result = MIF_ERR_DELETE;
    // The swap runs while storeLock is still in scope, so it belongs to the same locked stretch as
    // the choice of the slot.
    return PlaceStaging(result, staging, slot.path);
}

// Takes an archive that is already in plain form, so there is no decoding and no work folder; the
// archive is read where it lies. The checks that StorePrinterMediaPackage makes beforehand happen
// here after spreading, inside StoreIntoStaging.
int32_t CConnectIdentifierInfo::StoreBuiltPrinterMediaArchive(const std::string& archivePath,
                                                              const ConnectIdentifier* record,
                                                              const std::string& productId,
                                                              const std::string& formatVersion)
{
    if (record == nullptr || archivePath.empty()) return MIF_ERR_ARGUMENT;
    if (!AllValidText({&archivePath, &productId, &formatVersion})) return kNotBackup;
    WorkPaths();
    PrinterSlotChoice slot;
    std::optional<std::string> staging;
    // Held as StorePrinterMediaPackage holds it.
    CNamedMutexLock storeLock(clock_);
    // An empty formatVersion does not skip the comparison here: once type and product match, it
    // fails to parse and gives kPackageInfo.
    const PackageInfo built{kPackageTypeBackup, productId, formatVersion};
    const int32_t result = StoreIntoStaging(storeLock, archivePath, *record, &built, slot, staging);
    return PlaceStaging(result, staging, slot.path);
}

// Takes the lock, chooses the slot and fills a new staging folder, but leaves the swap to the
// caller. `slot` and `staging` are set along the way, so even after a failure `staging` may name a
// folder on disk, and the caller must pass it to PlaceStaging. The lock object is the caller's
// because it has to outlast this call.
int32_t CConnectIdentifierInfo::StoreIntoStaging(CNamedMutexLock& storeLock, const std::string& archive,
                                                 const ConnectIdentifier& record, const PackageInfo* expected,
                                                 PrinterSlotChoice& slot, std::optional<std::string>& staging)
{
    // Waiting is bounded; without the lock the function stops before it creates or chooses
    // anything.
    if (storeLock.Lock(kPrinterStoreMutexName, kPrinterStoreMutexWaitMs) != CNamedMutexLock::kAcquired)
        return kSlotFolder;
    std::string dataFolder;
    if (int32_t data = GetOrCreateDataFolder(&dataFolder); data != MIF_OK) return data;
    // The result is ignored because a printer without a slot of its own is an ordinary case here;
    // number 0 is what tells that no slot can be used.
    FindSlotForPrinter(dataFolder, &record, &slot);
    if (slot.number == 0) return kSlotFolder;
    // Made in the data folder beside the slots, so that it can be renamed into place. Its name is
    // not a number, so the slot scans do not take it for a slot.
    staging = MakeStagingFolder(dataFolder, ".mediaAdminNew-");
    if (!staging) return kSlotFolder;
    PackageInfo read;
    if (int32_t spread = SpreadPackage(archive, *staging, &read); spread != MIF_OK) return spread;
    // The caller's word on an archive it built is checked against what the
    // archive says, as StorePrinterMediaPackage checks it before spreading.
    if (expected != nullptr) {
        if (read.type != expected->type) return kNotBackup;
        if (read.productId != expected->productId) return kWrongModel;
        uint32_t expectedVersion = 0;
        uint32_t readVersion = 0;
        if (!ParseVersion(expected->formatVersion, expectedVersion) || !ParseVersion(read.formatVersion, readVersion))
            return kPackageInfo;
        // Same direction as in StorePrinterMediaPackage: expected 3 and read 4 gives
        // kNewerVersion.
        if (expectedVersion < readVersion) return kNewerVersion;
        if (expectedVersion > readVersion) return kOlderVersion;
    }
    // Written after the backup's files, so that no member of the backup can
    // stand in for the printer's connection record.
    if (int32_t written = WriteConnectIdFile(&record, ConnectIdFileOf(*staging), clock_); written != 0) return written;
    // The conversion records belong to the printer they were made for: a
    // slot taken over from another printer starts without them.
    const std::string convertInfo = CombinePath(slot.path, kConvertMediaInfoFileName);
    // Copied forward because the swap discards the old slot folder as a whole, and the printer's
    // own records would go with it.
    if (slot.ownSlot && ExistsNoLink(convertInfo)) CopyFileToFolder(convertInfo, *staging, kConvertMediaInfoFileName);
    return MIF_OK;
}

int32_t CConnectIdentifierInfo::RemovePrinterPackage(const ConnectIdentifier* record)
{
    if (record == nullptr) return MIF_ERR_ARGUMENT;
    WorkPaths();
    PrinterSlotChoice slot;
    // False must end the operation here: the choice may then name a free slot or another printer's
    // oldest one, which must not be deleted. A printer that has no slot counts as already removed.
    if (!FindSlotForPrinter(GetDataFolderPath(), record, &slot)) return MIF_OK;
    if (slot.path.empty()) return MIF_ERR_ARGUMENT;
    // The whole folder goes, its connection record included, so the next scan sees the number as
    // free.
    return WorkPaths().DeleteDirectory(slot.path, true) == MIF_OK ? MIF_OK : MIF_ERR_DELETE;
}

int32_t CConnectIdentifierInfo::CopyStoredCustomMedia(const std::string& serialNumber, const std::string& macAddress,
                                                      const std::string& mediaKey, const std::string& targetFolder)
{
    if (!AllValidText({&serialNumber, &macAddress})) return kNoSlotHere;
    // A printer that is not found gives an empty slot path, which the copy turns into kNoSlotHere.
    return CopyCustomMediaFromSlot(FindStoredPrinterSlot(serialNumber, macAddress), mediaKey, targetFolder);
}

std::string CConnectIdentifierInfo::FindStoredPrinterSlot(const std::string& serialNumber,
                                                          const std::string& macAddress)
{
    if (!AllValidText({&serialNumber, &macAddress})) return {};
    WorkPaths();
    return FindSlotBySerialAndMac(GetDataFolderPath(), serialNumber, macAddress);
}

int32_t CConnectIdentifierInfo::CopyCustomMediaFromSlot(const std::string& slot, const std::string& mediaKey,
                                                        const std::string& targetFolder)
{
    if (!AllValidText({&slot, &mediaKey, &targetFolder}) || slot.empty()) return kNoSlotHere;
    const std::string prefix = kCustomMediaKeyPrefix;
    const size_t at = mediaKey.find(prefix);
    if (at == std::string::npos) return kCustomMediaCopy;
    // The text after the first key prefix becomes part of the archive name: a key made of the
    // prefix and "ab12" leads to the archive prefix, "ab12" and ".tar".
    const std::string name = kCustomMediaArchivePrefix + mediaKey.substr(at + prefix.size()) + ".tar";
    // The name is built from the caller's key, so it must prove to be one plain file name before
    // it is joined to the slot; a separator in the key would otherwise lead elsewhere.
    if (!platform::IsPlainFileName(name) || !ExistsNoLink(CombinePath(slot, name))) return kCustomMediaCopy;
    return CopyFileToFolder(CombinePath(slot, name), targetFolder, name) ? MIF_OK : kCustomMediaCopy;
}

// Shared body of the single-file copies out of a slot; `codes` carries the numbers with which each
// operation reports the same three failures.
int32_t CConnectIdentifierInfo::CopySlotFile(const std::string& serialNumber, const std::string& macAddress,
                                             const char* name, const std::string& targetFolder,
                                             const SlotFileCodes& codes)
{
    if (!AllValidText({&serialNumber, &macAddress, &targetFolder})) return codes.noSlot;
    WorkPaths();
    const std::string slot = FindSlotBySerialAndMac(GetDataFolderPath(), serialNumber, macAddress);
    // Tested before the target folder, so an unknown printer gives the caller's own code even when
    // the target is empty too.
    if (slot.empty()) return codes.noSlot;
    if (targetFolder.empty()) return MIF_ERR_ARGUMENT;
    const std::string file = CombinePath(slot, name);
    if (!ExistsNoLink(file)) return codes.missing;
    return CopyFileToFolder(file, targetFolder, name) ? MIF_OK : codes.notCopied;
}

int32_t CConnectIdentifierInfo::CopyStoredMitMap(const std::string& serialNumber, const std::string& macAddress,
                                                 const std::string& targetFolder)
{
    return CopySlotFile(serialNumber, macAddress, kMitMapFileName, targetFolder, {22, kMitMapMissing, kCustomMediaCopy});
}

int32_t CConnectIdentifierInfo::CopyStoredPopHeader(const std::string& serialNumber, const std::string& macAddress,
                                                    const std::string& targetFolder)
{
    // A header that is missing and one that cannot be copied share a code here, whereas
    // CopyStoredMitMap tells the two apart.
    return CopySlotFile(serialNumber, macAddress, kPopHeaderFileName, targetFolder,
                        {23, kPopHeaderCopy, kPopHeaderCopy});
}

int32_t CConnectIdentifierInfo::StoreCustomMediaArchive(const std::string& serialNumber,
                                                        const std::string& macAddress, const std::string& mediaKey,
                                                        const std::string& sourceFolder)
{
    if (!AllValidText({&serialNumber, &macAddress, &mediaKey, &sourceFolder})) return kStoreCustomMedia;
    WorkPaths();
    std::string name = mediaKey + ".tar";
    const size_t at = name.find(kCustomMediaKeyPrefix);
    // The length is measured with ".tar" already added but before the key prefix is exchanged for
    // the archive prefix.
    if (at == std::string::npos || platform::Utf16Length(name) > 259) return kStoreCustomMedia;
    name.replace(at, std::string(kCustomMediaKeyPrefix).size(), kCustomMediaArchivePrefix);
    if (!platform::IsPlainFileName(name)) return kStoreCustomMedia;
    const std::string slot = FindSlotBySerialAndMac(GetDataFolderPath(), serialNumber, macAddress);
    // One name serves both sides: the source folder must already hold the archive under its
    // archive name, not under the media key.
    if (slot.empty() || !CopyFileToFolder(CombinePath(sourceFolder, name), slot, name)) return kStoreCustomMedia;
    // Reached only once the archive is in the slot, so a failure code from this step can come back
    // although the file was stored.
    return UpdateConnectIdTime(slot, clock_);
}

int32_t CConnectIdentifierInfo::StorePopHeader(const std::string& serialNumber, const std::string& macAddress,
                                               const std::string& popHeaderPath)
{
    constexpr int32_t kConvertHere = 23;
    constexpr int32_t kNotStored = 26;
    if (!AllValidText({&serialNumber, &macAddress, &popHeaderPath})) return kConvertHere;
    WorkPaths();
    const std::string slot = FindSlotBySerialAndMac(GetDataFolderPath(), serialNumber, macAddress);
    // The source may have any file name; in the slot it takes the fixed header name and replaces
    // the header stored there. No slot and a failed copy give the same code.
    if (slot.empty() || !CopyFileToFolder(popHeaderPath, slot, kPopHeaderFileName)) return kNotStored;
    return UpdateConnectIdTime(slot, clock_);
}

int32_t CConnectIdentifierInfo::SetConvertMediaInfo(const std::string& serialNumber, const std::string& modelName,
                                                    const std::string& id, const std::string& value)
{
    if (serialNumber.empty() || modelName.empty() || id.empty() || value.empty()) return MIF_ERR_ARGUMENT;
    if (!AllValidText({&serialNumber, &modelName, &id, &value})) return kConvertText;
    WorkPaths();
    // Looked up by serial number and model name, so the caller needs no MAC address. The entry
    // goes into the slot's own file, which StoreIntoStaging carries over when the same printer
    // stores a new backup.
    const std::string slot = FindSlotBySerialAndModel(GetDataFolderPath(), serialNumber, modelName);
    if (slot.empty()) return kNoSlot;
    return AddConvertMediaEntry(CombinePath(slot, kConvertMediaInfoFileName), id, value) == 0 ? MIF_OK
                                                                                             : kConvertNotWritten;
}

int32_t CConnectIdentifierInfo::GetConvertMediaInfo(const std::string& serialNumber, const std::string& modelName,
                                                    const std::string& id, std::string* value)
{
    if (serialNumber.empty() || modelName.empty() || id.empty() || value == nullptr) return MIF_ERR_ARGUMENT;
    if (!AllValidText({&serialNumber, &modelName, &id})) return kConvertText;
    WorkPaths();
    const std::string slot = FindSlotBySerialAndModel(GetDataFolderPath(), serialNumber, modelName);
    if (slot.empty()) return kNoSlot;
    const std::string file = CombinePath(slot, kConvertMediaInfoFileName);
    // A slot without the file gets its own code, distinct from a file in which the entry could not
    // be read.
    if (!ExistsNoLink(file)) return kConvertMissing;
    // Read into a local first, so the caller's value changes only on success.
    std::string read;
    if (ReadConvertMediaEntry(file, id, read) != 0) return kConvertNotRead;
    *value = read;
    return MIF_OK;
}
