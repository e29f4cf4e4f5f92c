/*
 * Leads the user through adding media in two or three steps: choose a master printer and load its
 * media information, pick the media, then offer the driver update. Start runs the steps in that
 * order and stops at the first nonzero result, which becomes its own. The steps share state
 * through the document: a presenter is stored there under a key, and later code looks it up again
 * by that key. Windows and questions go through the UI object, while printer, download and store
 * access goes through the services object. The two long reads run as progress workers, whose
 * result counts only when the progress ended without a cancel.
 */
#include "common/simple_add/simple_add_media_mode_admin.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <thread>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/MifManagementLib/mif_management_lib.h"
#include "common/MifManagementLib/mif_store_paths.h"
#include "common/analytics/alm_admin.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "common/printer_access/printer_discover_presenter.h"
#include "common/printer_select/select_master_printer.h"
#include "common/simple_add/usb_product_id.h"
#include "platform/folders.h"
#include "platform/module_loader.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kSource = "win/TVL/CSimpleAddMediaModeAdmin";

// Result codes that the flow tells apart to choose a message; 0 means success throughout. Some are
// produced here and some come back from the services, so the numbers have to agree with what those
// calls return: a 15 from ReceivePopHeaderFile is recognised as kNoMedia by its value.
constexpr int kNoRoom = 8;
constexpr int kNotReady = 10;
constexpr int kUnusablePackage = 11;
constexpr int kReceiveFailed = 14;
constexpr int kNoMedia = 15;
constexpr int kStatusUnreadable = 21;

// Ids of user interface texts. The first three are loaded for the progress windows, the others
// name the message boxes.
constexpr uint32_t kTitleId = 1174;
constexpr uint32_t kReadPrinterId = 1308;
constexpr uint32_t kReadPackageId = 1445;
constexpr uint32_t kMsgCannotCommunicate = 1363;
constexpr uint32_t kMsgReceiveFailed = 1367;
constexpr uint32_t kMsgUnusablePackage = 1380;
constexpr uint32_t kMsgDownloadFailed = 1336;
constexpr uint32_t kMsgDownloadNoRoom = 1337;
constexpr uint32_t kMsgPackageUnreadable = 1634;
constexpr uint32_t kMsgDiskShortage = 1652;
constexpr uint32_t kMsgNoMedia = 1842;

// Values of the document's printerModelNumber for which GetLatestPrinterMIF receives and stores
// the media data without quality parameters.
constexpr int32_t kSupportNoAllHeaders = 205;
constexpr int32_t kSupportNoAllHeadersNoCalibTarget = 1100;
constexpr uint32_t kOneMiB = 1048576;

// The text is passed as an argument of "%s", so a percent sign in it is printed and not taken as a
// format. The code is cast to unsigned, so a negative result appears as a large number.
void Log(int code, const char* text)
{
    WriteAppLog(APP_LOG_ERROR, kSource, 0, static_cast<unsigned>(code), nullptr, nullptr, "%s", text);
}

// The error_code overload keeps a path that cannot be examined from throwing; such a path counts
// as no folder, as does an empty one.
bool IsFolder(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_directory(path, error);
}

// A new "<model>_<seconds>" folder below `parent`: the printer's presenter
// was given one of the same name when it was chosen within the same second.
bool MakeModelFolder(const std::string& parent, const std::string& model, uint32_t seconds, std::string* name,
                     std::string* path)
{
    return CTVLDoc::MakeNewPresenterFolder(parent, model, seconds, name, path);
}

}  // namespace

// ---- the program's services ----

uint32_t SimpleAddServices::CheckAvailableReceiveMedia(CPrinterMediaPresenter& presenter, bool* available)
{
    return presenter.CheckAvailableReceiveMedia(available);
}

uint32_t SimpleAddServices::ReceivePopHeaderFile(CPrinterMediaPresenter& presenter)
{
    return presenter.ReceivePopHeaderFile();
}

uint32_t SimpleAddServices::ReceiveMitMapFile(CPrinterMediaPresenter& presenter)
{
    return presenter.ReceiveMitMapFile();
}

uint32_t SimpleAddServices::GetPrinterId(CPrinterMediaPresenter& presenter, std::string* id)
{
    return presenter.GetPrinterId(id);
}

uint32_t SimpleAddServices::GetCalibrationGroup(CPrinterMediaPresenter& presenter, std::string* group)
{
    return presenter.GetCalibrationGroup(group);
}

// Measures the drive that holds the program folder, whatever drive the caller is about to write
// to.
bool SimpleAddServices::CheckDiskFreeSpace(uint32_t size)
{
    return ::CheckDiskFreeSpace(platform::ProgramFolder().string(), size);
}

