// Builds an MIT map and the matching MIT table from a list of items, for
// tests of the media library and its callers and for the printer
// simulator's media set. The builder keeps its own encoders and writes the
// map as text, so it shares no code with the library it checks.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mitfixture {

// One `param` of the map and the item's bytes in the table. The words are
// written into the map as they stand, so a test can give any spelling.
struct Item {
    std::string id;
    std::string type = "integer";
    std::string elementSigned = "unsigned";
    std::string elementType = "char";
    uint32_t size = 1;
    std::string encoding;            // written only when not empty
    std::vector<uint8_t> bytes;      // the item's bytes, zero-padded or cut to size
    std::optional<uint32_t> offset;  // the offset attribute; default: where the item lies
};

// An integer item: the value's low bytes, little-endian. `size` 0 means the
// element type's width.
Item Integer(std::string id, std::string elementType, uint64_t value, uint32_t size = 0);
// A string item holding `bytes` (already in the item's encoding).
Item Text(std::string id, std::string encoding, std::string_view bytes, uint32_t size);
// A "utf-16" string item holding the UTF-8 text as UTF-16LE.
Item Utf16(std::string id, std::string_view utf8, uint32_t size);
// An integer item of element type char that holds the bytes.
Item Bytes(std::string id, std::vector<uint8_t> bytes);

// The UTF-16LE bytes of UTF-8 text (no terminator).
std::string Utf16Le(std::string_view utf8);

class MitBuilder {
public:
    MitBuilder& Add(Item item);
    // Bytes after the last item that no item describes.
    MitBuilder& Trailing(std::vector<uint8_t> bytes);

    // The map document: root "mit", one "param" per item in order.
    std::string MapXml() const;
    // The table: the items back to back, then the trailing bytes.
    std::vector<uint8_t> Table() const;
    // Where an item's bytes start in the table; nullopt for an unknown id.
    std::optional<uint32_t> PositionOf(const std::string& id) const;
    const std::vector<Item>& Items() const { return items_; }

    void Write(const std::filesystem::path& mapFile, const std::filesystem::path& mitFile) const;

private:
    std::vector<Item> items_;
    std::vector<uint8_t> trailing_;
};

// The ids of the 20 line-feed items, in the order the library reads them.
const std::vector<std::string>& LineFeedItemIds();

// A medium with every item the library reads and writes, each with a value
// of its own: texts "GUID-0001" ("ascii"), "PARENT-GUID", "CATEGORY",
// "USEDBK"; media names JP and EN ("utf-16"); integers of the widths a
// printer uses, numbered from 1 in item order; the feed adjustment as a
// 40-byte line-feed block after "MIT_MECHA_DEF_LF"; and the extended items.
MitBuilder FullMediaTable();

// The same items, all zero or empty, with one media-name item of `nameSize`
// bytes per language code (the code as the item id ends): the table a
// media set writer fills through the media library.
MitBuilder BlankMediaTable(const std::vector<std::string>& nameLanguages, uint32_t nameSize);

}  // namespace mitfixture
