/*
 * Makes a chosen remembered printer the document's master printer. DecideMasterPrinter drives it:
 * PreparePrinterMif builds a media presenter in presenters_, and ApplyMasterPrinter moves it into
 * the document. The media come from the printer, from the stored copy when its time equals the
 * printer's, or from the stored copy with the user's consent when the printer cannot be used.
 * While the printer is being read, its presenter is kept under kFirstPrinterMediaKey, and
 * afterwards under the key of its work folder. The outcome is left in offline_, decided_ and
 * rediscover_.
 */
#include "common/printer_select/select_master_printer.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/registry_settings.h"
#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_texts.h"
#include "common/printer_access/printer_discover_presenter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kUnexpected = 1329;
constexpr uint32_t kUseStoredQuestion = 1761;
constexpr uint32_t kTitleId = 1174;
// Beside the printer in the main window's title while its stored media are
// shown.
constexpr uint32_t kStoredCopyTitleId = 66701;
constexpr int kMifFailed = 54;

// True only for a document that names an existing folder. The error_code form of is_directory
// keeps a failing file system from throwing; it simply counts as no folder.
bool TempFolderOf(CTVLDoc* document, std::string* folder)
{
    std::error_code error;
    return document != nullptr && document->GetTvlTempDir(folder) && !folder->empty() &&
           fs::is_directory(*folder, error);
}

}  // namespace

CSelectMasterPrinterPresenter::CSelectMasterPrinterPresenter(ISelectMasterPrinterView* view, CTVLDoc* document,
                                                             PrinterSelectServices& services)
    : view_(view), document_(document), services_(services)
{
    if (view_ != nullptr) view_->SetPresenter(this);
}

// A copy still waiting is written on the destroying thread, so this can take as long as writing
// the media files does. The services must outlive the presenter for it.
CSelectMasterPrinterPresenter::~CSelectMasterPrinterPresenter()
{
    if (view_ != nullptr) view_->SetPresenter(nullptr);
    // The printer's media were read: their copy is not lost because nobody
    // came for it.
    if (const std::function<int()> write = TakeLocalCopyWrite()) write();
}

// Hands the waiting copy over as a job that can run on another thread. The job holds the services
// and the copy but not this presenter, so it may run after the presenter is gone. It is an empty
// function when nothing waits, so test it before calling.
std::function<int()> CSelectMasterPrinterPresenter::TakeLocalCopyWrite()
{
    if (!localCopy_) return {};
    // Shared, because a std::function may be copied and the list of media should not be copied
    // with it.
    auto copy = std::make_shared<const LocalPrinterMediaCopy>(std::move(*localCopy_));
    // Moving out of the value does not empty localCopy_; without the reset the destructor would
    // write a second, hollow copy.
    localCopy_.reset();
    PrinterSelectServices* services = &services_;
    return [services, copy] {
        const int written = services->WriteLocalPrinterMediaFile(*copy);
        if (written != 0) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail RegisterLocalPrinterMediaFile");
        return written;
    };
}

// Builds the printer's description from the stored entry alone. The flags are not stored, so
// callers add them once a search has found the printer.
CPrinterDiscoverData CSelectMasterPrinterPresenter::DiscoverDataOf(const PrinterConnectIdItem& entry)
{
    CPrinterDiscoverData data;
    data.SetItem(kDiscoverItemDeviceName, entry.modelName);
    data.SetItem(kDiscoverItemSerialNumber, entry.serialNumber);
    data.SetItem(kDiscoverItemPort, entry.portName);
    data.SetItem(kDiscoverItemPortType, entry.portType);
    data.SetItem(kDiscoverItemFirstNumber, entry.locationId);
    data.SetItem(kDiscoverItemSecondNumber, entry.nicIndex);
    return data;
}

// Replaces what the key held: emplace alone would keep the old presenter. The argument must not be
// the presenter already stored under this key, as the erase would destroy it before the copy.
void CSelectMasterPrinterPresenter::StorePresenter(const std::string& key, const CPrinterMediaPresenter& presenter)
{
    presenters_.erase(key);
    presenters_.emplace(key, presenter);
}

