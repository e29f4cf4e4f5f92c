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
    const std::string customFolder = JoinPath(GetMediaFolder(), media_transfer::kCustomFolderName);
    if (!EnsureFolder(customFolder)) return kMediaResultOther;
    const std::string confirmPath = JoinPath(customFolder, kPopHeaderFileName);
    if (!RemoveOldFile(confirmPath)) return kMediaResultOther;
    if (const int32_t ready = SendReadiness(*this); ready != 0) return ready;
    if (connector_.ReceivePopHeader(confirmPath, false) != CONNECT_OK) return kMediaResultReceive;
    // The header sent is made from this one: the job checks that the
    // printer still holds it once it is open.
    const std::string basePath = JoinPath(customFolder, kBasePopHeaderFileName);
    if (!KeepBasePopHeader(confirmPath, basePath)) return kMediaResultFolder;
    CPopHeader printerHeader(confirmPath);
    if (!ReadPopHeader(confirmPath, &printerHeader)) return kMediaResultFolder;
    SettleUnconfirmed(printerHeader);

    CPopHeader working = Store().GetPopHeader();
    // A header read without its path came from the printer's header received
    // into "mediaFile", where the local copy of the printer's media is kept.
    const std::string localPath = working.GetPath().empty()
                                      ? JoinPath(JoinPath(GetMediaFolder(), kMediaFileFolderName), kPopHeaderFileName)
                                      : working.GetPath();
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
    // What the presenter takes on when the printer holds `header`: the
    // header, and the first `mediaTaken` sent media are no longer edited.
    // Every header sent lacks the deleted media.
    const auto takeOn = [sendKeys, deletions = pendingDeletions_, localPath](const CPopHeader& header,
                                                                            size_t mediaTaken) {
        return [=](CPrinterMediaPresenter& presenter) {
            presenter.Store().SetPopHeader(header);
            std::vector<std::string>& edited = presenter.EditedMediaKeys();
            for (size_t i = 0; i < mediaTaken && i < sendKeys.size(); ++i) std::erase(edited, sendKeys[i]);
            for (const std::string& key : deletions) {
                std::erase(edited, key);
                std::erase(presenter.pendingDeletions_, key);
            }
            presenter.WritePopHeader(localPath, header);
        };
    };

    if (sendKeys.empty()) {
        working.SetPopDbTime(static_cast<int32_t>(PopDbTimeNow(GetClock())));
        if (!WritePopHeader(localPath, working)) return failed(kMediaResultWrite);
        const CONNECT_STATUS status = connector_.SendPopHeader(localPath, basePath);
        const int32_t confirmed = ConfirmOutcome(status == CONNECT_OK, confirmPath, {{working, takeOn(working, 0)}});
        return confirmed == kMediaResultOk ? confirmed : failed(Refusal(status, confirmed));
    }

    std::vector<MediaDataItem> items;
    // The printer applies the list one media at a time: after the i-th it
    // holds the i-th snapshot.
    std::vector<UnconfirmedOutcome> snapshots;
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
        snapshots.push_back({working, takeOn(working, i + 1)});
    }

    if (const int32_t ready = SendReadiness(*this); ready != 0) return failed(ready);
    const CONNECT_STATUS status = connector_.SendMediaDataList(items, basePath);
    const int32_t confirmed = ConfirmOutcome(status == CONNECT_OK, confirmPath, std::move(snapshots));
    return confirmed == kMediaResultOk ? confirmed : failed(Refusal(status, confirmed));
}
