// A media's LUT files brought in line with a media group of the reference
// POP that came with its media set; what the printer has loaded in a bin;
// test prints from a finished print file; which media the printer has
// calibrated.
#include <filesystem>
#include <system_error>

#include "common/MifManagementLib/mif_management_lib.h"
#include "common/media_presenter/presenter_internal.h"
#include "common/media_presenter/printer_media_presenter.h"
#include "common/model/file_name_substitution.h"
#include "platform/atomic_file.h"
#include "common/printer_access/raw_port_access.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNoGroup = "med_gr_id";
// This suffix and the next go to PrepareReferencePop together with the id of the second group; the
// ink-set pass hands over an empty suffix instead.
constexpr const char* kCadSuffix = "_cad";
constexpr const char* kFluorescenceSuffix = "_fluorescence";
// A parameter 21 of "0": the media keeps its own reference text.
constexpr const char* kKeepReferenceText = "0";
constexpr uint32_t kPreparationFailed = 43;
constexpr uint32_t kNoPaperSize = 6;
// Print failures carry two results so that a caller can tell a write that timed out from every
// other failure.
constexpr uint32_t kPrintFailed = 37;
constexpr uint32_t kPrintTimedOut = 38;

// An empty id and the literal "med_gr_id" both mean that no group is chosen, and the step for that
// group is then skipped.
bool IsGroup(const std::string& id) { return !id.empty() && id != kNoGroup; }

// The name under which the reference POP stores a file of this plain name.
bool StoredName(const std::string& name, std::string& stored)
{
    // The buffer is one character longer than the name and is cut back afterwards: a stored name
    // is as long as the plain one, and a NUL left at the end of the string would become part of
    // the path. On failure the caller's text is left untouched.
    std::string buffer(name.size() + 1, '\0');
    if (SubstituteChars(name.size(), name.data(), buffer.data()) != 0) return false;
    buffer.resize(name.size());
    stored = buffer;
    return true;
}

}  // namespace

// Works in a fixed order: ink-set group, one second group, archive, test print preparation. With
// no group chosen the LUT files stay as they are, but the archive is still written and the
// preparation still runs unless it is skipped. A failing step ends the call, and what earlier
// steps changed stays changed.
uint32_t CPrinterMediaPresenter::UpdateMediaGroupFiles(const std::string& key, const std::string& groupKey,
                                                       const std::string& inkSetId, const std::string& cadId,
                                                       const std::string& fluorescenceId, int32_t languageId,
                                                       bool skipPreparation)
{
    if (IsGroup(inkSetId)) {
        std::string keepText;
        if (PullMitParam(key, CMitData::MitParamId(21), keepText) != kMediaResultOk) return kMediaResultOther;
        const std::string folder = GetMediaDataStore().GetReferencePOP().GetPackageFolderKey();
        if (folder.empty()) return kMediaResultOther;
        if (keepText != kKeepReferenceText) {
            std::vector<std::string> files;
            std::string referenceText;
            CMifManagementLib package;
            // Only the reference text is used from this call; CopyMediaGroupLutFiles asks for its
            // own file list. Any result but 0 is a failure here, including the kNoInkFile which
            // that method accepts.
            if (package.PrepareReferencePop(folder, groupKey, inkSetId, "", &files, &referenceText) != 0) {
                return kPreparationFailed;
            }
            if (PutMitParam(key, CMitData::MitParamId(22), referenceText) != kMediaResultOk) {
                return kMediaResultEmptyPath;
            }
        }
        // Stands outside the check of parameter 21: a value of "0" keeps the reference text, but
        // the LUT files are replaced all the same.
        if (CopyMediaGroupLutFiles(folder, key, groupKey, inkSetId, "") != kMediaResultOk) return kMediaResultOther;
    }
    // Runs after the ink-set copy, so a LUT file that both groups contain ends up with the second
    // group's content.
    if (IsGroup(cadId) || IsGroup(fluorescenceId)) {
        const std::string folder = GetMediaDataStore().GetReferencePOP().GetPackageFolderKey();
        if (folder.empty()) return kMediaResultOther;
        // One second group only: the CAD group when there is one.
        const bool cad = IsGroup(cadId);
        // With a cadId of "med_gr_id" and a fluorescenceId of "F1", this copies group "F1" with
        // "_fluorescence". With both ids set, the CAD group is copied and the fluorescence id has
        // no effect.
        if (CopyMediaGroupLutFiles(folder, key, groupKey, cad ? cadId : fluorescenceId,
                                   cad ? kCadSuffix : kFluorescenceSuffix) != kMediaResultOk) {
            return kMediaResultOther;
        }
    }
    CMiniPOP media;
    // The media is pulled for its archive path. The archive is written only now, because written
    // earlier it would miss the new LUT files and parameter 22.
    if (PullMiniPop(key, media) != kMediaResultOk) return kMediaResultNoKey;
    if (WriteMiniPOP(media.GetArchivePath(), nullptr, key, languageId) != 0) return kMediaResultWrite;
    if (skipPreparation) return kMediaResultOk;
    return TestPrintPreproc(key) == kMediaResultOk ? kMediaResultOk : kMediaResultOther;
}