int SimpleAddServices::GetUsbProductID(const std::string& packagePath, std::string* productId)
{
    // The leading :: is essential: the member has the same name and parameters as the free
    // function, so an unqualified call would call itself without end.
    return ::GetUsbProductID(packagePath, productId);
}

int32_t SimpleAddServices::DownloadLatestMediaFile(CServerMediaPresenter& presenter, const std::string& model,
                                                   const std::string& localPackagePath)
{
    return presenter.DownloadLatestMediaFile(model, localPackagePath);
}

int32_t SimpleAddServices::DownLoadMediaFile(CServerMediaPresenter& presenter, std::string* listPath,
                                             std::string* packagePath)
{
    return presenter.DownLoadMediaFile(*listPath, *packagePath);
}

int32_t SimpleAddServices::ReadOxlenMIF(const std::string& packagePath, const std::string& mitMapPath,
                                        const std::string& printerId)
{
    // The store object lives for this one call, so nothing kept in it carries over to the next.
    CMifManagementLib store;
    return store.ReadOxlenMIF(packagePath, mitMapPath, printerId);
}

int32_t SimpleAddServices::ReadMediaFile(CServerMediaPresenter& presenter, const std::string& printerId,
                                         int32_t language, const std::string& group)
{
    return presenter.ReadMediaFile(printerId, language, group);
}

int32_t SimpleAddServices::UpdateAdminXml(const std::string& listPath, const std::string& model,
                                          const std::string& printerId)
{
    CConnectIdentifierInfo store;
    return store.UpdateAdminXml(listPath, model, printerId);
}

bool SimpleAddServices::IsInternetAccessPermitted()
{
    // The setting works as a block: the value 1 forbids access and every other value permits it.
    return ReadProductRegDword("IsInternetAccessPermission") != 1;
}

void SimpleAddServices::Sleep(std::chrono::milliseconds duration)
{
    platform::SystemClock().Sleep(duration);
}

SimpleAddServices& DefaultSimpleAddServices()
{
    // Built on the first call and shared by all later ones. The language makes that first
    // construction thread-safe, and the reference stays valid until the program exits.
    static SimpleAddServices services;
    return services;
}

// ---- the flow ----

CSimpleAddMediaModeAdmin::CSimpleAddMediaModeAdmin(CTVLDoc& document, ISimpleAddMediaUi& ui,
                                                   SimpleAddServices& services)
    : document_(document), ui_(ui), services_(services)
{
}

// Runs the whole flow and returns 0, kSimpleAddCancelled or the code of the step that failed. The
// usage counters after a step are reached only if that step succeeded.
int CSimpleAddMediaModeAdmin::Start(int launchMode, const std::string& packagePath)
{
    // The total is the page count shown in the windows. With kSimpleAddModeWithPrinter the driver
    // page is left out, so the pages are 1 and 2 of 2; otherwise they run from 1 to 3 of 3.
    const int total = launchMode == kSimpleAddModeWithPrinter ? 2 : 3;
    if (const int result = SelectMasterPrinter(launchMode, total, packagePath); result != 0) return result;
    // Read after the printer has been chosen and kept in a local, so both counters below describe
    // the same printer class.
    const bool large = document_.firstPrinterFlag;
    if (launchMode == kSimpleAddModePackage)
        services_.CountUp(large ? "OpenTVLbyMIFClickForLargePrinter" : "OpenTVLbyMIFClickForA2A3Model");
    if (const int result = AddMedia(launchMode, total, packagePath); result != 0) return result;
    services_.CountUp(large ? "AddMediaByAddMediaModeForLargePrinter" : "AddMediaByAddMediaModeForA2A3Model");
    // By now the media has been added, so the outcome of the driver page does not alter the
    // result.
    UpdatePrinterDriver(launchMode, total);
    return 0;
}

