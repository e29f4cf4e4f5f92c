// The copy of a registered printer's media that the package store keeps, so
// that the printer's media can be shown without reading the printer again:
// written from the presenter's "mediaFile" folder as a backup container,
// read back into the presenter's store, refreshed after media changed.
#include <charconv>
#include <cstdio>
#include <chrono>
#include <filesystem>
#include <map>
#include <system_error>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_files/mit_map_access.h"
#include "common/media_files/package_transform.h"
#include "common/media_presenter/presenter_internal.h"
#include "common/media_presenter/printer_media_presenter.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLocalBackupName = "backup_printerMif.amb";
constexpr const char* kAutoDistinctionFormat = "auto_distinction";

// Results of the three operations beyond the presenter's common ones.
constexpr int32_t kRegisterFailed = 49;
constexpr int32_t kStoreCopyFailed = 48;
constexpr int32_t kUpdateFailed = 50;
constexpr int32_t kLanguageNone = 10;

std::string ProductIdText(int32_t productId)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04lX", static_cast<unsigned long>(static_cast<uint32_t>(productId)));
    return text;
}

}  // namespace

bool CPrinterMediaPresenter::IsOwnMediaFolder() const
{
    const std::string& root = GetRootMediaFolder();
    const std::string folder = GetMediaFolder();
    if (root.empty() || folder.empty()) return false;
    const fs::path normalRoot = fs::path(root).lexically_normal();
    const fs::path normalFolder = fs::path(folder).lexically_normal();
    // Never the file-system root or a folder outside the program's media
    // folders, whatever a caller handed over.
    if (normalFolder == normalFolder.root_path()) return false;
    const fs::path relative = normalFolder.lexically_relative(normalRoot);
    // Strictly below: the root holds every printer's folder and the downloads.
    return !relative.empty() && relative != "." && *relative.begin() != "..";
}

int32_t CPrinterMediaPresenter::RegisterLocalPrinterMediaFile(const void* /*unused*/, bool rearchive,
                                                              const std::map<int32_t, std::string>& headHeightNames)
{
    LocalPrinterMediaCopy copy;
    if (const int32_t prepared = PrepareLocalPrinterMediaFile(rearchive, headHeightNames, &copy); prepared != 0)
        return prepared;
    return WriteLocalPrinterMediaFile(copy);
}

int32_t CPrinterMediaPresenter::PrepareLocalPrinterMediaFile(bool rearchive,
                                                             const std::map<int32_t, std::string>& headHeightNames,
                                                             LocalPrinterMediaCopy* copy)
{
    if (copy == nullptr) return kRegisterFailed;
    *copy = LocalPrinterMediaCopy();
    copy->mediaFolder = GetMediaFolder();
    copy->rearchive = rearchive;
    copy->clock = &GetClock();
    if (!EnsureFolder((fs::path(copy->mediaFolder) / kMediaFileFolderName).string())) return kRegisterFailed;
    const CPopHeader& header = GetMediaDataStore().GetPopHeader();
    // Only the media's type text is wanted: the media is looked at where it
    // is, not copied with all its data.
    const CMediaDataStore::MediaMap& stored = GetMediaDataStore().GetMediaMap();
    for (const std::string& key : header.GetMediaOrder()) {
        std::string name;
        if (!MediaArchiveName(key, name)) return static_cast<int32_t>(kMediaResultEditRefused);
        const auto media = stored.find(key);
        if (media == stored.end()) return static_cast<int32_t>(kMediaResultNoKey);
        copy->media.push_back({name, media->second.GetMiniPopPrefix()});
    }

    // The printer is asked in the order the whole registration asks it; a
    // question that fails leaves the media archives to be packed all the
    // same, as they were before the printer was asked.
    copy->answered = kRegisterFailed;
    std::string versionText;
    if (Connector().ReceiveMitFormatVersion(&versionText) != CONNECT_OK) return 0;
    uint32_t version = 0;
    const auto [end, error] = std::from_chars(versionText.data(), versionText.data() + versionText.size(), version);
    if (error != std::errc() || end != versionText.data() + versionText.size()) return 0;
    copy->productId = ProductIdText(header.GetProductId());
    copy->formatVersion = std::to_string(version);
    copy->typeText = MakeBackupTypeText(static_cast<uint32_t>(header.GetProductId()), version);
    if (copy->typeText.empty()) return 0;

    PrinterConnectIdItem& record = copy->record;
    record.updateTime = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(GetClock().WallNow().time_since_epoch()).count());
    record.serialNumber = PrinterRecord().GetItem(kDiscoverItemSerialNumber);
    if (GetMacAddress(&record.macAddress) != kMediaResultOk) record.macAddress.clear();
    record.modelName = PrinterRecord().GetItem(kDiscoverItemDeviceName);
    record.portName = PrinterRecord().GetItem(kDiscoverItemPort);
    record.portType = PrinterRecord().GetItem(kDiscoverItemPortType);
    record.nicIndex = PrinterRecord().GetItem(kDiscoverItemSecondNumber);
    record.locationId = PrinterRecord().GetItem(kDiscoverItemFirstNumber);
    record.rollInputBin = IsRollInputBinSupported();
    int level = 0;
    record.supportType = GetCapability(&level) == kMediaResultOk ? level : 0;
    record.asfInputBin = IsAsfInputBinSupported();
    record.headHeights = headHeightNames;
    copy->answered = 0;
    return 0;
}

