/*
 * Reads a package of base media, either a local file or a download, into a new server media
 * presenter and makes it the document's convert presenter. OnRead is the entry point: it calls
 * Read, which throws a Failure with a message number on any error it detects, and shows that
 * message to the user. Read prepares a working folder, obtains the package, has a worker unpack
 * and parse it under the progress dialog, then checks the result. The document's convert presenter
 * is replaced only at the end, once every required base media has been found. Calls to the
 * printer, the package store and analytics mostly go through a table of replaceable functions.
 */
#include "common/add_media/read_base_media.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <system_error>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/MifManagementLib/mif_management_lib.h"
#include "common/analytics/alm_admin.h"
#include "common/analytics/tvl_ga_management_lib.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "CReadBaseMediaCustomDlg";
constexpr int kLoadMediaEvent = 9;
constexpr int kLoadMediaLocalParam = 40;
// The one unpack result told apart from the rest: it leads to the other-model message, while every
// other nonzero result counts as unreadable.
constexpr int32_t kUnpackWrongModel = 4;

void Log(unsigned code, const char* text)
{
    WriteAppLog(APP_LOG_ERROR, kSource, 0, code, nullptr, nullptr, "%s", text);
}

// Carries the message number from Fail up to the catch in OnRead. It is not a std::exception, so a
// handler for that type would not see it.
struct Failure {
    uint32_t message;
};

// Pass null as the text when the cause is already logged or needs no log record; the message
// number is thrown either way.
[[noreturn]] void Fail(uint32_t message, const char* text)
{
    if (text != nullptr) Log(0, text);
    throw Failure{message};
}

}  // namespace

ReadBaseMediaServices ReadBaseMediaServices::Defaults()
{
    ReadBaseMediaServices services;
    // Printer lookup, ids, counters and clock are the add list's own, so both roads ask the
    // printer in the same way.
    const AddMediaServices add = AddMediaServices::Defaults();
    services.findPrinter = add.findPrinter;
    services.printerId = add.printerId;
    services.calibrationGroup = add.calibrationGroup;
    // Both pointers are dereferenced without a check, so a caller must pass real strings, as Read
    // does with its locals.
    services.download = [](CServerMediaPresenter& presenter, std::string* listPath, std::string* packagePath) {
        return presenter.DownLoadMediaFile(*listPath, *packagePath);
    };
    services.unpack = [](const std::string& packagePath, const std::string& mitMapPath, const std::string& printerId) {
        CMifManagementLib store;
        return store.ReadOxlenMIF(packagePath, mitMapPath, printerId);
    };
    services.readMediaFile = [](CServerMediaPresenter& presenter, const std::string& printerId, int32_t language,
                                const std::string& group) { return presenter.ReadMediaFile(printerId, language, group); };
    services.storeDownloadedMif = [](const std::string& listPath, const std::string& deviceName,
                                     const std::string& printerId) {
        CConnectIdentifierInfo store;
        return store.UpdateAdminXml(listPath, deviceName, printerId);
    };
    services.sendEvent = [](int event, const std::map<int, std::string>& parameters) {
        CTVLGaManagementLib::GetInstance().SendEvent(event, parameters);
    };
    services.countUp = add.countUp;
    services.now = add.now;
    return services;
}

ReadBaseMediaPresenter::ReadBaseMediaPresenter(CTVLDoc& document, std::vector<std::string> requiredBaseIds,
                                               ReadBaseMediaServices services)
    : document_(document), requiredBaseIds_(std::move(requiredBaseIds)), services_(std::move(services))
{
}

// Returns 0 on success, kReadBaseMediaNotRun when the user ended the reading, or the message
// number that was shown. The analytics event goes out before Read starts, so failed and cancelled
// attempts are counted too.
uint32_t ReadBaseMediaPresenter::OnRead(bool local, WindowHandle owner)
{
    services_.sendEvent(kLoadMediaEvent, {{kLoadMediaLocalParam, local ? "1" : "0"}});
    uint32_t message = 0;
    try {
        message = Read(local);
    } catch (const Failure& failure) {
        message = failure.message;
    }
    if (message == 0 || message == kReadBaseMediaNotRun) return message;
    // After a shown failure the chosen path is forgotten; success and cancel return earlier and
    // leave it as it was.
    localPath_.clear();
    ShowErrorMessage(owner, message);
    return message;
}

