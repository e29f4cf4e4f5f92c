#include <cstdint>

#include "src/quibmedia/data_item.h"

namespace dataitem {

namespace {

// Offsets are kept for the record; the items are placed back to back.
bool OffsetAfter(uint64_t position, uint32_t& offset)
{
    if (position > UINT32_MAX) return false;
    offset = static_cast<uint32_t>(position);
    return true;
}

}  // namespace

const ItemTemplates& CalibrationTemplates()
{
    static const ItemTemplates templates = {
        MakeItemTemplate(kCalibTargetSizeId, kTypeInteger, kLong, 4, 0),
        MakeItemTemplate(kCalibTargetDataId, kTypeInteger, kChar, 0, 4),
        MakeItemTemplate(kCalibInkSpectrumSizeId, kTypeInteger, kLong, 4, 0),
        MakeItemTemplate(kCalibInkSpectrumDataId, kTypeInteger, kChar, 0, 0),
    };
    return templates;
}

bool CCalibrationTarget::Load(const uint8_t* data, uint32_t size)
{
    if (data == nullptr || size == 0) return false;
    const ItemTemplates& base = CalibrationTemplates();
    ItemTemplates templates{base[0]};
    if (!SetData(data, size, templates)) return false;
    uint64_t targetLength = 0;
    if (!GetIntegerValue(kCalibTargetSizeId, &targetLength)) return false;

    // Both lengths are the printer's: BuildItems refuses any that reach past
    // the received bytes, and the sums are taken in 64 bits.
    tagItemTemplate target = base[1];
    target.size = static_cast<uint32_t>(targetLength);
    tagItemTemplate inkSize = base[2];
    if (!OffsetAfter(uint64_t{target.offset} + target.size, inkSize.offset)) return false;
    templates = {base[0], target, inkSize};
    if (!BuildItems(templates)) return false;
    uint64_t inkLength = 0;
    if (!GetIntegerValue(kCalibInkSpectrumSizeId, &inkLength)) return false;

    tagItemTemplate ink = base[3];
    ink.size = static_cast<uint32_t>(inkLength);
    if (!OffsetAfter(uint64_t{inkSize.offset} + inkSize.size, ink.offset)) return false;
    templates.push_back(ink);
    return BuildItems(templates);
}

}  // namespace dataitem
