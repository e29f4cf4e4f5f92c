/*
 * Sets up and runs an editing session on a copy of the selected media. PrepareEditMedia exports
 * the media from the master printer into a new device folder, imports it into a working presenter
 * and registers that under the folder's name. OnInitDialog then reads the names from the master
 * and the page values from the working copy, so it depends on a successful preparation.
 * WorkingPresenter and MediaId find the copy again through the document's add key, and
 * SaveCustomMedia hands the document and the page state to the save steps.
 */
#include "common/custom_media_editor/edit_custom_presenter.h"

#include <ctime>
#include <filesystem>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/custom_media_queries.h"
#include "common/custom_media_editor/media_name_rules.h"
#include "common/document/tvl_doc.h"
#include "common/foundation/app_log.h"
#include "common/foundation/message_box.h"
#include "common/foundation/operating_mode.h"
#include "common/foundation/string_conversion.h"
#include "common/foundation/ui_language.h"
#include "common/printer_access/printer_discover_data.h"

namespace fs = std::filesystem;

namespace {

// Logs the reason and returns the message id without showing anything; PrepareEditMedia passes it
// on, with 0 standing for success.
uint32_t Unexpected(const char* text)
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text);
    return kEditMsgUnexpected;
}

}  // namespace

// The order of the vector is the order of the tabs. The calibration tab goes before the last one,
// and the last one depends on the mode: (true, 0) gives line feed, ink, print settings,
// calibration and ICC.
std::vector<EditorTab> EditorTabs(bool calibrationTarget, int operatingMode)
{
    std::vector<EditorTab> tabs = {{kTabLineFeed, 1271}, {kTabInk, 1273}, {kTabPrintSettings, 1275}};
    if (calibrationTarget) tabs.push_back({kTabCalibration, 1277});
    tabs.push_back(operatingMode == 0 ? EditorTab{kTabIcc, 1279} : EditorTab{kTabColourMatching, 5000});
    return tabs;
}

// Only the device name is passed through SafeNameComponent; the seconds are digits already. The
// result is both the folder's name and the key of the working presenter.
std::string DeviceFolderName(const std::string& deviceName, uint64_t seconds)
{
    return SafeNameComponent(deviceName) + "_" + std::to_string(seconds);
}

// ---- the pages' state ------------------------------------------------------------------

bool CEditorPageState::Load(const CPrinterMediaPresenter& presenter, const std::string& mediaId, std::string* failure)
{
    // ids and failures run in parallel, so an entry added to one needs its partner in the other.
    // These three reads are the only ones that make Load fail.
    const CMitData::MitParamId ids[3] = {custommit::kInkUseAmount, custommit::kInkUseAmountCad,
                                         custommit::kInkUseAmountFluorescence};
    const char* failures[3] = {"fail PullInkUseAmountParam", "fail PullInkUseAmountParamCad",
                               "fail PullInkUseAmountParamFLUORESCENCE"};
    for (size_t i = 0; i < 3; ++i) {
        if (presenter.PullMitParam(mediaId, ids[i], calibrationCopies[i]) != 0) {
            *failure = failures[i];
            return false;
        }
        // The calibration and ICC copies start out equal.
        iccCopies[i] = calibrationCopies[i];
    }
    bool fluorescence = false;
    CheckSupportFluorescence(presenter, mediaId, &fluorescence);
    profileNames.clear();
    for (int purpose : {kSavePurposePhoto, kSavePurposeCad, kSavePurposeFluorescence}) {
        std::string name;
        // A purpose without a readable profile name gets no entry, rather than an empty one.
        if (PullIccProfileName(presenter, mediaId, name, purpose, fluorescence)) profileNames[purpose] = name;
    }
    std::string tube, length, thickness;
    // The results of these three reads are ignored: a parameter that leaves its text empty falls
    // to the defaults below.
    presenter.PullMitParam(mediaId, custommit::kPaperTubeOuterSize, tube);
    presenter.PullMitParam(mediaId, custommit::kMediaLength, length);
    presenter.PullMitParam(mediaId, custommit::kMediaThickness, thickness);
    ink.hadPaperTube = !tube.empty();
    ink.tubeEditText.clear();
    // Any text other than exactly "82.2", an empty one included, selects "58.8"; hadPaperTube
    // keeps the difference between a stored size and this default.
    ink.tubeListSize = tube == "82.2" ? "82.2" : "58.8";
    // The length is kept in tenths; a media without one keeps none.
    int tenths = 0;
    // The integer division drops the last digit, so 305 tenths are shown as "30".
    ink.lengthText = ParseLeadingInt(length, &tenths) ? std::to_string(tenths / 10) : "0";
    ink.thicknessText = thickness.empty() ? "0" : thickness;
    return true;
}