// Ends with the chosen printer's media information loaded, or with the code of what stopped it.
// Package mode first reads a product id from the package to filter the printer list; the two add
// modes instead connect to the printer and obtain base media before the common last step,
// GetPriterMIF.
int CSimpleAddMediaModeAdmin::SelectMasterPrinter(int launchMode, int total, const std::string& packagePath)
{
    const bool addMode = launchMode == kSimpleAddModeAddMedia || launchMode == kSimpleAddModeWithPrinter;
    // Stays empty outside package mode.
    std::string filter;
    if (launchMode == kSimpleAddModePackage) {
        std::string narrow;
        // The conversion comes first because GetUsbProductID is given the narrow form of the path.
        // A path that cannot be converted ends the flow with a log entry and no message box.
        if (!WStringToString(packagePath, narrow)) {
            Log(kSimpleAddFailed, "fail StringParse");
            return kSimpleAddFailed;
        }
        const int read = services_.GetUsbProductID(narrow, &filter);
        if (read != 0) {
            // Codes 8 and 11 have a message of their own; any other failure is logged and returned
            // without one.
            if (read == kNoRoom) ShowErrorMessage(nullptr, kMsgDiskShortage);
            else if (read == kUnusablePackage) ShowErrorMessage(nullptr, kMsgUnusablePackage);
            Log(read, "fail GetUsbProductID");
            return read;
        }
    }
    // The dialog goes on every way out.
    struct Closer {
        ISimpleAddMediaUi& ui;
        // Runs after the return value has been worked out, so the dialog is closed only once
        // GetPriterMIF at the end has finished. Creating the guard before the dialog is prepared
        // covers the cancel and error returns too.
        ~Closer() { ui.CloseMasterPrinterDialog(); }
    } closer{ui_};
    ui_.PrepareMasterPrinterDialog(addMode, filter, 1, total);
    if (ui_.ShowMasterPrinterDialog() != IDOK) return kSimpleAddCancelled;

    if (addMode) {
        // Each pass tries to obtain base media for the printer now selected. The loop is left by a
        // finished update, by OK in the base media window, by a failed connection or by cancelling
        // the printer dialog.
        for (;;) {
            // Repeated on each pass, because the user may have picked a different printer when the
            // dialog was shown again.
            if (const int connected = ConnectPrinter(); connected != 0) {
                Log(connected, "fail ConnectPrinter");
                return connected;
            }
            services_.Sleep(std::chrono::milliseconds(1000));
            // The order matters: where the setting forbids access, the user is not asked at all.
            if (IsInternetAccessPermitted() && ConfirmInternetAccess()) {
                const int updated = UpdateLocalOxlenMIF();
                if (updated == 0) break;
                Log(updated, "fail UpdateLocalOxlenMIF");
            }
            // Reached when access is forbidden, when the user declines and when the update failed
            // or was cancelled. In each case the user can still supply base media by hand.
            services_.CountUp("GetOxlenMIFFromNotification");
            if (ui_.ShowReadBaseMedia() == IDOK) break;
            // Leaving the base media window without OK leads back to the printer choice; only a
            // cancel there ends the flow.
            if (ui_.ShowMasterPrinterDialog() != IDOK) return kSimpleAddCancelled;
        }
    }
    // The add modes arrive here through a break, package mode directly after the dialog.
    const int result = GetPriterMIF();
    if (result != 0) Log(result, "fail GetPriterMIF");
    return result;
}

// Page 2 in every mode. The launch mode is unnamed because it has no influence here.
int CSimpleAddMediaModeAdmin::AddMedia(int, int total, const std::string& packagePath)
{
    return ui_.ShowSelectAddMedia(2, total, packagePath) == IDOK ? 0 : kSimpleAddCancelled;
}

// Returns 0 whether the page is skipped or shown, since what the user does on it is not evaluated.
int CSimpleAddMediaModeAdmin::UpdatePrinterDriver(int launchMode, int total)
{
    if (launchMode == kSimpleAddModeWithPrinter) return 0;
    ui_.ShowUpdatePrinterDriver(3, total);
    return 0;
}

void CSimpleAddMediaModeAdmin::ShowCannotCommunicate()
{
    // One message is made of four texts, each on its own line. The box is identified by the id of
    // the first.
    const std::string text = LoadUiString(1363) + "\n" + LoadUiString(1364) + "\n" + LoadUiString(1365) + "\n" +
                             LoadUiString(1366);
    ShowErrorText(nullptr, text, MB_OK | MB_ICONERROR, kMsgCannotCommunicate);
}

