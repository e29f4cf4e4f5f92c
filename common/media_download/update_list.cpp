/*
 * Copies one entry of the XML update list into a CQuorInfo. The document's items are read into a
 * map, the first one that fits type and model is picked, and its six texts are converted and
 * stored under fixed numbers. Failures share one code, so the caller cannot tell a missing entry
 * from an unreadable list.
 */
#include "common/media_download/update_list.h"

#include <map>

#include "common/foundation/string_conversion.h"
#include "common/xml_access/xmlpxd_lib.h"
#include "platform/text.h"

namespace {

// Paths and compared texts live in wide buffers of this many characters.
constexpr size_t kWideBufferChars = 260;

bool Matches(const UpdateDataItem& item, const std::string& model, const std::string& fileType)
{
    if (item.file_type != fileType) return false;
    if (item.file_type == kUpdateListFileTypeTvlInfo) return true;
    return item.file_type == kUpdateListFileTypeMif && item.model == model;
}

}  // namespace

int ReadUpdateList(const std::string& listPath, const std::string& model, const std::string& fileType,
                   CQuorInfo& info)
{
    std::string widePath;
    if (!StringToWString(listPath, widePath) || platform::Utf16Length(widePath) >= kWideBufferChars)
        return kReadUpdateListFailed;

    std::map<int, UpdateDataItem> items;
    {
        // The XML object ends with this block; the search below needs just the items.
        CXmlpxdLib xml;
        if (xml.Load() != CXmlpxdLib::kOk || !xml.IsBound()) return kReadUpdateListFailed;
        if (xml.OpenFile(widePath) != CXmlpxdLib::kOk) return kReadUpdateListFailed;
        xml.ReadUpdateDataItems(items);
    }

    std::string wideType;
    std::string wideModel;
    if (!StringToWString(fileType, wideType) || !StringToWString(model, wideModel)) return kReadUpdateListFailed;
    // A path of 260 units or more is refused above, but type and model are cut to 259 and then
    // compared.
    wideType = platform::Utf8PrefixByUtf16Units(wideType, kWideBufferChars - 1);
    wideModel = platform::Utf8PrefixByUtf16Units(wideModel, kWideBufferChars - 1);

    // The map runs in ascending number, so of several fitting entries the lowest number wins.
    for (const auto& [number, item] : items) {
        if (!Matches(item, wideModel, wideType)) continue;
        const struct {
            int32_t key;
            const std::string& value;
        } fields[] = {{4, item.model}, {1, item.url},     {3, item.size},
                      {0, item.file_type}, {2, item.version}, {5, item.history}};
        for (const auto& field : fields) {
            std::string narrow;
            // Fields stored before a failed conversion stay in info.
            if (!WStringToString(field.value, narrow)) return kReadUpdateListFailed;
            info.SetValue(field.key, narrow);
        }
        return 0;
    }
    return kReadUpdateListFailed;
}
