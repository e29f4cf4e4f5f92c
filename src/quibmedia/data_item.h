// The item model of the printer's flat tables: the MIT table of a medium,
// whose layout the printer's MIT map describes, and the calibration-target
// result, whose layout is fixed here. A domain owns the table's bytes; its
// items are typed views of stretches of them.
//
// The classes live in a namespace of their own because the program's model
// has a CMitData of its own (the values of one medium), and a test or tool
// that links both must not see two classes of one name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dataitem {

enum ItemType : uint32_t { kTypeInteger = 0, kTypeString = 1 };
enum ElementSigned : uint32_t { kSigned = 0, kUnsigned = 1 };
// Value widths 1, 2, 4 and 8 bytes.
enum ElementType : uint32_t { kChar = 0, kShort = 1, kLong = 2, kLongLong = 3 };

// One `param` of the MIT map, or one of the calibration templates.
struct tagItemTemplate {
    std::string id;
    uint32_t type = kTypeInteger;
    uint32_t size = 0;  // bytes the item occupies
    uint32_t element_signed = kUnsigned;
    uint32_t element_type = kChar;
    uint32_t offset = 0;  // as the map says; items are placed back to back
    std::string encoding;  // string items only
};
using ItemTemplates = std::vector<tagItemTemplate>;

// A template whose element_signed is unsigned (it has no effect).
inline tagItemTemplate MakeItemTemplate(std::string id, uint32_t type, uint32_t elementType, uint32_t size,
                                        uint32_t offset = 0, std::string encoding = {})
{
    tagItemTemplate item;
    item.id = std::move(id);
    item.type = type;
    item.size = size;
    item.element_type = elementType;
    item.offset = offset;
    item.encoding = std::move(encoding);
    return item;
}

// Bytes of an element type's value; 0 for an unknown type.
uint32_t ElementWidth(uint32_t elementType);

// A typed view of the item's bytes in its domain's buffer. Every operation
// fails when the item has no data (its domain's buffer was replaced).
// Integers are little-endian and never sign-extended; an item narrower than
// its element type reads and writes only its own bytes.
class CDataItem : public tagItemTemplate {
public:
    CDataItem(const tagItemTemplate& source, uint8_t* bytes) : tagItemTemplate(source), data(bytes) {}

    // Adds the item's value to the low bytes of *value (the caller zeroes it).
    bool GetIntegerValue(uint64_t* value) const;
    bool SetIntegerValue(int64_t value);
    // Texts are UTF-8; the item holds them in its encoding ("utf-16", "ascii"
    // for code page 1252, "utf-8", anything else the default code page).
    bool GetStringValue(std::string& value) const;
    // When the text does not fit, the bytes it needs go to *requiredSize
    // (when given) and the item is left as it was.
    bool SetStringValue(const char* text, uint32_t* requiredSize);

    uint8_t* data = nullptr;  // not owned
};

// A domain's items in template order.
class CDataGroup {
public:
    // The first item whose id equals `id` ignoring ASCII case; null for none.
    CDataItem* GetItemById(const char* id);
    const CDataItem* GetItemById(const char* id) const;

    std::vector<CDataItem>& Items() { return m_items; }
    const std::vector<CDataItem>& Items() const { return m_items; }

private:
    std::vector<CDataItem> m_items;
};

class CDataDomain {
public:
    CDataDomain() = default;
    virtual ~CDataDomain() = default;
    CDataDomain(const CDataDomain&) = delete;
    CDataDomain& operator=(const CDataDomain&) = delete;