// Checks that the printer can be read, then fetches its header file and its map file. The steps
// form one else-if chain, so the first that fails sets the code and the later ones do not run; a
// single message is then chosen from that code. A presenter that cannot be found returns earlier,
// with log entries only.
int CSimpleAddMediaModeAdmin::ConnectPrinter()
{
    CPrinterMediaPresenter* presenter = nullptr;
    if (GetPrinterMediaPresenter(&presenter) != 0) {
        Log(kSimpleAddFailed, "fail GetPrinterMediaPresenter");
        return kSimpleAddFailed;
    }
    int code = 0;
    bool available = false;
    if (services_.CheckAvailableReceiveMedia(*presenter, &available) != 0) {
        code = kStatusUnreadable;
        Log(code, "fail CheckAvailableReceiveMedia");
    } else if (!available) {
        code = kNotReady;
        Log(code, "fail CheckAvailableReceiveMedia");
    } else if (const uint32_t header = services_.ReceivePopHeaderFile(*presenter); header != 0) {
        // Only "no media" keeps its own code. Every other failure becomes kReceiveFailed: a header
        // result of 15 stays 15, while 3 turns into 14.
        code = header == static_cast<uint32_t>(kNoMedia) ? kNoMedia : kReceiveFailed;
        Log(code, "fail ReceivePopHeaderFile");
    } else if (services_.ReceiveMitMapFile(*presenter) != 0) {
        code = kReceiveFailed;
        Log(code, "fail ReceiveMitMapFile");
    }
    // A printer that is not ready and one whose status cannot be read get the same text, although
    // the returned codes, 10 and 21, stay distinct.
    if (code == kNotReady || code == kStatusUnreadable) ShowCannotCommunicate();
    else if (code == kReceiveFailed) ShowErrorMessage(nullptr, kMsgReceiveFailed);
    else if (code == kNoMedia) ShowErrorMessage(nullptr, kMsgNoMedia);
    return code;
}

// Looks up the presenter of the chosen master printer in two steps, key first and then the object.
// It fails when no printer has been chosen or the key has no presenter. The caller receives a
// pointer to the object found and must not delete it.
int CSimpleAddMediaModeAdmin::GetPrinterMediaPresenter(CPrinterMediaPresenter** presenter)
{
    std::string key;
    if (!document_.GetPresenterKey(&key)) {
        Log(kSimpleAddFailed, "fail GetPresenterKey");
        return kSimpleAddFailed;
    }
    if (!document_.GetPrinterMediaPresenter(key, presenter)) {
        Log(kSimpleAddFailed, "fail GetPrinterMediaPresenter");
        return kSimpleAddFailed;
    }
    return 0;
}

// Works like GetPrinterMediaPresenter but with the convert key, which ReadLocalOxlenMif sets once
// a package has been accepted.
int CSimpleAddMediaModeAdmin::GetServerMediaPresenter(CServerMediaPresenter** presenter)
{
    std::string key;
    if (!document_.GetConvertPresenterKey(&key)) {
        Log(kSimpleAddFailed, "fail GetConvertPresenterKey");
        return kSimpleAddFailed;
    }
    if (!document_.GetServerMediaPresenter(key, presenter)) {
        Log(kSimpleAddFailed, "fail GetServerMediaPresenter");
        return kSimpleAddFailed;
    }
    return 0;
}

// Reuses the document's temp folder if it still exists on disk. A remembered path whose folder has
// gone leads to a new folder, and the path is then asked for again. The output is written on
// success only.
int CSimpleAddMediaModeAdmin::CreateTvlTempDir(std::string* path)
{
    std::string temp;
    if (document_.GetTvlTempDir(&temp) && IsFolder(temp)) {
        *path = temp;
        return 0;
    }
    if (!document_.CreateTvlTempDir() || !document_.GetTvlTempDir(&temp)) {
        Log(kSimpleAddFailed, "fail CreateRootMediaPath");
        return kSimpleAddFailed;
    }
    *path = temp;
    return 0;
}

// Needs an existing temp folder and does not create one; without it the call fails. Callers that
// cannot rely on the folder call CreateTvlTempDir first.
int CSimpleAddMediaModeAdmin::GenerateModelNameTempFolderPath(const std::string& model, std::string* path)
{
    std::string temp;
    if (!document_.GetTvlTempDir(&temp) || !IsFolder(temp)) {
        Log(kSimpleAddFailed, "fail GetTvlTempDir");
        return kSimpleAddFailed;
    }
    std::string name;
    if (!MakeModelFolder(temp, model, services_.Now(), &name, path)) {
        Log(kSimpleAddFailed, "fail CreateDeviceDir");
        return kSimpleAddFailed;
    }
    return 0;
}

bool CSimpleAddMediaModeAdmin::IsInternetAccessPermitted()
{
    return services_.IsInternetAccessPermitted();
}

bool CSimpleAddMediaModeAdmin::ConfirmInternetAccess()
{
    return ui_.ConfirmInternetAccess();
}

