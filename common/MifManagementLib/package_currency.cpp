// Whether the package unpacked into a model folder is still the one the
// maker's update list offers: the list it came from is kept beside it and
// compared with each newly downloaded list.
#include <string>

#include "common/MifManagementLib/connect_identifier_info.h"
#include "common/foundation/string_conversion.h"
#include "common/media_download/update_list.h"
#include "common/model/info_records.h"

namespace {

// Fields of an update-list entry (MediaPackageKeyTable ids).
constexpr int kEntryUrl = 1;
constexpr int kEntryModel = 4;

}  // namespace

int32_t CConnectIdentifierInfo::UpdateAdminXml(const std::string& listPath, const std::string& model,
                                               const std::string& modelFolder)
{
    std::string path;
    std::string name;
    std::string folder;
    if (!WStringToString(listPath, path) || !WStringToString(model, name) || !WStringToString(modelFolder, folder)) {
        return kAdminXmlFailed;
    }
    if (path.empty() || name.empty() || folder.empty()) return MIF_ERR_ARGUMENT;

    CQuorInfo entry;
    if (ReadUpdateList(path, name, kUpdateListFileTypeMif, entry) != 0) return kAdminXmlFailed;
    std::string modelPath;
    if (!ExistsInDataFolder(folder, modelPath)) return kAdminXmlFailed;
    const std::string fileName = GetFileNameFromPath(path);
    if (fileName.empty() || !CopyFileToFolder(path, modelPath, fileName)) return kAdminXmlFailed;
    return MIF_OK;
}

int32_t CConnectIdentifierInfo::CompareMifVersion(const std::string& newListPath, const std::string& model,
                                                  const std::string& modelFolder)
{
    std::string path;
    std::string name;
    std::string folder;
    if (!WStringToString(newListPath, path) || !WStringToString(model, name) || !WStringToString(modelFolder, folder)) {
        return kCompareFailed;
    }
    if (path.empty() || name.empty() || folder.empty()) return kCompareFailed;

    CQuorInfo offered;
    if (ReadUpdateList(path, name, kUpdateListFileTypeMif, offered) != 0) return kCompareFailed;
    std::string modelPath;
    if (!ExistsInDataFolder(folder, modelPath)) return kCompareFailed;
    const std::string fileName = GetFileNameFromPath(path);
    if (fileName.empty()) return kCompareFailed;

    const std::string keptPath = CombinePath(modelPath, fileName);
    if (!ExistsNoLink(keptPath)) return kPackageDiffers;
    CQuorInfo kept;
    if (ReadUpdateList(keptPath, name, kUpdateListFileTypeMif, kept) != 0) return kPackageDiffers;
    if (kept.GetValue(kEntryModel) != name) return kPackageDiffers;
    return kept.GetValue(kEntryUrl) == offered.GetValue(kEntryUrl) ? kPackageCurrent : kPackageDiffers;
}