// Changes the key of the map node itself, so the presenter stays at its address and pointers from
// FindPresenter remain good. When `from` is unknown, an entry under `to` is left untouched.
void CSelectMasterPrinterPresenter::RenamePresenter(const std::string& from, const std::string& to)
{
    if (from == to) return;
    auto node = presenters_.extract(from);
    if (node.empty()) return;
    // Inserting a node whose key is already taken would be refused, so the old holder goes first.
    presenters_.erase(to);
    node.key() = to;
    presenters_.insert(std::move(node));
}

// Null for an unknown key. The pointer holds until that entry is replaced or handed to the
// document.
CPrinterMediaPresenter* CSelectMasterPrinterPresenter::FindPresenter(const std::string& key)
{
    const auto found = presenters_.find(key);
    return found == presenters_.end() ? nullptr : &found->second;
}

void CSelectMasterPrinterPresenter::InitDialog()
{
    if (view_ == nullptr) return;
    view_->InitColumns();
    if (const int result = ListupLocalCachePrinter(); result != 0)
        view_->ShowMessageBox(static_cast<uint32_t>(result), 0);
}

int CSelectMasterPrinterPresenter::ListupLocalCachePrinter()
{
    // The store is asked only while no entries are held, so listing again shows the same ones.
    if (printers_.empty() && services_.GetConnectIdentifier("", &printers_) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetConnectIdentifier");
        return kUnexpected;
    }
    if (!view_->ClearListAllItems()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ClearListAllItems");
        return kUnexpected;
    }
    // Row and entry numbers are the same here, and DecideMasterPrinter relies on it when it
    // indexes printers_ by the selected row.
    for (size_t i = 0; i < printers_.size(); ++i) {
        const PrinterConnectIdItem& entry = printers_[i];
        const int row = static_cast<int>(i);
        view_->InsertItem(row, " ");
        const struct {
            const std::string* text;
            const char* failure;
        } cells[] = {{&entry.modelName, "fail ParseDeviceName"},
                     {&entry.portName, "fail ParsePortInfo"},
                     {&entry.serialNumber, "fail ParseSerialNumber"}};
        for (int column = 0; column < 3; ++column) {
            std::string wide;
            if (!StringToWString(*cells[column].text, wide)) {
                TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", cells[column].failure);
                return kUnexpected;
            }
            view_->SetItemText(row, column, wide);
        }
    }
    view_->SetColumnWidth(2, kAutoSizeUseHeader);
    return 0;
}

void CSelectMasterPrinterPresenter::OnSelectionChanged()
{
    if (view_ != nullptr) view_->EnableOk(view_->GetSelectedIndex() != -1);
}

bool CSelectMasterPrinterPresenter::ReceivePrinterPopHeader(const CPrinterDiscoverData& printer, bool rollInputBin,
                                                            bool asfInputBin, const std::string& workFolder,
                                                            const std::string& key)
{
    // The media folder must lie below the root folder, or the presenter
    // refuses to empty and fill it: the document's temporary folder is the
    // root, as for every printer of the document.
    std::string root;
    // Without a usable temporary folder, the work folder's parent serves as the root, which still
    // has the work folder below it.
    if (!TempFolderOf(document_, &root)) root = fs::path(workFolder).parent_path().string();
    CPrinterMediaPresenter presenter(printer, root, workFolder, rollInputBin, asfInputBin);
    const bool received = services_.ReceivePopHeader(presenter, &printerPopDbTime_) == 0;
    // Stored after a failed receive too, so the caller finds a presenter under the key either way
    // and must go by the return value.
    StorePresenter(key, presenter);
    return received;
}

// Any answer but Yes counts as a refusal, and the use is counted only after a Yes.
bool CSelectMasterPrinterPresenter::ConfirmUseOldPrinterMif()
{
    if (view_->ShowMessageBox(kUseStoredQuestion, MB_YESNO) != IDYES) return false;
    services_.CountUp("UseOldPrinterMIF");
    return true;
}

// Reads into a separate object so that a failed read leaves printerData_ whole. GetPrinterMif
// takes the head height names from printerData_, so this has to run before the media are read.
bool CSelectMasterPrinterPresenter::ReadPrinterCapability(const CPrinterDiscoverData& printer)
{
    CPrinterDataPresenter fresh;
    if (services_.ReadCapabilityData(printer, &fresh) != 0) return false;
    printerData_ = fresh;
    return true;
}

