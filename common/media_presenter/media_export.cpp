// Chosen media of the printer exported into a media package: the MIT map
// and the media's MiniPOP archives packed under a type text that names the
// printer's model, format version and calibration link group. The package
// carries no POP header; the import rebuilds it from the archive order.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/presenter_internal.h"
#include "common/media_presenter/printer_media_presenter.h"

namespace {

namespace fs = std::filesystem;
using namespace media_transfer;

constexpr uint32_t kCancelled = 55;

// "02", MiniPOP version "00", the product id, then the format version and
// the group with at least two digits each.
std::string ExportTypeText(const std::string& productId, uint32_t formatVersion, uint32_t group)
{
    char text[64];
    const int written = std::snprintf(text, sizeof text, "0200%s%02u%02u", productId.c_str(), formatVersion, group);
    if (written <= 0 || static_cast<size_t>(written) >= sizeof text) return {};
    return text;
}

}  // namespace

int32_t CPrinterMediaPresenter::ExportMediaData(const std::vector<std::string>& mediaKeys,
                                                const std::string& packagePath, const std::atomic<bool>* cancel,
                                                bool convert, bool /*unused*/)
{
    if (packagePath.empty()) return kMediaResultEmptyPath;
    // The package is typed with the store's product id: a presenter that
    // never read the printer has none, and would name a model that exists
    // nowhere.
    if (GetMediaDataStore().GetPopHeader().GetProductId() == 0) return kMediaResultOther;
    // The working folders below the media folder are emptied: only in a
    // folder of the program's own media folders.
    if (!IsOwnMediaFolder()) return kMediaResultOther;
    const fs::path mediaFolder = GetMediaFolder();
    const std::string customFolder = (mediaFolder / kCustomFolderName).string();
    if (!EnsureFolder(customFolder)) return kMediaResultOther;
    const std::string popHeaderPath = (fs::path(customFolder) / kPopHeaderFileName).string();
    if (!RemoveOldFile(popHeaderPath)) return kMediaResultOther;

    bool available = false;
    if (CheckAvailableReceiveMedia(&available) != kMediaResultOk) return kMediaResultStatus;
    if (!available) return kMediaResultNotReady;
    if (Connector().ReceivePopHeader(popHeaderPath, false) != CONNECT_OK) return kMediaResultReceive;
    CPopHeader header;
    if (!ReadPopHeader(popHeaderPath, &header)) return kMediaResultFolder;

    const std::string exportFolder = (mediaFolder / kExportFolderName).string();
    if (!EnsureFolder(exportFolder)) return kMediaResultFolder;
    if (!DeleteFilesBelow(exportFolder)) return kMediaResultOther;
    const std::string mitMapPath = (fs::path(exportFolder) / kMitMapFileName).string();
    if (Connector().ReceiveMitMapFile(mitMapPath) != CONNECT_OK) return kMediaResultReceive;

    const std::vector<std::string>& order = header.GetMediaOrder();
    {
        // The cancel flag also ends the exchange of the media under way.
        const ScopedStopFlag stopping(Connector(), cancel);
        for (const std::string& key : mediaKeys) {
            if (cancel != nullptr && cancel->load()) return kCancelled;
            if (std::find(order.begin(), order.end(), key) == order.end()) return kMediaResultNoKey;
            std::string name;
            if (const uint32_t named = ArchiveNameOf(key, name); named != kMediaResultOk) return named;
            const std::string archive = (fs::path(exportFolder) / name).string();
            if (Connector().ReceiveMiniPOP(archive, key) != CONNECT_OK)
                return cancel != nullptr && cancel->load() ? kCancelled : kMediaResultReceive;
            if (!convert || !IsConvertedCalibrationMedia(*this, UsbProductIdText(), key)) continue;
            if (const uint32_t raised = RaiseMiniPopFormatVersion(archive, archive, key); raised != 0) {
                return static_cast<int32_t>(raised);
            }
            std::string maskSetPath;
            if (const int32_t found = FindMaskSetFile("", exportFolder, maskSetPath); found != 0) return found;
        }
    }

    std::string versionText;
    if (Connector().ReceiveMitFormatVersion(&versionText) != CONNECT_OK) return kMediaResultReceive;
    uint32_t version = 0;
    // A version that is no number cannot name the package's format.
    if (!DecimalVersion(versionText, version)) return kMediaResultReceive;
    const std::string productId = ProductIdText(GetMediaDataStore().GetPopHeader().GetProductId());
    uint32_t group = 0;
    if (Connector().GetConversionGroup(productId, &group) != CONNECT_OK) return kMediaResultReceive;
    return static_cast<int32_t>(PackContainer(exportFolder, packagePath, ExportTypeText(productId, version, group)));
}
