// The base media of a custom media for a test print, its patch set and LUT
// files, and the caption texts of minor parameters.
#include "common/custom_media/test_print_media.h"

#include <charconv>
#include <filesystem>

#include "common/custom_media/custom_media.h"
#include "common/custom_media/engine_files.h"
#include "common/foundation/app_log.h"
#include "common/foundation/ui_language.h"
#include "common/foundation/ui_texts.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/printer_access/printer_discover_presenter.h"

namespace {

namespace fs = std::filesystem;

// Moves a custom media into the presenter of a test print, finds the base media it came from and
// looks up caption texts. The functions reach the program through the one document pointer held
// here, which is borrowed and must be registered first. CreatePresenterForTestPrint fills the test
// presenter and its converted-media list; SetBaseMediaLut then takes the first id of that list,
// asks GetBaseMediaInfo for the base media, and copies the patch-set id and LUT files across.
// GetCustomMinorParam stands apart and only reads.
ITestPrintDocument* g_document = nullptr;

// With these two support types SetBaseMediaLut lets the master printer's media be searched for the
// base; with other types it goes straight to the conversion presenter.
constexpr int32_t kSupportTypeAllHeaders = 205;
constexpr int32_t kSupportTypeNoCalibTarget = 1100;
constexpr const char* kNotCalibratable = "0";
// The head height of printers with roll-bin support.
constexpr CMitData::MitParamId kParamRollHeadHeight = CMitData::MitParamId(29);

// A whole decimal number, nothing before or after it.
bool ParseDecimal(const std::string& text, int32_t& value)
{
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and accepts no plus sign, so " 12" and "+12" fail. "12a" stops
    // before `end` and is refused although `value` already holds 12, so callers must not use
    // `value` after false. A number too large for int32_t sets `error`.
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end && !text.empty();
}

// The first media of the presenter's POP-header order whose MIT 0 is `id`.
bool FindMediaById(const CMediaPresenter& presenter, const std::string& id, std::string& key, bool& failed)
{
    std::vector<std::string> order;
    presenter.GetMediaIDList(order);
    for (const std::string& candidate : order) {
        std::string value;
        // One unreadable media ends the search, even if a later one would match. `failed` lets the
        // caller tell this from a plain miss; it is only ever set to true here, so the caller must
        // start it at false.
        if (presenter.PullMitParam(candidate, custommit::kMediaId, value) != kMediaResultOk) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetMediaId");
            failed = true;
            return false;
        }
        if (value == id) {
            key = candidate;
            return true;
        }
    }
    return false;
}

// Logs the failed step of CreatePresenterForTestPrint.
uint32_t TestPresenterFailed(const char* step)
{
    TVL_APP_LOG(APP_LOG_ERROR, 0, "%s", step);
    return kTestPresenterFailure;
}

// Removes a file left by an earlier print; false when it stays.
bool RemoveOldFile(const fs::path& path)
{
    // With an error_code, remove does not throw, and a file that does not exist sets no error. A
    // missing file therefore counts as success, and only a real failure to delete gives false.
    std::error_code error;
    fs::remove(path, error);
    return !error;
}

}  // namespace

ITestPrintDocument* GetTestPrintDocument()
{
    if (g_document == nullptr) TVL_APP_LOG(APP_LOG_ERROR, 0, "no test print document registered");
    return g_document;
}