// Finds the discovered printer that matches the presenter's own printer in both serial number and
// port. If several match, the first is taken; if none does, the output is left as it was and the
// caller's text is logged, so callers need not log again.
bool CSimpleAddMediaModeAdmin::FindListedPrinter(CPrinterMediaPresenter& presenter, CPrinterDiscoverData* printer,
                                                 const char* failure)
{
    const CPrinterDiscoverData& own = presenter.GetConnector().GetDiscoverData();
    const std::vector<CPrinterDiscoverData> picked = FilterDiscoverDataByAddress(
        FilterDiscoverDataBySerial(document_.GetDiscoverPresenter().GetDiscoverList(),
                                   own.GetItem(kDiscoverItemSerialNumber)),
        own.GetItem(kDiscoverItemPort));
    if (picked.empty()) {
        Log(kSimpleAddFailed, failure);
        return false;
    }
    *printer = picked.front();
    return true;
}

// ---- the printer's media information ----

int CSimpleAddMediaModeAdmin::GetPriterMIF()
{
    // The stored copy is a shortcut. Any doubt about it gives false and leads to the full read
    // from the printer, so a failure there costs time but does not end the flow.
    if (UseStoredPrinterMif()) return 0;
    const int result = GetLatestPrinterMIF();
    if (result != 0) Log(result, "fail GetLatestPrinterMIF");
    return result;
}

// Accepts the stored copy only after a chain of checks: a stored entry with the same port and
// model, a printer found at that port, the same MAC address and the same header time. Failures are
// logged with code 0 because the caller simply reads from the printer instead.
bool CSimpleAddMediaModeAdmin::UseStoredPrinterMif()
{
    std::vector<PrinterConnectIdItem> slots;
    if (services_.GetConnectIdentifier("", &slots) != 0) {
        Log(0, "fail GetConnectIdentifier");
        return false;
    }
    if (slots.empty()) return false;
    CPrinterMediaPresenter* presenter = nullptr;
    if (GetPrinterMediaPresenter(&presenter) != 0) {
        Log(0, "fail GetPrinterMediaPresenter");
        return false;
    }
    const CPrinterDiscoverData& own = presenter->GetConnector().GetDiscoverData();
    const std::string name = own.GetItem(kDiscoverItemDeviceName);
    const std::string address = own.GetItem(kDiscoverItemPort);
    const PrinterConnectIdItem* slot = nullptr;
    for (const PrinterConnectIdItem& entry : slots) {
        // Port and model must both match, and the first such entry is used. A different model now
        // at a known address is therefore not taken for the old one.
        if (entry.portName == address && entry.modelName == name) {
            slot = &entry;
            break;
        }
    }
    if (slot == nullptr) return false;
    // A port type that is no number matches no printer.
    const int32_t searchType = LenientDecimal(slot->portType);
    // Two tests are needed: "12a" is turned down for its letter whatever number was read from it,
    // while "0" consists of digits and is stopped by the range test.
    if (searchType <= 0 || slot->portType.find_first_not_of("0123456789") != std::string::npos) return false;

    CPrinterDiscoverData record = CSelectMasterPrinterPresenter::DiscoverDataOf(*slot);
    std::vector<CPrinterDiscoverData> found;
    if (services_.DiscoverBySearchType(static_cast<int>(searchType), slot->portName, &found) != 0) {
        Log(0, "failed DiscoverPrinterBySearchType");
        return false;
    }
    if (found.empty()) {
        Log(0, "dList is empty");
        return false;
    }
    // The record is built from the stored entry; its flags are replaced by those of the printer
    // just discovered, before the record is used to ask for the MAC address.
    record.SetFlags(found.front().GetFlags());
    std::string mac;
    if (services_.ReceiveMacAddress(record, &mac) != 0) {
        Log(0, "fail ReceivePrinterMacAddress");
        return false;
    }
    // Network addresses can be reassigned, so a second printer of the same model may answer at the
    // stored one. The MAC address tells the two apart.
    if (mac != slot->macAddress) return false;
    int32_t printerTime = 0;
    if (services_.ReceivePopHeader(*presenter, &printerTime) != 0) {
        Log(0, "fail ReceivePopHeaderFile");
        return false;
    }
    std::string folder;
    if (GenerateModelNameTempFolderPath(slot->modelName, &folder) != 0) {
        Log(0, "fail GenerateModelNameTempFolderPath");
        return false;
    }
    bool same = false;
    if (ComparePrinterPopHeader(*slot, printerTime, folder, &same) != 0) {
        Log(0, "fail ComparePrinterPopHeader");
        return false;
    }
    // A different header time means the printer's media data is not what was stored, so it must be
    // read afresh.
    if (!same) return false;
    // Cleared only now that the stored copy is accepted, so that old entries do not mix with the
    // loaded ones. If the load fails, the data store does not get its former content back; the
    // full read that follows clears it again and fills it.
    presenter->ClearMediaDataStore();
    if (services_.LoadLocalPrinterMif(*presenter, *slot, services_.UiLanguageId()) != 0) {
        Log(0, "fail GetLocalPrinterMif");
        return false;
    }
    return true;
}

