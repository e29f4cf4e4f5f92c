/*
 * Fills the list from which media are added to a printer, imports media packages into it, and
 * hands the ticked media on for sending. Control runs from ImportMedia through DoImport, which
 * reads a package into a new server presenter, to ShowMediaList, and later to SetAddMedia, which
 * checks the selection and converts it if the package came from another model. The document's keys
 * are the shared state: the presenter key names the printer, the add key the presenter being
 * listed, and the convert key the one that receives converted media. Each step looks its presenter
 * up through these keys, so a key has to be set before the step that relies on it. Errors travel
 * as message ids, with 0 for success.
 */
#include "common/add_media/add_media_list.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "common/analytics/alm_admin.h"
#include "common/custom_media/custom_media_conversion.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/file_pickers.h"
#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/media_presenter/server_media_presenter.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

// The values are positional, so a field inserted into AddMediaListTraits anywhere but at its end
// shifts the meaning of those that follow in both tables.
const AddMediaListTraits kAddMediaDlgTraits{"CAddMediaDlg", 1704, 1705, 1395, true, 1312, 1371, 0};
const AddMediaListTraits kSelectAddMediaDlgTraits{"CSelectAddMediaDlg", 1859, 1860, 1862, false, 1329, 1329, 1363};

namespace {

// Header items, MIT parameters and version must all be equal; a difference in one of them is
// enough for false. Nothing else in the two media is compared, so true does not promise equal
// checksums.
bool SameContent(const CMiniPOP& a, const CMiniPOP& b)
{
    return a.GetHmiData().GetHeaderItems() == b.GetHmiData().GetHeaderItems() &&
           a.GetMitData().GetParams() == b.GetMitData().GetParams() &&
           a.GetMiniPopVersion() == b.GetMiniPopVersion();
}

// Parameter 0 is read as a media's own id and compared with the base media ids of custom media
// when a conversion is prepared.
constexpr CMitData::MitParamId kMitMediaId = CMitData::MitParamId(0);

// The import stopped after it told the user itself (or the user stopped it).
constexpr uint32_t kSilentStop = 0xFFFFFFFFu;

// Whole seconds since the clock's epoch. Two calls within one second give the same number, which
// NewWorkingFolderName resolves by counting upwards.
long long SecondsNow()
{
    return static_cast<long long>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

uint32_t StatusWord(const AddMediaListTraits& traits, AddMediaStatus status)
{
    switch (status) {
    case AddMediaStatus::kAdd: return traits.addWord;
    case AddMediaStatus::kUpdate: return traits.updateWord;
    case AddMediaStatus::kAdded: return traits.addedWord;
    }
    // Reached when the status holds a value outside the three enumerators; the word for adding
    // then serves as the fallback.
    return traits.addWord;
}

}  // namespace

// Looks for mediaId among the printer's media and grades the match. Not listed gives kAdd, and so
// does a listed media with an equal checksum. With checksums "1f" and "2e", equal names and equal
// content give kAdded, while a changed driver name or parameter gives kUpdate. The return value
// tells which side could not be read; the status is meaningful only with kNone.
StatusFailure ComputeStatus(const CMediaPresenter& printer, const CMediaPresenter& add, const std::string& mediaId,
                            const std::string& panelName, const std::string& driverName, int32_t language,
                            AddMediaStatus* status)
{
    *status = AddMediaStatus::kAdd;
    std::string addChecksum;
    CMiniPOP addMedia;
    // The media from the package is read before the printer is searched, so an unreadable one is
    // reported as kAddSide even when the printer does not list it.
    if (add.GetMediaChecksum(mediaId, addChecksum) != 0 || add.PullMiniPop(mediaId, addMedia) != 0)
        return StatusFailure::kAddSide;
    const std::vector<std::string> registered = printer.GetMediaDataStore().GetPopHeader().GetMediaOrder();
    for (const std::string& key : registered) {
        if (key != mediaId) continue;
        std::string checksum;
        CMiniPOP registered;
        if (printer.GetMediaChecksum(key, checksum) != 0 || printer.PullMiniPop(key, registered) != 0)
            return StatusFailure::kRegisteredSide;
        // An equal checksum leaves the status at kAdd. ExcessOfChecked and SetAddMedia therefore
        // cannot take kAdd as proof of a new media and look the id up in the printer's order as
        // well.
        if (checksum == addChecksum) continue;
        std::string panel, driver;
        if (printer.GetMediaNamebyMediaID(key, panel, driver, language) != 0) return StatusFailure::kRegisteredNames;
        // The checksums differ at this point, so names and content decide. The names are compared
        // in the language the caller used to read panelName and driverName; another language here
        // would turn an unchanged media into an update.
        const bool unchanged = panel == panelName && driver == driverName && SameContent(addMedia, registered);
        *status = unchanged ? AddMediaStatus::kAdded : AddMediaStatus::kUpdate;
        break;
    }
    return StatusFailure::kNone;
}

// Connects the presenter to the real dialogs, printer and clock; a caller can replace single
// entries. Neither runProgress nor readBaseMedia is set here. CreateConvertPresenter tests
// readBaseMedia before calling it, but DoImport calls runProgress directly, so that one must be
// callable before an import gets as far as reading the package.
AddMediaServices AddMediaServices::Defaults()
{
    AddMediaServices services;
    services.chooseFile = [](WindowHandle parent, std::string* path) {
        const uint32_t filter[] = {kAmFileFilterId, 0};
        return ShowFileDialog(FileKind::Package, true, nullptr, filter, {}, parent, *path);
    };
    // Two answers come back: the return value says whether the question could be asked, and ready
    // says what the printer answered. DoImport needs both to be good.
    services.checkReceive = [](CPrinterMediaPresenter& printer, bool* ready) {
        return printer.CheckAvailableReceiveMedia(ready);
    };
    services.printerId = [](CPrinterMediaPresenter& printer, std::string* id) { return printer.GetPrinterId(id); };
    services.calibrationGroup = [](CPrinterMediaPresenter& printer, std::string* group) {
        return printer.GetCalibrationGroup(group);
    };
    // Matches on serial number and port together and takes the first hit. Without a hit it returns
    // false and leaves found as it was.
    services.findPrinter = [](CTVLDoc& document, const CPrinterDiscoverData& printer, CPrinterDiscoverData* found) {
        std::vector<CPrinterDiscoverData> list;
        document.GetDiscoverPresenter().SelectPrinterBySerialAndAddress(
            printer.GetItem(kDiscoverItemSerialNumber), printer.GetItem(kDiscoverItemPort), &list);
        if (list.empty()) return false;
        *found = list.front();
        return true;
    };
    services.importFile = [](CServerMediaPresenter& presenter, const std::string& path, int32_t language,
                             const std::string& printerId, const std::string& group) {
        return presenter.ImportMediaFile(path, kMediaSetMakerPackage, language, "", printerId, group);
    };
    services.exportMedia = [](CPrinterMediaPresenter& printer, const std::vector<std::string>& keys,
                              const std::string& path) {
        return printer.ExportMediaData(keys, path, nullptr, true, true);
    };
    // Reads back what exportMedia wrote, through the same call as importFile but with the exported
    // package kind.
    services.readExport = [](CServerMediaPresenter& presenter, const std::string& path, int32_t language) {
        return presenter.ImportMediaFile(path, kMediaSetExportedPackage, language, "", "", "");
    };
    services.convert = [](CMediaPresenter& source, CPrinterMediaPresenter& master, CMediaPresenter& target,
                          const std::string& id, int32_t language, CTVLDoc& document) {
        return ConvertMediaData(source, master, target, id, language, master.IsRollInputBinSupported(),
                                master.IsAsfInputBinSupported(), document.printerModelNumber,
                                document.GetPrinterDataPresenter());
    };
    services.now = SecondsNow;
    services.countUp = [](const char* counter) { CAlmAdmin::GetInstance().CountUp(counter); };
    return services;
}

// Runs inside the progress runner and therefore shows nothing itself: every outcome is returned as
// a message id, or 0. DoImport keeps the wrong model id apart and turns each other nonzero result
// into the unreadable file message.
int ReadMediaFileWorker(const ReadMediaFileInfo* info, const AddMediaServices& services, const char* sourceFile)
{
    if (info == nullptr) {
        WriteAppLog(APP_LOG_ERROR, sourceFile, __LINE__, 0, nullptr, nullptr, "m_readMediaFileInfo is NULL.");
        return kAmMsgUnexpected;
    }
    if (info->presenter == nullptr) {
        WriteAppLog(APP_LOG_ERROR, sourceFile, __LINE__, 0, nullptr, nullptr, "serverMediaPresenter is NULL.");
        return kAmMsgUnexpected;
    }
    const int32_t read = services.importFile(*info->presenter, info->packagePath, info->language, info->printerId,
                                             info->calibrationGroup);
    // A package for another model gets its own message, so it has to be tested before the general
    // failure below, which would swallow it. The cast is there because the import returns a signed
    // number.
    if (read == static_cast<int32_t>(kMediaResultWrongModel)) {
        WriteAppLog(APP_LOG_ERROR, sourceFile, __LINE__, 0, nullptr, nullptr, "fail ReadMediaFile. MISMATCH_MODEL");
        return kAmMsgOtherModel;
    }
    if (read != 0) {
        WriteAppLog(APP_LOG_ERROR, sourceFile, __LINE__, static_cast<unsigned>(read), nullptr, nullptr,
                    "fail ReadMediaFile");
        return kAmMsgFileUnreadable;
    }
    return 0;
}

namespace {

// The presenter the document holds under one of its keys; the log names
// which of the two was missing.
template <typename Presenter, typename LogFunction>
Presenter* PresenterUnderKey(CTVLDoc& document, bool (CTVLDoc::*keyOf)(std::string*) const,
                             bool (CTVLDoc::*presenterOf)(const std::string&, Presenter**), const char* noKey,
                             const char* noPresenter, LogFunction log)
{
    // Works in two steps because the document stores keys apart from presenters: the first getter
    // yields the key, the second the presenter under it. A null return has already been logged, so
    // callers only choose the message for the user.
    std::string key;
    if (!(document.*keyOf)(&key)) {
        log(noKey);
        return nullptr;
    }
    Presenter* presenter = nullptr;
    if (!(document.*presenterOf)(key, &presenter)) {
        log(noPresenter);
        return nullptr;
    }
    return presenter;
}

}  // namespace

// Counts seconds upwards until the name is free both as a presenter key and as a folder. If
// "X_100" is a known key and "X_101" exists on disk, the result is "X_102". The name is only
// found, not reserved, so the caller has to create the folder and register the presenter under it.
std::string NewWorkingFolderName(CTVLDoc& document, const std::string& device, long long seconds)
{
    std::string temp;
    document.GetTvlTempDir(&temp);
    for (;; ++seconds) {
        std::string name = device + "_" + std::to_string(seconds);
        CServerMediaPresenter* taken = nullptr;
        if (document.GetServerMediaPresenter(name, &taken)) continue;
        // The printer's presenter is named the same way: a package read into
        // its folder would empty the printer's media files.
        std::error_code error;
        // With no temporary folder the disk test is skipped and the presenter keys alone decide. A
        // folder whose existence cannot be determined counts as free, since the error overload of
        // exists then returns false.
        if (!temp.empty() && fs::exists(fs::path(temp) / name, error)) continue;
        return name;
    }
}

// ---------------------------------------------------------------- presenter

AddMediaListPresenter::AddMediaListPresenter(CTVLDoc& document, const AddMediaListTraits& traits,
                                             IAddMediaListView& view, AddMediaServices services)
    : document_(document), traits_(traits), view_(view), services_(std::move(services)),
      skipCustom_(traits.skipsCustomAtFirst)
{
}

void AddMediaListPresenter::Log(unsigned code, const char* text) const
{
    // The text goes through "%s" so that a percent sign in it is not taken as a format. The line
    // number is passed as 0; the source name and the text identify the place.
    WriteAppLog(APP_LOG_ERROR, traits_.sourceFile, 0, code, nullptr, nullptr, "%s", text);
}

CPrinterMediaPresenter* AddMediaListPresenter::MasterPrinter(const char* noKey, const char* noPresenter) const
{
    return PresenterUnderKey(document_, &CTVLDoc::GetPresenterKey, &CTVLDoc::GetPrinterMediaPresenter, noKey,
                             noPresenter, [this](const char* text) { Log(0, text); });
}

// Reads the add key afresh on each call, so the same call returns another presenter once an import
// or a conversion has moved the key. A pointer fetched before such a move still refers to the
// previous one.
CServerMediaPresenter* AddMediaListPresenter::AddPresenter(const char* noKey, const char* noPresenter) const
{
    return PresenterUnderKey(document_, &CTVLDoc::GetAddPresenterKey, &CTVLDoc::GetServerMediaPresenter, noKey,
                             noPresenter, [this](const char* text) { Log(0, text); });
}

std::vector<std::string> AddMediaListPresenter::CheckedMediaIds() const
{
    std::vector<std::string> out;
    const std::vector<bool> checks = view_.CheckStates();
    // Row n of the view belongs to entry n of the add list. The loop stops at the shorter of the
    // two, so surplus check boxes or ids are ignored.
    for (size_t row = 0; row < checks.size() && row < addList_.size(); ++row)
        if (checks[row]) out.push_back(addList_[row]);
    return out;
}

// Rebuilds the rows and the add list from ids, in their order, ticking the rows whose id is in
// checked. When a presenter is missing it returns before clearing, so the old rows remain. A media
// that cannot be read ends the loop, and the rows completed up to then are still shown alongside
// the error.
uint32_t AddMediaListPresenter::ShowMediaList(const std::vector<std::string>& ids,
                                              const std::vector<std::string>& checked)
{
    CPrinterMediaPresenter* printer = MasterPrinter("fail GetPresenterKey", "fail GetMasterPrinterPresenter");
    if (printer == nullptr) return kAmMsgUnexpected;
    CServerMediaPresenter* add = AddPresenter("fail GetAddMediaPresenterKey", "fail GetAddMediaPresenter");
    if (add == nullptr) return kAmMsgUnexpected;

    const int32_t language = GetCurrentUiLanguageId();
    rows_.clear();
    // The add list keeps one id per row, so that a skipped custom media
    // cannot shift the ids of the rows below it.
    addList_.clear();
    uint32_t result = 0;
    for (const std::string& id : ids) {
        if (skipCustom_) {
            bool custom = false;
            if (add->CheckCustomMedia(id, custom) != 0) {
                Log(0, "fail CheckCustomMedia");
                result = kAmMsgUnexpected;
                break;
            }
            // A skipped custom media gets neither a row nor an id. With ids A, B, C and B custom,
            // row 1 and entry 1 of the add list are both C.
            if (custom) continue;
        }
        AddMediaRow row;
        row.mediaId = id;
        std::string panel, driver;
        if (add->GetMediaNamebyMediaID(id, panel, driver, language) != 0) {
            Log(0, "fail GetMediaNamebyMediaID");
            result = kAmMsgUnexpected;
            break;
        }
        row.checked = std::find(checked.begin(), checked.end(), id) != checked.end();
        if (!StringToWStringByLanguage(panel, row.panelName, language)) {
            Log(0, "fail ParsePanelName");
            result = kAmMsgUnexpected;
            break;
        }
        if (!StringToWStringByLanguage(driver, row.driverName, language)) {
            Log(0, "fail ParseDriverName");
            result = kAmMsgUnexpected;
            break;
        }
        // Takes the names as read, before conversion to wide strings, because ComputeStatus
        // compares them with the printer's names in that same form.
        const StatusFailure failure = ComputeStatus(*printer, *add, id, panel, driver, language, &row.status);
        if (failure != StatusFailure::kNone) {
            Log(0, failure == StatusFailure::kAddSide          ? "fail GetAddMiniPopAndCheckSum"
                   : failure == StatusFailure::kRegisteredSide ? "fail GetRegistredMiniPopAndCheckSum"
                                                               : "fail GetMediaNamebyMediaID");
            result = kAmMsgUnexpected;
            break;
        }
        row.statusText = LoadUiString(StatusWord(traits_, row.status));
        // A missing status word is logged and the row is kept with an empty text; the selection
        // checks use row.status and not the text.
        if (row.statusText.empty()) Log(0, "fail to loadStatusWord");
        // Row and id are appended together, after everything that can fail, which keeps the two
        // lists equally long on an early break too.
        rows_.push_back(row);
        addList_.push_back(id);
    }
    view_.ShowRows(rows_);
    return result;
}

// Both outputs are written only on success. Nothing is logged or shown here, so the caller has to
// act on false.
bool AddMediaListPresenter::RegisteredMedia(size_t* registered, int32_t* maximum) const
{
    std::string key;
    CPrinterMediaPresenter* printer = nullptr;
    if (!document_.GetPresenterKey(&key) || !document_.GetPrinterMediaPresenter(key, &printer)) return false;
    *registered = printer->GetPopHeaderMediaCount();
    *maximum = printer->GetMediaDataStore().GetPopHeader().GetMaxMediumNum();
    return true;
}

// A positive result is the number of media too many, while zero or less means the selection fits.
// With 98 registered, a maximum of 100 and 3 ticked media that are new to the printer, the excess
// is 3 + 98 - 100 = 1.
bool AddMediaListPresenter::ExcessOfChecked(long long* excess) const
{
    size_t registered = 0;
    int32_t maximum = 0;
    if (!RegisteredMedia(&registered, &maximum)) return false;
    // Only media the printer does not list take a new slot; a media it
    // lists with the same checksum replaces itself.
    std::string key;
    CPrinterMediaPresenter* printer = nullptr;
    // The results need no test because RegisteredMedia has just made the same two lookups
    // successfully.
    document_.GetPresenterKey(&key);
    document_.GetPrinterMediaPresenter(key, &printer);
    const std::vector<std::string> order = printer->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    const std::vector<bool> checks = view_.CheckStates();
    long long taking = 0;
    for (size_t row = 0; row < checks.size() && row < rows_.size(); ++row) {
        if (!checks[row] || rows_[row].status != AddMediaStatus::kAdd) continue;
        // Both conditions are needed: updates and already added media were sorted out by status,
        // but a listed media with an equal checksum also carries kAdd and would be counted as new.
        if (std::find(order.begin(), order.end(), rows_[row].mediaId) == order.end()) ++taking;
    }
    *excess = taking + static_cast<long long>(registered) - static_cast<long long>(maximum);
    return true;
}

// Checks names, then that something is ticked, then free slots, and asks about overwriting last,
// so the user is not questioned about a selection that would be refused anyway. Conversion follows
// the answer because it changes the document. Failed means this method showed an error; stopped
// means the user declined or ConvertAddMedia already reported one.
int AddMediaListPresenter::SetAddMedia()
{
    view_.SetWaitCursor(true);
    // The destructor takes the wait cursor away on every way out, including the early returns
    // through fail. The message box of a failing return is shown while the cursor is still set.
    struct CursorOff {
        IAddMediaListView& view;
        ~CursorOff() { view.SetWaitCursor(false); }
    } cursorOff{view_};
    auto fail = [this](uint32_t message) {
        ShowErrorMessage(view_.Window(), message);
        return kAmResultFailed;
    };

    CPrinterMediaPresenter* printer = MasterPrinter("fail GetPresenterKey", "fail GetMasterPrinterPresenter");
    if (printer == nullptr) return fail(kAmMsgUnexpected);
    CServerMediaPresenter* add = AddPresenter("fail GetPresenterKey", "fail GetServerPrinterPresenter");
    if (add == nullptr) return fail(kAmMsgUnexpected);

    const int32_t language = GetCurrentUiLanguageId();
    const std::vector<std::string> order = printer->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    const std::vector<bool> checks = view_.CheckStates();
    std::vector<std::string> selection;
    bool addedSeen = false;
    long long newCount = 0;
    for (size_t row = 0; row < checks.size() && row < addList_.size(); ++row) {
        if (!checks[row]) continue;
        const std::string& id = addList_[row];
        selection.push_back(id);
        // An id with no row behind it is still selected and has its names checked, but it has no
        // status to count as new or as already added.
        if (row < rows_.size()) {
            if (rows_[row].status == AddMediaStatus::kAdded) addedSeen = true;
            // A media the printer already lists replaces itself and takes
            // no new slot.
            if (rows_[row].status == AddMediaStatus::kAdd && std::find(order.begin(), order.end(), id) == order.end())
                ++newCount;
        }
        std::string panel, driver;
        if (add->GetMediaNamebyMediaID(id, panel, driver, language) != 0) {
            Log(0, "fail PullMediaNames");
            return fail(kAmMsgUnexpected);
        }
        // The maker's own media may carry names longer than the panel shows
        // or characters the operator could not type: they are the maker's to
        // choose, so only a clash with another media stops the add.
        const auto passes = [](uint32_t check) {
            return check == kMediaResultOk || check == kMediaResultNameProhibited || check == kMediaResultNameTooLong;
        };
        // The driver name is checked only if the panel name passed, so check keeps the first
        // result that blocks. A prohibited or too long panel name passes and is then replaced by
        // the driver name's result.
        uint32_t check = printer->CheckPanelMediaName(id, panel, language, nullptr);
        if (passes(check)) check = printer->CheckDriverMediaName(id, driver, language, nullptr);
        if (check == kMediaResultNameTaken) {
            Log(check, "fail AlreadyRegisteredName");
            return fail(kAmMsgNameTaken);
        }
        if (!passes(check)) {
            Log(check, "fail PullMediaNames");
            return fail(kAmMsgUnexpected);
        }
    }
    if (selection.empty()) return fail(kAmMsgNothingChecked);

    const long long maximum = printer->GetMediaDataStore().GetPopHeader().GetMaxMediumNum();
    const long long registered = static_cast<long long>(printer->GetPopHeaderMediaCount());
    // The numbers are signed, so a printer holding more than its maximum gives negative room
    // instead of a huge one. With a maximum of 100, 98 registered and 3 new media, 2 < 3 refuses
    // the add; replacing 3 listed media needs no room and goes on.
    if (maximum - registered < newCount) return fail(kAmMsgNoFreeSlot);

    if (addedSeen && ShowErrorMessage(view_.Window(), kAmMsgOverwriteAdded) != IDYES) return kAmResultStopped;

    // Has to come before the conversion, which sets sameModel_ to true; afterwards the document
    // could no longer learn that the media were converted.
    if (traits_.skipsCustomAtFirst) document_.convertedAdd = !sameModel_;
    CServerMediaPresenter* target = add;
    if (!sameModel_) {
        // ConvertAddMedia shows its own message, so going through fail here would show a second
        // one.
        if (!ConvertAddMedia(selection)) return kAmResultStopped;
        // The add key now names converted media for this printer. Without this a second call would
        // convert them once more.
        sameModel_ = true;
        // The converted media are in the convert presenter, now the add
        // presenter.
        target = AddPresenter("fail GetPresenterKey", "fail GetServerPrinterPresenter");
        if (target == nullptr) return fail(kAmMsgUnexpected);
    }
    // On both paths the ids of the ticked rows, in row order, become the list of the presenter
    // that the add key now names.
    target->PutConvertedMediaIdList(selection);
    return kAmResultOk;
}

// ---------------------------------------------------------------- conversion

uint32_t AddMediaListPresenter::CreateConvertPresenter(const std::vector<std::string>& ids)
{
    // Makes sure the convert presenter holds the base media of each given custom media. A convert
    // presenter that already has them all is reused; otherwise they are exported from the printer,
    // or fetched through readBaseMedia if the printer lacks one. The add presenter is found
    // through the add key, so the package holding ids must be registered under that key first.
    CPrinterMediaPresenter* printer = MasterPrinter("fail GetPresenterKey", "fail GetMasterPrinterPresenter");
    if (printer == nullptr) return kAmMsgUnexpected;
    CServerMediaPresenter* add = AddPresenter("fail GetAddPresenterKey", "fail GetAddPrinterPresenter");
    if (add == nullptr) return kAmMsgUnexpected;

    const std::vector<std::string> registered = printer->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    std::vector<std::string> baseIds, baseKeys;
    bool baseMissing = false;
    for (const std::string& id : ids) {
        std::string baseId;
        if (add->PullMitParam(id, CMitData::BASE_MEDIA_ID, baseId) != 0) {
            Log(0, "fail GetBaseMediaId");
            return kAmMsgUnexpected;
        }
        baseIds.push_back(baseId);
        bool found = false;
        for (const std::string& key : registered) {
            std::string mediaId;
            if (printer->PullMitParam(key, kMitMediaId, mediaId) != 0) {
                Log(0, "fail GetMediaId");
                return kAmMsgUnexpected;
            }
            if (mediaId == baseId) {
                baseKeys.push_back(key);
                found = true;
                break;
            }
        }
        // The search goes on after a missing base, because the complete list of base ids is needed
        // below both for the reuse test and for readBaseMedia.
        if (!found) baseMissing = true;
    }

    std::string convertKey;
    CServerMediaPresenter* convert = nullptr;
    if (document_.GetConvertPresenterKey(&convertKey) && document_.GetServerMediaPresenter(convertKey, &convert)) {
        const std::vector<std::string> held = convert->GetMediaDataStore().GetPopHeader().GetMediaOrder();
        // An empty convert presenter never qualifies for reuse. Otherwise each base id has to be
        // found, and the first one missing ends the search.
        bool allFound = !held.empty();
        for (const std::string& baseId : baseIds) {
            if (!allFound) break;
            bool found = false;
            for (const std::string& key : held) {
                std::string mediaId;
                if (convert->PullMitParam(key, kMitMediaId, mediaId) != 0) {
                    Log(0, "fail GetMediaId");
                    return kAmMsgUnexpected;
                }
                if (mediaId == baseId) {
                    found = true;
                    break;
                }
            }
            allFound = found;
        }
        if (allFound && convert->HasReferencePop()) return 0;
    }

    if (baseMissing) {
        // Receives all base ids, including those the printer has. An unset callback counts the
        // same as one that returns false: the conversion is declined.
        const bool read = services_.readBaseMedia && services_.readBaseMedia(baseIds);
        return read ? 0u : static_cast<uint32_t>(kAmMsgConvertDeclined);
    }
    if (CreateEditMediaPresenter(baseKeys) != 0) {
        Log(0, "fail CreateEditMediaPresenter");
        return kAmMsgUnexpected;
    }
    return 0;
}

// Exports the media under keys from the printer into a package in a new folder and reads that
// package into a server presenter. The document learns of it only after both steps succeed, so a
// failure leaves the previous convert key in force.
uint32_t AddMediaListPresenter::CreateEditMediaPresenter(const std::vector<std::string>& keys)
{
    CPrinterMediaPresenter* printer = MasterPrinter("fail GetPresenterKey", "fail GetMasterPrinterPresenter");
    if (printer == nullptr) return kAmMsgUnexpected;
    CPrinterDiscoverData match;
    if (!services_.findPrinter(document_, printer->GetConnector().GetDiscoverData(), &match)) {
        Log(0, "fail SelectDiscoverPrinter");
        return kAmMsgUnexpected;
    }
    const std::string model = match.GetItem(kDiscoverItemDeviceName);
    std::string temp;
    // An existing temporary folder is used if the document has one; a missing or empty path leads
    // to creating it and asking for the path again.
    if ((!document_.GetTvlTempDir(&temp) || temp.empty()) &&
        (!document_.CreateTvlTempDir() || !document_.GetTvlTempDir(&temp))) {
        Log(0, "fail CreateTvlTempDir");
        return kAmMsgUnexpected;
    }
    // The model comes from the printer: it must stay one plain name.
    const std::string folderName = NewWorkingFolderName(document_, model, services_.now());
    const fs::path folder = fs::path(temp) / folderName;
    std::error_code error;
    // The name test comes first, so nothing is created on disk for a name that is more than one
    // plain component. An existing folder is accepted separately because create_directory returns
    // false for it.
    if (!platform::IsPlainFileName(folderName) ||
        (!fs::is_directory(folder, error) && !fs::create_directory(folder, error))) {
        Log(0, "fail CreateModelDir");
        return kAmMsgUnexpected;
    }
    CServerMediaPresenter convert(match, temp, folder.string(), printer->IsRollInputBinSupported(),
                                  printer->IsAsfInputBinSupported());
    const std::string packagePath = (folder / (model + kExportedPackageSuffix)).string();
    if (services_.exportMedia(*printer, keys, packagePath) != 0) {
        Log(0, "fail ExportMediaDataForConvert");
        return kAmMsgUnexpected;
    }
    if (services_.readExport(convert, packagePath, GetCurrentUiLanguageId()) != 0) {
        Log(0, "fail ReadCustomMediaFile");
        return kAmMsgUnexpected;
    }
    // All media just read go on the list. ConvertAddMedia empties it again before it converts
    // anything.
    convert.PutConvertedMediaIdList(convert.GetMediaDataStore().GetPopHeader().GetMediaOrder());
    document_.SetConvertPresenterKey(folderName);
    document_.AddServerMediaPresenter(folderName, convert);
    return 0;
}

// Converts each id from the add presenter into the convert presenter, with the printer as
// reference, and then makes the convert presenter the add presenter. CreateConvertPresenter must
// have run before, since a missing convert key is an error here. Every false return has already
// shown a message.
bool AddMediaListPresenter::ConvertAddMedia(std::vector<std::string>& ids)
{
    auto fail = [this](const char* text) {
        Log(0, text);
        ShowErrorMessage(view_.Window(), kAmMsgUnexpected);
        return false;
    };
    const int32_t language = GetCurrentUiLanguageId();
    std::string addKey, convertKey;
    CServerMediaPresenter* add = nullptr;
    CServerMediaPresenter* convert = nullptr;
    if (!document_.GetAddPresenterKey(&addKey)) return fail("fail GetAddPresenterKey");
    if (!document_.GetServerMediaPresenter(addKey, &add)) return fail("fail GetAddPrinterPresenter");
    if (!document_.GetConvertPresenterKey(&convertKey)) return fail("fail GetConvertKey");
    if (!document_.GetServerMediaPresenter(convertKey, &convert)) return fail("fail GetConvertPresenter");
    CPrinterMediaPresenter* printer = MasterPrinter("fail GetPresenterKey", "fail GetMasterPrinterPresenter");
    if (printer == nullptr) {
        ShowErrorMessage(view_.Window(), kAmMsgUnexpected);
        return false;
    }
    // The converted media are what gets sent: the list starts empty so that
    // nothing of an earlier conversion is sent again.
    convert->PutConvertedMediaIdList({});
    for (const std::string& id : ids) {
        if (!services_.convert(*add, *printer, *convert, id, language, document_))
            return fail("fail ConvertMediaData");
    }
    // Moved only after all conversions succeeded. If one fails, the add key still names the
    // package as it was read.
    document_.SetAddPresenterKey(convertKey);
    return true;
}

// ---------------------------------------------------------------- import

uint32_t AddMediaListPresenter::ListForeignCustomMedia(CServerMediaPresenter& read, std::vector<std::string>* out)
{
    // Selects the custom media of another model's package that can be offered: a media is listed
    // when its base media in the convert presenter has the create custom flag "1". Media whose
    // flag differs are left out without an error, so out can stay empty on success.
    std::vector<std::string> customIds;
    if (read.GetMediaIDByCategory(kCustomMediaCategory, customIds) != 0) {
        Log(0, "fail SelectMediaIdByMediaCategoryCustom");
        return kAmMsgUnexpected;
    }
    // Nothing to convert: the caller reports the empty list.
    if (customIds.empty()) return 0;
    if (const uint32_t created = CreateConvertPresenter(customIds); created != 0) {
        Log(created, "fail CreateConvertPresenter");
        return created;
    }
    std::string convertKey;
    if (!document_.GetConvertPresenterKey(&convertKey)) {
        Log(0, "fail GetConvertPresenterKey");
        return kAmMsgUnexpected;
    }
    CServerMediaPresenter* convert = nullptr;
    if (!document_.GetServerMediaPresenter(convertKey, &convert)) {
        Log(0, "fail GetConvertPrinterPresenter");
        return kAmMsgUnexpected;
    }
    for (const std::string& id : customIds) {
        std::string baseId, flag;
        if (read.PullMitParam(id, CMitData::BASE_MEDIA_ID, baseId) != 0) {
            Log(0, "fail PullMitParam[BASE_MEDIA_ID]");
            return kAmMsgUnexpected;
        }
        // The convert presenter stores base media under a prefixed key, so the base id alone would
        // not find the entry. The flag is taken from the base media and not from the custom media
        // in the package.
        if (convert->PullMitParam(kBaseMediaKeyPrefix + baseId, CMitData::CREATE_CUSTOM_FLAG, flag) != 0) {
            Log(0, "fail PullMitParam[CREATE_CUSTOM_FLAG]");
            return kAmMsgUnexpected;
        }
        if (flag == "1") out->push_back(id);
    }
    return 0;
}

// Wraps DoImport with the busy state, the rollback and the error message. With touchWindow false
// the view is left alone and messages have no parent window. Cancelling the file dialog gives
// stopped; a silent stop shows nothing more but still counts as failed and is rolled back.
int AddMediaListPresenter::ImportMedia(const std::string& path, bool touchWindow)
{
    services_.countUp("MediaImportOnAddMediaUI");
    if (touchWindow) view_.SetImportBusy(true);
    bool cancelled = false;
    // A failed import leaves the list as it was: the rows shown stay those
    // of the add presenter they were read from.
    std::string previousKey;
    // Saved before DoImport because it moves the add key and clears the add list before its last
    // steps, which can still fail.
    document_.GetAddPresenterKey(&previousKey);
    const bool previousSameModel = sameModel_;
    const std::vector<std::string> previousList = addList_;
    const uint32_t message = DoImport(path, touchWindow, &cancelled);
    if (message != 0) {
        document_.SetAddPresenterKey(previousKey);
        sameModel_ = previousSameModel;
        addList_ = previousList;
    }
    if (message != 0 && message != kSilentStop) ShowErrorMessage(touchWindow ? view_.Window() : nullptr, message);
    if (touchWindow) view_.SetImportBusy(false);
    if (cancelled) return kAmResultStopped;
    return message == 0 ? kAmResultOk : kAmResultFailed;
}

// Prepares a working folder and presenter, copies the chosen package into the printer's media
// folder, asks the printer whether it is ready, and reads the copy under the progress dialog. Then
// it decides between same and related model and builds the list. The document's add key is
// untouched until the package has been read and its model accepted.
uint32_t AddMediaListPresenter::DoImport(const std::string& path, bool touchWindow, bool* cancelled)
{
    std::string temp;
    if ((!document_.GetTvlTempDir(&temp) || temp.empty()) &&
        (!document_.CreateTvlTempDir() || !document_.GetTvlTempDir(&temp))) {
        Log(0, "fail CreateTvlTempDir");
        return kAmMsgUnexpected;
    }
    CPrinterMediaPresenter* printer = MasterPrinter("fail GetPresenterKey", "fail GetMasterPrinterPresenter");
    if (printer == nullptr) return kAmMsgUnexpected;
    CPrinterDiscoverData match;
    if (!services_.findPrinter(document_, printer->GetConnector().GetDiscoverData(), &match)) {
        Log(0, "fail SelectDiscoverPrinter");
        return kAmMsgUnexpected;
    }
    const std::string model = match.GetItem(kDiscoverItemDeviceName);
    const std::string folderName = NewWorkingFolderName(document_, model, services_.now());
    const fs::path folder = fs::path(temp) / folderName;
    std::error_code error;
    if (!platform::IsPlainFileName(folderName) ||
        (!fs::is_directory(folder, error) && !fs::create_directory(folder, error))) {
        Log(0, "fail CreateModelDir");
        return kAmMsgUnexpected;
    }
    // Shared because the task given to the progress runner holds the presenter as well.
    auto read = std::make_shared<CServerMediaPresenter>(match, temp, folder.string(),
                                                        printer->IsRollInputBinSupported(),
                                                        printer->IsAsfInputBinSupported());
    // The new presenter takes over the printer's MIT map path before any package is read into it.
    std::string mitMap;
    if (printer->PullMitMapFilePath(mitMap) != 0 || read->PutMitMapPath(mitMap) != 0) {
        Log(0, "fail PutMitMapPath");
        return kAmMsgUnexpected;
    }

    // A given path is used without a dialog and must be a regular file; an empty path opens the
    // file dialog. Cancelling there returns 0, so ImportMedia needs the cancelled flag to tell it
    // from a finished import.
    std::string chosen = path;
    if (!path.empty()) {
        if (!fs::is_regular_file(path, error)) {
            Log(0, "fail NotFoundMediaFile");
            return kAmMsgFileUnreadable;
        }
    } else if (services_.chooseFile(touchWindow ? view_.Window() : nullptr, &chosen) != IDOK) {
        *cancelled = true;
        return 0;
    }

    const std::string deviceName = printer->GetConnector().GetDiscoverData().GetItem(kDiscoverItemDeviceName);
    const std::string copyName = deviceName + kExportedPackageSuffix;
    const fs::path copy = fs::path(printer->GetMediaFolder()) / copyName;
    if (!platform::IsPlainFileName(copyName)) {
        Log(0, "fail ParseMifFilePath");
        return kAmMsgUnexpected;
    }
    // symlink_status does not follow links, so a link whose target is gone is also noticed, and
    // remove deletes the link rather than its target. The copy below then creates a new file
    // instead of writing through an old link.
    if (fs::exists(fs::symlink_status(copy, error)) && !fs::remove(copy, error)) {
        Log(0, "fail DeleteModeMifFile");
        return kAmMsgUnexpected;
    }
    const int32_t room = read->CheckCopyLocalMediaFile(chosen);
    if (room == kServerNoRoom) {
        Log(0, "fail CheckCopyLocalMediaFile MEMORY_SHORTAGE_ERROR");
        return kAmMsgDiskShortage;
    }
    if (room != 0) {
        Log(0, "fail CheckCopyLocalMediaFile ERR_UNEXPECTED");
        return kAmMsgUnexpected;
    }
    if (!fs::copy_file(chosen, copy, fs::copy_options::overwrite_existing, error)) {
        Log(0, "fail CopyFile");
        return kAmMsgUnexpected;
    }
    // A copy can inherit read-only access from its source; the owner gets read and write access
    // here whatever the chosen file had.
    fs::permissions(copy, fs::perms::owner_read | fs::perms::owner_write, error);
    if (error) {
        Log(0, "fail SetFileAttributes");
        return kAmMsgUnexpected;
    }

    ReadMediaFileInfo info;
    info.presenter = read.get();
    info.packagePath = copy.string();
    info.language = GetCurrentUiLanguageId();
    const std::string title = LoadUiString(kAmProgressTitleId);
    const std::string text = LoadUiString(kAmProgressReadingId);
    // Missing dialog texts are only logged; the import goes on with an empty title or text.
    if (title.empty() || text.empty()) Log(0, "fail LoadStrinReadMediaDialogWord");

    bool ready = false;
    const uint32_t asked = services_.checkReceive(*printer, &ready);
    if (asked != 0 || !ready) {
        Log(asked, asked != 0 ? "fail CheckAvailableReceiveMedia" : "status of printer is not ready to receive media.");
        std::string lines;
        // The message consists of four consecutive texts, one per line. It is shown here, so the
        // silent stop keeps ImportMedia from adding another message.
        for (uint32_t id = kAmNotReadyFirstLine; id < kAmNotReadyFirstLine + 4; ++id) {
            if (!lines.empty()) lines += "\n";
            lines += LoadUiString(id);
        }
        ShowErrorText(touchWindow ? view_.Window() : nullptr, lines, MB_OK | MB_ICONERROR,
                      traits_.notReadyMessageId);
        return kSilentStop;
    }
    if (services_.printerId(*printer, &info.printerId) != 0) {
        Log(0, "fail GetPrinterId");
        return traits_.noPrinterIdMessage;
    }
    if (services_.calibrationGroup(*printer, &info.calibrationGroup) != 0) {
        Log(0, "fail GetCalibrationGroup");
        return traits_.noGroupMessage;
    }

    const AddMediaServices services = services_;
    const char* source = traits_.sourceFile;
    auto request = std::make_shared<ReadMediaFileInfo>(info);
    // The task owns copies of all it uses. The request holds the presenter as a raw pointer, so
    // read is captured although the body does not name it: it keeps the presenter alive for as
    // long as the task exists.
    const AddMediaServices::ProgressOutcome run = services_.runProgress(
        title, text, [read, request, services, source](ProgressReporter&) {
            return ReadMediaFileWorker(request.get(), services, source);
        });
    // The dialog result is tested first, because the worker's result counts only if the dialog
    // ended normally.
    if (run.dialogResult != kProgressOk) return kSilentStop;
    if (run.workerResult == static_cast<int>(kAmMsgOtherModel)) return kAmMsgOtherModel;
    if (run.workerResult != 0) return kAmMsgFileUnreadable;

    // The same product id means the media can be used as they are. Otherwise the calibration group
    // has to match, and SetAddMedia will convert the media; if neither matches, the package is
    // refused.
    if (read->CompareUsbProductId(info.printerId) == 0) {
        sameModel_ = true;
    } else {
        sameModel_ = false;
        if (read->CompareCalibrationLinkGroup(info.calibrationGroup) != 0) return kAmMsgOtherModel;
    }
    if (traits_.skipsCustomAtFirst) {
        document_.additionKind = 2;
        document_.convertedAdd = false;
    }
    // Has to happen before the listing: ListForeignCustomMedia leads to CreateConvertPresenter,
    // which finds the package through the add key, and ShowMediaList does the same.
    document_.SetAddPresenterKey(folderName);
    document_.AddServerMediaPresenter(folderName, *read);
    addList_.clear();

    std::vector<std::string> ids;
    if (sameModel_) {
        if (touchWindow) view_.SetFilterFixed(false);
        ids = read->GetMediaDataStore().GetPopHeader().GetMediaOrder();
    } else {
        if (touchWindow) view_.SetFilterFixed(true);
        CServerMediaPresenter* stored = nullptr;
        // The listing works on the presenter registered in the document, the same one the add key
        // leads to.
        document_.GetServerMediaPresenter(folderName, &stored);
        if (const uint32_t listed = ListForeignCustomMedia(*stored, &ids); listed != 0) return listed;
    }
    if (ids.empty()) {
        Log(0, "fail List No Media");
        return kAmMsgFileUnreadable;
    }
    // Without a window no rows are built; the ids alone are left in the add list.
    if (!touchWindow) {
        addList_ = ids;
        return 0;
    }
    // Skipping custom media ends with the first import shown in the window. A list from another
    // model holds custom media only and would otherwise come out empty.
    skipCustom_ = false;
    return ShowMediaList(ids, {});
}