// Searches for one printer and takes the flags of the first answer. A false result also means that
// nothing answered at the address, which PreparePrinterMif treats as a printer that cannot be
// used. On failure *flags keeps its value.
bool CSelectMasterPrinterPresenter::GetAnalyzedDeviceId(int searchType, const std::string& address, uint32_t* flags)
{
    if (flags == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "pAnalyzedDeviceId is NULL");
        return false;
    }
    std::vector<CPrinterDiscoverData> found;
    if (services_.DiscoverBySearchType(searchType, address, &found) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "failed DiscoverPrinterBySearchType");
        return false;
    }
    if (found.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "dList is empty");
        return false;
    }
    *flags = found.front().GetFlags();
    return true;
}

int CSelectMasterPrinterPresenter::GenerateModelNameTempFolderPath(const std::string& modelName, std::string* folder,
                                                                    std::string* key)
{
    if (document_ == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetTVLDocument");
        return kUnexpected;
    }
    std::string tempFolder;
    if (!TempFolderOf(document_, &tempFolder)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetTvlTempDir");
        return kUnexpected;
    }
    // Filled first and copied at the end, so the caller's key changes only on success.
    std::string newKey;
    if (!CTVLDoc::MakeNewPresenterFolder(tempFolder, modelName, services_.Now(), &newKey, folder)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CreateDeviceDir");
        return kUnexpected;
    }
    *key = newKey;
    return 0;
}

// Works in a fixed order: save the choice, prepare the document, test the connection, get the
// media, then apply them. A selection outside the list ends it before anything is changed.
void CSelectMasterPrinterPresenter::DecideMasterPrinter()
{
    const int row = view_->GetSelectedIndex();
    if (row < 0 || static_cast<size_t>(row) >= printers_.size()) return;
    const PrinterConnectIdItem entry = printers_[static_cast<size_t>(row)];

    // Failing to remember the last used printer is only logged; the choice itself goes on.
    std::string wideModel;
    std::string wideSerial;
    if (!StringToWString(entry.modelName, wideModel) || !StringToWString(entry.serialNumber, wideSerial) ||
        !WriteProductRegString("LastUsedPrinterDeviceName", wideModel.c_str()) ||
        !WriteProductRegString("LastUsedPrinterSerialNumber", wideSerial.c_str()))
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail SaveLastUsedPrinterInfo");

    // Set before PreparePrinterMif, which reads printerModelNumber to decide how the media are
    // received.
    if (document_ != nullptr) {
        document_->supportRollInputBin = entry.rollInputBin;
        document_->supportAsfInputBin = entry.asfInputBin;
        document_->printerModelNumber = entry.supportType;
    } else {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CanNotGetDoc");
    }

    // Only what is needed to reach the printer; the full description is built later from the same
    // entry.
    CPrinterDiscoverData printer;
    printer.SetItem(kDiscoverItemPort, entry.portName);
    printer.SetItem(kDiscoverItemPortType, entry.portType);
    printer.SetItem(kDiscoverItemFirstNumber, entry.locationId);
    printer.SetItem(kDiscoverItemSecondNumber, entry.nicIndex);
    uint32_t analysedDeviceId = 0;
    // A USB printer gets its flags before the connection test. For other port types that first
    // happens in PreparePrinterMif.
    if (LenientDecimal(entry.portType) == kSearchUsb) {
        uint32_t flags = 0;
        if (GetAnalyzedDeviceId(kSearchUsb, entry.portName, &flags)) {
            printer.SetFlags(flags);
            analysedDeviceId = flags;
        }
    }
    // Starts as true, and the document gets the value even when the test fails. The returned error
    // matters more: a non-zero one keeps PreparePrinterMif from talking to the printer.
    bool calibrationTarget = true;
    const int connectionError = services_.GetCalibrationTargetSupport(printer, &calibrationTarget);
    if (connectionError != 0) TVL_APP_LOG(APP_LOG_ERROR, 0, "SupportCalibratonTarget check failed");

    if (document_ == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "Cannot get the TVLDocument.");
        view_->ShowMessageBox(kUnexpected, 0);
        return;
    }
    document_->SetCalibrationTargetSupport(calibrationTarget);

    // Results of an earlier attempt must not show through when this one ends early.
    offline_ = decided_ = rediscover_ = false;
    std::string key;
    const int result = PreparePrinterMif(entry, &analysedDeviceId, &key, connectionError);
    // Stored media still go through ApplyMasterPrinter, since UseStoredMif has left a presenter
    // under the same key.
    if (result == kPrepareOffline) {
        offline_ = true;
    } else if (result != kPrepareReady) {
        // A new search is called for when the stored media are no use or there is no other
        // remembered printer to pick. Declining the stored media sets it with one printer in the
        // list, but not with three.
        rediscover_ = result == kPrepareStoredUnusable || printers_.size() == 1;
        return;
    }
    // decided_ is set only here, after the document has taken the printer over.
    if (ApplyMasterPrinter(entry, analysedDeviceId, key) == 0)
        decided_ = true;
    else
        view_->ShowMessageBox(kUnexpected, 0);
}