// ---- the editor ------------------------------------------------------------------------

CEditCustomPresenter::CEditCustomPresenter(CTVLDoc& document, std::function<uint64_t()> now)
    : document_(document), now_(std::move(now))
{
    // An empty function is replaced by the system clock, so PrepareEditMedia can call now_ without
    // a test.
    if (!now_) now_ = [] { return static_cast<uint64_t>(std::time(nullptr)); };
}

// Returns 0 or the id of a message for the caller to show. The document's add key is set only
// after the export and the import have succeeded, so a failed attempt leaves the previous key in
// place.
uint32_t CEditCustomPresenter::PrepareEditMedia()
{
    CPrinterMediaPresenter* master = nullptr;
    std::string mediaId;
    std::string failure;
    if (!FindSelectedPrinterMedia(document_, &master, &mediaId, &failure)) return Unexpected(failure.c_str());

    // Serial number and port both have to match for a discovered printer to supply the device
    // name.
    const CPrinterDiscoverData record = master->GetConnector().GetDiscoverData();
    const std::vector<CPrinterDiscoverData> found = FilterDiscoverDataByAddress(
        FilterDiscoverDataBySerial(document_.GetPrinterList(), record.GetItem(kDiscoverItemSerialNumber)),
        record.GetItem(kDiscoverItemPort));
    // A printer chosen without a search is not among the discovered ones;
    // its own record names the device then.
    const CPrinterDiscoverData& device = found.empty() ? record : found.front();
    const std::string deviceName = device.GetItem(kDiscoverItemDeviceName);
    if (deviceName.empty()) return Unexpected("fail GetDiscoverDataBySerialAndAddress");

    std::string temp;
    std::error_code error;
    // The overload with an error code reports a missing or unreadable path as false instead of
    // throwing.
    if (!document_.GetTvlTempDir(&temp) || temp.empty() || !fs::is_directory(temp, error)) {
        return Unexpected("fail GetTvlTempDir");
    }
    // An editor opened again within the same second finds the folder of the
    // one before it: the next second's name is free, the earlier copy stays
    // untouched.
    uint64_t seconds = now_();
    std::string folderName;
    fs::path deviceFolder;
    bool created = false;
    for (int attempt = 0; attempt < 1000 && !created; ++attempt, ++seconds) {
        folderName = DeviceFolderName(deviceName, seconds);
        deviceFolder = fs::path(temp) / folderName;
        CPrinterMediaPresenter* taken = nullptr;
        // A name can be taken in the document as well as on disk; continue still advances the
        // seconds, so the next name is tried.
        if (document_.GetPrinterMediaPresenter(folderName, &taken)) continue;
        // An existing folder gives false without an error and the loop goes on to the next second;
        // a real error, such as a denied access, ends the attempt at once.
        created = fs::create_directory(deviceFolder, error);
        if (error) return Unexpected("fail CreateDeviceDir");
    }
    if (!created) return Unexpected("fail CreateDeviceDir");

    CPrinterMediaPresenter working(record, temp, deviceFolder.string(), master->IsRollInputBinSupported(),
                                   master->IsAsfInputBinSupported());
    const fs::path exportFile = deviceFolder / (SafeNameComponent(deviceName) + "_export.am1x");
    // The copy is made by exporting just this one media to a file in the new folder and importing
    // that file into the working presenter, so the export has to come first.
    if (master->ExportMediaData({mediaId}, exportFile.string(), nullptr, false, true) != 0) {
        return Unexpected("fail ExportMediaData");
    }
    if (working.ImportMediaFile(exportFile.string(), kMediaSetExportedPackage, GetCurrentUiLanguageId(), "", "",
                                "") != 0) {
        return Unexpected("fail ReadExportMediaData");
    }
    // MediaId takes the first entry of this list as the edited media; without the list the editor
    // would find no media.
    working.PutConvertedMediaIdList(working.GetMediaDataStore().GetPopHeader().GetMediaOrder());
    document_.SetAddPresenterKey(folderName);
    document_.AddPrinterMediaPresenter(folderName, working);
    return 0;
}

