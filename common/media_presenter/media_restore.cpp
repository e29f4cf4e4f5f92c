// A backup's media set written back to the printer: prepared as one POP
// header per media (each adding that media), then sent as one list. The
// update-result dialog runs the two phases apart to show progress; the
// printer's media set afterwards is the backup's.
//
// The printer applies the list one media at a time, so each header lists
// only media whose archives the printer holds at that point, with checksums
// of those archives: the media restored so far, and the rest as the printer
// had them. Media only the printer holds go with the last header (earlier,
// one at a time, when the table has no room for them), so that a list that
// stops half-way loses nothing the printer held. Success is confirmed by the
// content of the printer's header, not its time alone: headers written in
// one second share it.
#include <algorithm>
#include <array>
#include <filesystem>
#include <cstdio>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <unordered_set>

#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/presenter_internal.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/restore_snapshots.h"
#include "common/media_presenter/sent_media_stamp.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kPhaseBoth = 0;
constexpr int32_t kPhasePrepare = 1;
constexpr int32_t kPhaseSend = 2;

constexpr const char* kBackupCopySuffix = "_backup.amb";
constexpr const char* kImportWorkingFile = "mif.am1x";
constexpr const char* kSendPopHeaderSuffix = "_send-pop-header.xml";

// Removes the media's key, hidden flag and checksum; all three must go.
bool RemoveFromHeader(CPopHeader& header, const std::string& key)
{
    const bool keyRemoved = header.RemoveMediaKey(key);
    const bool flagRemoved = header.RemoveHiddenFlag(key);
    const bool checksumRemoved = header.RemoveChecksum(key);
    return keyRemoved && flagRemoved && checksumRemoved;
}

std::string JoinKeys(const std::vector<std::string>& keys)
{
    std::string text;
    for (const std::string& key : keys) text += (text.empty() ? "" : " ") + key;
    return text.empty() ? "-" : text;
}

// Headers that differ only in their media list, made from one the media
// library wrote. The library rewrites a header in place: it sets four
// values, replaces the list's elements and saves formatted. Once a file has
// been through that (the first header of a restore), what it writes on it
// keeps every byte outside the list's elements, and those elements come out
// unformatted, one after the other. So a later header of the same time is
// the library's file with its list's elements exchanged, as long as each
// element is written here exactly as the library writes it: that is checked
// on the library's own file, and keys that would need escaping are left to
// the library.
class HeaderTemplate {
public:
    // From a file the library wrote for `header`: false, and nothing
    // taken, unless the file's list ends in exactly the elements
    // AppendElements() gives for it.
    bool Take(const std::string& bytes, const CPopHeader& header)
    {
        valid_ = false;
        std::string listed;
        if (!AppendElements(header, listed)) return false;
        const size_t elements = listed.size();
        listed += kListEnd;
        const size_t at = bytes.find(listed);
        if (at == std::string::npos || bytes.rfind(listed) != at) return false;
        head_ = bytes.substr(0, at);
        tail_ = bytes.substr(at + elements);
        dbFormatVer_ = header.GetDbFormatVer();
        productId_ = header.GetProductId();
        maxMediumNum_ = header.GetMaxMediumNum();
        popDbTime_ = header.GetPopDbTime();
        valid_ = true;
        return true;
    }

    // Puts into `bytes` the file the library would write for the header of
    // the step; false when this template cannot tell. The buffer is the
    // caller's, so that its memory serves header after header.
    bool Make(const RestoreSnapshots& snapshots, size_t step, std::string& bytes) const
    {
        if (!valid_ || snapshots.DbFormatVer() != dbFormatVer_ || snapshots.ProductId() != productId_ ||
            snapshots.MaxMediumNum() != maxMediumNum_ || snapshots.Time(step) != popDbTime_)
            return false;
        bytes.clear();
        bytes.reserve(head_.size() + tail_.size() + snapshots.ListedBackupCount(step) * kElementChars);
        bytes += head_;
        bool written = true;
        snapshots.ForEachListed(step, [&](const std::string& key, int32_t hidden, const std::string& checksum) {
            written = written && AppendElement(key, hidden, checksum, bytes);
        });
        if (!written) return false;
        bytes += tail_;
        return true;
    }

private:
    static constexpr std::string_view kListEnd = "</ulvo:papertype_info_list>";
    // The library's room for a key, its end included.
    static constexpr size_t kMediaKeyChars = 256;
    // More than one element takes with a key of the usual length, to size
    // the file at once.
    static constexpr size_t kElementChars = 200;

