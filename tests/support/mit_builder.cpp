#include "tests/support/mit_builder.h"

#include <fstream>
#include <stdexcept>
#include <utility>

namespace mitfixture {

namespace {

uint32_t Width(const std::string& elementType)
{
    if (elementType == "short") return 2;
    if (elementType == "long") return 4;
    if (elementType == "long long") return 8;
    return 1;
}

std::string Escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// UTF-8 decoding of well-formed text only; the builder is given its texts
// by tests.
std::u32string Decode(std::string_view utf8)
{
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        if (i + length > utf8.size()) throw std::invalid_argument("cut UTF-8 text");
        char32_t c = length == 1 ? lead : length == 2 ? (lead & 0x1F) : length == 3 ? (lead & 0x0F) : (lead & 0x07);
        for (size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out += c;
        i += length;
    }
    return out;
}

}  // namespace

std::string Utf16Le(std::string_view utf8)
{
    std::string out;
    auto unit = [&](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (char32_t c : Decode(utf8)) {
        if (c >= 0x10000) {
            c -= 0x10000;
            unit(0xD800 + (c >> 10));
            unit(0xDC00 + (c & 0x3FF));
        } else {
            unit(c);
        }
    }
    return out;
}

Item Integer(std::string id, std::string elementType, uint64_t value, uint32_t size)
{
    Item item;
    item.id = std::move(id);
    item.size = size != 0 ? size : Width(elementType);
    for (uint32_t i = 0; i < Width(elementType) && i < 8; ++i) item.bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    item.elementType = std::move(elementType);
    return item;
}

Item Text(std::string id, std::string encoding, std::string_view bytes, uint32_t size)
{
    Item item;
    item.id = std::move(id);
    item.type = "string";
    item.elementType = "char";
    item.size = size;
    item.encoding = std::move(encoding);
    item.bytes.assign(bytes.begin(), bytes.end());
    return item;
}

Item Utf16(std::string id, std::string_view utf8, uint32_t size)
{
    Item item = Text(std::move(id), "utf-16", Utf16Le(utf8), size);
    item.elementType = "short";
    return item;
}

Item Bytes(std::string id, std::vector<uint8_t> bytes)
{
    Item item;
    item.id = std::move(id);
    item.size = static_cast<uint32_t>(bytes.size());
    item.bytes = std::move(bytes);
    return item;
}

MitBuilder& MitBuilder::Add(Item item)
{
    items_.push_back(std::move(item));
    return *this;
}

MitBuilder& MitBuilder::Trailing(std::vector<uint8_t> bytes)
{
    trailing_ = std::move(bytes);
    return *this;
}

std::optional<uint32_t> MitBuilder::PositionOf(const std::string& id) const
{
    uint32_t position = 0;
    for (const Item& item : items_) {
        if (item.id == id) return position;
        position += item.size;
    }
    return std::nullopt;
}

std::string MitBuilder::MapXml() const
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<mit>\n";
    uint32_t position = 0;
    for (const Item& item : items_) {
        xml += "  <param id=\"" + Escaped(item.id) + "\" type=\"" + Escaped(item.type) + "\" element_signed=\"" +
               Escaped(item.elementSigned) + "\" element_type=\"" + Escaped(item.elementType) + "\" size=\"" +
               std::to_string(item.size) + "\" offset=\"" + std::to_string(item.offset.value_or(position)) + "\"";
        if (!item.encoding.empty()) xml += " encoding=\"" + Escaped(item.encoding) + "\"";
        xml += "/>\n";
        position += item.size;
    }
    return xml + "</mit>\n";
}

std::vector<uint8_t> MitBuilder::Table() const
{
    std::vector<uint8_t> table;
    for (const Item& item : items_) {
        std::vector<uint8_t> bytes = item.bytes;
        bytes.resize(item.size, 0);
        table.insert(table.end(), bytes.begin(), bytes.end());
    }
    table.insert(table.end(), trailing_.begin(), trailing_.end());
    return table;
}

void MitBuilder::Write(const std::filesystem::path& mapFile, const std::filesystem::path& mitFile) const
{
    std::ofstream(mapFile, std::ios::binary) << MapXml();
    const std::vector<uint8_t> table = Table();
    std::ofstream(mitFile, std::ios::binary).write(reinterpret_cast<const char*>(table.data()),
                                                   static_cast<std::streamsize>(table.size()));
}

const std::vector<std::string>& LineFeedItemIds()
{
    static const std::vector<std::string> ids = {
        "MIT_MECHA_DEF_LF_MIDDLE_ROLL",          "MIT_MECHA_DEF_LF_SMALL_ROLL",
        "MIT_MECHA_DEF_LF_SMALLER_ROLL",         "MIT_MECHA_DEF_LF_LOWPASS_LARGE_CUT",
        "MIT_MECHA_DEF_LF_LOWPASS_MIDDLE_CUT",   "MIT_MECHA_DEF_LF_LOWPASS_SMALL_CUT",
        "MIT_MECHA_DEF_LF_LOWPASS_SMALLER_CUT",  "MIT_MECHA_DEF_LF_STANDARD_LARGE_CUT",
        "MIT_MECHA_DEF_LF_STANDARD_MIDDLE_CUT",  "MIT_MECHA_DEF_LF_STANDARD_SMALL_CUT",
        "MIT_MECHA_DEF_LF_STANDARD_SMALLER_CUT", "MIT_MECHA_DEF_LF_HIGHPASS_LARGE_CUT",
        "MIT_MECHA_DEF_LF_HIGHPASS_MIDDLE_CUT",  "MIT_MECHA_DEF_LF_HIGHPASS_SMALL_CUT",
        "MIT_MECHA_DEF_LF_HIGHPASS_SMALLER_CUT", "MIT_MECHA_BF_DEF_LF_ROLL",
        "MIT_MECHA_BF_DEF_LF_A_LARGE_CUT",       "MIT_MECHA_BF_DEF_LF_A_MIDDLE_CUT",
        "MIT_MECHA_BF_DEF_LF_A_SMALL_CUT",       "MIT_MECHA_BF_DEF_LF_A_SMALLER_CUT",
    };
    return ids;
}

namespace {

// (id, element type) of every integer item of a medium, in item order.
const std::pair<const char*, const char*> kMediumIntegers[] = {
    {"MIT_TVL_CUSTOM_YN", "short"},
    {"MIT_IMAGE_PROCESS_MANAGE_MEDIA_GROUP", "char"},
    {"MIT_MEDIA_SUPPORTED_UNDELETABLE", "char"},
    {"MIT_PROCESS_PRINT_MODE_TVLCUSTOMMEDIA", "short"},
    {"MIT_TVL_LF_HASDONE", "char"},
    {"MIT_PROCESS_PRINT_MODE_TVLDROPRANK", "char"},
    {"MIT_ENGINE_PAPERGAP_DEF", "char"},
    {"MIT_MECHA_DUTY_PRINT_USER", "long"},
    {"MIT_PROCESS_PRINT_MODE_PAGEDELEY", "short"},
    {"MIT_MEDIA_THICKNESS", "short"},
    {"MIT_MEDIA_WEIGHT", "short"},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION", "char"},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_CUSTOM", "char"},
    {"MIT_PROCESS_PRINT_MODE_CALIBPATCH", "char"},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_YEAR", "short"},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MONTH", "short"},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_DAY", "short"},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_HOUR", "short"},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MINUTE", "short"},
    {"MIT_PROCESS_DRY_BAND", "long"},
    {"MIT_MECHA_EJECTCUT", "long"},
    {"MIT_MECHA_LIFTLEVER", "short"},
    {"MIT_MECHA_SLANT_LEVEL", "short"},
    {"MIT_MECHA_CUTDUST", "long"},
    {"MIT_MECHA_LOAD_TENSION_LEVEL", "short"},
    {"MIT_MECHA_PRINT_TENSION_LEVEL", "short"},
    {"MIT_MECHA_REWIND_TENSION_LEVEL", "short"},
    {"MIT_MECHA_GENERAL", "char"},
    {"MIT_MECHA_PAPER_FLANGE_SIZE", "long"},
    {"MIT_PROCESS_PRINT_MODE_REGI", "char"},
    {"MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_JP", "char"},
    {"MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_US", "char"},
    {"MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_EU", "char"},
    {"MIT_MEDIA_DISPLAY_INFO_QEDA_TYPE", "char"},
    {"MIT_MEDIA_GUID_TYPE_EX", "short"},
    {"MIT_TVL_BAN_HIDDEN", "char"},
    {"MIT_MEDIA_LENGTH", "long"},
    {"MIT_IMAGE_PROCESS_MANAGE_TVL_DROP", "long"},
    {"MIT_MECHA_NEW_MEPPROS_REF_SPE", "long"},
    {"MIT_MECHA_NEW_MEPPROS_REF_DIF", "long"},
    {"MIT_MECHA_NEW_MEPPROS_THICKNESS", "long"},
    {"MIT_MECHA_ESCAPE_FLAG", "long"},
    {"MIT_MECHA_PAPER_TUBE_OUTTER_SIZE", "long"},
    {"MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_SPE", "char"},
    {"MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_DIF", "char"},
    {"MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_THICKNESS", "short"},
    {"MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_SPE", "short"},
    {"MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_DIF", "short"},
    {"MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_THICKNESS", "short"},
    {"MIT_PROCESS_PRINT_MODE_TVLDROPRANK_CAD", "char"},
    {"MIT_MECHA_EJECT_PASS", "long"},
    {"MIT_IMAGE_PROCESS_MANAGE_TVLDROPRANK_FLUORESCENCE", "char"},
    {"MIT_MECHA_CUT_LENGTH_SETMEDIA", "long"},
    {"MIT_MECHA_CUTMIN_NORMAL", "long"},
    {"MIT_MECHA_CUTMIN_ABNORMAL", "long"},
    {"MIT_MECHA_CUTMIN_NORMAL_DEF", "long"},
    {"MIT_MECHA_CUTMIN_ABNORMAL_DEF", "long"},
};

}  // namespace