int32_t WriteLocalPrinterMediaFile(const LocalPrinterMediaCopy& copy)
{
    const fs::path mediaFolder = copy.mediaFolder;
    const fs::path mediaFileFolder = mediaFolder / kMediaFileFolderName;
    // Without rearchive the archives received into "mediaFile" are stored
    // as they are; one that is not there (its media was read from the
    // quality-parameter sets) is packed from its folder all the same, so
    // that the stored copy always holds the whole media set.
    for (const LocalPrinterMediaCopy::Media& media : copy.media) {
        std::error_code absent;
        if (!copy.rearchive && fs::is_regular_file(mediaFileFolder / media.archiveName, absent)) continue;
        // The folder the media-quality parameter sets expanded the media
        // into ("miniPOP_" + short key); a media read archive by archive
        // was spread into a folder named after its archive.
        const fs::path expanded = mediaFolder / fs::path(media.archiveName).stem();
        std::error_code missing;
        const std::string folder =
            fs::is_directory(expanded, missing) ? expanded.string() : (mediaFolder / media.archiveName).string();
        if (ArchiveMiniPopFiles(folder, (mediaFileFolder / media.archiveName).string(), media.prefix, false) !=
            PARSE_SUCCESS) {
            return static_cast<int32_t>(kMediaResultWrite);
        }
    }
    if (copy.answered != 0) return copy.answered;
    if (copy.clock == nullptr) return kRegisterFailed;

    const std::string backupPath = (mediaFileFolder / kLocalBackupName).string();
    std::error_code ignored;
    fs::remove(backupPath, ignored);
    // The archive goes to the store as built: the store spreads it into the
    // printer's slot directly instead of transforming, copying and reading
    // it back for a type text made here.
    if (ArchiveMiniPopFiles(mediaFileFolder.string(), backupPath, copy.typeText, false) != PARSE_SUCCESS) {
        return kRegisterFailed;
    }
    const int32_t stored = CConnectIdentifierInfo(*copy.clock).StoreBuiltPrinterMediaArchive(
        backupPath, &copy.record, copy.productId, copy.formatVersion);
    fs::remove(backupPath, ignored);
    return stored == 0 ? 0 : kRegisterFailed;
}