    // Characters an attribute value carries as they are. Every key of every
    // header passes here, tens of thousands per restore: one look-up per
    // character.
    static bool Plain(const std::string& text)
    {
        static const std::array<bool, 256> plain = [] {
            std::array<bool, 256> table{};
            for (int c = 0x20; c < 0x7F; ++c)
                table[static_cast<size_t>(c)] = c != '&' && c != '<' && c != '>' && c != '"';
            return table;
        }();
        return !text.empty() && text.size() < kMediaKeyChars &&
               std::all_of(text.begin(), text.end(), [](char c) { return plain[static_cast<unsigned char>(c)]; });
    }

    // A checksum as the library writes it: four upper-case hexadecimal digits.
    static bool Canonical(const std::string& checksum)
    {
        return checksum.size() == 4 && std::all_of(checksum.begin(), checksum.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        });
    }

    // Appends one element of the list as the library writes it; false when
    // it is not for this template to write.
    static bool AppendElement(const std::string& key, int32_t hidden, const std::string& checksum, std::string& text)
    {
        static constexpr std::string_view kOpen = "<ulvo:papertype_info id=\"";
        static constexpr std::string_view kShown = "\"><ulvo:visible>ON</ulvo:visible><ulvo:checksum>";
        static constexpr std::string_view kHidden = "\"><ulvo:visible>OFF</ulvo:visible><ulvo:checksum>";
        static constexpr std::string_view kClose = "</ulvo:checksum></ulvo:papertype_info>";
        if (!Plain(key) || !Canonical(checksum)) return false;
        text += kOpen;
        text += key;
        text += hidden == CPopHeader::kShown ? kShown : kHidden;
        text += checksum;
        text += kClose;
        return true;
    }

    // Appends the list's elements as the library writes them; false when
    // one of them is not for this template to write.
    static bool AppendElements(const CPopHeader& header, std::string& text)
    {
        for (const std::string& key : header.GetMediaOrder()) {
            const auto flag = header.GetHiddenFlags().find(key);
            const auto checksum = header.GetChecksums().find(key);
            if (flag == header.GetHiddenFlags().end() || checksum == header.GetChecksums().end() ||
                !AppendElement(key, flag->second, checksum->second, text))
                return false;
        }
        return true;
    }

    bool valid_ = false;
    std::string head_;
    std::string tail_;
    std::string dbFormatVer_;
    int32_t productId_ = 0;
    int32_t maxMediumNum_ = 0;
    int32_t popDbTime_ = 0;
};

}  // namespace

int32_t CPrinterMediaPresenter::RestoreMedia(const std::string& backupFilePath, int32_t* mediaCount,
                                             int32_t languageId, int32_t phase, const std::string& usbProductId,
                                             bool deleteSource)
{
    if (backupFilePath.empty()) return kMediaResultEmptyPath;
    if (phase != kPhaseBoth && phase != kPhasePrepare && phase != kPhaseSend) return kMediaResultOther;
    const std::string mediaFolder = GetMediaFolder();
    const std::string customFolder = JoinPath(mediaFolder, media_transfer::kCustomFolderName);
    if (!EnsureFolder(customFolder)) return kMediaResultOther;
    const std::string workingPath = JoinPath(customFolder, kPopHeaderFileName);
    if (!RemoveOldFile(workingPath)) return kMediaResultOther;

    if (phase != kPhaseSend) {
        // Nothing reaches the printer before the list: a preparation that
        // fails leaves the store describing the printer, as it did, so that
        // the next send is not refused for a database the printer never had.
        const CMediaDataStore kept = Store();
        const CPopHeader keptUnconfirmedHeader = unconfirmedStoreHeader_;
        const std::vector<UnconfirmedOutcome> keptUnconfirmed = unconfirmed_;
        unconfirmed_.clear();
        const int32_t prepared =
            PrepareRestore(backupFilePath, mediaCount, languageId, usbProductId, deleteSource, workingPath);
        if (prepared != kMediaResultOk) {
            Store() = kept;
            unconfirmedStoreHeader_ = keptUnconfirmedHeader;
            unconfirmed_ = keptUnconfirmed;
            return prepared;
        }
        if (phase == kPhasePrepare) return prepared;
    }

    if (restoreEntries_.empty() || restoreSnapshots_.size() != restoreEntries_.size()) return kMediaResultSendFailed;
    if (!maskSetName_.empty() && SendMaskData(maskSetName_) != kMediaResultOk) return kMediaResultSendFailed;
    const CONNECT_STATUS status = connector_.SendMediaDataList(RestoreItems(), restoreBasePath_);
    const bool sent = status == CONNECT_OK;
    if (sent) {
        EditedMediaKeys().clear();
        PutConvertedMediaIdList({});
        pendingDeletions_.clear();
    }
    const int32_t confirmed = ConfirmRestore(sent, workingPath);
    return confirmed == kMediaResultOk ? confirmed : Refusal(status, confirmed);
}

