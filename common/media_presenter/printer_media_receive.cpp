// Reading a printer's whole media database into the presenter: its POP
// header, MIT map and every media, either from the expanded media-quality
// parameter sets (one exchange for all media) or one MiniPOP archive at a
// time. The received files stay in the printer media folder, where the
// local printer media cache takes them from.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string_view>

#include "common/foundation/operating_mode.h"
#include "common/media_files/media_file_parser.h"
#include "common/media_files/mit_map_access.h"
#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/presenter_internal.h"
#include "common/media_presenter/printer_media_presenter.h"

namespace {

namespace fs = std::filesystem;
using namespace media_transfer;

constexpr int32_t kLanguageNone = 10;

// A failure of the quality-parameter way; the plain way is tried next.
struct QualityWayFailed {
    uint32_t code;
};

// A failure that ends the whole receive.
struct ReceiveFailed {
    uint32_t code;
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A file the quality-parameter sets expanded, with its path below the
// printer media folder.
struct ExpandedFile {
    std::string path;
    std::string relative;
};

// Each path below the folder worked out once for the whole set: every media
// looks through all of them.
std::vector<ExpandedFile> ExpandedFilesBelow(const std::string& folder)
{
    std::vector<ExpandedFile> files;
    for (std::string& path : ListFilesRecursive(folder)) {
        std::string relative = PathBelow(path, folder);
        files.push_back({std::move(path), std::move(relative)});
    }
    return files;
}

// The media's files among those the quality-parameter sets expanded: those
// whose path below the printer media folder names its short key, each kind
// told by that path alone (the folder's own path may hold any fragment).
MiniPopFiles ClassifyQualityFiles(const std::vector<ExpandedFile>& expanded, const std::string& shortKey)
{
    MiniPopFiles files;
    for (const ExpandedFile& file : expanded) {
        if (file.relative.find(shortKey) != std::string::npos) files.Classify(file.path, file.relative);
    }
    return files;
}

}  // namespace

int32_t CPrinterMediaPresenter::ReceiveLatestMediaData(const int32_t* language, bool qualityParameters)
{
    if (language == nullptr || *language == kLanguageNone) return kMediaResultEmptyPath;
    bool available = false;
    if (CheckAvailableReceiveMedia(&available) != kMediaResultOk) return kMediaResultStatus;
    if (!available) return kMediaResultNotReady;

    // Everything below the media folder is deleted next: only a folder of
    // the program's own media folders is emptied.
    if (!IsOwnMediaFolder()) return kMediaResultOther;
    const std::string mediaFolder = GetMediaFolder();
    if (!DeleteFilesBelow(mediaFolder)) return kMediaResultOther;
    const std::string mediaFileFolder = (fs::path(mediaFolder) / kMediaFileFolderName).string();
    if (!EnsureFolder(mediaFileFolder)) return kMediaResultFolder;
    Store() = CMediaDataStore();
    // The store is read afresh: nothing earlier is left to settle.
    unconfirmed_.clear();

    const std::string popHeaderPath = (fs::path(mediaFileFolder) / kPopHeaderFileName).string();
    if (const uint32_t received = ReceivePrinterPopHeader(Connector(), popHeaderPath); received != kMediaResultOk) {
        return static_cast<int32_t>(received);
    }
    CPopHeader header;
    if (!ReadPopHeader(popHeaderPath, &header)) return kMediaResultFolder;
    Store().SetPopHeader(header);
    UsbProductIdText() = ProductIdText(header.GetProductId());

    const std::string mitMapPath = (fs::path(mediaFileFolder) / kMitMapFileName).string();
    if (Connector().ReceiveMitMapFile(mitMapPath) != CONNECT_OK) return kMediaResultReceive;
    Store().SetMitMapPath(mitMapPath);

    const std::vector<std::string> order = header.GetMediaOrder();
    std::map<std::string, std::string> archives;
    for (const std::string& key : order) {
        std::string name;
        if (const uint32_t named = ArchiveNameOf(key, name); named != kMediaResultOk) return named;
        if (!archives.emplace(key, (fs::path(mediaFileFolder) / name).string()).second) return kMediaResultOther;
    }

    if (qualityParameters) {
        try {
            ReceiveQualityParameterMedia(order, archives, *language);
            return kMediaResultOk;
        } catch (const QualityWayFailed&) {
            // The plain way below reads every media again.
        } catch (const ReceiveFailed& failure) {
            return failure.code;
        }
    }

    // One receive after the other, each closed before the next starts: the
    // open jobs listed before the first start stand for them all. The map
    // received above stays as it is while every media is read against it.
    const ScopedOpenJobs openJobs(Connector());
    const MitMapLookupsForRun mapLookups;
    for (const std::string& key : order) {
        const auto archive = archives.find(key);
        if (archive == archives.end()) return kMediaResultOther;
        if (Connector().ReceiveMiniPOP(archive->second, key) != CONNECT_OK) return kMediaResultReceive;
        CMiniPOP media(archive->second, {});
        if (ReadMiniPOP(archive->second, mitMapPath, media, *language) != kMediaResultOk) return kMediaResultFolder;
        Store().RemoveMiniPOP(media.GetMediaKey());
        if (!Store().AddMiniPOP(media.GetMediaKey(), media)) return kMediaResultEditRefused;
    }
    return kMediaResultOk;
}

void CPrinterMediaPresenter::ReceiveQualityParameterMedia(const std::vector<std::string>& order,
                                                          const std::map<std::string, std::string>& archives,
                                                          int32_t language)
{
    const std::string mediaFolder = GetMediaFolder();
    MediaQualityFileMap received;
    if (Connector().ReceiveMediaQualityParamFiles(mediaFolder, &received) != CONNECT_OK) {
        throw QualityWayFailed{kMediaResultOther};
    }
    // The map received before the sets is not written again while the media
    // are read against it.
    const MitMapLookupsForRun mapLookups;
    std::map<std::string, std::map<int32_t, std::string>> sets;
    for (auto& [name, items] : received) sets[Lower(name)] = std::move(items);
    const std::vector<ExpandedFile> files = ExpandedFilesBelow(mediaFolder);

    const std::string_view prefix = kMediaKeyPrefix;
    for (const std::string& key : order) {
        std::string name;
        if (ArchiveNameOf(key, name) != kMediaResultOk) throw QualityWayFailed{kMediaResultEditRefused};
        const std::string shortKey = key.substr(prefix.size());
        const MiniPopFiles found = ClassifyQualityFiles(files, shortKey);
        const auto archive = archives.find(key);
        if (archive == archives.end()) throw QualityWayFailed{kMediaResultOther};

        CMiniPOP media(archive->second, {});
        media.GetMitData() = CMitData(found.mit);
        const std::string& hmiPath = found.Hmi();
        media.GetHmiData() = CHmiData(hmiPath, found.hmn);
        media.SetHmi2FilePath(found.hmi2);
        media.SetHmi3FilePath(found.hmi3);

        MitItemMask mask;
        if (!GetMitParameterReadFlag(UsbProductIdText(), &mask)) {
            PRESENTER_LOG(APP_LOG_ERROR, kMediaResultFolder,
                          "A parameter associated with the specified USB-ProductID(%s) was not found.",
                          UsbProductIdText().c_str());
            throw ReceiveFailed{kMediaResultFolder};
        }
        const int32_t operatingMode = OperatingMode::GetMode();
        if (!hmiPath.empty() && ReadHmiData(media, hmiPath, &operatingMode) != PARSE_SUCCESS) {
            throw QualityWayFailed{kMediaResultFolder};
        }
        if (ReadMediaNames(media, found.hmn, language) != PARSE_SUCCESS) throw QualityWayFailed{kMediaResultFolder};
        if (ReadMitData(media, Store().GetMitMapPath(), found.mit, UsbProductIdText(), mask, language) !=
            PARSE_SUCCESS) {
            throw QualityWayFailed{kMediaResultFolder};
        }
        if (const auto set = sets.find(Lower(kCustomMediaArchivePrefix + shortKey)); set != sets.end()) {
            const auto item = [&](int32_t index) {
                const auto value = set->second.find(index);
                return value == set->second.end() ? std::string() : value->second;
            };
            media.SetMiniPopVersion(item(1));
            media.SetMiniPopFormatVersion(item(3));
            media.SetMiniPopPrefix(item(5));
        }
        if (!Store().AddMiniPOP(media.GetMediaKey(), media)) throw QualityWayFailed{kMediaResultEditRefused};
    }
}