int32_t CPrinterMediaPresenter::GetLocalPrinterMif(const PrinterConnectIdItem& printer, const int32_t* languageId)
{
    if (languageId == nullptr || *languageId == kLanguageNone) return kMediaResultEmptyPath;
    // Everything below the media folder is deleted next: only a folder of
    // the program's own media folders is emptied.
    if (!IsOwnMediaFolder()) return kMediaResultOther;
    const int32_t deleted = DeleteFilesBelow(GetMediaFolder()) ? 0 : static_cast<int32_t>(kMediaResultOther);
    const std::string mediaFileFolder = (fs::path(GetMediaFolder()) / kMediaFileFolderName).string();
    if (!EnsureFolder(mediaFileFolder)) return kMediaResultFolder;
    Store() = CMediaDataStore();

    CConnectIdentifierInfo store(GetClock());
    if (store.CopyStoredPopHeader(printer.serialNumber, printer.macAddress, mediaFileFolder) != 0) {
        return kStoreCopyFailed;
    }
    CPopHeader header;
    if (LoadPopHeaderFile((fs::path(mediaFileFolder) / kPopHeaderFileName).string(), header) != 0) {
        return kMediaResultFolder;
    }
    Store().SetPopHeader(header);
    UsbProductIdText() = ProductIdText(header.GetProductId());
    if (store.CopyStoredMitMap(printer.serialNumber, printer.macAddress, mediaFileFolder) != 0) {
        return kStoreCopyFailed;
    }
    Store().SetMitMapPath((fs::path(mediaFileFolder) / kMitMapFileName).string());

    std::map<std::string, std::string> archives;
    for (const std::string& key : header.GetMediaOrder()) {
        std::string name;
        if (!MediaArchiveName(key, name) || archives.count(key) != 0) break;
        archives[key] = (fs::path(mediaFileFolder) / name).string();
    }
    // The map copied above stays as it is while every media is read
    // against it.
    const MitMapLookupsForRun mapLookups;
    // Every media comes from the same slot: it is looked up once.
    const std::string slot = store.FindStoredPrinterSlot(printer.serialNumber, printer.macAddress);
    for (const std::string& key : header.GetMediaOrder()) {
        const auto found = archives.find(key);
        if (found == archives.end()) return kMediaResultOther;
        if (store.CopyCustomMediaFromSlot(slot, key, mediaFileFolder) != 0) {
            return kStoreCopyFailed;
        }
        CMiniPOP media(found->second, {});
        if (ReadMiniPOP(found->second, Store().GetMitMapPath(), media, *languageId) != 0) return kMediaResultFolder;
        Store().RemoveMiniPOP(media.GetMediaKey());
        if (!Store().AddMiniPOP(media.GetMediaKey(), media)) return kMediaResultEditRefused;
    }
    return deleted;
}

int32_t CPrinterMediaPresenter::UpdateLocalPrinterMediaFile()
{
    const std::string mediaFileFolder = (fs::path(GetMediaFolder()) / kMediaFileFolderName).string();
    std::error_code error;
    if (!fs::is_directory(mediaFileFolder, error)) return 0;
    const std::string serialNumber = PrinterRecord().GetItem(kDiscoverItemSerialNumber);
    std::string macAddress;
    if (GetMacAddress(&macAddress) != kMediaResultOk) return kUpdateFailed;
    const std::string popHeaderPath = (fs::path(mediaFileFolder) / kPopHeaderFileName).string();
    CPopHeader header;
    if (LoadPopHeaderFile(popHeaderPath, header) != 0) return kUpdateFailed;
    CConnectIdentifierInfo store(GetClock());
    for (const std::string& key : header.GetMediaOrder()) {
        if (store.StoreCustomMediaArchive(serialNumber, macAddress, key, mediaFileFolder) != 0) return kUpdateFailed;
    }
    return store.StorePopHeader(serialNumber, macAddress, popHeaderPath) == 0 ? 0 : kUpdateFailed;
}

int32_t CPrinterMediaPresenter::CheckSupportAutoDistinction(bool* supported)
{
    if (supported == nullptr) return kMediaResultOther;
    *supported = false;
    std::vector<std::string> operations;
    std::vector<std::string> formats;
    if (Connector().GetAvailableOperationFormat(&operations, &formats) != CONNECT_OK) return kMediaResultOther;
    for (const std::string& format : formats) {
        if (format == kAutoDistinctionFormat) *supported = true;
    }
    return 0;
}