uint32_t ReadBaseMediaPresenter::Read(bool local)
{
    std::string temp;
    // An existing temporary folder is reused; one is created, and its path fetched again, only
    // when there is none or its path is empty.
    if ((!document_.GetTvlTempDir(&temp) || temp.empty()) &&
        (!document_.CreateTvlTempDir() || !document_.GetTvlTempDir(&temp)))
        Fail(kRbMsgUnexpected, "fail CreateTvlTempDir");
    std::string masterKey;
    if (!document_.GetPresenterKey(&masterKey)) Fail(kRbMsgUnexpected, "fail GetPresenterKey");
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_.GetPrinterMediaPresenter(masterKey, &printer)) Fail(kRbMsgUnexpected, "fail GetMasterPrinterPresenter");
    CPrinterDiscoverData match;
    if (!services_.findPrinter(document_, printer->GetConnector().GetDiscoverData(), &match))
        Fail(kRbMsgUnexpected, "fail SelectPrinterBySerialAndAddress");

    const std::string deviceName = match.GetItem(kDiscoverItemDeviceName);
    // Only the low 32 bits of the clock are used, so 4294967301 seconds would become 5. The
    // resulting name serves twice: as the folder on disk and, at the end, as the presenter's key
    // in the document.
    const std::string folderName =
        NewWorkingFolderName(document_, deviceName, static_cast<uint32_t>(services_.now() & 0xFFFFFFFFLL));
    const fs::path folder = fs::path(temp) / folderName;
    // The filesystem calls that take this report failure through their result instead of throwing;
    // a filesystem_error would pass the catch in OnRead, which handles Failure alone.
    std::error_code error;
    // The device name comes from the printer: it must stay one plain name.
    if (!platform::IsPlainFileName(folderName) ||
        (!fs::is_directory(folder, error) && !fs::create_directory(folder, error)))
        Fail(kRbMsgUnexpected, "fail CreateDeviceDir");

    // Shared ownership lets the worker's lambda hold the presenter as well as this function.
    auto presenter = std::make_shared<CServerMediaPresenter>(match, temp, folder.string(),
                                                             printer->IsRollInputBinSupported(),
                                                             printer->IsAsfInputBinSupported());
    // The map path is handed from the printer's presenter to the new one, where the worker picks
    // it up again for unpacking.
    std::string mitMap;
    if (printer->PullMitMapFilePath(mitMap) != 0 || presenter->PutMitMapPath(mitMap) != 0)
        Fail(kRbMsgUnexpected, "fail PutMitMapPath");

    std::string packagePath, listPath;
    if (local) {
        services_.countUp("ReadLocalMediaForAddUI");
        const std::string printerDevice = printer->GetConnector().GetDiscoverData().GetItem(kDiscoverItemDeviceName);
        const std::string copyName = printerDevice + kExportedPackageSuffix;
        if (!platform::IsPlainFileName(copyName)) Fail(kRbMsgUnexpected, "fail ParseMifFilePath");
        const fs::path copy = fs::path(printer->GetMediaFolder()) / copyName;
        // symlink_status looks at the link itself, so even a link whose target is gone is found
        // and removed. Removing the old copy first also means it no longer takes up space when the
        // room for the new one is checked.
        if (fs::exists(fs::symlink_status(copy, error)) && !fs::remove(copy, error))
            Fail(kRbMsgUnexpected, "fail DeleteModeMifFile");
        const int32_t room = presenter->CheckCopyLocalMediaFile(localPath_);
        if (room == kServerNoRoom) Fail(kRbMsgDiskShortage, "fail CheckCopyLocalMediaFile MEMORY_SHORTAGE_ERROR");
        if (room != 0) Fail(kRbMsgUnexpected, "fail CheckCopyLocalMediaFile ERR_UNEXPECTED");
        if (!fs::copy_file(localPath_, copy, fs::copy_options::overwrite_existing, error))
            Fail(kRbMsgUnexpected, "fail CopyFile");
        packagePath = copy.string();
    } else {
        services_.countUp("ReadServerMediaForAddUI");
        // The download fills both paths: the package is unpacked below, and the list is needed
        // later to update the store.
        const int32_t downloaded = services_.download(*presenter, &listPath, &packagePath);
        if (downloaded == kServerNoRoom) Fail(kRbMsgDownloadNoRoom, "fail DownLoadShortageMemory");
        // The user ended it: a cancel, as a cancelled reading is.
        if (downloaded == kServerDownloadCancelled) return kReadBaseMediaNotRun;
        if (downloaded != 0) Fail(kRbMsgDownloadFailed, "fail DownLoadMediaFile");
    }

    const int32_t language = GetCurrentUiLanguageId();
    const std::string title = LoadUiString(kAmProgressTitleId);
    const std::string text = LoadUiString(kAmProgressReadingId);
    // Missing texts are only logged; the reading goes on with an empty title or message.
    if (title.empty() || text.empty()) Log(0, "fail LoadStrinReadMediaDialogWord");
    std::string printerId, group;
    // The id and the group are fetched before the worker starts, so it gets plain strings and
    // never touches the printer's presenter.
    if (services_.printerId(*printer, &printerId) != 0) Fail(kRbMsgNoPrinterId, "fail GetPrinterId");
    if (services_.calibrationGroup(*printer, &group) != 0) Fail(kRbMsgNoPrinterId, "fail GetCalibrationGroup");

    const ReadBaseMediaServices services = services_;
    // The lambda captures copies and the shared presenter, nothing of this object. It returns
    // message numbers rather than calling Fail; the checks after the run turn them into a Failure.
    const AddMediaServices::ProgressOutcome run = services_.runProgress(
        title, text, [presenter, services, packagePath, printerId, group, language](ProgressReporter&) {
            std::string mitMapPath;
            if (const uint32_t pulled = presenter->PullMitMapFilePath(mitMapPath); pulled != 0)
                Log(pulled, "fail PullMitMapFilePath");
            const int32_t unpacked = services.unpack(packagePath, mitMapPath, printerId);
            if (unpacked == kUnpackWrongModel) {
                Log(0, "fail ReadOxlenMIF. MISMATCH_MODEL");
                return static_cast<int>(kRbMsgOtherModel);
            }
            if (unpacked != 0) {
                Log(static_cast<unsigned>(unpacked), "fail ReadOxlenMIF");
                return static_cast<int>(kRbMsgUnreadable);
            }
            if (services.readMediaFile(*presenter, printerId, language, group) != 0) {
                Log(0, "fail ReadMediaFile");
                return static_cast<int>(kRbMsgUnreadable);
            }
            return 0;
        });
    // Checked before the worker's result, so a reading that was ended shows no message even if the
    // worker also failed.
    if (run.dialogResult != kProgressOk) return kReadBaseMediaNotRun;
    // The worker has already logged its own failure, hence the null text.
    if (run.workerResult == static_cast<int>(kRbMsgOtherModel)) Fail(kRbMsgOtherModel, nullptr);
    if (run.workerResult != 0) Fail(kRbMsgUnreadable, nullptr);
    if (presenter->CompareUsbProductId(printerId) != 0) Fail(kRbMsgUnreadable, nullptr);
    if (presenter->GetMediaSetKind() != kMediaSetMakerPackage) Fail(kRbMsgUnreadable, nullptr);

    const std::vector<std::string> keys = presenter->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    // Each required id is searched for among all media of the package. With A and B required and a
    // package of A and C, A matches at the first key, B matches neither, and the reading fails
    // with the document's convert presenter unchanged. With no required ids the loop passes at
    // once.
    for (const std::string& baseId : requiredBaseIds_) {
        bool found = false;
        for (const std::string& key : keys) {
            std::string mediaId;
            if (presenter->PullMitParam(key, CMitData::MitParamId(0), mediaId) != 0)
                Fail(kRbMsgUnexpected, "fail GetMediaId");
            if (mediaId == baseId) {
                found = true;
                break;
            }
        }
        if (!found) Fail(kRbMsgBaseMissing, "fail NotFoundBaseMediaId");
    }

    // Only a package that passed every check may replace the one the store
    // keeps for the model.
    if (!local && !listPath.empty()) {
        if (services_.storeDownloadedMif(listPath, deviceName, printerId) != 0)
            Fail(kRbMsgUnreadable, "fail UpdateAdminXml");
    }
    // The key and the presenter must be registered under the same name, or the convert key would
    // not lead to this presenter.
    document_.SetConvertPresenterKey(folderName);
    document_.AddServerMediaPresenter(folderName, *presenter);
    return 0;
}