MitBuilder FullMediaTable()
{
    MitBuilder builder;
    builder.Add(Text("MIT_MEDIA_GUID_GUID", "ascii", "GUID-0001", 40))
        .Add(Text("MIT_TVL_PARENT_GUID", "ascii", "PARENT-GUID", 40))
        .Add(Text("MIT_TVL_PARENT_CATEGORY", "utf-8", "CATEGORY", 16))
        .Add(Text("MIT_PROCESS_PRINT_MODE_USEDBK", "ascii", "USEDBK", 8))
        .Add(Utf16("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_JP", "写真用紙", 64))
        .Add(Utf16("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_EN", "Photo Paper", 64));
    uint64_t value = 1;
    for (const auto& [id, elementType] : kMediumIntegers) builder.Add(Integer(id, elementType, value++));
    std::vector<uint8_t> block;
    for (uint8_t b = 1; b <= 40; ++b) block.push_back(b);
    builder.Add(Integer("MIT_MECHA_DEF_LF", "short", block.size()));
    builder.Add(Bytes("MIT_MECHA_DEF_LF_BLOCK", block));
    return builder;
}

MitBuilder BlankMediaTable(const std::vector<std::string>& nameLanguages, uint32_t nameSize)
{
    MitBuilder builder;
    builder.Add(Text("MIT_MEDIA_GUID_GUID", "ascii", "", 40))
        .Add(Text("MIT_TVL_PARENT_GUID", "ascii", "", 40))
        .Add(Text("MIT_TVL_PARENT_CATEGORY", "utf-8", "", 16))
        .Add(Text("MIT_PROCESS_PRINT_MODE_USEDBK", "ascii", "", 8));
    for (const std::string& language : nameLanguages)
        builder.Add(Utf16("MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_" + language, "", nameSize));
    for (const auto& [id, elementType] : kMediumIntegers) builder.Add(Integer(id, elementType, 0));
    builder.Add(Integer("MIT_MECHA_DEF_LF", "short", 40));
    builder.Add(Bytes("MIT_MECHA_DEF_LF_BLOCK", std::vector<uint8_t>(40, 0)));
    return builder;
}

}  // namespace mitfixture
