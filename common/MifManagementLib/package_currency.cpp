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

// What both operations read first: the model's "mif" entry of the list,
// the model folder and the list's file name.
struct ListOfModel {
    std::string listPath;
    std::string model;
    std::string modelFolder;  // full path
    std::string fileName;
    CQuorInfo entry;
};

enum class ListStep { kDone, kNotConverted, kEmptyArgument, kUnusable };

ListStep ReadListOfModel(const std::string& listPath, const std::string& model, const std::string& modelFolder,
                         ListOfModel& out)
{
    std::string relativeFolder;
    if (!WStringToString(listPath, out.listPath) || !WStringToString(model, out.model) ||
        !WStringToString(modelFolder, relativeFolder)) {
        return ListStep::kNotConverted;
    }
    if (out.listPath.empty() || out.model.empty() || relativeFolder.empty()) return ListStep::kEmptyArgument;
    if (ReadUpdateList(out.listPath, out.model, kUpdateListFileTypeMif, out.entry) != 0) return ListStep::kUnusable;
    if (!ExistsInDataFolder(relativeFolder, out.modelFolder)) return ListStep::kUnusable;
    out.fileName = GetFileNameFromPath(out.listPath);
    return out.fileName.empty() ? ListStep::kUnusable : ListStep::kDone;
}

}  // namespace

int32_t CConnectIdentifierInfo::UpdateAdminXml(const std::string& listPath, const std::string& model,
                                               const std::string& modelFolder)
{
    ListOfModel list;
    switch (ReadListOfModel(listPath, model, modelFolder, list)) {
    case ListStep::kDone:
        break;
    case ListStep::kEmptyArgument:
        return MIF_ERR_ARGUMENT;
    case ListStep::kNotConverted:
    case ListStep::kUnusable:
        return kAdminXmlFailed;
    }
    return CopyFileToFolder(list.listPath, list.modelFolder, list.fileName) ? MIF_OK : kAdminXmlFailed;
}

int32_t CConnectIdentifierInfo::CompareMifVersion(const std::string& newListPath, const std::string& model,
                                                  const std::string& modelFolder)
{
    ListOfModel offered;
    if (ReadListOfModel(newListPath, model, modelFolder, offered) != ListStep::kDone) return kCompareFailed;

    const std::string keptPath = CombinePath(offered.modelFolder, offered.fileName);
    if (!ExistsNoLink(keptPath)) return kPackageDiffers;
    CQuorInfo kept;
    if (ReadUpdateList(keptPath, offered.model, kUpdateListFileTypeMif, kept) != 0) return kPackageDiffers;
    if (kept.GetValue(kEntryModel) != offered.model) return kPackageDiffers;
    return kept.GetValue(kEntryUrl) == offered.entry.GetValue(kEntryUrl) ? kPackageCurrent : kPackageDiffers;
}