// Tries the printer first and falls back to the stored media. A printer that does not answer, has
// another MAC address, or does not yield its header and capability leaves `usable` false and leads
// to the question at the end. Other failures, such as an unreadable port type or a broken media
// read, return at once without offering the stored media.
int CSelectMasterPrinterPresenter::PreparePrinterMif(const PrinterConnectIdItem& entry, uint32_t* analysedDeviceId,
                                                     std::string* key, int connectionError)
{
    std::string workFolder;
    std::string newKey;
    if (GenerateModelNameTempFolderPath(entry.modelName, &workFolder, &newKey) != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GenerateModelNameTempFolderPath");
        return kPrepareFailed;
    }
    // The flags are added below once the search succeeds, so the stored path may get a description
    // without them.
    CPrinterDiscoverData printer = DiscoverDataOf(entry);

    bool usable = false;
    if (connectionError == 0) {
        int32_t portType = 0;
        if (!ParseDecimalPrefix(entry.portType, &portType)) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail std::stoi");
            return kPrepareFailed;
        }
        uint32_t flags = 0;
        if (GetAnalyzedDeviceId(portType, entry.portName, &flags)) {
            if (analysedDeviceId != nullptr) *analysedDeviceId = flags;
            printer.SetFlags(flags);
            std::string macAddress;
            // A failed read is no exit of its own; the comparison below decides with whatever
            // address came back.
            if (services_.ReceiveMacAddress(printer, &macAddress) != 0)
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ReceivePrinterMacAddress");
            // Another device at the remembered address (a replaced printer,
            // a moved address) must not get this printer's media.
            if (macAddress == entry.macAddress) {
                bool received = ReceivePrinterPopHeader(printer, entry.rollInputBin, entry.asfInputBin, workFolder,
                                                        kFirstPrinterMediaKey);
                // The capability is read only after the header arrived, and both are needed before
                // the media can be used.
                if (received) received = ReadPrinterCapability(printer);
                CPrinterMediaPresenter* first = FindPresenter(kFirstPrinterMediaKey);
                // The receive stores a presenter even when it fails, so a missing one is not a
                // matter of the connection and ends the attempt.
                if (first == nullptr) {
                    TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPrinterMediaPresenter");
                    return kPrepareFailed;
                }
                if (received) {
                    bool latest = false;
                    const int32_t printerTime = printerPopDbTime_;
                    // The printer is there: a stored copy that is not
                    // current, or that cannot be read whole (a slot left
                    // incomplete), is read anew from it.
                    if (IsLocalPrinterMifLatest(entry, printerTime, workFolder, &latest) != 0) {
                        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetLocalPrinterMif: stored header unreadable");
                        latest = false;
                    }
                    // Tried only when the times agree; a failed load turns `latest` off and so
                    // leads into the full read below.
                    if (latest && LoadLocalPrinterMif(*first, entry) != 0) {
                        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetLocalPrinterMif: stored media incomplete");
                        latest = false;
                    }
                    // The presenter must keep its first key until this block is done, because
                    // GetPrinterMif looks it up by that name.
                    if (!latest) {
                        const int32_t support = document_ != nullptr ? document_->printerModelNumber : 0;
                        // False for support levels 205 and 1100 and true for the rest, including
                        // the 0 used when there is no document.
                        const bool qualityParameters = support != 205 && support != 1100;
                        // A media set that could not be read must not become
                        // the master printer's: the user would edit media the
                        // printer does not hold.
                        if (view_->RunPrinterMifProgress(services_.UiLanguageId(), qualityParameters) != 0) {
                            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPrinterMif");
                            view_->ShowMessageBox(kUnexpected, 0);
                            return kPrepareFailed;
                        }
                    }
                    // The read media change hands, not copied: 200 media
                    // are worth milliseconds per copy.
                    RenamePresenter(kFirstPrinterMediaKey, newKey);
                    *key = newKey;
                    usable = true;
                }
            }
        }
    }
    if (usable) return kPrepareReady;

    if (!ConfirmUseOldPrinterMif()) {
        *key = newKey;
        // The caller gets the key here too, but goes no further: it acts only on the ready and
        // offline results.
        return kPrepareDeclined;
    }
    *key = newKey;
    return UseStoredMif(entry, printer, workFolder, newKey);
}

