// One media sent to the printer, and the printer's mask set sent before it.
//
// The send works on a copy of the store: the new media, its checksum and
// the new database time reach the store only once the printer's POP header
// read back shows that the printer took them. A store that kept a database
// the printer never got would refuse every later send with 16; one that
// missed a database the printer did take would too. When the header cannot
// be read back, what was sent is kept as an unconfirmed outcome, and the
// next send or update settles it against the printer's header first.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "common/foundation/program_libraries.h"
#include "common/media_presenter/media_transfer_internal.h"
#include "common/media_presenter/presenter_internal.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/sent_media_stamp.h"
#include "platform/folders.h"
#include "src/quibmedia/qunbclMedia.h"

namespace fs = std::filesystem;

namespace {

// Paths of this length do not fit the copy's buffer and are refused.
constexpr size_t kMaxPathLength = 260;


constexpr const char* kMaskDataFormat = "mask";
constexpr const char* kMaskIdParam = "ulvo:mask_id";

// The mask data may take long to apply: the job's requests wait longer.
const PrinterConnectExtension kMaskRetryOverride{60, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

// A printer busy with what it was just sent may refuse to show its header
// for a spell: the header is read back again, a pause apart, for this long.
constexpr std::chrono::seconds kConfirmWindow{60};
constexpr std::chrono::seconds kConfirmPause{2};

int32_t CompareFormatVersions(uint32_t media, uint32_t printer, bool maskSetFlag)
{
    if (media > printer) return kMediaResultFormatNewer;
    if (media < printer) return maskSetFlag ? kMediaResultOlderWithMask : kMediaResultFormatOlder;
    return kMediaResultOk;
}

}  // namespace

int32_t ReadBackPrinterPopHeader(CPrinterConnector& connector, const std::string& path, CPopHeader& out)
{
    if (!RemoveOldFile(path)) return kMediaResultOther;
    if (connector.ReceivePopHeader(path, false) != CONNECT_OK) return kMediaResultReceive;
    return LoadPopHeaderFile(path, out) == kMediaResultOk ? kMediaResultOk : kMediaResultFolder;
}

int32_t Refusal(int32_t sendStatus, int32_t confirmed)
{
    return sendStatus == CONNECT_ERR_BASE_CHANGED ? static_cast<int32_t>(kMediaResultDbTime) : confirmed;
}

int32_t SendReadiness(CPrinterMediaQueries& printer)
{
    bool available = false;
    if (printer.CheckAvailableSendMedia(&available) != kMediaResultOk) return kMediaResultStatus;
    return available ? kMediaResultOk : kMediaResultNotReady;
}

void CPrinterMediaPresenter::LeaveUnconfirmed(std::vector<UnconfirmedOutcome> outcomes)
{
    unconfirmedStoreHeader_ = Store().GetPopHeader();
    unconfirmed_ = std::move(outcomes);
}

void CPrinterMediaPresenter::SettleUnconfirmed(const CPopHeader& printerHeader)
{
    std::vector<UnconfirmedOutcome> outcomes = std::move(unconfirmed_);
    unconfirmed_.clear();
    // Changes made to the store since would be overwritten: the database
    // check refuses the step instead, and a fresh read settles it.
    if (outcomes.empty() || !SameMediaDatabase(Store().GetPopHeader(), unconfirmedStoreHeader_)) return;
    for (UnconfirmedOutcome& outcome : outcomes) {
        if (!SameMediaDatabase(printerHeader, outcome.header)) continue;
        PRESENTER_LOG(1, 0, "the printer holds what an unconfirmed step sent; the store takes it on.");
        outcome.takeOn(*this);
        return;
    }
}

int32_t CPrinterMediaPresenter::ConfirmPrinterHeader(const std::string& path, CPopHeader& out)
{
    const platform::Clock::SteadyTime until = GetClock().Now() + kConfirmWindow;
    for (;;) {
        const int32_t read = ReadBackPrinterPopHeader(connector_, path, out);
        if (read == kMediaResultOk || connector_.StopAsked() || GetClock().Now() + kConfirmPause > until) return read;
        GetClock().Sleep(kConfirmPause);
    }
}

int32_t CPrinterMediaPresenter::SettleWithPrinter()
{
    const std::string customFolder = JoinPath(GetMediaFolder(), media_transfer::kCustomFolderName);
    if (!EnsureFolder(customFolder)) return kMediaResultOther;
    const std::string path = JoinPath(customFolder, kPopHeaderFileName);
    CPopHeader held;
    if (const int32_t read = ReadBackPrinterPopHeader(connector_, path, held); read != kMediaResultOk) return read;
    SettleUnconfirmed(held);
    // The store keeps its own header file; only the table is the printer's.
    Store().SetPopHeader(WithHeaderPath(held, Store().GetPopHeader().GetPath()));
    return kMediaResultOk;
}

std::string CPrinterMediaPresenter::SentChecksum(const std::string& key) const
{
    const auto sent = sentChecksums_.find(key);
    return sent == sentChecksums_.end() ? std::string() : sent->second;
}

bool CPrinterMediaPresenter::KeepBasePopHeader(const std::string& received, const std::string& base)
{
    std::error_code error;
    return fs::copy_file(received, base, fs::copy_options::overwrite_existing, error) && !error;
}

int32_t CPrinterMediaPresenter::ConfirmOutcome(bool sent, const std::string& confirmPath,
                                               std::vector<UnconfirmedOutcome> outcomes, CPopHeader* confirmed)
{
    CPopHeader held;
    if (!EnsureFolder(fs::path(confirmPath).parent_path().string())) {
        LeaveUnconfirmed(std::move(outcomes));
        return kMediaResultOther;
    }
    if (const int32_t read = ConfirmPrinterHeader(confirmPath, held); read != kMediaResultOk) {
        LeaveUnconfirmed(std::move(outcomes));
        return sent ? read : kMediaResultSendFailed;
    }
    for (size_t i = 0; i < outcomes.size(); ++i) {
        if (!SameMediaDatabase(held, outcomes[i].header)) continue;
        if (!sent) PRESENTER_LOG(1, 0, "the printer took %zu of %zu steps although the send failed.", i + 1,
                                 outcomes.size());
        outcomes[i].takeOn(*this);
        if (i + 1 == outcomes.size()) {
            if (confirmed != nullptr) *confirmed = std::move(held);
            return kMediaResultOk;
        }
        return sent ? kMediaResultDbTime : kMediaResultSendFailed;
    }
    return sent ? kMediaResultDbTime : kMediaResultSendFailed;
}

void CPrinterMediaPresenter::TakeReceivedTablesForRun()
{
    if (!keepFirmwareTables_) return;
    const std::string workFolder = JoinPath(GetMediaFolder(), kMediaFileFolderName);
    // The header file makes way for each send's own: the bytes go where a
    // send's read-back leaves them.
    const CPopHeader& received = Store().PopHeaderInPlace();
    const std::string customFolder = JoinPath(GetMediaFolder(), media_transfer::kCustomFolderName);
    const std::string copyPath = JoinPath(customFolder, kPopHeaderFileName);
    std::string bytes;
    if (!runHeader_ && unconfirmed_.empty() && received.GetPath() == JoinPath(workFolder, kPopHeaderFileName) &&
        ReadBytes(received.GetPath(), bytes) && !bytes.empty() && EnsureFolder(customFolder) &&
        WriteBytes(copyPath, bytes))
        runHeader_ = ConfirmedHeader{received, copyPath};
    std::string map;
    if (firmwareTables_.mitMap.empty() && ReadBytes(JoinPath(workFolder, kMitMapFileName), map) && !map.empty())
        firmwareTables_.mitMap = std::move(map);
}

int32_t CPrinterMediaPresenter::PrinterMitFormatVersion(std::string& version)
{
    if (keepFirmwareTables_ && !firmwareTables_.mitFormatVersion.empty()) {
        version = firmwareTables_.mitFormatVersion;
        return kMediaResultOk;
    }
    if (connector_.ReceiveMitFormatVersion(&version) != CONNECT_OK) return kMediaResultReceive;
    if (keepFirmwareTables_) firmwareTables_.mitFormatVersion = version;
    return kMediaResultOk;
}

int32_t CPrinterMediaPresenter::PrinterMitMap(const std::string& mitMapPath)
{
    if (!RemoveOldFile(mitMapPath)) return kMediaResultOther;
    if (keepFirmwareTables_ && !firmwareTables_.mitMap.empty())
        return WriteBytes(mitMapPath, firmwareTables_.mitMap) ? kMediaResultOk : kMediaResultFolder;
    if (connector_.ReceiveMitMapFile(mitMapPath) != CONNECT_OK) return kMediaResultReceive;
    // A map that cannot be kept is received again by the next send.
    if (keepFirmwareTables_ && !ReadBytes(mitMapPath, firmwareTables_.mitMap)) firmwareTables_.mitMap.clear();
    return kMediaResultOk;
}

int32_t CPrinterMediaPresenter::PrinterHeaderForSend(const std::optional<ConfirmedHeader>& previous,
                                                     const std::string& path, const std::string& basePath,
                                                     CPopHeader& out)
{
    if (!RemoveOldFile(path)) return kMediaResultOther;
    if (previous) {
        // The bytes the printer gave are what the header sent is made from
        // and what the job compares with.
        std::error_code error;
        if (!fs::copy_file(previous->path, path, fs::copy_options::overwrite_existing, error) || error ||
            !KeepBasePopHeader(path, basePath))
            return kMediaResultFolder;
        out = WithHeaderPath(previous->header, path);
        return kMediaResultOk;
    }
    if (connector_.ReceivePopHeader(path, false) != CONNECT_OK) return kMediaResultReceive;
    // The header sent is made from this one; the job checks that the
    // printer still holds it once it is open.
    if (!KeepBasePopHeader(path, basePath)) return kMediaResultFolder;
    CPopHeader received(path);
    if (!ReadPopHeader(path, &received)) return kMediaResultFolder;
    out = received;
    return kMediaResultOk;
}

int32_t CPrinterMediaPresenter::SendMedia(const std::string& mediaFilePath, bool maskSetFlag, int32_t languageId,
                                          bool allowOlderVersion)
{
    // Nothing of the printer was read since the previous send of the run
    // confirmed its header; the store still being that header shows that
    // nothing else of this presenter changed the printer meanwhile.
    std::optional<ConfirmedHeader> previous = std::exchange(runHeader_, std::nullopt);
    std::error_code unreadable;
    if (previous && !(keepFirmwareTables_ && unconfirmed_.empty() &&
                      SameMediaDatabase(previous->header, Store().PopHeaderInPlace()) &&
                      fs::is_regular_file(previous->path, unreadable)))
        previous.reset();
    if (mediaFilePath.empty()) return kMediaResultEmptyPath;
    // Within a run the readiness asked just before the job decides, as no
    // exchange with the printer comes before it then.
    if (!previous) {
        if (const int32_t ready = SendReadiness(*this); ready != 0) return ready;
    }

    const std::string mediaFolder = GetMediaFolder();
    const std::string workFolder = JoinPath(mediaFolder, kMediaFileFolderName);
    if (!EnsureFolder(workFolder)) return kMediaResultFolder;
    const std::string popHeaderPath = JoinPath(workFolder, kPopHeaderFileName);
    const std::string basePath = JoinPath(workFolder, kBasePopHeaderFileName);
    CPopHeader printerHeader(popHeaderPath);
    if (const int32_t read = PrinterHeaderForSend(previous, popHeaderPath, basePath, printerHeader);
        read != kMediaResultOk)
        return read;
    SettleUnconfirmed(printerHeader);

    // Someone changed the printer's media since the store was read.
    const int32_t storeTime = Store().PopHeaderInPlace().GetPopDbTime();
    if (storeTime != 0 && storeTime != printerHeader.GetPopDbTime()) return kMediaResultDbTime;
    // The printer's header is what the printer holds: the store may take it
    // whatever follows. The store is left alone until the printer confirms
    // the send, so the header read stays there to be looked at.
    Store().SetPopHeader(std::move(printerHeader));
    const CPopHeader& printerHeaderRead = Store().PopHeaderInPlace();

    std::string printerVersionText;
    if (const int32_t received = PrinterMitFormatVersion(printerVersionText); received != kMediaResultOk)
        return received;
    uint32_t printerVersion = 0;
    // A version that is no number cannot be compared: nothing was received
    // that the send could use.
    if (!media_transfer::DecimalVersion(printerVersionText, printerVersion)) return kMediaResultReceive;

    if (mediaFilePath.size() >= kMaxPathLength) return kMediaResultFolder;
    const std::string fileName = fs::path(mediaFilePath).filename().string();
    if (!platform::IsPlainFileName(fileName)) return kMediaResultFolder;
    const std::string copiedPath = JoinPath(workFolder, fileName);
    std::error_code error;
    if (!fs::equivalent(mediaFilePath, copiedPath, error)) {
        error.clear();
        if (!fs::copy_file(mediaFilePath, copiedPath, fs::copy_options::overwrite_existing, error) || error)
            return kMediaResultFolder;
    }

    std::string maskPath;
    if (maskSetFlag) {
        const fs::path parent = fs::path(mediaFilePath).parent_path();
        const std::string maskFolder = parent.empty() ? mediaFilePath : parent.string();
        if (const int32_t found = FindMaskSetFile(maskFolder, workFolder, maskPath); found != 0) return found;
    }

    const std::string mitMapPath = JoinPath(workFolder, kMitMapFileName);
    if (const int32_t received = PrinterMitMap(mitMapPath); received != kMediaResultOk) return received;

    CMiniPOP media(mediaFilePath, {});
    const bool namesOnly = sendNamesOnly_ && !media_transfer::IsConvertedCalibrationModel(
                                                 media_transfer::ProductIdText(printerHeaderRead.GetProductId()));
    const int32_t read = namesOnly ? ReadMiniPopNames(copiedPath, mitMapPath, media, languageId)
                                   : ReadMiniPOP(copiedPath, mitMapPath, media, languageId);
    if (read != kMediaResultOk) return kMediaResultFolder;
    const std::string key = media.GetMediaKey();

    const std::vector<std::string>& printerOrder = printerHeaderRead.GetMediaOrder();
    const bool onPrinter = std::find(printerOrder.begin(), printerOrder.end(), key) != printerOrder.end();
    if (onPrinter) {
        const std::string customFolder = JoinPath(mediaFolder, media_transfer::kCustomFolderName);
        if (!EnsureFolder(customFolder)) return kMediaResultOther;
        const std::string copyName = key + kMediaArchiveExtension;
        // The key names a file: it must stay one name inside the folder.
        if (copyName.size() >= kMaxPathLength || !platform::IsPlainFileName(copyName)) return kMediaResultEditRefused;
        const std::string printerCopyPath = JoinPath(customFolder, copyName);
        if (!RemoveOldFile(printerCopyPath)) return kMediaResultOther;
        if (connector_.ReceiveMiniPOP(printerCopyPath, key) != CONNECT_OK) return kMediaResultReceive;
        CMiniPOP printerCopy;
        if (ReadMiniPOP(printerCopyPath, mitMapPath, printerCopy, languageId) != kMediaResultOk)
            return kMediaResultFolder;
        uint32_t newVersion = 0;
        uint32_t heldVersion = 0;
        if (!media_transfer::DecimalVersion(media.GetMiniPopVersion(), newVersion) ||
            !media_transfer::DecimalVersion(printerCopy.GetMiniPopVersion(), heldVersion))
            return kMediaResultFolder;
        if (newVersion < heldVersion && !allowOlderVersion) return kMediaResultFormatOlder;
    } else if (static_cast<long>(printerOrder.size()) >= printerHeaderRead.GetMaxMediumNum()) {
        return kMediaResultTableFull;
    }

    uint32_t mediaFormat = 0;
    if (!media_transfer::DecimalVersion(media.GetMiniPopFormatVersion(), mediaFormat)) return kMediaResultFolder;
    if (const int32_t compared = CompareFormatVersions(mediaFormat, printerVersion, maskSetFlag); compared != 0)
        return compared;

    // From here on the changes go to a copy; the store takes it once the
    // printer has confirmed.
    CMediaDataStore work = Store();
    const std::vector<std::string> keptOrder = printerOrder;
    if (onPrinter) {
        CPopHeader header = work.GetPopHeader();
        if (!header.RemoveMediaKey(key) || !header.RemoveHiddenFlag(key) || !header.RemoveChecksum(key))
            return kMediaResultEditRefused;
        work.SetPopHeader(header);
    }
    if (!AddMedia(work, media)) return kMediaResultEditRefused;
    uint16_t byteSum = 0;
    if (SumArchiveBytes(media.GetArchivePath(), byteSum) != kMediaResultOk) return kMediaResultChecksum;

    CPopHeader newHeader = work.GetPopHeader();
    // A media sent again keeps its place in the printer's order.
    if (onPrinter) newHeader.SetMediaOrder(keptOrder);
    const uint32_t now = PopDbTimeNow(GetClock());
    const std::string checksum = SentMediaChecksumText(byteSum, now);
    if (!newHeader.AddChecksum(key, checksum)) return kMediaResultEditRefused;
    newHeader.SetPopDbTime(static_cast<int32_t>(now));
    work.SetPopHeader(newHeader);
    if (!WritePopHeader(popHeaderPath, newHeader)) return kMediaResultWrite;
    // Until the printer confirms, the header file the local copy of the
    // printer's media is taken from must go on saying what the printer
    // holds: a failure writes the store's header back. Confirmed at once,
    // the file holds the new header already; settled later, it is written
    // again.
    const auto fileHoldsNew = std::make_shared<bool>(true);
    const auto failed = [&](int32_t code) {
        WritePopHeader(popHeaderPath, Store().GetPopHeader());
        *fileHoldsNew = false;
        return code;
    };

    if (const int32_t ready = SendReadiness(*this); ready != 0) return failed(ready);
    if (!maskPath.empty()) {
        if (const int32_t sent = SendMaskData(maskPath); sent != 0) return failed(sent);
    }

    const std::string confirmPath =
        JoinPath(JoinPath(mediaFolder, media_transfer::kCustomFolderName), kPopHeaderFileName);
    // The connection may fail after the printer took the database, and the
    // read-back may fail after a send that worked: the printer's header
    // says what happened.
    sentChecksums_[key] = checksum;
    const CONNECT_STATUS status = connector_.SendMediaData(key, popHeaderPath, copiedPath, false, basePath);
    // The copy and its header go into the outcome as they are: a store of
    // the whole media table copied once more for each media adds up.
    auto takeOn = [work = std::move(work), popHeaderPath, fileHoldsNew](CPrinterMediaPresenter& presenter) {
        presenter.Store() = work;
        if (!*fileHoldsNew) presenter.WritePopHeader(popHeaderPath, work.GetPopHeader());
    };
    std::vector<UnconfirmedOutcome> outcomes;
    outcomes.push_back({std::move(newHeader), std::move(takeOn)});
    CPopHeader held;
    const int32_t confirmed = ConfirmOutcome(status == CONNECT_OK, confirmPath, std::move(outcomes), &held);
    if (confirmed == kMediaResultOk) {
        if (keepFirmwareTables_) runHeader_ = ConfirmedHeader{std::move(held), confirmPath};
        return confirmed;
    }
    return failed(Refusal(status, confirmed));
}

int32_t CPrinterMediaPresenter::SendMaskData(const std::string& maskFilePath)
{
    if (maskFilePath.empty()) return kMediaResultEmptyPath;
    std::ifstream file(maskFilePath, std::ios::binary);
    if (!file) return kMediaResultNotReady;
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return kMediaResultSendFailed;

    const std::string fileName = fs::path(maskFilePath).filename().string();
    const size_t dot = fileName.rfind('.');
    const std::string maskId = dot == std::string::npos ? fileName : fileName.substr(0, dot);
    if (maskId.empty() || content.empty() || content.size() > UINT32_MAX) return kMediaResultSendFailed;

    platform::DynamicLibrary library = LoadMediaLibrary();
    if (!library.IsLoaded()) {
        PRESENTER_LOG(0, kMediaResultSendFailed, "cannot load library. %s", library.Error().c_str());
        return kMediaResultSendFailed;
    }
    PrinterConnectInfo info{};
    if (!connector_.MakeConnectInfo(&info, &kMaskRetryOverride)) return kMediaResultSendFailed;
    auto* send = library.Function<decltype(::pmdSendData)>("pmdSendData");
    if (send == nullptr) return kMediaResultSendFailed;
    const PMD_PARAM param{kMaskIdParam, maskId.c_str()};
    if (send(&info, kMaskDataFormat, content.data(), static_cast<uint32_t>(content.size()), &param, 1, 0) != 0)
        return kMediaResultSendFailed;
    return kMediaResultOk;
}