// Compares the time in the stored header with the printer's. The return value says whether the
// comparison could be made, and the answer is in the output: times 500 and 500 give 0 with true,
// 500 and 501 give 0 with false. On a nonzero return the output is untouched.
int CSimpleAddMediaModeAdmin::ComparePrinterPopHeader(const PrinterConnectIdItem& record, int32_t printerTime,
                                                      const std::string& folder, bool* same)
{
    const fs::path work = fs::path(folder) / "printerMifTemp";
    std::error_code error;
    // create_directory also returns false for a folder that already exists, hence the test before
    // it.
    if (!fs::is_directory(work, error) && !fs::create_directory(work, error)) {
        Log(kSimpleAddFailed, "fail CreatePrinterMIFTempDir");
        return kSimpleAddFailed;
    }
    int result = kSimpleAddFailed;
    std::string serial, mac, wideWork;
    // The conditions run from left to right, so the header is copied only after all three strings
    // were converted. Any failure leaves the result at kSimpleAddFailed.
    if (StringToWString(record.serialNumber, serial) && StringToWString(record.macAddress, mac) &&
        StringToWString(work.string(), wideWork) && services_.CopyStoredPopHeader(serial, mac, wideWork) == 0) {
        int32_t storedTime = 0;
        if (services_.ReadPopDbTime((work / "pop-header.xml").string(), &storedTime)) {
            *same = storedTime == printerTime;
            result = 0;
        }
    }
    // Reached after success and failure alike, so the copied header does not stay behind. An error
    // while deleting is ignored and does not change the result.
    fs::remove_all(work, error);
    return result;
}

// Reads all media data from the printer in a progress worker and then stores a copy for the next
// run. The presenter, disk space and temp folder are checked before the old data is cleared, so a
// failure in those checks leaves it in place.
int CSimpleAddMediaModeAdmin::GetLatestPrinterMIF()
{
    CPrinterMediaPresenter* presenter = nullptr;
    if (const int found = GetPrinterMediaPresenter(&presenter); found != 0) {
        Log(found, "fail GetPrinterMediaPresenter");
        return found;
    }
    if (!services_.CheckDiskFreeSpace(kOneMiB)) {
        ShowErrorMessage(nullptr, kMsgDiskShortage);
        Log(kNoRoom, "fail DiskShortage");
        return kNoRoom;
    }
    std::string temp;
    if (const int made = CreateTvlTempDir(&temp); made != 0) {
        Log(made, "fail CreateTvlTempDir");
        return made;
    }
    const std::string title = LoadUiString(kTitleId);
    const std::string message = LoadUiString(kReadPrinterId);
    // A missing text is only logged; the read goes ahead with an empty title or message.
    if (title.empty() || message.empty()) Log(0, "fail LoadStrinReadMediaDialogWord");
    presenter->ClearMediaDataStore();

    // Language, model number and head heights are fetched before the worker starts, and the worker
    // gets its own copies. It therefore does not read the document from its own thread.
    const int32_t language = services_.UiLanguageId();
    const int32_t supportType = document_.printerModelNumber;
    const std::map<int32_t, std::string> headHeights =
        document_.GetPrinterDataPresenter().GetCapabilityData().GetHeadHeightNames();
    SimpleAddServices& services = services_;
    int workerResult = 0;
    const int ended = ui_.RunProgress(
        title, message, true,
        [presenter, language, supportType, headHeights, &services](ProgressReporter&) {
            // False for 205 and 1100, true for any other model number. The receive and the store
            // below must use the same value so that the copy matches what was read.
            const bool qualityParameters =
                supportType != kSupportNoAllHeaders && supportType != kSupportNoAllHeadersNoCalibTarget;
            const int received = services.ReceiveLatestMediaData(*presenter, language, qualityParameters);
            if (received != 0) {
                Log(received, "fail ReceiveLatestMediaData");
                return received;
            }
            // Only the next run's speed depends on the stored copy.
            if (const int stored = services.RegisterLocalPrinterMediaFile(*presenter, qualityParameters, headHeights);
                stored != 0)
                Log(stored, "fail RegisterLocalPrinterMediaFile");
            return 0;
        },
        &workerResult);
    // The progress result is judged first, because a cancelled worker may still have returned 0. A
    // cancel leaves the choice of master printer as it is, but the data store has already been
    // cleared.
    if (ended != kProgressOk) return kSimpleAddCancelled;
    if (workerResult == 0) return 0;

    // After a real failure the printer is deselected in the document and in the settings service,
    // so later code does not take it for one whose data was loaded.
    document_.SetMasterPresenterKey("");
    services_.SetCurrentPrinterModel("");
    switch (workerResult) {
    case kNotReady:
        Log(workerResult, "fail BackUpPrinterStatusError");
        ShowCannotCommunicate();
        break;
    case kNoMedia:
        Log(workerResult, "fail NotFoundMediaError");
        ShowErrorMessage(nullptr, kMsgNoMedia);
        break;
    case kStatusUnreadable:
        Log(workerResult, "fail GetpPrinterStatus");
        ShowCannotCommunicate();
        break;
    // Every other code, kReceiveFailed among them, is reported as a failed receive; the code
    // itself is still returned unchanged.
    default:
        Log(workerResult, "fail BackUpMediaDataError");
        ShowErrorMessage(nullptr, kMsgReceiveFailed);
        break;
    }
    return workerResult;
}