// Loads the stored media and makes them the document's. The presenter is kept in presenters_ and
// also given to the document, because ApplyMasterPrinter runs next and looks it up by key.
int CSelectMasterPrinterPresenter::UseStoredMif(const PrinterConnectIdItem& entry, const CPrinterDiscoverData& printer,
                                                const std::string& workFolder, const std::string& key)
{
    if (document_ == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "pDoc is NULL");
        view_->ShowMessageBox(kUnexpected, 0);
        return kPrepareFailed;
    }
    std::string tempFolder;
    if (!TempFolderOf(document_, &tempFolder)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetRootMediaPath");
        view_->ShowMessageBox(kUnexpected, 0);
        return kPrepareFailed;
    }
    CPrinterMediaPresenter presenter(printer, tempFolder, workFolder, entry.rollInputBin, entry.asfInputBin);
    // Loading comes before the document is given a new presenter or master key, so a failure
    // leaves those as they were. The code returned is kPrepareStoredUnusable, which makes
    // DecideMasterPrinter ask for a new search.
    if (const int loaded = LoadLocalPrinterMif(presenter, entry); loaded != 0) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetLocalPrinterMif");
        view_->ShowMessageBox(kUnexpected, 0);
        return loaded;
    }
    StorePresenter(key, presenter);
    document_->supportRollInputBin = entry.rollInputBin;
    document_->supportAsfInputBin = entry.asfInputBin;
    // The head height names come from the stored entry here, not from a capability read.
    document_->SetHeadHeightLabels(entry.headHeights);
    document_->AddPrinterMediaPresenter(key, presenter);
    document_->SetMasterPresenterKey(key);
    document_->GetDiscoverPresenter().SetDiscoverList({printer});
    document_->printerStateWord = 0;
    document_->SetOperationState(0);
    document_->SetAddPresenterKey("");
    document_->SetPresenterKey(entry.modelName);
    return kPrepareOffline;
}

// Copies the stored header into a scratch folder below the work folder and compares its time with
// the printer's. The return value says whether the header could be read, `latest` whether it is
// current; `latest` is left alone when the reading fails.
int CSelectMasterPrinterPresenter::IsLocalPrinterMifLatest(const PrinterConnectIdItem& entry,
                                                           int32_t printerPopDbTime, const std::string& workFolder,
                                                           bool* latest)
{
    const fs::path folder = fs::path(workFolder) / "printerMifTemp";
    std::error_code error;
    // A folder left from before is accepted; only one that can neither be found nor created is a
    // failure.
    if (!fs::is_directory(folder, error) && !fs::create_directory(folder, error)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail CreatePrinterMIFTempDir");
        return kPrepareStoredUnusable;
    }
    std::string serial;
    std::string mac;
    std::string wideFolder;
    if (!StringToWString(entry.serialNumber, serial) || !StringToWString(entry.macAddress, mac) ||
        !StringToWString(folder.string(), wideFolder) || services_.CopyStoredPopHeader(serial, mac, wideFolder) != 0)
        return kPrepareStoredUnusable;
    int32_t storedTime = 0;
    const bool read = services_.ReadPopDbTime((folder / "pop-header.xml").string(), &storedTime);
    // Equality, not order: a stored time of 100 against the printer's 90 is not current either,
    // and the media are read anew.
    if (read && latest != nullptr) *latest = storedTime == printerPopDbTime;
    // The scratch copy has served once its time is known, whether or not it could be read.
    CTVLDoc::DeleteDirectoryTree(folder.string());
    return read ? 0 : kPrepareStoredUnusable;
}

int CSelectMasterPrinterPresenter::LoadLocalPrinterMif(CPrinterMediaPresenter& presenter,
                                                       const PrinterConnectIdItem& entry)
{
    // Every load failure becomes the one code that callers pass on as a prepare result.
    return services_.LoadLocalPrinterMif(presenter, entry, services_.UiLanguageId()) != 0 ? kPrepareStoredUnusable
                                                                                          : 0;
}