// Pairs the media's LUT files with the group's files by exact file name, case included. A LUT file
// without a counterpart keeps its content, a group file without one is ignored, and no match at
// all still counts as success.
uint32_t CPrinterMediaPresenter::CopyMediaGroupLutFiles(const std::string& folder, const std::string& key,
                                                        const std::string& groupKey, const std::string& groupId,
                                                        const std::string& suffix)
{
    std::vector<std::string> groupFiles;
    std::string unused;
    CMifManagementLib package;
    const int32_t prepared = package.PrepareReferencePop(folder, groupKey, groupId, suffix, &groupFiles, &unused);
    // A group without an ink file is no error here: the copy goes on with whatever files were
    // listed.
    if (prepared != 0 && prepared != CMifManagementLib::kNoInkFile) return kMediaResultEmptyPath;
    std::vector<std::string> lutFiles;
    if (GetLutFileNames(key, lutFiles) != kMediaResultOk) return kMediaResultEmptyPath;

    for (const std::string& lut : lutFiles) {
        const std::string lutName = fs::path(lut).filename().string();
        // The loop does not stop at a match: of two group files with the same name in different
        // folders, the later one in the list remains.
        for (const std::string& groupFile : groupFiles) {
            const fs::path group(groupFile);
            if (group.filename().string() != lutName) continue;
            std::string stored;
            // The listed path carries the plain name, which is what the comparison needs, while
            // the file on disk has the substituted one. The source is therefore the listed folder
            // plus the stored name; the target keeps the LUT's own path.
            if (!StoredName(group.filename().string(), stored)) return kMediaResultOther;
            // The media's LUT is replaced only by a whole copy.
            if (!platform::CopyFileAtomically(group.parent_path() / stored, lut)) return kMediaResultOther;
        }
    }
    return kMediaResultOk;
}

uint32_t CPrinterMediaPresenter::InputBinStatus(const std::string& inputBin, const std::string& key,
                                                const std::vector<std::string>& ulvoBinNames, uint32_t* status)
{
    if (status == nullptr) return kMediaResultStatus;
    bool found = false;
    for (const std::string& name : ulvoBinNames) {
        if (name == inputBin) {
            found = true;
            break;
        }
    }
    // A bin outside the given names is answered without asking the printer.
    if (!found) {
        *status = kInputBinOther;
        return kMediaResultOk;
    }
    std::string paperType;
    std::string customPaperType;
    if (Connector().GetCurrentPaperTypeNames(inputBin, &paperType, &customPaperType) != CONNECT_OK) {
        return kMediaResultStatus;
    }
    // The text "detected" names no actual paper type, so it is treated like an empty answer and
    // the custom type decides. A real paper type takes precedence over any custom one: "detected"
    // with custom type "A" and key "B" gives kInputBinOtherCustomMedia, but a named paper type
    // gives kInputBinPaperType whatever the custom type is.
    const bool noPaperType = paperType.empty() || paperType == "detected";
    if (!noPaperType) {
        *status = kInputBinPaperType;
    } else if (!customPaperType.empty() && customPaperType != key) {
        *status = kInputBinOtherCustomMedia;
    } else {
        *status = kInputBinOther;
    }
    return kMediaResultOk;
}

uint32_t CPrinterMediaPresenter::GetPaperSizeInfoOfInputBin(const std::string& inputBin,
                                                            std::pair<int32_t, int32_t>* size, std::string* sizeName)
{
    if (size == nullptr || sizeName == nullptr) return kMediaResultOther;
    std::string name;
    int32_t width = 0;
    int32_t height = 0;
    // The answer goes into locals first, so the caller's size and name change only on success.
    const CONNECT_STATUS got = Connector().GetCurrentPapersizeInfo(inputBin, &name, &width, &height);
    // A bin without a current paper size gets its own result, apart from a query that failed.
    if (got == CONNECT_ERR_NO_CURRENT_PAPERSIZE) return kNoPaperSize;
    if (got != CONNECT_OK) return kMediaResultOther;
    *sizeName = name;
    *size = {width, height};
    return kMediaResultOk;
}

uint32_t CPrinterMediaPresenter::GetExecutedCalibrationMediaList(const std::vector<std::string>& keys, bool* executed,
                                                                 std::vector<std::string>* matched)
{
    if (executed == nullptr) return kMediaResultEmptyPath;
    bool offered = false;
    if (Connector().GetMaintenanceCapability(&offered) != CONNECT_OK) return kMediaResultStatus;
    *executed = false;
    // A printer that does not offer the function is a successful answer of false, and its
    // calibration list is not requested.
    if (!offered) return kMediaResultOk;
    std::vector<std::string> calibrated;
    if (Connector().ReceiveCalibrationInfo(&calibrated) != CONNECT_OK) return kMediaResultStatus;
    // The order of keys decides, not the printer's: keys "A", "B" against a printer list of "B",
    // "A" report "A". The search ends there, so matched gains at most one entry, added behind what
    // it already holds.
    for (const std::string& key : keys) {
        for (const std::string& entry : calibrated) {
            if (key != entry) continue;
            *executed = true;
            if (matched != nullptr) matched->push_back(key);
            return kMediaResultOk;
        }
    }
    return kMediaResultOk;
}

uint32_t CPrinterMediaPresenter::StartTestPrint(const std::string& printFilePath)
{
    PrinterConnectInfo info{};
    if (!Connector().MakeConnectInfo(&info)) return kPrintFailed;
    bool busy = false;
    // The file is sent through a connector of its own, built from the presenter's connection data.
    // It is given the presenter connector's stop flag, so both follow the same request to stop.
    const CONNECT_STATUS sent =
        CQunmpuConnector(info, GetClock(), {}, Connector().GetStopFlag()).SendPrintFile(printFilePath, &busy);
    if (sent == CONNECT_OK) return kMediaResultOk;
    return sent == CONNECT_ERR_RAW_WRITE_TIMEOUT ? kPrintTimedOut : kPrintFailed;
}