int32_t CPrinterMediaPresenter::ConfirmRestore(bool sent, const std::string& workingPath)
{
    // What the store takes on for each header the printer may hold.
    const std::string storePath = Store().GetPopHeader().GetPath();
    const auto holding = [storePath](const CPopHeader& header) {
        return [stored = WithHeaderPath(header, storePath)](CPrinterMediaPresenter& presenter) {
            presenter.Store().SetPopHeader(stored);
        };
    };
    CPopHeader held;
    if (const int32_t read = ConfirmPrinterHeader(workingPath, held); read != kMediaResultOk) {
        std::vector<UnconfirmedOutcome> outcomes{{restoreBefore_, holding(restoreBefore_)}};
        for (size_t step = 0; step < restoreSnapshots_.size(); ++step) {
            const CPopHeader snapshot = restoreSnapshots_[step];
            outcomes.push_back({snapshot, holding(snapshot)});
        }
        LeaveUnconfirmed(std::move(outcomes));
        return sent ? read : kMediaResultSendFailed;
    }
    if (SameMediaDatabase(held, restoreSnapshots_.back())) return kMediaResultOk;

    // The store says what the printer holds; the log says how far it got.
    Store().SetPopHeader(WithHeaderPath(held, storePath));
    size_t taken = 0;
    while (taken < restoreSnapshots_.size() && !SameMediaDatabase(held, restoreSnapshots_[taken])) ++taken;
    if (taken == restoreSnapshots_.size() && !SameMediaDatabase(held, restoreBefore_)) {
        PRESENTER_LOG(0, 0, "RestoreMedia: the printer holds a media table the restore did not send.");
    } else {
        const size_t count = taken == restoreSnapshots_.size() ? 0 : taken + 1;
        const std::unordered_set<std::string> heldKeys(held.GetMediaOrder().begin(), held.GetMediaOrder().end());
        std::vector<std::string> removed;
        for (const std::string& key : restoreBefore_.GetMediaOrder())
            if (heldKeys.count(key) == 0) removed.push_back(key);
        const std::vector<std::string> missing(restoreMediaKeys_.begin() + static_cast<std::ptrdiff_t>(count),
                                               restoreMediaKeys_.end());
        PRESENTER_LOG(0, 0, "RestoreMedia: the printer took %zu of %zu media. removed[%s] missing[%s]", count,
                      restoreSnapshots_.size(), JoinKeys(removed).c_str(), JoinKeys(missing).c_str());
        // The prepared headers describe a printer that no longer is: a
        // retry prepares again.
        if (count > 0) ClearRestoreLists();
    }
    return sent ? kMediaResultDbTime : kMediaResultSendFailed;
}

