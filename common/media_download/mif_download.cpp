/*
 * Looks up a model's package in the update list and hands back its address, size and version as
 * one unit. ReadUpdateList fills a CQuorInfo with the entry's texts; FindUpdateItem picks them out
 * by number, converts them and parses the size before it writes the first out value.
 */
#include "common/media_download/mif_download.h"

#include <cctype>
#include <limits>

#include "common/foundation/string_conversion.h"
#include "common/media_download/update_list.h"

namespace {

// Leading blanks, then decimal digits; what follows the digits is ignored.
// No digit at all, or a number beyond 32 bits, is refused.
bool ParseSize(const std::string& text, uint32_t& out)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    uint64_t value = 0;
    const size_t first = i;
    // The cast is needed because isdigit is undefined for a negative char.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) != 0; ++i) {
        // value is at most 4294967295 before this step, so value * 10 + 9 fits in 64 bits;
        // "4294967296" is refused at its tenth digit.
        value = value * 10 + static_cast<uint64_t>(text[i] - '0');
        if (value > std::numeric_limits<uint32_t>::max()) return false;
    }
    if (i == first) return false;
    out = static_cast<uint32_t>(value);
    return true;
}

}  // namespace

int CMifDownload::FindUpdateItem(const std::string& listPath, const std::string& model, std::string* url,
                                 uint32_t* size, std::string* version)
{
    if (url == nullptr || size == nullptr || version == nullptr) return kBadArgument;
    std::string narrowPath;
    std::string narrowModel;
    if (!WStringToString(listPath, narrowPath) || !WStringToString(model, narrowModel)) return kConversionFailed;
    if (narrowPath.empty() || narrowModel.empty()) return kBadArgument;

    CQuorInfo info;
    if (ReadUpdateList(narrowPath, narrowModel, kUpdateListFileTypeMif, info) != 0) return kListNotRead;
    // Key 3 is the size, 1 the address and 2 the version, as ReadUpdateList stores them.
    const std::string sizeText = info.GetValue(3);
    if (sizeText.empty()) return kSizeUnusable;

    std::string wideUrl;
    std::string wideVersion;
    if (!StringToWString(info.GetValue(1), wideUrl) || !StringToWString(info.GetValue(2), wideVersion))
        return kConversionFailed;
    uint32_t parsed = 0;
    if (!ParseSize(sizeText, parsed)) return kSizeUnusable;
    *url = wideUrl;
    *version = wideVersion;
    *size = parsed;
    return kFound;
}