uint32_t CreatePresenterForTestPrint(CPrinterMediaPresenter& testPresenter, const std::string& selectedMediaId)
{
    ITestPrintDocument* document = GetTestPrintDocument();
    // A missing document is turned into an empty key, so the single test below covers both cases
    // and `document` can be dereferenced after it.
    const std::string customKey = document != nullptr ? document->GetCustomMediaPresenterKey() : std::string();
    if (customKey.empty()) return TestPresenterFailed("fail GetCustomMediaPresenterKey");
    // Only a printer's presenter can export its media.
    auto* custom = dynamic_cast<CPrinterMediaPresenter*>(document->GetPrinterMediaPresenter(customKey));
    // The cast gives null both for a presenter of another type and for a key with no presenter.
    if (custom == nullptr) return TestPresenterFailed("fail GetCustomPrinterPresenter");

    // Narrows the found printers by serial number first and by port second, so a device listed
    // under several ports resolves to the entry on this presenter's port.
    const CPrinterDiscoverData& record = custom->GetConnector().GetDiscoverData();
    const std::vector<CPrinterDiscoverData> found = FilterDiscoverDataByAddress(
        FilterDiscoverDataBySerial(document->GetPrinterList(), record.GetItem(kDiscoverItemSerialNumber)),
        record.GetItem(kDiscoverItemPort));
    // A printer chosen without a search is not among the discovered ones;
    // its own record names the device then.
    const std::string deviceName = (found.empty() ? record : found.front()).GetItem(kDiscoverItemDeviceName);
    if (deviceName.empty()) return TestPresenterFailed("fail GetDiscoverDataBySerialAndAddress");

    const fs::path workFolder(testPresenter.GetMediaFolder());
    // The device name becomes part of a file name, hence the pass through SafeNameComponent.
    const fs::path exportFile = workFolder / (SafeNameComponent(deviceName) + "_export.am1x");
    // Deleted before the export so that the import below cannot pick up a package left by an
    // earlier print.
    if (!RemoveOldFile(exportFile)) return TestPresenterFailed("fail DeleteMifFile");
    if (custom->ExportMediaData({selectedMediaId}, exportFile.string(), nullptr, false, true) != 0) {
        return TestPresenterFailed("fail ExportMediaData");
    }
    const int32_t languageId = GetCurrentUiLanguageId();
    if (testPresenter.ImportMediaFile(exportFile.string(), kMediaSetExportedPackage, languageId, "", "", "") != 0) {
        return TestPresenterFailed("fail ReadExportMediaData");
    }
    // SetBaseMediaLut later works on the front entry of this list, so it fails with an empty list
    // if this step has not run.
    std::vector<std::string> imported;
    testPresenter.GetMediaIDList(imported);
    testPresenter.PutConvertedMediaIdList(imported);

    CMiniPOP source;
    if (custom->PullMiniPop(selectedMediaId, source) != kMediaResultOk) {
        return TestPresenterFailed("fail PullMiniPopFromPresenter");
    }
    const fs::path copyFolder = workFolder / "mediaFile";
    std::error_code error;
    // create_directories returns false for a folder that already exists, so the folder test has to
    // come first.
    if (!fs::is_directory(copyFolder, error) && !fs::create_directories(copyFolder, error)) {
        return TestPresenterFailed("fail CreateMifDirectory");
    }
    const fs::path copy = copyFolder / fs::path(source.GetArchivePath()).filename();
    if (!RemoveOldFile(copy)) return TestPresenterFailed("fail DeleteMiniPopFile");
    if (!fs::copy_file(source.GetArchivePath(), copy, fs::copy_options::overwrite_existing, error)) {
        return TestPresenterFailed("fail CopyFile");
    }

    std::string mitMapPath;
    if (testPresenter.PullMitMapFilePath(mitMapPath) != kMediaResultOk) {
        return TestPresenterFailed("fail PullMitMapFilePath");
    }
    CMiniPOP media(copy.string(), selectedMediaId);
    if (testPresenter.ReadMiniPOP(copy.string(), mitMapPath, media, languageId) != kMediaResultOk) {
        return TestPresenterFailed("fail ReadMiniPOP");
    }
    // Set again after the read, so the media handed to AddMiniPop carries the selected key
    // whatever ReadMiniPOP put there.
    media.SetMediaKey(selectedMediaId);
    if (testPresenter.AddMiniPop(media) != kMediaResultOk) return TestPresenterFailed("fail AddMiniPop");
    return 0;
}

// Stores the pointer without taking ownership: the document must outlive its use here, and null
// unregisters it.
void SetTestPrintDocument(ITestPrintDocument* document) { g_document = document; }

bool GetBaseMediaInfo(const CMediaPresenter& customPresenter, CMediaPresenter*& basePresenter,
                      std::string& baseMediaId, bool skipMaster)
{
    ITestPrintDocument* document = GetTestPrintDocument();
    const std::string masterKey = document != nullptr ? document->GetMasterPresenterKey() : std::string();
    if (masterKey.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetPresenterKey");
        return false;
    }
    // Needed even with `skipMaster`, because the selection below is an index into the master's
    // media list.
    CMediaPresenter* master = document->GetPrinterMediaPresenter(masterKey);
    if (master == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetMasterPrinterPresenter");
        return false;
    }

    std::vector<std::string> shown;
    const int32_t category = document->GetCurrentCategory();
    if (category != 0) {
        if (master->GetMediaIDByCategory(std::to_string(category), shown) != kMediaResultOk) {
            TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetMediaIDByCategory");
            return false;
        }
    } else {
        master->GetMediaIDList(shown);
    }
    const std::vector<int32_t> selection = document->GetSelectionList();
    // Only the first selected row counts. With three media shown, a selection of {2, 0} means the
    // third one, while {3}, {-1} and an empty selection return false. The list must be built with
    // the same category the selection was made in, or the index names another media.
    if (selection.empty() || selection.front() < 0 || static_cast<size_t>(selection.front()) >= shown.size()) {
        return false;
    }
    std::string baseId;
    // The key comes from the master's list but is looked up in the custom presenter, which must
    // know the media under the same key.
    if (customPresenter.PullMitParam(shown[static_cast<size_t>(selection.front())], custommit::kBaseMediaId, baseId) !=
        kMediaResultOk) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetBaseMediaId");
        return false;
    }

    bool failed = false;
    std::string key;
    // With `skipMaster` the search is not run at all and `failed` stays false, so control falls
    // through to the conversion presenter.
    if (!skipMaster && FindMediaById(*master, baseId, key, failed)) {
        basePresenter = master;
        baseMediaId = key;
        return true;
    }
    // An unreadable master media ends the lookup; only a clean miss falls back to the conversion
    // presenter.
    if (failed) return false;
    const std::string convertKey = document->GetConvertPresenterKey();
    if (convertKey.empty()) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetConvertPresenterKey");
        return false;
    }
    CMediaPresenter* conversion = document->GetServerMediaPresenter(convertKey);
    if (conversion == nullptr) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetConvertPrinterPresenter");
        return false;
    }
    if (FindMediaById(*conversion, baseId, key, failed)) {
        basePresenter = conversion;
        baseMediaId = key;
        return true;
    }
    // FindMediaById has already logged a read failure, so this message is kept for a base id found
    // nowhere.
    if (!failed) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail FindBaseMediaData");
    return false;
}

