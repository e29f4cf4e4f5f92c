#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/model/hmi_data.h"
#include "common/model/lut_data.h"
#include "common/model/mit_data.h"

// One media as spread from its MiniPOP archive: the archive's identity, the
// paths of its member files and their parsed contents. A plain value.
class CMiniPOP {
public:
    CMiniPOP(std::string archivePath = {}, std::string mediaKey = {});
    CMiniPOP(const CMiniPOP&) = default;
    CMiniPOP(CMiniPOP&&) = default;
    CMiniPOP& operator=(const CMiniPOP&) = default;
    CMiniPOP& operator=(CMiniPOP&&) = default;
    virtual ~CMiniPOP();

    // Decimal text of the archive prefix's MiniPOP version.
    const std::string& GetMiniPopVersion() const { return miniPopVersion_; }
    void SetMiniPopVersion(const std::string& version) { miniPopVersion_ = version; }
    // Decimal text of the archive prefix's MiniPOP format version.
    const std::string& GetMiniPopFormatVersion() const { return miniPopFormatVersion_; }
    void SetMiniPopFormatVersion(const std::string& version) { miniPopFormatVersion_ = version; }
    const std::string& GetArchivePath() const { return archivePath_; }
    // The folder the archive was spread into.
    const std::string& GetFolderPath() const { return folderPath_; }
    void SetFolderPath(const std::string& folder) { folderPath_ = folder; }
    const std::string& GetMediaKey() const { return mediaKey_; }
    void SetMediaKey(const std::string& key) { mediaKey_ = key; }
    // The archive's whole name prefix (its type text).
    const std::string& GetMiniPopPrefix() const { return miniPopPrefix_; }
    void SetMiniPopPrefix(const std::string& prefix) { miniPopPrefix_ = prefix; }

    CMitData& GetMitData() { return mitData_; }
    const CMitData& GetMitData() const { return mitData_; }
    CHmiData& GetHmiData() { return hmiData_; }
    const CHmiData& GetHmiData() const { return hmiData_; }
    // Empty when the media has no such file.
    const std::string& GetHmi2FilePath() const { return hmi2FilePath_; }
    void SetHmi2FilePath(const std::string& path) { hmi2FilePath_ = path; }
    const std::string& GetHmi3FilePath() const { return hmi3FilePath_; }
    void SetHmi3FilePath(const std::string& path) { hmi3FilePath_ = path; }
    CLutData& GetLutData() { return lutData_; }
    const CLutData& GetLutData() const { return lutData_; }

    // Spread files of no other kind.
    std::vector<std::string>& GetFileNames() { return fileNames_; }
    const std::vector<std::string>& GetFileNames() const { return fileNames_; }
    void SetFileNames(const std::vector<std::string>& names) { fileNames_ = names; }

    // ICC profiles keyed by file path.
    std::map<std::string, CIccData>& GetIccDataMap() { return iccProfiles_; }
    const std::map<std::string, CIccData>& GetIccDataMap() const { return iccProfiles_; }
    // Inserts unless the path is present (the old entry is kept).
    bool AddIccData(const std::string& path, const CIccData& icc);
    bool RemoveIccData(const std::string& path);

private:
    std::string miniPopVersion_;
    std::string miniPopFormatVersion_;
    std::string archivePath_;
    std::string folderPath_;
    std::string mediaKey_;
    std::string miniPopPrefix_;
    CMitData mitData_;
    CHmiData hmiData_;
    std::string hmi2FilePath_;
    std::string hmi3FilePath_;
    CLutData lutData_;
    std::vector<std::string> fileNames_;
    std::map<std::string, CIccData> iccProfiles_;
};