// Looks the presenter up on each call instead of keeping a pointer, and gives null when no key is
// set or nothing is registered under it.
CPrinterMediaPresenter* CEditCustomPresenter::WorkingPresenter() const
{
    std::string key;
    CPrinterMediaPresenter* presenter = nullptr;
    if (!document_.GetAddPresenterKey(&key) || !document_.GetPrinterMediaPresenter(key, &presenter)) return nullptr;
    return presenter;
}

// An empty text means that there is no working copy or that it holds no media; OnInitDialog treats
// both as a failure.
std::string CEditCustomPresenter::MediaId() const
{
    const CPrinterMediaPresenter* presenter = WorkingPresenter();
    if (presenter == nullptr) return {};
    const std::vector<std::string> ids = presenter->GetConvertedMediaIdList();
    return ids.empty() ? std::string() : ids.front();
}

bool CEditCustomPresenter::OnInitDialog(std::string* panelName, std::string* driverName)
{
    const auto fail = [](const std::string& text) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", text.c_str());
        ShowErrorMessage(nullptr, kEditMsgUnexpected);
        return false;
    };
    CPrinterMediaPresenter* master = nullptr;
    std::string selected;
    std::string failure;
    // The selection names the media on the master printer, while MediaId below names the one in
    // the working copy; the two ids are kept apart.
    if (!FindSelectedPrinterMedia(document_, &master, &selected, &failure)) return fail(failure);
    const int32_t languageId = GetCurrentUiLanguageId();
    std::string panel, driver;
    if (master->GetMediaNamebyMediaID(selected, panel, driver, languageId) != 0) {
        return fail("fail GetMediaNameByMediaID");
    }
    if (!StringToWStringByLanguage(panel, *panelName, languageId)) return fail("fail ParsePanelName");
    if (!StringToWStringByLanguage(driver, *driverName, languageId)) return fail("fail ParseDriverName");
    const CPrinterMediaPresenter* working = WorkingPresenter();
    const std::string id = MediaId();
    if (working == nullptr || id.empty()) return fail("fail GetCustomMediaPresenter");
    const std::array<int, 3> rows = pages_.rowFlags;
    if (!pages_.Load(*working, id, &failure)) return fail(failure);
    pages_.rowFlags = rows;
    return true;
}

std::vector<EditorTab> CEditCustomPresenter::Tabs() const
{
    return EditorTabs(document_.thirdPrinterFlag, OperatingMode::GetMode());
}

bool CEditCustomPresenter::ConfirmCancel()
{
    // Any answer other than yes keeps the editor open with the modified flag unchanged.
    if (ShowErrorMessage(nullptr, kEditMsgConfirmCancel) != IDYES) return false;
    document_.SetModifiedFlag(false);
    return true;
}

// The store has to open before the save steps run on it. Page state set through savePages_ takes
// the place of the editor's own pages_, and the result is that of save_.Run.
bool CEditCustomPresenter::SaveCustomMedia(int operatingMode, bool hasSettingLog)
{
    CDocumentSaveStore store(document_);
    std::string failure;
    if (!store.Open(&failure)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", failure.c_str());
        ShowErrorMessage(nullptr, kEditMsgUnexpected);
        return false;
    }
    ICustomSavePages& pages = savePages_ != nullptr ? *savePages_ : pages_;
    return save_.Run(store, pages, {operatingMode, GetCurrentUiLanguageId(), hasSettingLog});
}