int SetBaseMediaLut(CMediaPresenter& presenter)
{
    const std::vector<std::string> ids = presenter.GetConvertedMediaIdList();
    CMiniPOP media;
    if (ids.empty() || presenter.PullMiniPop(ids.front(), media) != kMediaResultOk) return kCustomMediaFailure;
    const fs::path mediaFolder = media.GetFolderPath();
    // The LUT files go into a subfolder named after the media folder itself: for a folder
    // "work/abc" the target is "work/abc/abc".
    const fs::path destination = mediaFolder / mediaFolder.stem();

    ITestPrintDocument* document = GetTestPrintDocument();
    const int32_t supportType = document != nullptr ? document->GetSupportType() : 0;
    // Type 205 or 1100 gives false and searches the master first; any other type, including the 0
    // used without a document, gives true.
    const bool skipMaster = supportType != kSupportTypeAllHeaders && supportType != kSupportTypeNoCalibTarget;
    CMediaPresenter* basePresenter = nullptr;
    std::string baseKey;
    if (!GetBaseMediaInfo(presenter, basePresenter, baseKey, skipMaster)) {
        TVL_APP_LOG(APP_LOG_ERROR, 0, "fail GetBaseMediaInfo");
        return kCustomMediaFailure;
    }

    std::string kind;
    if (basePresenter->PullMitParam(baseKey, custommit::kColorCalibrationKind, kind) != kMediaResultOk) {
        return kCustomMediaFailure;
    }
    if (kind != kNotCalibratable) {
        std::string group;
        std::string inkUse;
        // The group id, the ink-use amount and a reference POP must all be available before the
        // patch set is touched; if one is not, the result is 54 and no patch-set id is written.
        if (basePresenter->PullMitParam(baseKey, custommit::kMediaGroupId, group) != kMediaResultOk ||
            basePresenter->PullMitParam(baseKey, custommit::kInkUseAmount, inkUse) != kMediaResultOk ||
            !presenter.HasReferencePop()) {
            return kCustomMediaFailure;
        }
        std::string patchSet;
        if (basePresenter->PullMitParam(baseKey, custommit::kPatchSetId, patchSet) != kMediaResultOk) {
            return kBaseMediaLutNoPatchSet;
        }
        if (presenter.PutMitParam(ids.front(), custommit::kPatchSetId, patchSet) != kMediaResultOk) {
            return kBaseMediaLutPatchSetKept;
        }
    }

    CMiniPOP base;
    if (basePresenter->PullMiniPop(baseKey, base) != kMediaResultOk) return kCustomMediaFailure;
    // Runs for bases that cannot be calibrated too. Each target keeps only the file name of its
    // source, and a failure leaves the files copied so far in place.
    for (const std::string& lut : base.GetLutData().GetFileList()) {
        const fs::path target = destination / fs::path(lut).filename();
        if (!enginefiles::RemoveFileIfPresent(target.string()) ||
            !enginefiles::CopyFileReplacing(lut, target.string())) {
            return kCustomMediaFailure;
        }
    }
    return 0;
}

bool GetCustomMinorParam(const std::string& mediaId, const CMediaPresenter& presenter, int32_t parameter,
                         std::string& text)
{
    std::string value;
    int32_t number = 0;
    if (presenter.PullMitParam(mediaId, CMitData::MitParamId(parameter), value) != kMediaResultOk ||
        !ParseDecimal(value, number)) {
        return false;
    }
    ITestPrintDocument* document = GetTestPrintDocument();
    if (document == nullptr) return false;
    // Head heights are named by the document directly and bypass the word table used for the other
    // parameters.
    if (parameter == custommit::kHeadHeight || parameter == kParamRollHeadHeight) {
        return document->GetHeadHeightName(number, text);
    }
    std::map<int32_t, uint32_t> words;
    if (!document->GetWordIdTable(parameter, words)) return false;
    const auto word = words.find(number);
    if (word == words.end()) return false;
    text = LoadUiString(word->second);
    if (text.empty()) TVL_APP_LOG(APP_LOG_ERROR, 0, "fail LoadString");
    return true;
}
