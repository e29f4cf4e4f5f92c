// One media's MiniPOP archive expanded into a folder of its own under the
// presenter's media folder and read into a CMiniPOP.
#include <filesystem>
#include <map>
#include <string_view>
#include <system_error>

#include "common/foundation/operating_mode.h"
#include "common/media_files/minipop_archive.h"
#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/presenter_internal.h"
#include "platform/folders.h"

namespace {

constexpr const char* kMiniPopTypeOneMedia = "1";

}  // namespace

// Expands the archive into its folder under the media folder and sets the
// archive's type-text fields, folder and MIT/HMI data files on the media;
// 0 or the read's failure. `files` gets the expanded files by kind.
int32_t CMediaPresenter::ExpandMiniPOP(const std::string& archivePath, CMiniPOP& miniPop, MiniPopFiles& files)
{
    if (archivePath.empty()) return kMediaResultEmptyPath;
    const std::filesystem::path name = std::filesystem::path(archivePath).filename();
    // The folder is named after the archive: it must stay inside the media
    // folder whatever path the caller was given.
    if (!platform::IsPlainFileName(name.string())) return kMediaResultFolder;
    const std::string folder = (std::filesystem::path(mediaFolder_) / name).string();
    std::error_code error;
    if (std::filesystem::is_directory(folder, error)) {
        if (!DeleteFilesBelow(folder)) return kMediaResultEditRefused;
    } else if (!std::filesystem::create_directories(folder, error)) {
        return kMediaResultFolder;
    }

    std::map<int32_t, std::string> fields;
    if (SpreadMiniPopFiles(archivePath, folder, fields) != PARSE_SUCCESS) return kMediaResultFolder;
    for (int32_t field : {MINIPOP_FIELD_TYPE, MINIPOP_FIELD_VERSION, MINIPOP_FIELD_USB_PRODUCT_ID,
                          MINIPOP_FIELD_FORMAT_VERSION, MINIPOP_FIELD_TYPE_TEXT}) {
        if (fields.count(field) == 0) return kMediaResultFolder;
    }
    if (fields[MINIPOP_FIELD_TYPE] != kMiniPopTypeOneMedia) return kMediaResultFolder;
    miniPop.SetMiniPopVersion(fields[MINIPOP_FIELD_VERSION]);
    miniPop.SetMiniPopFormatVersion(fields[MINIPOP_FIELD_FORMAT_VERSION]);
    miniPop.SetMiniPopPrefix(fields[MINIPOP_FIELD_TYPE_TEXT]);
    miniPop.SetFolderPath(folder);

    for (const std::string& path : ListFilesRecursive(folder)) {
        files.Classify(path, std::string_view(path).substr(folder.size()));
    }
    miniPop.GetMitData() = CMitData(files.mit);
    miniPop.GetHmiData() = CHmiData(files.Hmi(), files.hmn);
    return kMediaResultOk;
}

int32_t CMediaPresenter::ReadMiniPOP(const std::string& archivePath, const std::string& mitMapPath,
                                     CMiniPOP& miniPop, int32_t languageId)
{
    MiniPopFiles files;
    if (const int32_t expanded = ExpandMiniPOP(archivePath, miniPop, files); expanded != kMediaResultOk)
        return expanded;
    const std::string& hmiPath = files.Hmi();
    miniPop.SetHmi2FilePath(files.hmi2);
    miniPop.SetHmi3FilePath(files.hmi3);
    CLutData lut(files.radoda);
    lut.SetFileList(files.luts);
    miniPop.GetLutData() = lut;
    miniPop.SetFileNames(files.others);
    for (const std::string& icc : files.iccs) {
        if (!miniPop.AddIccData(icc, CIccData(icc))) return kMediaResultEditRefused;
    }

    const int32_t operatingMode = OperatingMode::GetMode();
    const bool hmiRead = hmiPath.empty() || ReadHmiData(miniPop, hmiPath, &operatingMode) == PARSE_SUCCESS;
    const bool namesRead = ReadMediaNames(miniPop, files.hmn, languageId) == PARSE_SUCCESS;
    if (!hmiRead || !namesRead) return kMediaResultFolder;

    MitItemMask mask;
    GetMitParameterReadFlag(usbProductId_, &mask);
    if (ReadMitData(miniPop, mitMapPath, files.mit, usbProductId_, mask, languageId) != PARSE_SUCCESS) {
        return kMediaResultFolder;
    }
    return kMediaResultOk;
}

int32_t CMediaPresenter::ReadMiniPopNames(const std::string& archivePath, const std::string& mitMapPath,
                                          CMiniPOP& miniPop, int32_t languageId)
{
    MiniPopFiles files;
    if (const int32_t expanded = ExpandMiniPOP(archivePath, miniPop, files); expanded != kMediaResultOk)
        return expanded;
    if (ReadMediaNames(miniPop, files.hmn, languageId) != PARSE_SUCCESS ||
        ReadMitMediaNames(miniPop, mitMapPath, files.mit, languageId) != PARSE_SUCCESS) {
        return kMediaResultFolder;
    }
    return kMediaResultOk;
}