// ---- the maker's package ----

int CSimpleAddMediaModeAdmin::UpdateLocalOxlenMIF()
{
    std::string listPath, packagePath;
    int result = CheckLocalOxlenMIF(&listPath, &packagePath);
    // kServerPackageCurrent is no failure here: both paths are then empty, and the read below
    // works without importing a package.
    if (result != 0 && result != kServerPackageCurrent) {
        ShowErrorMessage(nullptr, result == kNoRoom ? kMsgDownloadNoRoom : kMsgDownloadFailed);
        Log(result, "fail CheckLocalOxlenMIF");
        return result;
    }
    result = ReadLocalOxlenMif(listPath, packagePath);
    if (result != 0) Log(result, "fail ReadLocalOxlenMif");
    return result;
}

// Asks whether a package has to be downloaded and fetches it if so. The output paths are filled
// only after a completed download; every other outcome leaves them empty, which ReadLocalOxlenMif
// takes as nothing to import.
int CSimpleAddMediaModeAdmin::CheckLocalOxlenMIF(std::string* listPath, std::string* packagePath)
{
    listPath->clear();
    packagePath->clear();
    std::string temp;
    if (const int made = CreateTvlTempDir(&temp); made != 0) {
        Log(made, "fail CreateTvlTempDir");
        return made;
    }
    CPrinterMediaPresenter* presenter = nullptr;
    if (const int found = GetPrinterMediaPresenter(&presenter); found != 0) {
        Log(found, "fail GetPrinterMediaPresenter");
        return found;
    }
    CPrinterDiscoverData printer;
    if (!FindListedPrinter(*presenter, &printer, "fail SelectPrinterBySerialAndAddress")) return kSimpleAddFailed;
    const std::string model = printer.GetItem(kDiscoverItemDeviceName);
    std::string printerId;
    if (const uint32_t id = services_.GetPrinterId(*presenter, &printerId); id != 0) {
        Log(static_cast<int>(id), "fail GetPrinterId");
        return static_cast<int>(id);
    }
    // This presenter serves the check and the download and ends with the function.
    // ReadLocalOxlenMif builds another one to hold the media.
    CServerMediaPresenter server(printer, temp, "", presenter->IsRollInputBinSupported(),
                                 presenter->IsAsfInputBinSupported());
    int32_t result = services_.DownloadLatestMediaFile(server, model, printerId);
    // This one answer leads to the download. All others go straight back to the caller, 0 and
    // kServerPackageCurrent included.
    if (result == kServerPackageOther) {
        // The download writes to locals, so one that fails part way cannot leave a path in the
        // outputs.
        std::string list, package;
        result = services_.DownLoadMediaFile(server, &list, &package);
        if (result != 0) {
            Log(result, "fail DownloadLatestMediaFile");
            return result;
        }
        *listPath = list;
        *packagePath = package;
        return 0;
    }
    if (result != 0) Log(result, "fail CheckLocalLatestMediaFile");
    return result;
}

