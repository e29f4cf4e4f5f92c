/*
 * Moves the line-feed block between the loaded MIT table and a caller's buffer, and collects text
 * items whose ids share a prefix. Both block directions first let FindLineFeedBlock work out where
 * the block lies, then BlockInTable confirm that it fits, and only then touch the bytes. The table
 * bytes and the item group must therefore be loaded beforehand.
 */
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "src/quibmedia/data_item.h"
#include "src/quibmedia/text_compare.h"
#include "src/shared/comlib_log.h"

namespace dataitem {

namespace {

bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && mediatext::EqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

}  // namespace

// The count item's value is the block's length in bytes, and the block starts directly behind that
// item: a count item at offset 100 with size 2 puts it at 102. The buffer is only tested for null
// here.
bool CMitData::FindLineFeedBlock(const void* buffer, uint64_t& position, uint32_t& length) const
{
    if (buffer == nullptr) {
        COMLIB_LOG(L'e', 0, "invalid parameter.");
        return false;
    }
    if (m_pData == nullptr) {
        COMLIB_LOG(L'e', 0, "m_pData is NULL.");
        return false;
    }
    const CDataItem* item = m_group.GetItemById(kLineFeedCountId);
    if (item == nullptr) {
        COMLIB_LOG(L'e', 0, "CDataGroup::GetItemById() failed. [%s]", kLineFeedCountId);
        return false;
    }
    uint64_t count = 0;
    if (!item->GetIntegerValue(&count)) {
        COMLIB_LOG(L'e', 0, "CDataItem::GetIntegerValue() failed. [%s]", kLineFeedCountId);
        return false;
    }
    // Unlike every other item, the block is found through the map's offset.
    position = uint64_t{item->offset} + item->size;
    length = static_cast<uint32_t>(count);
    return true;
}

namespace {

// The block must lie inside the table; its length and position come from
// the printer.
bool BlockInTable(uint64_t position, uint32_t length, uint32_t tableSize)
{
    // The sum is made in 64 bits, so a huge length cannot wrap round to a small end. Position 102
    // with length 40 fits a table of 142 bytes, not one of 141.
    if (position + length <= tableSize) return true;
    COMLIB_LOG(L'e', 0, "size of data is invalid. offset[%llu], dataSize[%u], m_size[%u]",
               static_cast<unsigned long long>(position), length, tableSize);
    return false;
}

}  // namespace

bool CMitData::GetBinaryItemData(void* dest) const
{
    uint64_t position = 0;
    uint32_t length = 0;
    if (!FindLineFeedBlock(dest, position, length)) return false;
    if (length > kLineFeedBlockSize) {
        COMLIB_LOG(L'e', 0, "srcSize is larger than destSize. srcSize[%u], destSize[%u]", length,
                   kLineFeedBlockSize);
        return false;
    }
    if (!BlockInTable(position, length, m_size)) return false;
    // The caller's buffer is filled to kLineFeedBlockSize bytes whatever the block's length, with
    // zeros behind a shorter block, so it must have that capacity.
    std::array<uint8_t, kLineFeedBlockSize> block{};
    std::memcpy(block.data(), m_pData.get() + position, length);
    std::memcpy(dest, block.data(), block.size());
    return true;
}

bool CMitData::SetBinaryItemData(const void* src)
{
    uint64_t position = 0;
    uint32_t length = 0;
    if (!FindLineFeedBlock(src, position, length) || !BlockInTable(position, length, m_size)) return false;
    // A block longer than the caller's buffer gets zeros after it.
    uint8_t* block = m_pData.get() + position;
    std::memset(block, 0, length);
    // The table's own count decides the length: a block shorter than the caller's buffer takes
    // only its first bytes.
    std::memcpy(block, src, std::min(length, kLineFeedBlockSize));
    return true;
}

// Appends in item order without clearing the vector. No match is still a success, and a failure
// leaves the pairs added so far.
bool CMitData::GetMediaNames(const std::string& prefix, std::vector<std::pair<std::string, std::string>>* names) const
{
    if (names == nullptr) {
        COMLIB_LOG(L'e', 0, "invalid param.");
        return false;
    }
    for (const CDataItem& item : m_group.Items()) {
        if (!StartsWithIgnoringCase(item.id, prefix)) continue;
        std::string value;
        if (!item.GetStringValue(value)) {
            COMLIB_LOG(L'e', 0, "failed to get media name.");
            return false;
        }
        names->emplace_back(item.id, std::move(value));
    }
    return true;
}

}  // namespace dataitem
