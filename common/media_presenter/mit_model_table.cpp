// Which MIT items the program reads and writes for each printer model.
#include <array>
#include <cinttypes>
#include <string_view>

#include "common/media_presenter/media_presenter.h"
#include "common/media_presenter/presenter_internal.h"

namespace {

struct ModelRow {
    std::string_view usbProductId;
    MitItemMask read;
    MitItemMask write;
};

constexpr uint64_t kReadGroupB = 0x1FFFFF;
constexpr uint64_t kWriteGroupB = 0xA003;

constexpr uint64_t kFirstModelsA = 0x81003FFEFC00001Full;
constexpr uint64_t kSecondModelsA = 0x91003FFEFC00001Full;
constexpr uint64_t kThirdModelsA = 0xDFFFBFFB7C00001Full;
constexpr uint64_t kStandardA = 0xFFFFFFFF7C00001Full;

constexpr ModelRow Row(std::string_view id, uint64_t groupA)
{
    return {id, {groupA, kReadGroupB}, {groupA, kWriteGroupB}};
}

constexpr std::array<ModelRow, 41> kModelTable = {{
    Row("9B01", kFirstModelsA),  Row("9B02", kFirstModelsA),  Row("9B03", kFirstModelsA),
    Row("9B04", kFirstModelsA),  Row("9B05", kSecondModelsA), Row("9B06", kSecondModelsA),
    Row("9B07", kSecondModelsA), Row("9B08", kThirdModelsA),  Row("9B09", kThirdModelsA),
    Row("9B0A", kStandardA),     Row("9B0B", kStandardA),     Row("9B0C", kStandardA),
    Row("9B0D", kStandardA),     Row("9B0E", kStandardA),     Row("9B0F", kStandardA),
    Row("9B10", kStandardA),     Row("9B11", kStandardA),     Row("9B12", kStandardA),
    Row("9B13", kStandardA),     Row("9B14", kStandardA),     Row("9B15", kStandardA),
    Row("9B16", kStandardA),     Row("9B17", kStandardA),     Row("9B18", kStandardA),
    Row("9B19", kStandardA),     Row("9B1A", kStandardA),     Row("9B1B", kStandardA),
    Row("9B1C", kStandardA),     Row("9B1D", kStandardA),     Row("9B1E", kStandardA),
    Row("9B1F", kStandardA),     Row("9B20", kStandardA),     Row("9B21", kStandardA),
    Row("9B22", kStandardA),     Row("9B23", kStandardA),     Row("9B24", kStandardA),
    Row("9B25", kStandardA),     Row("9B26", kStandardA),     Row("9B27", kStandardA),
    Row("9B28", kStandardA),     Row("9B29", kStandardA),
}};

const ModelRow* FindModel(const std::string& usbProductId)
{
    for (const ModelRow& row : kModelTable) {
        if (row.usbProductId == usbProductId) return &row;
    }
    return nullptr;
}

bool LookUp(const std::string& usbProductId, MitItemMask* mask, MitItemMask ModelRow::*which,
            const MitItemMask& standard)
{
    if (mask == nullptr) return false;
    if (const ModelRow* row = FindModel(usbProductId)) {
        *mask = row->*which;
        return true;
    }
    *mask = standard;
    PRESENTER_LOG(APP_LOG_WARNING, 0,
                  "A standard MIT-ParameterFlag(flag:0x%016" PRIx64 " flagEx:0x%016" PRIx64
                  ") was returned because an unknown USB-ProductID(%s) was searched.",
                  standard.groupA, standard.groupB, usbProductId.c_str());
    return true;
}

}  // namespace

bool GetMitParameterReadFlag(const std::string& usbProductId, MitItemMask* mask)
{
    return LookUp(usbProductId, mask, &ModelRow::read, {kStandardA, kReadGroupB});
}

bool GetMitParameterFlag(const std::string& usbProductId, MitItemMask* mask)
{
    return LookUp(usbProductId, mask, &ModelRow::write, {kStandardA, kWriteGroupB});
}

CMitData::MitParamId HeadHeightParameter(const std::string& usbProductId, bool rollInputBin)
{
    constexpr auto kLiftLever = CMitData::MitParamId(29);
    constexpr auto kPaperGap = CMitData::MitParamId(16);
    if (!rollInputBin) return kPaperGap;
    // A presenter that has not read its printer yet knows no model: the
    // standard items, which carry the lift lever.
    if (usbProductId.empty()) return kLiftLever;
    // A choice written into an item the model's files lack would be dropped
    // on the way to the printer while the save reports success.
    MitItemMask read, write;
    GetMitParameterReadFlag(usbProductId, &read);
    GetMitParameterFlag(usbProductId, &write);
    return MitMaskHasParam(read, kLiftLever) && MitMaskHasParam(write, kLiftLever) ? kLiftLever : kPaperGap;
}