int32_t CPrinterMediaPresenter::PrepareRestore(const std::string& backupFilePath, int32_t* mediaCount,
                                               int32_t languageId, const std::string& usbProductId,
                                               bool deleteSource, const std::string& workingPath)
{
    restoredMediaIds_.clear();
    // The printer's header as the caller just received it, when it lets the
    // restore start from that (the batch restore): taken before its file
    // below the media folder makes way for the backup's.
    std::optional<CPopHeader> receivedHeader;
    std::string receivedBytes;
    if (restoreTakesReceivedHeader_) {
        receivedHeader = Store().GetPopHeader();
        if (receivedHeader->GetPath().empty() || !ReadBytes(receivedHeader->GetPath(), receivedBytes))
            return kMediaResultFolder;
    }
    if (const int32_t ready = SendReadiness(*this); ready != 0) return ready;
    const std::string mediaFolder = GetMediaFolder();
    const std::string workFolder = JoinPath(mediaFolder, kMediaFileFolderName);
    if (!EnsureFolder(workFolder)) return kMediaResultFolder;

    std::string model;
    GetDeviceName(model);
    const std::string copyName = model + kBackupCopySuffix;
    // The model name comes from the printer: it must name one file here.
    if (!platform::IsPlainFileName(copyName)) return kMediaResultFolder;
    const std::string copyPath = JoinPath(mediaFolder, copyName);
    std::error_code error;
    const bool givenIsCopy = fs::equivalent(backupFilePath, copyPath, error);
    if (!givenIsCopy) {
        if (!RemoveOldFile(copyPath)) return kMediaResultOther;
        error.clear();
        if (!fs::copy_file(backupFilePath, copyPath, error) || error) return kMediaResultOther;
        if (deleteSource && !RemoveOldFile(backupFilePath)) return kMediaResultOther;
    }
    if (!DeleteFilesBelow(workFolder)) return kMediaResultOther;

    Store() = CMediaDataStore();
    std::string printerVersionText;
    if (connector_.ReceiveMitFormatVersion(&printerVersionText) != CONNECT_OK) return kMediaResultReceive;
    uint32_t printerVersion = 0;
    if (!media_transfer::DecimalVersion(printerVersionText, printerVersion)) return kMediaResultReceive;

    ImportReadsNamesOnly() = restoreNamesOnly_;
    const int32_t imported =
        ImportMediaFile(copyPath, kMediaSetBackup, languageId, printerVersionText, usbProductId, {});
    ImportReadsNamesOnly() = false;
    if (imported == kMediaResultFormatNewer || imported == kMediaResultFormatOlder) return imported;
    if (imported != kMediaResultOk) return kMediaResultFolder;
    if (!givenIsCopy && !RemoveOldFile(copyPath)) return kMediaResultOther;
    if (!RemoveOldFile(JoinPath(mediaFolder, kImportWorkingFile))) return kMediaResultOther;

    const CPopHeader importedHeader = Store().GetPopHeader();
    const std::vector<std::string> backupOrder = importedHeader.GetMediaOrder();
    if (mediaCount != nullptr) *mediaCount = static_cast<int32_t>(backupOrder.size());
    if (backupOrder.empty() || static_cast<long>(backupOrder.size()) > importedHeader.GetMaxMediumNum())
        return kMediaResultFolder;

    CPopHeader working(workingPath);
    // The printer's header the list's first header is made from, which the
    // list's job checks the printer still holds; none when it had none.
    std::string basePath;
    if (receivedHeader) {
        // The printer holds it still, as far as a second request would tell:
        // nothing went to the printer since, and the list's job checks that
        // the printer holds the base before it changes anything.
        if (!WriteBytes(workingPath, receivedBytes)) return kMediaResultFolder;
        working = WithHeaderPath(*receivedHeader, workingPath);
        basePath = JoinPath(fs::path(workingPath).parent_path().string(), kBasePopHeaderFileName);
        if (!KeepBasePopHeader(workingPath, basePath)) return kMediaResultFolder;
    } else if (const CONNECT_STATUS received = connector_.ReceivePopHeader(workingPath, false);
               received == CONNECT_ERR_RECEIVE_MEDIA || received == CONNECT_ERR_POP_HEADER_REFUSED) {
        // The printer has no header to give: the backup's own, emptied,
        // is rebuilt one media at a time.
        error.clear();
        if (!fs::copy_file(importedHeader.GetPath(), workingPath, fs::copy_options::overwrite_existing, error) ||
            error)
            return kMediaResultFolder;
        if (!ReadPopHeader(workingPath, &working)) return kMediaResultFolder;
        for (const std::string& key : backupOrder) {
            if (!RemoveFromHeader(working, key)) return kMediaResultEditRefused;
        }
    } else if (received == CONNECT_OK) {
        if (!ReadPopHeader(workingPath, &working)) return kMediaResultFolder;
        basePath = JoinPath(fs::path(workingPath).parent_path().string(), kBasePopHeaderFileName);
        if (!KeepBasePopHeader(workingPath, basePath)) return kMediaResultFolder;
    } else {
        return kMediaResultReceive;
    }

    // Looked up once per media and once per media of every header: sets,
    // so that a restore of a full table stays quick.
    const std::unordered_set<std::string> printerKeys(working.GetMediaOrder().begin(), working.GetMediaOrder().end());
    const std::unordered_set<std::string> backupKeys(backupOrder.begin(), backupOrder.end());
    std::vector<std::string> common;
    std::vector<std::string> added;
    for (const std::string& key : backupOrder) (printerKeys.count(key) != 0 ? common : added).push_back(key);
    const std::unordered_set<std::string> commonKeys(common.begin(), common.end());
    std::vector<std::string> printerOnly;
    for (const std::string& key : working.GetMediaOrder())
        if (backupKeys.count(key) == 0) printerOnly.push_back(key);
    ClearRestoreLists();
    const CPopHeader before = working;

    // The first common media comes first, as it keeps its place; then the
    // new ones; then the other common ones.
    std::vector<std::string> sendOrder;
    if (!common.empty()) sendOrder.push_back(common.front());
    sendOrder.insert(sendOrder.end(), added.begin(), added.end());
    if (common.size() > 1) sendOrder.insert(sendOrder.end(), common.begin() + 1, common.end());

    std::map<std::string, std::string> newChecksums;
    RestoreSnapshots snapshots(importedHeader.GetPath(), before, importedHeader, common, printerOnly,
                               sendOrder.size());
    HeaderTemplate made;
    // This header's file and the one before it.
    std::string bytes;
    std::string previous;
    // The working file holds an older header than `previous`.
    bool workingBehind = false;
    for (size_t i = 0; i < sendOrder.size(); ++i) {
        const std::string& key = sendOrder[i];
        const bool isCommon = commonKeys.count(key) != 0;
        const auto found = Store().GetMediaMap().find(key);
        if (found == Store().GetMediaMap().end()) return kMediaResultFolder;
        const std::string archivePath = found->second.GetArchivePath();
        uint32_t mediaVersion = 0;
        if (!media_transfer::DecimalVersion(found->second.GetMiniPopFormatVersion(), mediaVersion)) return kMediaResultFolder;

        // A common media is told as the backup told it, a new one by the
        // model's own rule.
        const bool special = isCommon ? media_transfer::IsConvertedCalibrationMedia(*this, UsbProductIdText(), key)
                                      : IsSpecialCalibrationMedia(key);
        if (special) {
            int32_t lowered = 0;
            if (const uint32_t shifted = LowerMiniPopFormatVersion(archivePath, key, lowered); shifted != 0)
                return static_cast<int32_t>(shifted);
            mediaVersion = lowered;
            std::string maskPath;
            if (const int32_t maskFound = FindMaskSetFile(JoinPath(mediaFolder, kMediaFileFolderName),
                                                           JoinPath(mediaFolder, kMediaFileFolderName), maskPath);
                maskFound != 0)
                return maskFound;
            maskSetName_ = maskPath;
        }
        if (mediaVersion > printerVersion) return kMediaResultFormatNewer;
        if (mediaVersion < printerVersion) return special ? kMediaResultOlderWithMask : kMediaResultFormatOlder;

        uint16_t byteSum = 0;
        if (ComputeMediaChecksum(key, byteSum) != kMediaResultOk) return kMediaResultChecksum;
        const uint32_t now = PopDbTimeNow(GetClock());
        const std::string checksum = SentMediaChecksumText(byteSum, now);
        newChecksums[key] = checksum;

        // The printer's header after this media: the backup's order of the
        // media it then holds, its own media after them as far as the table
        // has room (none after the last media).
        if (!snapshots.Add(key, checksum, static_cast<int32_t>(now))) return kMediaResultEditRefused;
        if (static_cast<uint32_t>(snapshots.ListedBackupCount(i)) > static_cast<uint32_t>(before.GetMaxMediumNum()))
            return kMediaResultEditRefused;
        // Each header is the library's rewrite of the one before it; the
        // template makes those it can tell, the library the others (on the
        // header before, as always).
        if (made.Make(snapshots, i, bytes)) {
            workingBehind = true;
        } else {
            const CPopHeader snapshot = snapshots[i];
            if (workingBehind && !WriteBytes(workingPath, previous)) return kMediaResultWrite;
            if (!WritePopHeader(workingPath, snapshot)) return kMediaResultWrite;
            workingBehind = false;
            if (!ReadBytes(workingPath, bytes)) return kMediaResultFolder;
            // The first header takes the printer's file into the library's
            // form; from the second on, the form holds.
            if (i > 0) made.Take(bytes, snapshot);
        }

        const std::string sendPath = JoinPath(JoinPath(mediaFolder, media_transfer::kCustomFolderName),
                                              std::to_string(i) + kSendPopHeaderSuffix);
        if (!RemoveOldFile(sendPath)) return kMediaResultOther;
        if (!WriteBytes(sendPath, bytes)) return kMediaResultFolder;
        previous.swap(bytes);
        AppendRestoreItem(key, sendPath, archivePath);
    }
    // The working header ends as the last one, as the library left it.
    if (workingBehind && !WriteBytes(workingPath, previous)) return kMediaResultWrite;
    // The store holds what the printer will hold once the list is through.
    Store().SetPopHeader(snapshots.back());
    restoreBefore_ = before;
    restoreSnapshots_ = std::move(snapshots);
    restoreBasePath_ = basePath;
    sentChecksums_ = std::move(newChecksums);
    BuildRestoreEntries();

    if (const int32_t ready = SendReadiness(*this); ready != 0) return ready;
    restoredMediaIds_ = backupOrder;
    return kMediaResultOk;
}