// Reads the media into the presenter under the first key, then sees to the stored copy. The result
// is that of the reading alone: a copy that fails is logged, and the media just read can still be
// used.
int CSelectMasterPrinterPresenter::GetPrinterMif(int32_t languageId, bool qualityParameters)
{
    CPrinterMediaPresenter* presenter = FindPresenter(kFirstPrinterMediaKey);
    if (presenter == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPrinterMediaPresenter");
        return kMifFailed;
    }
    const int result = services_.ReceiveLatestMediaData(*presenter, languageId, qualityParameters);
    if (result == 0) {
        // headHeights refers into this object, so it has to live until the copy is prepared or
        // written.
        const CPrinterDataPresenter data = printerData_;
        const std::map<int32_t, std::string>& headHeights = data.GetCapabilityData().GetHeadHeightNames();
        // In the deferred case only the list of media is made here. The files are written when the
        // job from TakeLocalCopyWrite runs, or by the destructor if nobody took it.
        if (deferLocalCopy_) {
            LocalPrinterMediaCopy copy;
            if (services_.PrepareLocalPrinterMediaFile(*presenter, qualityParameters, headHeights, &copy) == 0)
                localCopy_ = std::move(copy);
            else
                TVL_APP_LOG(APP_LOG_ERROR, 0, "fail RegisterLocalPrinterMediaFile");
        } else if (services_.RegisterLocalPrinterMediaFile(*presenter, qualityParameters, headHeights) != 0) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail RegisterLocalPrinterMediaFile");
        }
    }
    return result;
}

// Moves the prepared presenter into the document and sets everything that goes with a new master
// printer. It works once per key: afterwards presenters_ no longer holds the presenter, and a
// second call would fail at the lookup.
int CSelectMasterPrinterPresenter::ApplyMasterPrinter(const PrinterConnectIdItem& entry, uint32_t analysedDeviceId,
                                                      const std::string& key)
{
    if (document_ == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetTVLDocument");
        return kUnexpected;
    }
    CPrinterMediaPresenter* presenter = FindPresenter(key);
    if (presenter == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPrinterMediaPresenter");
        return kUnexpected;
    }
    document_->supportRollInputBin = entry.rollInputBin;
    document_->supportAsfInputBin = entry.asfInputBin;
    // Nothing here reads the presenter again: the document takes it over.
    document_->AddPrinterMediaPresenter(presenters_.extract(key));
    document_->SetMasterPresenterKey(key);
    document_->printerStateWord = 0;
    document_->SetOperationState(0);
    document_->SetAddPresenterKey("");
    document_->SetPresenterKey(entry.modelName);
    // Rebuilt from the entry, so the flags found during preparation have to be put back. They are
    // 0 when no search found the printer.
    CPrinterDiscoverData printer = DiscoverDataOf(entry);
    printer.SetFlags(analysedDeviceId);
    document_->GetDiscoverPresenter().SetDiscoverList({printer});
    document_->printerModelNumber = entry.supportType;

    std::string wideModel;
    // The result is kept and judged only after the model and the printer data have been passed on.
    // From here a failed conversion returns an error with the document already switched over and
    // the window title unchanged.
    const bool modelConverted = StringToWString(entry.modelName, wideModel);
    services_.SetCurrentPrinterModel(wideModel);
    document_->SetPrinterDataPresenter(printerData_);
    if (!modelConverted) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParsePrinterInfo [Device=%d]", 0);
        return kUnexpected;
    }
    std::string widePort;
    if (!StringToWString(entry.portName, widePort)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail ParsePrinterInfo [IPAddress=%d]", 0);
        return kUnexpected;
    }
    const std::string title = LoadUiString(kTitleId);
    // A missing text is no reason to stop; the title then lacks its first part.
    if (title.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadStrinReadMediaDialogWord");
    // Nothing else would tell the operator that what the window shows is
    // not read from the printer.
    const std::string storedCopy = offline_ ? "    " + LoadUiString(kStoredCopyTitleId) : std::string();
    // The parts are set apart by four spaces: text, model and port, and the stored-copy note when
    // offline_ is set.
    view_->SetFrameTitle(title + "    " + wideModel + "    " + widePort + storedCopy);
    return 0;
}
