// The printer's flat tables: the calibration-target result, whose two
// lengths the printer sends, and a MIT table under a small map whose sizes,
// line-feed count and map offset the input chooses. Every item and block
// must stay inside the bytes received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "src/quibmedia/data_item.h"

namespace {

// Both loaders below pass their domain here right after a successful load, before a getter or
// setter runs. An item without data is skipped. For the others, the first byte and the end must
// lie within the domain's buffer; an item that ends exactly where the buffer ends still passes.
void CheckInside(const dataitem::CDataDomain& domain)
{
    const uint8_t* begin = domain.Data();
    for (const dataitem::CDataItem& item : domain.Group().Items()) {
        if (item.data == nullptr) continue;
        if (item.data < begin || item.data + item.size > begin + domain.Size()) std::abort();
    }
}

// Takes up to four bytes from the front, lowest byte first, and moves the caller's pointer and
// size past them. Missing bytes count as zero: 01 02 alone gives 0x0201.
uint32_t Take32(const uint8_t*& data, size_t& size)
{
    uint32_t value = 0;
    for (int i = 0; i < 4 && size > 0; ++i, ++data, --size) value |= uint32_t{*data} << (8 * i);
    return value;
}

void CalibrationTarget(const uint8_t* data, size_t size)
{
    dataitem::CCalibrationTarget target;
    if (!target.Load(data, static_cast<uint32_t>(size))) return;
    CheckInside(target);
    for (const char* id : {dataitem::kCalibTargetDataId, dataitem::kCalibInkSpectrumDataId}) {
        const dataitem::CDataItem* item = target.Group().GetItemById(id);
        if (item == nullptr) std::abort();
        // The spare byte keeps block.data() a real pointer when the item's size is 0;
        // GetBinaryValue is still told the exact size.
        std::vector<uint8_t> block(item->size + 1);
        if (!target.GetBinaryValue(id, block.data(), item->size)) std::abort();
    }
}

void MitTable(const uint8_t* data, size_t size)
{
    const uint32_t sizes = Take32(data, size);
    const uint32_t offset = Take32(data, size);
    using dataitem::kTypeInteger;
    using dataitem::kTypeString;
    using dataitem::MakeItemTemplate;
    // The fields cut from sizes do not overlap: bits 0-1, 2-7, 8-9, 10-12, 13-18, 19-24 and 25-30.
    // So 0x0A00 sets only the two line-feed fields, both to 2.
    const dataitem::ItemTemplates templates = {
        MakeItemTemplate("LEAD", kTypeInteger, sizes & 3, (sizes >> 2) & 0x3F),
        MakeItemTemplate(dataitem::kLineFeedCountId, kTypeInteger, (sizes >> 8) & 3, (sizes >> 10) & 7, offset),
        MakeItemTemplate("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_JP", kTypeString, 0, (sizes >> 13) & 0x3F, 0, "utf-16"),
        MakeItemTemplate("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_EN", kTypeString, 0, (sizes >> 19) & 0x3F, 0, "ascii"),
        MakeItemTemplate("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_FR", kTypeString, 0, (sizes >> 25) & 0x3F, 0, "utf-8"),
    };
    dataitem::CMitData table;
    if (!table.SetData(size == 0 ? nullptr : data, static_cast<uint32_t>(size), templates)) return;
    CheckInside(table);
    uint8_t block[dataitem::kLineFeedBlockSize];
    (void)table.GetBinaryItemData(block);
    // A fixed pattern goes in, so the write does not depend on what the read left.
    std::memset(block, 0x5A, sizeof block);
    (void)table.SetBinaryItemData(block);
    std::vector<std::pair<std::string, std::string>> names;
    (void)table.GetMediaNames(dataitem::kMediaNamePrefix, &names);
    for (const auto& [id, text] : names) (void)table.SetStringValue(id.c_str(), text.c_str(), nullptr);
    uint64_t value = 0;
    (void)table.GetIntegerValue("LEAD", &value);
    (void)table.SetIntegerValue(dataitem::kLineFeedCountId, static_cast<int64_t>(value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) return 0;
    CalibrationTarget(data, size);
    MitTable(data, size);
    return 0;
}