// Imports the package if there is one, reads the media into a new server presenter and checks that
// it suits the printer. Only then is the presenter entered in the document, so a failure or cancel
// leaves the previous convert presenter in use.
int CSimpleAddMediaModeAdmin::ReadLocalOxlenMif(const std::string& listPath, const std::string& packagePath)
{
    // Every failure but a cancel tells the user the package could not be read.
    const auto fail = [](int code, const char* text) {
        // A null text means the callee has already logged the reason, as FindListedPrinter does.
        if (text != nullptr) Log(code, text);
        if (code != kSimpleAddCancelled) ShowErrorMessage(nullptr, kMsgPackageUnreadable);
        return code;
    };
    std::string temp;
    if (const int made = CreateTvlTempDir(&temp); made != 0) return fail(made, "fail CreateTvlTempDir");
    CPrinterMediaPresenter* presenter = nullptr;
    if (const int found = GetPrinterMediaPresenter(&presenter); found != 0)
        return fail(found, "fail GetMasterPrinterPresenter");
    CPrinterDiscoverData printer;
    if (!FindListedPrinter(*presenter, &printer, "fail SelectPrinterBySerialAndAddress"))
        return fail(kSimpleAddFailed, nullptr);
    const std::string model = printer.GetItem(kDiscoverItemDeviceName);
    std::string name, folder;
    if (!MakeModelFolder(temp, model, services_.Now(), &name, &folder))
        return fail(kSimpleAddFailed, "fail CreateDeviceDir");

    // Shared ownership lets the worker hold the presenter too, so it lives as long as either the
    // worker's function or this one needs it.
    auto server = std::make_shared<CServerMediaPresenter>(printer, temp, folder, presenter->IsRollInputBinSupported(),
                                                          presenter->IsAsfInputBinSupported());
    std::string mitMap;
    if (const uint32_t pulled = presenter->PullMitMapFilePath(mitMap); pulled != 0)
        return fail(static_cast<int>(pulled), "fail PutMitMapPath");
    // The map path taken from the printer's presenter is handed to the server presenter before the
    // worker starts, and the worker uses the same path for the import.
    if (const uint32_t put = server->PutMitMapPath(mitMap); put != 0) return fail(static_cast<int>(put), "fail PutMitMapPath");
    std::string printerId;
    if (const uint32_t id = services_.GetPrinterId(*presenter, &printerId); id != 0)
        return fail(static_cast<int>(id), "fail GetPrinterId");
    std::string group;
    if (const uint32_t read = services_.GetCalibrationGroup(*presenter, &group); read != 0)
        return fail(static_cast<int>(read), "fail GetCalibrationGroup.");

    const std::string title = LoadUiString(kTitleId);
    const std::string message = LoadUiString(kReadPackageId);
    if (title.empty() || message.empty()) Log(0, "fail LoadStringReadMediaDialogWord");
    const int32_t language = services_.UiLanguageId();
    SimpleAddServices& services = services_;
    int workerResult = 0;
    const int ended = ui_.RunProgress(
        title, message, false,
        [server, mitMap, printerId, group, packagePath, language, &services](ProgressReporter&) {
            // With an empty package path the import is skipped, and the media is read from what
            // the store already holds.
            if (!packagePath.empty()) {
                if (services.ReadOxlenMIF(packagePath, mitMap, printerId) != 0) {
                    Log(kSimpleAddFailed, "fail ReadOxlenMIF");
                    return kSimpleAddFailed;
                }
            }
            // Must follow the import, so that the entries of a new package are included in the
            // read.
            const int32_t read = services.ReadMediaFile(*server, printerId, language, group);
            if (read != 0) Log(read, "fail ReadMediaFile");
            return static_cast<int>(read);
        },
        &workerResult);
    // A cancel returns without a message, since the user asked for it, and whatever the worker
    // returned is ignored.
    if (ended != kProgressOk) return kSimpleAddCancelled;
    if (workerResult != 0) return fail(workerResult, "fail ThreadGetLocalOxlenMIF");
    // Can be tested only after the read. A package for another printer is refused here, before
    // anything is recorded in the document.
    if (const uint32_t compared = server->CompareUsbProductId(printerId); compared != 0)
        return fail(static_cast<int>(compared), "fail CheckPrinterId");
    // Media of any other kind is refused even when the product id matches.
    if (server->GetMediaSetKind() != kMediaSetMakerPackage) return fail(kSimpleAddFailed, "fail CheckMediaFileType");
    // The update list is filed with the package only once the package proved
    // to be the printer's.
    if (!listPath.empty() && services_.UpdateAdminXml(listPath, model, packagePath.empty() ? "" : printerId) != 0)
        return fail(kSimpleAddFailed, "fail UpdateAdminXml");

    // The key and the presenter must be entered under the same name, because
    // GetServerMediaPresenter gets the key first and then looks up the presenter with it. The name
    // is that of the new model folder.
    document_.SetConvertPresenterKey(name);
    document_.AddServerMediaPresenter(name, *server);
    return 0;
}
