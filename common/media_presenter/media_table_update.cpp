// The user's changes to a printer's media list sent in one step: the
// store's POP header, alone or with the archives of the edited media.
//
// The edited keys, the pending deletions and the store's header change only
// for what the printer confirmed it holds, so a failed update can be sent
// again without losing the user's edits.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/presenter_internal.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/sent_media_stamp.h"

namespace fs = std::filesystem;

namespace {

constexpr CMitData::MitParamId kParamDeleteProtection = CMitData::MitParamId(5);
constexpr const char* kCustomMediumCategory = "14";
constexpr int32_t kLanguageEnglish = 1;
constexpr const char* kSendPopHeaderSuffix = "_send-pop-header.xml";

}  // namespace

int32_t CPrinterMediaPresenter::DeleteMedia(const std::string& mediaKey)
{
    if (mediaKey.empty()) return kMediaResultEmptyPath;
    std::string protection;
    if (PullMitParam(mediaKey, kParamDeleteProtection, protection) != kMediaResultOk) return kMediaResultEditRefused;
    if (protection != "0") return kMediaResultProtected;
    if (!::DeleteMedia(Store(), mediaKey)) return kMediaResultOther;
    AddPendingDeletion(mediaKey);
    return kMediaResultOk;
}

int32_t CPrinterMediaPresenter::UpdateEditMediaTable(int32_t languageId)
{
    CPopHeader working = Store().GetPopHeader();
    // A header read without its path came from the printer's header received
    // into "mediaFile", where the local copy of the printer's media is kept.
    const std::string localPath = working.GetPath().empty()
                                      ? JoinPath(JoinPath(GetMediaFolder(), kMediaFileFolderName), kPopHeaderFileName)
                                      : working.GetPath();
    const std::string customFolder = JoinPath(GetMediaFolder(), media_transfer::kCustomFolderName);
    if (!EnsureFolder(customFolder)) return kMediaResultOther;
    const std::string confirmPath = JoinPath(customFolder, kPopHeaderFileName);
    if (!RemoveOldFile(confirmPath)) return kMediaResultOther;
    if (const int32_t ready = SendReadiness(*this); ready != 0) return ready;
    if (connector_.ReceivePopHeader(confirmPath, false) != CONNECT_OK) return kMediaResultReceive;
    CPopHeader printerHeader(confirmPath);
    if (!ReadPopHeader(confirmPath, &printerHeader)) return kMediaResultFolder;
    if (printerHeader.GetPopDbTime() != working.GetPopDbTime()) return kMediaResultDbTime;

    std::vector<std::string> sendKeys;
    for (const std::string& key : GetEditedMediaIdList()) {
        if (std::find(pendingDeletions_.begin(), pendingDeletions_.end(), key) == pendingDeletions_.end())
            sendKeys.push_back(key);
    }

    // The local header file holds what is being sent; on any failure it is
    // put back to the store's header, which the printer still holds.
    const auto failed = [&](int32_t code) {
        WritePopHeader(localPath, Store().GetPopHeader());
        return code;
    };
    // What the printer took: the header it confirmed, and how many of the
    // sent media it holds.
    const auto commit = [&](const CPopHeader& header, size_t mediaTaken) {
        CMediaDataStore& store = Store();
        store.SetPopHeader(header);
        std::vector<std::string>& edited = EditedMediaKeys();
        for (size_t i = 0; i < mediaTaken && i < sendKeys.size(); ++i) std::erase(edited, sendKeys[i]);
        // Every header sent lacks the deleted media.
        for (const std::string& key : pendingDeletions_) std::erase(edited, key);
        pendingDeletions_.clear();
        if (mediaTaken == sendKeys.size()) edited.clear();
        WritePopHeader(localPath, header);
    };

    if (sendKeys.empty()) {
        working.SetPopDbTime(static_cast<int32_t>(PopDbTimeNow(GetClock())));
        if (!WritePopHeader(localPath, working)) return failed(kMediaResultWrite);
        if (connector_.SendPopHeader(localPath) != CONNECT_OK) {
            CPopHeader held;
            if (ReadBackPrinterPopHeader(connector_, confirmPath, held) == kMediaResultOk &&
                SameMediaDatabase(held, working)) {
                commit(working, 0);
                return kMediaResultOk;
            }
            return failed(kMediaResultSendFailed);
        }
        CPopHeader confirmed;
        if (const int32_t received = ReadBackPrinterPopHeader(connector_, confirmPath, confirmed); received != 0)
            return failed(received);
        if (confirmed.GetPopDbTime() != working.GetPopDbTime()) return failed(kMediaResultDbTime);
        commit(working, 0);
        return kMediaResultOk;
    }

    std::vector<MediaDataItem> items;
    std::vector<CPopHeader> snapshots;
    for (size_t i = 0; i < sendKeys.size(); ++i) {
        const std::string& key = sendKeys[i];
        const auto found = Store().GetMediaMap().find(key);
        if (found == Store().GetMediaMap().end()) return failed(kMediaResultWrite);
        const std::string archivePath = found->second.GetArchivePath();
        std::string category;
        if (PullHmiParam(key, 0, category) != kMediaResultOk) return failed(kMediaResultEditRefused);
        if (archivePath.empty()) return failed(kMediaResultWrite);
        // A custom media carries its English names whatever the language.
        if (category == kCustomMediumCategory && WriteMiniPOP(archivePath, nullptr, key, kLanguageEnglish) != 0)
            return failed(kMediaResultWrite);
        if (WriteMiniPOP(archivePath, nullptr, key, languageId) != 0) return failed(kMediaResultWrite);

        uint16_t byteSum = 0;
        if (SumArchiveBytes(archivePath, byteSum) != kMediaResultOk) return failed(kMediaResultChecksum);
        const uint32_t now = PopDbTimeNow(GetClock());
        working.RemoveChecksum(key);
        if (!working.AddChecksum(key, SentMediaChecksumText(byteSum, now))) return failed(kMediaResultEditRefused);
        working.SetPopDbTime(static_cast<int32_t>(now));
        if (!WritePopHeader(localPath, working)) return failed(kMediaResultWrite);

        const std::string snapshotPath = JoinPath(customFolder, std::to_string(i) + kSendPopHeaderSuffix);
        if (!RemoveOldFile(snapshotPath)) return failed(kMediaResultOther);
        std::error_code error;
        if (!fs::copy_file(localPath, snapshotPath, error) || error) return failed(kMediaResultFolder);
        items.push_back({key, snapshotPath, archivePath});
        snapshots.push_back(working);
    }

    if (const int32_t ready = SendReadiness(*this); ready != 0) return failed(ready);
    if (connector_.SendMediaDataList(items) != CONNECT_OK) {
        // The printer applies the list one media at a time: it may hold the
        // first few. The earliest snapshot equal to its header says how many.
        CPopHeader held;
        if (ReadBackPrinterPopHeader(connector_, confirmPath, held) == kMediaResultOk) {
            for (size_t i = 0; i < snapshots.size(); ++i) {
                if (!SameMediaDatabase(held, snapshots[i])) continue;
                commit(snapshots[i], i + 1);
                if (i + 1 == snapshots.size()) return kMediaResultOk;
                return kMediaResultSendFailed;
            }
        }
        return failed(kMediaResultSendFailed);
    }
    CPopHeader confirmed;
    if (const int32_t received = ReadBackPrinterPopHeader(connector_, confirmPath, confirmed); received != 0)
        return failed(received);
    if (confirmed.GetPopDbTime() != working.GetPopDbTime()) return failed(kMediaResultDbTime);
    commit(working, sendKeys.size());
    return kMediaResultOk;
}