    // Copies the whole table to dest; with no table copies nothing and
    // succeeds.
    virtual bool GetData(void* dest, uint32_t destSize) const;
    // SetBuffer, then BuildItems.
    virtual bool SetData(const uint8_t* data, uint32_t size, const ItemTemplates& templates);
    virtual bool GetIntegerValue(const char* id, uint64_t* value) const;
    virtual bool SetIntegerValue(const char* id, int64_t value);
    virtual bool GetStringValue(const char* id, std::string& value) const;
    virtual bool SetStringValue(const char* id, const char* text, uint32_t* requiredSize);
    // The item's `size` bytes, for an item of any type.
    virtual bool GetBinaryValue(const char* id, void* dest, uint32_t destSize) const;
    // Zero-fills the item and copies srcSize bytes into its start.
    virtual bool SetBinaryValue(const char* id, const void* src, uint32_t srcSize);
    // A new zeroed table of `size` bytes holding `data` when given (no table
    // for 0). The items lose their data until the next BuildItems.
    virtual bool SetBuffer(const void* data, uint32_t size);
    virtual void ClearBuffer();
    // Lays the items out back to back from byte 0. Fails, with no items,
    // when there is no table or no template, or when the items do not fit
    // in the table.
    virtual bool BuildItems(const ItemTemplates& templates);
    // A copy of other's table with items from other's item templates;
    // nothing changes when other has no table.
    virtual bool Assign(const CDataDomain& other);
    // Same table length and bytes.
    virtual bool Equals(const CDataDomain& other) const;

    const CDataGroup& Group() const { return m_group; }
    const uint8_t* Data() const { return m_pData.get(); }
    uint32_t Size() const { return m_size; }

protected:
    std::unique_ptr<uint8_t[]> m_pData;
    uint32_t m_size = 0;
    CDataGroup m_group;
};

// Byte count of the caller's buffer of the line-feed adjustment block.
inline constexpr uint32_t kLineFeedBlockSize = 360;
inline constexpr const char* kLineFeedCountId = "MIT_MECHA_DEF_LF";
inline constexpr const char* kMediaNamePrefix = "MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_";

// The MIT table of one medium.
class CMitData : public CDataDomain {
public:
    // The line-feed block (the bytes counted by "MIT_MECHA_DEF_LF" that
    // follow it at its map offset), into or out of a buffer of
    // kLineFeedBlockSize bytes. Failures are logged.
    bool GetBinaryItemData(void* dest) const;
    bool SetBinaryItemData(const void* src);
    // Appends (id, text) of each item whose id begins with prefix (ignoring
    // ASCII case), in item order.
    bool GetMediaNames(const std::string& prefix, std::vector<std::pair<std::string, std::string>>* names) const;

private:
    // Where the block lies in the table: position and length; false
    // (logged) when it cannot be had or lies outside the table.
    bool FindLineFeedBlock(const void* buffer, uint64_t& position, uint32_t& length) const;
};

// The calibration-target result: a 32-bit length n, n target bytes, a 32-bit
// length m, m ink-spectrum bytes, all little-endian.
inline constexpr const char* kCalibTargetSizeId = "CALIB_TARGET_SIZE";
inline constexpr const char* kCalibTargetDataId = "CALIB_TARGET_DATA";
inline constexpr const char* kCalibInkSpectrumSizeId = "CALIB_INK_SPECTRUM_SIZE";
inline constexpr const char* kCalibInkSpectrumDataId = "CALIB_INK_SPECTRUM_DATA";

class CCalibrationTarget : public CDataDomain {
public:
    // Lays the four calibration items over a copy of data. The lengths come
    // from the printer: false when they reach past the data.
    bool Load(const uint8_t* data, uint32_t size);
};

// The four calibration templates before loading (sizes and offsets that
// depend on the data are 0).
const ItemTemplates& CalibrationTemplates();

// ---- text conversions of the items ----
// Internal text is UTF-8; "wide" below means that text, counted in UTF-16
// units where a count is returned. The system's default multibyte code page
// (code page 0) is UTF-8 here.

// "ascii" 1252, "utf-8" 65001 (ignoring case), anything else 0.
unsigned EncodingToCodePage(const char* encoding);
// The bytes as UTF-8 in `out`, up to their first NUL; returns the UTF-16
// units of the whole conversion, 0 on failure. Bytes the code page does not
// define become U+FFFD.
int MultiByteToWide(const char* bytes, int byteCount, unsigned codePage, std::string& out);
// `length` bytes of UTF-8 text in the code page, up to the first NUL;
// returns the bytes produced, 0 (logged) on failure, also for empty text.
// Characters the code page lacks become '?'.
int WideToMultiByte(const char* text, int length, unsigned codePage, std::string& out);

}  // namespace dataitem
