/*
 * Gives access by id to typed fields packed in one byte table. A domain owns a copy of the table,
 * and BuildItems lays a list of templates over it back to back, so that the items hold raw
 * pointers into it. Reads and writes look the item up in the group, and the item converts between
 * its bytes and an integer or text. SetBuffer has to come before BuildItems, and replacing or
 * clearing the table takes the pointers away from the items. BuildItems can be run again with a
 * longer list once lengths have been read from the first items.
 */
#include "src/quibmedia/data_item.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "platform/text.h"
#include "src/quibmedia/text_compare.h"

namespace dataitem {

namespace {

bool IsUtf16(const std::string& encoding)
{
    return mediatext::EqualIgnoringCase(encoding, "utf-16");
}

// Bytes an integer item reads and writes: its element type's width, but
// never more than the item holds, so that a map whose sizes and types
// disagree cannot reach into the next item or past the table.
uint32_t IntegerBytes(const CDataItem& item)
{
    // A result of 0 makes both integer accessors fail. A kLong item of 2 bytes gives 2, a kChar
    // item of 10 bytes gives 1.
    if (item.data == nullptr || item.type != kTypeInteger) return 0;
    return std::min(ElementWidth(item.element_type), item.size);
}

}  // namespace

uint32_t ElementWidth(uint32_t elementType)
{
    switch (elementType) {
    case kChar: return 1;
    case kShort: return 2;
    case kLong: return 4;
    case kLongLong: return 8;
    default: return 0;
    }
}

// ---- CDataItem ----

bool CDataItem::GetIntegerValue(uint64_t* value) const
{
    const uint32_t width = IntegerBytes(*this);
    if (value == nullptr || width == 0) return false;
    // Only the low bytes are replaced, least significant first, so the caller must initialise
    // *value. Starting from 0, a 2-byte item holding 34 12 gives 0x1234; higher bytes of a nonzero
    // start would remain.
    uint64_t result = *value;
    for (uint32_t i = 0; i < width; ++i) {
        result &= ~(uint64_t{0xFF} << (8 * i));
        result |= uint64_t{data[i]} << (8 * i);
    }
    *value = result;
    return true;
}

bool CDataItem::SetIntegerValue(int64_t value)
{
    const uint32_t width = IntegerBytes(*this);
    if (width == 0) return false;
    const auto bits = static_cast<uint64_t>(value);
    // Bits above the width are dropped without an error: -2 in a 2-byte item is stored as FE FF.
    for (uint32_t i = 0; i < width; ++i) data[i] = static_cast<uint8_t>(bits >> (8 * i));
    return true;
}

bool CDataItem::GetStringValue(std::string& value) const
{
    if (data == nullptr || type != kTypeString) return false;
    if (IsUtf16(encoding)) {
        std::u16string units;
        for (uint32_t at = 0; at < size; at += 2) {
            // A final odd byte forms a unit of its own.
            char16_t unit = data[at];
            if (at + 1 < size) unit = static_cast<char16_t>(unit | (data[at + 1] << 8));
            // A zero unit ends the text; without one the text runs to the end of the item.
            if (unit == 0) break;
            units += unit;
        }
        value = platform::Utf16ToUtf8(units);
        return true;
    }
    // The converter takes its length as an int. Failures from here on leave the caller's string
    // unchanged.
    if (size > INT_MAX) return false;
    std::string text;
    if (MultiByteToWide(reinterpret_cast<const char*>(data), static_cast<int>(size),
                        EncodingToCodePage(encoding.c_str()), text) == 0)
        return false;
    value = std::move(text);
    return true;
}

bool CDataItem::SetStringValue(const char* text, uint32_t* requiredSize)
{
    if (data == nullptr || type != kTypeString || text == nullptr) return false;
    // Reports the bytes needed, terminator included, and fails before the item is touched. "abc"
    // as UTF-16 needs (3 + 1) * 2 = 8.
    auto report = [&](uint64_t needed) {
        if (requiredSize != nullptr) *requiredSize = static_cast<uint32_t>(std::min<uint64_t>(needed, UINT32_MAX));
        return false;
    };
    if (IsUtf16(encoding)) {
        const std::u16string units = platform::Utf8ToUtf16(text);
        const uint64_t needed = (uint64_t{units.size()} + 1) * 2;
        if (size < needed) return report(needed);
        std::memset(data, 0, size);
        for (size_t i = 0; i < units.size(); ++i) {
            data[2 * i] = static_cast<uint8_t>(units[i] & 0xFF);
            data[2 * i + 1] = static_cast<uint8_t>(units[i] >> 8);
        }
        return true;
    }
    const size_t length = std::strlen(text);
    if (length > INT_MAX) return false;
    std::string bytes;
    const int produced =
        WideToMultiByte(text, static_cast<int>(length), EncodingToCodePage(encoding.c_str()), bytes);
    // A conversion that yields nothing is refused, and the item keeps its old text.
    if (produced <= 0) return false;
    const uint64_t needed = static_cast<uint64_t>(produced) + 1;
    if (size < needed) return report(needed);
    // Clearing the whole item supplies the terminator and removes the tail of a longer old text.
    std::memset(data, 0, size);
    std::memcpy(data, bytes.data(), std::min<size_t>(bytes.size(), static_cast<size_t>(produced)));
    return true;
}

// ---- CDataGroup ----

CDataItem* CDataGroup::GetItemById(const char* id)
{
    return const_cast<CDataItem*>(static_cast<const CDataGroup*>(this)->GetItemById(id));
}

const CDataItem* CDataGroup::GetItemById(const char* id) const
{
    if (id == nullptr) return nullptr;
    // The first match wins, so a later item with the same id in another case cannot be reached by
    // id.
    for (const CDataItem& item : m_items) {
        if (mediatext::EqualIgnoringCase(item.id, id)) return &item;
    }
    return nullptr;
}

// ---- CDataDomain ----

bool CDataDomain::GetData(void* dest, uint32_t destSize) const
{
    if (m_pData == nullptr) return true;
    if (dest == nullptr || destSize < m_size) return false;
    std::memcpy(dest, m_pData.get(), m_size);
    return true;
}

bool CDataDomain::SetData(const uint8_t* data, uint32_t size, const ItemTemplates& templates)
{
    if (data == nullptr || size == 0 || templates.empty()) return false;
    // If the templates do not fit, the new bytes stay in the table but there are no items.
    return SetBuffer(data, size) && BuildItems(templates);
}

bool CDataDomain::GetIntegerValue(const char* id, uint64_t* value) const
{
    const CDataItem* item = m_group.GetItemById(id);
    return item != nullptr && item->GetIntegerValue(value);
}

bool CDataDomain::SetIntegerValue(const char* id, int64_t value)
{
    CDataItem* item = m_group.GetItemById(id);
    return item != nullptr && item->SetIntegerValue(value);
}

bool CDataDomain::GetStringValue(const char* id, std::string& value) const
{
    const CDataItem* item = m_group.GetItemById(id);
    return item != nullptr && item->GetStringValue(value);
}

bool CDataDomain::SetStringValue(const char* id, const char* text, uint32_t* requiredSize)
{
    if (text == nullptr) return false;
    CDataItem* item = m_group.GetItemById(id);
    return item != nullptr && item->SetStringValue(text, requiredSize);
}

bool CDataDomain::GetBinaryValue(const char* id, void* dest, uint32_t destSize) const
{
    const CDataItem* item = m_group.GetItemById(id);
    // The item must fit whole; bytes of dest beyond the item's size are left as they were.
    if (dest == nullptr || item == nullptr || item->data == nullptr || item->size > destSize) return false;
    std::memcpy(dest, item->data, item->size);
    return true;
}

bool CDataDomain::SetBinaryValue(const char* id, const void* src, uint32_t srcSize)
{
    CDataItem* item = m_group.GetItemById(id);
    if (src == nullptr || srcSize == 0 || item == nullptr || item->data == nullptr || srcSize > item->size)
        return false;
    // A shorter source is padded with zeros: 3 bytes in an 8-byte item leave 5 zeros. src must not
    // point into this item, since it is cleared before the copy.
    std::memset(item->data, 0, item->size);
    std::memcpy(item->data, src, srcSize);
    return true;
}

bool CDataDomain::SetBuffer(const void* data, uint32_t size)
{
    std::unique_ptr<uint8_t[]> buffer;
    if (size != 0) {
        // The new table is allocated and filled before the old one is given up, so a failed
        // allocation changes nothing and data may point into the old table. Without data the table
        // starts as zeros.
        buffer.reset(new (std::nothrow) uint8_t[size]());
        if (buffer == nullptr) return false;
        if (data != nullptr) std::memcpy(buffer.get(), data, size);
    }
    // The items pointed into the old table.
    for (CDataItem& item : m_group.Items()) item.data = nullptr;
    m_pData = std::move(buffer);
    m_size = size;
    return true;
}

void CDataDomain::ClearBuffer()
{
    // The items stay in the group without data, so they are still found by id but their reads and
    // writes fail.
    for (CDataItem& item : m_group.Items()) item.data = nullptr;
    m_pData.reset();
    m_size = 0;
}

bool CDataDomain::BuildItems(const ItemTemplates& templates)
{
    std::vector<CDataItem>& items = m_group.Items();
    items.clear();
    if (m_pData == nullptr || templates.empty()) return false;
    items.reserve(templates.size());
    // Placement follows the running sum of sizes, not the templates' offsets. In a 12-byte table,
    // sizes 4 and 10 fail at 4 + 10 = 14. The sum is 64 bits wide, so large 32-bit sizes cannot
    // wrap past the check.
    uint64_t position = 0;
    for (const tagItemTemplate& itemTemplate : templates) {
        // The sizes come from the printer's map or from the printer's own
        // data: an item reaching past the table is refused.
        if (position + itemTemplate.size > m_size) {
            items.clear();
            return false;
        }
        items.emplace_back(itemTemplate, m_pData.get() + position);
        position += itemTemplate.size;
    }
    return true;
}

bool CDataDomain::Assign(const CDataDomain& other)
{
    if (&other == this || other.m_pData == nullptr) return true;
    ItemTemplates templates;
    templates.reserve(other.m_group.Items().size());
    // Only the template part of each item is taken over; BuildItems then points the new items into
    // this domain's own copy of the bytes.
    for (const CDataItem& item : other.m_group.Items()) templates.push_back(item);
    return SetBuffer(other.m_pData.get(), other.m_size) && BuildItems(templates);
}

bool CDataDomain::Equals(const CDataDomain& other) const
{
    if (m_size != other.m_size) return false;
    // Only the bytes count, not how items divide them. Two empty tables are equal without handing
    // null pointers to memcmp.
    return m_size == 0 || std::memcmp(m_pData.get(), other.m_pData.get(), m_size) == 0;
}

}  // namespace dataitem
