// ReadHmiData, WriteHmiData and GetDefaultPrintQuality: a media's HMI file
// through the media library's HMI_DATA tree (colour mode, borderless
// option, print purpose, print quality) and the extended record that adds
// each quality's level.
#include <cstring>
#include <deque>
#include <optional>
#include <vector>

#include "common/foundation/string_conversion.h"
#include "common/media_files/media_file_call.h"
#include "common/media_files/media_file_parser.h"
#include "common/model/keyword_tables.h"

using namespace media_files_detail;

namespace {

// Ids that stand for every item of their level.
constexpr int32_t kAllModesId = 2;
// A child with this id is written alone by WriteLevel, whatever other purposes the node holds.
constexpr int32_t kAllPurposesId = 4;

// Number and value keys of a print-quality node.
constexpr int32_t kQualityName = 0;
// Keys 1 and 2 hold default_resolution and resolutions of the record, both when reading and when
// writing.
constexpr int32_t kQualityFirstNumber = 1;
constexpr int32_t kQualitySecondNumber = 2;
// Filled by the extended read alone; WritePrintQualityItem does not look at it, so the level is
// not carried into a written record.
constexpr int32_t kQualityLevel = 3;

struct QualityLevelRow {
    const char* text;
    int32_t level;
};
constexpr QualityLevelRow kQualityLevels[] = {{"none", 0}, {"fine", 1}, {"normal", 2}, {"draft", 3}};

// The id of a 16-bit code at a level (0xFFFF is the "all" row).
int32_t IdOf(HmiLevel level, uint16_t code)
{
    // The cast turns 0xFFFF into -1, the form in which the "all" code reaches HmiIdFromCode; small
    // codes such as 2 keep their value.
    return HmiIdFromCode(level, static_cast<int16_t>(code));
}

// The 16-bit code of an id at a level.
std::optional<uint16_t> CodeOf(HmiLevel level, int32_t id)
{
    // Used for writing. Colour mode and borderless ids 0, 1 and 2 give 1, 2 and 0xFFFF; a quality
    // id is a bit position, so 3 gives 1 << 3 = 8. An id its level does not know gives nullopt,
    // which makes the write fail.
    switch (level) {
    case HmiLevel::ColorMode:
    case HmiLevel::Borderless:
        if (id == 0) return 1;
        if (id == 1) return 2;
        if (id == kAllModesId) return 0xFFFF;
        return std::nullopt;
    case HmiLevel::PrintPurpose:
        for (const PrintPurposeMaskRow& row : PrintPurposeMaskTable) {
            if (row.id == id) return static_cast<uint16_t>(row.mask);
        }
        return std::nullopt;
    case HmiLevel::PrintQuality:
        if (id >= 0 && id <= 4) return static_cast<uint16_t>(1u << id);
        return std::nullopt;
    }
    return std::nullopt;
}

// --- reading ---------------------------------------------------------------

bool ReadPrintQualityItems(const HMI_PRINT_QUALITY* items, uint32_t count, CHmiInfoBase& parent)
{
    // A purpose without qualities is valid, whereas ReadItems refuses an empty level; a count
    // without an array is an error.
    if (count == 0) return true;
    if (items == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const HMI_PRINT_QUALITY& item = items[i];
        const int32_t id = IdOf(HmiLevel::PrintQuality, item.type);
        std::string name;
        // An unknown code ends the read here, while the levels above give such an item the id -1
        // and go on.
        if (id < 0 || item.output_icc == nullptr || !WStringToString(item.output_icc, name)) return false;
        CPrintQuality node(id);
        node.GetValues()[kQualityName] = name;
        node.GetNumbers()[kQualityFirstNumber] = item.default_resolution;
        node.GetNumbers()[kQualitySecondNumber] = item.resolutions;
        // A quality listed twice keeps its later entry.
        parent.GetChildren().insert_or_assign(id, node);
    }
    return true;
}

// Declared ahead because ReadItems and the ReadChildren overloads call each other, one level
// deeper each time.
template <class Item, class Store>
bool ReadItems(const Item* items, uint32_t count, HmiLevel level, Store store);

// The end of the recursion: qualities have no children, so they are read by their own function
// instead of ReadItems.
bool ReadChildren(const HMI_PRINT_PURPOSE& item, CHmiInfoBase& node)
{
    return ReadPrintQualityItems(item.items, item.count, node);
}

bool ReadChildren(const HMI_BORDERLESS_PRINT& item, CHmiInfoBase& node)
{
    return ReadItems(item.items, item.count, HmiLevel::PrintPurpose,
                     [&](const CHmiInfoBase& child) { node.GetChildren().insert_or_assign(child.GetId(), child); });
}

bool ReadChildren(const HMI_PRINT_COLOR_MODE& item, CHmiInfoBase& node)
{
    return ReadItems(item.items, item.count, HmiLevel::Borderless,
                     [&](const CHmiInfoBase& child) { node.GetChildren().insert_or_assign(child.GetId(), child); });
}

HmiLevel ChildLevel(HmiLevel level)
{
    switch (level) {
    case HmiLevel::ColorMode: return HmiLevel::Borderless;
    case HmiLevel::Borderless: return HmiLevel::PrintPurpose;
    default: return HmiLevel::PrintQuality;
    }
}

// The mask of the next level's codes an item admits (its second field).
uint16_t ChildMask(const HMI_PRINT_COLOR_MODE& item) { return item.borderless_modes; }
uint16_t ChildMask(const HMI_BORDERLESS_PRINT& item) { return item.print_purposes; }
uint16_t ChildMask(const HMI_PRINT_PURPOSE& item) { return item.print_qualities; }

// One level of the tree: each item a new node with its children, its
// allowed child ids and its id (-1 for a code the level does not know).
template <class Item, class Store>
bool ReadItems(const Item* items, uint32_t count, HmiLevel level, Store store)
{
    // Each colour mode thus needs a borderless item, and each of those a purpose, or the whole
    // read fails.
    if (items == nullptr || count == 0) return false;
    for (uint32_t i = 0; i < count; ++i) {
        CHmiInfoBase node(IdOf(level, items[i].type));
        // Children come first: a failure returns before this node is stored, though its earlier
        // siblings already are. ReadHmiData works on a copy, so its target does not see them.
        if (!ReadChildren(items[i], node)) return false;
        // Comes from the mask, not from the items found, so an id may be allowed with no child
        // behind it.
        node.GetAllowedChildIds() = HmiAllowedIds(ChildLevel(level), ChildMask(items[i]));
        store(node);
    }
    return true;
}

bool ReadPrintColorModeItems(const HMI_PRINT_COLOR_MODE* items, uint32_t count, CHmiData& data)
{
    // The map is not emptied first: colour modes the file lacks stay.
    return ReadItems(items, count, HmiLevel::ColorMode, [&](const CHmiInfoBase& node) { data.SetPrintColorMode(node); });
}

// --- the extended read: quality levels ---------------------------------------

// The quality level: the second of the two texts behind the pointer.
std::optional<int32_t> QualityLevel(const char* texts)
{
    if (texts == nullptr) return std::nullopt;
    // The texts lie back to back, each ended by a zero, and both must be there. With "abc" and
    // "fine" the first has length 3, so the second starts at offset 4 and gives level 1.
    const char* level = texts + std::strlen(texts) + 1;
    for (const QualityLevelRow& row : kQualityLevels) {
        if (std::strcmp(level, row.text) == 0) return row.level;
    }
    return std::nullopt;
}

// Adds a level to a quality that the plain read has already created. An unknown code is an error;
// a level text outside the table, or a quality the plain tree lacks, is passed over and still
// counts as applied.
bool ApplyPrintQualityEx(const HMI_PRINT_QUALITY_EX& item, CHmiInfoBase& parent)
{
    const int32_t id = IdOf(HmiLevel::PrintQuality, item.type);
    if (id < 0) return false;
    const std::optional<int32_t> level = QualityLevel(item.filter_and_position);
    auto child = parent.GetChildren().find(id);
    if (level && child != parent.GetChildren().end()) child->second.GetNumbers()[kQualityLevel] = *level;
    return true;
}

template <class Item>
bool ApplyEach(const Item* items, uint32_t count, CHmiInfoBase& parent);

// Applies an item's children to a copy of the parent's child of the item's
// id; the copy replaces the child only when all of them applied.
template <class Apply>
bool ApplyToChild(HmiLevel level, uint16_t code, CHmiInfoBase& parent, Apply apply)
{
    const int32_t id = IdOf(level, code);
    auto child = parent.GetChildren().find(id);
    // ReadItems may have stored an unknown code under -1, so the find alone could accept one here.
    if (id < 0 || child == parent.GetChildren().end()) return false;
    CHmiInfoBase copy = child->second;
    if (!apply(copy)) return false;
    child->second = copy;
    return true;
}

bool ApplyPrintPurposeEx(const HMI_PRINT_PURPOSE_EX& item, CHmiInfoBase& parent)
{
    return ApplyToChild(HmiLevel::PrintPurpose, item.type, parent, [&](CHmiInfoBase& copy) {
        // The qualities are taken from the item's quality_rgb list.
        return ApplyEach(item.quality_rgb.items, item.quality_rgb.count, copy);
    });
}

bool ApplyBorderlessPrintEx(const HMI_BORDERLESS_PRINT_EX& item, CHmiInfoBase& parent)
{
    return ApplyToChild(HmiLevel::Borderless, item.type, parent,
                                                 [&](CHmiInfoBase& copy) { return ApplyEach(item.items, item.count, copy); });
}

// ApplyEach picks the step for its item type through these overloads; a new item type needs its
// own.
bool Apply(const HMI_PRINT_QUALITY_EX& item, CHmiInfoBase& parent) { return ApplyPrintQualityEx(item, parent); }
bool Apply(const HMI_PRINT_PURPOSE_EX& item, CHmiInfoBase& parent) { return ApplyPrintPurposeEx(item, parent); }

template <class Item>
bool ApplyEach(const Item* items, uint32_t count, CHmiInfoBase& parent)
{
    if (count != 0 && items == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        // Items applied before a failing one stay changed in parent. The callers pass the copy
        // made by ApplyToChild, which is then thrown away.
        if (!Apply(items[i], parent)) return false;
    }
    return true;
}

bool ApplyPrintColorModeEx(const HMI_PRINT_COLOR_MODE_EX& item, CHmiData& data)
{
    // The accepted codes are those CodeOf gives for colour modes: 1, 2 and 0xFFFF.
    if (item.type != 1 && item.type != 2 && item.type != 0xFFFF) return false;
    auto mode = data.GetPrintColorModes().find(IdOf(HmiLevel::ColorMode, item.type));
    // A colour mode the plain tree lacks fails the whole read, unlike a borderless item that does
    // not apply.
    if (mode == data.GetPrintColorModes().end()) return false;
    CHmiInfoBase copy = mode->second;
    // Borderless items apply until the first that does not; the colour mode
    // keeps what applied before it.
    for (uint32_t i = 0; i < item.count && item.items != nullptr; ++i) {
        if (!ApplyBorderlessPrintEx(item.items[i], copy)) break;
    }
    return data.SetPrintColorMode(copy);
}

// --- writing ---------------------------------------------------------------

// The arrays and texts of an HMI_DATA the program builds; they stay where
// they are until the record is written.
struct HmiRecordStorage {
    // push_back on a deque leaves existing elements in place, so pointers already handed out stay
    // valid. In a vector, growth would move the strings, and a short text kept inside its string
    // object would change its address.
    std::deque<std::string> texts;
    std::deque<std::vector<char*>> textArrays;
    std::deque<std::vector<HMI_PRINT_QUALITY>> qualities;
    std::deque<std::vector<HMI_PRINT_PURPOSE>> purposes;
    std::deque<std::vector<HMI_BORDERLESS_PRINT>> borderless;
    std::deque<std::vector<HMI_PRINT_COLOR_MODE>> colorModes;

    // Returns a pointer into this storage, valid as long as the object lives, or nullopt when
    // WideText refuses the text.
    std::optional<char*> Text(const std::string& text, size_t capacity = 0)
    {
        std::optional<std::string> wide = WideText(text, capacity);
        if (!wide) return std::nullopt;
        texts.push_back(std::move(*wide));
        return texts.back().data();
    }
};

// The OR of the codes of the ids; nullopt when an id has none.
std::optional<uint16_t> MaskOf(HmiLevel level, const std::vector<int32_t>& ids)
{
    // Ids 0 and 1 of the colour modes give 1 | 2 = 3; with id 2 among them the mask is 0xFFFF. No
    // ids give 0.
    uint16_t mask = 0;
    for (int32_t id : ids) {
        std::optional<uint16_t> code = CodeOf(level, id);
        if (!code) return std::nullopt;
        mask |= *code;
    }
    return mask;
}

bool WritePrintQualityItem(const CHmiInfoBase& node, HMI_PRINT_QUALITY& item, HmiRecordStorage& storage)
{
    std::optional<uint16_t> code = CodeOf(HmiLevel::PrintQuality, node.GetId());
    auto first = node.GetNumbers().find(kQualityFirstNumber);
    auto second = node.GetNumbers().find(kQualitySecondNumber);
    auto name = node.GetValues().find(kQualityName);
    // The name and both numbers must be present; a gap fails the write instead of putting a
    // default into the record.
    if (!code || first == node.GetNumbers().end() || second == node.GetNumbers().end() || name == node.GetValues().end())
        return false;
    std::optional<char*> text = storage.Text(name->second);
    if (!text) return false;
    item.type = *code;
    item.default_resolution = static_cast<uint16_t>(first->second);
    item.resolutions = static_cast<uint16_t>(second->second);
    item.output_icc = *text;
    return true;
}

bool WritePrintQualityItems(const CHmiInfoBase& node, HMI_PRINT_PURPOSE& item, HmiRecordStorage& storage)
{
    // No allowed quality leaves mask, items and count zero, as WriteLevel value-initialises its
    // items. This matches the read, which accepts a purpose without qualities.
    if (node.GetAllowedChildIds().empty()) return true;
    std::optional<uint16_t> mask = MaskOf(HmiLevel::PrintQuality, node.GetAllowedChildIds());
    if (!mask) return false;
    item.print_qualities = *mask;
    std::vector<HMI_PRINT_QUALITY> qualities;
    // Walks the ids 0 to 4 instead of the allowed list: an allowed id without a child is skipped,
    // where WriteLevel would fail, and the items come out in ascending id.
    for (int32_t id = 0; id <= 4; ++id) {
        auto child = node.GetChildren().find(id);
        if (child == node.GetChildren().end()) continue;
        qualities.emplace_back();
        if (!WritePrintQualityItem(child->second, qualities.back(), storage)) return false;
    }
    if (qualities.empty()) return true;
    // The array moves into storage before its address is taken, because the local vector ends with
    // this call.
    storage.qualities.push_back(std::move(qualities));
    item.items = storage.qualities.back().data();
    item.count = static_cast<uint32_t>(storage.qualities.back().size());
    return true;
}

bool WriteChildren(const CHmiInfoBase& node, HMI_PRINT_PURPOSE& item, HmiRecordStorage& storage)
{
    return WritePrintQualityItems(node, item, storage);
}

void SetChildren(HMI_PRINT_COLOR_MODE& item, uint16_t mask, std::vector<HMI_BORDERLESS_PRINT>& items)
{
    item.borderless_modes = mask;
    item.items = items.data();
    item.count = static_cast<uint32_t>(items.size());
}

void SetChildren(HMI_BORDERLESS_PRINT& item, uint16_t mask, std::vector<HMI_PRINT_PURPOSE>& items)
{
    item.print_purposes = mask;
    item.items = items.data();
    item.count = static_cast<uint32_t>(items.size());
}

template <class Parent, class Item>
bool WriteLevel(const CHmiInfoBase& node, Parent& parent, HmiLevel level, int32_t allId,
                std::deque<std::vector<Item>>& arrays, HmiRecordStorage& storage);

bool WriteChildren(const CHmiInfoBase& node, HMI_BORDERLESS_PRINT& item, HmiRecordStorage& storage)
{
    return WriteLevel(node, item, HmiLevel::PrintPurpose, kAllPurposesId, storage.purposes, storage);
}

// The children of `node` as the items of `parent`: the child of the "all"
// id alone when there is one, else the child of each allowed id.
template <class Parent, class Item>
bool WriteLevel(const CHmiInfoBase& node, Parent& parent, HmiLevel level, int32_t allId,
                std::deque<std::vector<Item>>& arrays, HmiRecordStorage& storage)
{
    const std::vector<int32_t>& allowed = node.GetAllowedChildIds();
    if (allowed.empty()) return false;
    std::optional<uint16_t> mask = MaskOf(level, allowed);
    if (!mask) return false;
    std::vector<int32_t> ids = allowed;
    // The mask still names all allowed ids. With borderless ids 0 and 1 allowed and an "all" child
    // present, the mask is 3 while a single item of type 0xFFFF is written.
    if (node.GetChildren().count(allId) != 0) ids = {allId};
    std::vector<Item> items(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        auto child = node.GetChildren().find(ids[i]);
        std::optional<uint16_t> code = CodeOf(level, ids[i]);
        // Without an "all" child, each allowed id must have a child of its own, or the write
        // fails.
        if (child == node.GetChildren().end() || !code) return false;
        items[i].type = *code;
        if (!WriteChildren(child->second, items[i], storage)) return false;
    }
    arrays.push_back(std::move(items));
    SetChildren(parent, *mask, arrays.back());
    return true;
}

bool WriteBorderlessPrintItems(const CHmiInfoBase& node, HMI_PRINT_COLOR_MODE& item, HmiRecordStorage& storage)
{
    return WriteLevel(node, item, HmiLevel::Borderless, kAllModesId, storage.borderless, storage);
}

bool WritePrintColorModeItems(const CHmiData& data, HMI_DATA& record, HmiRecordStorage& storage)
{
    // The same rule as in WriteLevel, spelled out here because the top level sits in CHmiData and
    // HMI_DATA, whose accessors and fields differ.
    const std::vector<int32_t>& listed = data.GetColorModeIds();
    if (listed.empty()) return false;
    std::optional<uint16_t> mask = MaskOf(HmiLevel::ColorMode, listed);
    if (!mask) return false;
    std::vector<int32_t> ids = listed;
    if (data.GetPrintColorModes().count(kAllModesId) != 0) ids = {kAllModesId};
    std::vector<HMI_PRINT_COLOR_MODE> items(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        auto mode = data.GetPrintColorModes().find(ids[i]);
        std::optional<uint16_t> code = CodeOf(HmiLevel::ColorMode, ids[i]);
        if (mode == data.GetPrintColorModes().end() || !code) return false;
        items[i].type = *code;
        if (!WriteBorderlessPrintItems(mode->second, items[i], storage)) return false;
    }
    storage.colorModes.push_back(std::move(items));
    record.print_color_modes = *mask;
    record.color_mode_items = storage.colorModes.back().data();
    record.color_mode_count = static_cast<uint32_t>(storage.colorModes.back().size());
    return true;
}

// The header and input bins of the record.
void WriteHeader(const CHmiData& data, HMI_DATA& record, HmiRecordStorage& storage)
{
    constexpr size_t kFormatVersionChars = 8;
    std::optional<char*> version = storage.Text(data.GetHeaderItem(CHmiData::FORMAT_VERSION), kFormatVersionChars);
    uint32_t category = 0;
    // ReadHmiData keeps the category as decimal text, so it is parsed back with base 10. The code
    // after each Fail relies on it not returning: version is dereferenced next.
    if (!version || !StringToNumber(data.GetHeaderItem(CHmiData::MEDIUM_CATEGORY).c_str(), 10, &category, nullptr))
        Fail(PARSE_ERR_WRITE_HMI);
    record.format_version = *version;
    record.medium_category = static_cast<uint8_t>(category);

    const std::vector<std::string> bins = data.GetInputBinList();
    // A record without input bins is not written, though ReadHmiData accepts one.
    if (bins.empty()) Fail(PARSE_ERR_WRITE_HMI);
    std::vector<char*> array;
    for (const std::string& bin : bins) {
        std::optional<char*> text = storage.Text(bin);
        if (!text) Fail(PARSE_ERR_WRITE_HMI);
        array.push_back(*text);
    }
    // The pointer array needs a home of its own, as input_bins points at this array and not at the
    // texts.
    storage.textArrays.push_back(std::move(array));
    record.input_bins = storage.textArrays.back().data();
    record.input_bin_count = static_cast<uint32_t>(storage.textArrays.back().size());

    std::optional<char*> defaultBin = storage.Text(data.GetHeaderItem(CHmiData::DEFAULT_INPUT_BIN));
    if (!defaultBin) Fail(PARSE_ERR_WRITE_HMI);
    record.default_input_bin = *defaultBin;
}

}  // namespace

// Reads the file into a copy of the target's data and moves the copy in as the last step, so a
// failure before that leaves the target as it was. mode may be null; the value 1 adds the quality
// levels from the extended record.
int32_t ReadHmiData(CMiniPOP& target, const std::string& hmiPath, const int32_t* mode)
{
    return RunParse(PARSE_ERR_READ_HMI, [&] {
        CHmiData working = target.GetHmiData();
        if (hmiPath.empty()) Fail(PARSE_ERR_READ_HMI);
        // Declared before the records, so it is destroyed after them: their release functions are
        // code of this library.
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_READ_HMI);
        auto* read = media.Get<decltype(::ReadHmiFile)>("ReadHmiFile");
        auto* release = media.Get<decltype(::ReleaseHmiData)>("ReleaseHmiData");
        auto* readEx = media.Get<decltype(::ReadHmiFileEx)>("ReadHmiFileEx");
        auto* releaseEx = media.Get<decltype(::ReleaseHmiDataEx)>("ReleaseHmiDataEx");
        const std::string path = Wide(hmiPath, 0, PARSE_ERR_READ_HMI);

        LibraryRecord<HMI_DATA, decltype(::ReleaseHmiData)> record(release);
        if (read(path.c_str(), record.Out()) != 0 || record.Get() == nullptr) Fail(PARSE_ERR_READ_HMI);
        working.SetHeaderItems({
            {CHmiData::FORMAT_VERSION, Narrow(record->format_version, PARSE_ERR_READ_HMI)},
            {CHmiData::MEDIUM_CATEGORY, std::to_string(record->medium_category)},
            {CHmiData::DEFAULT_INPUT_BIN, Narrow(record->default_input_bin, PARSE_ERR_READ_HMI)},
        });
        std::vector<std::string> bins;
        // A null array gives an empty list, and null entries are skipped.
        for (uint32_t i = 0; i < record->input_bin_count && record->input_bins != nullptr; ++i) {
            if (record->input_bins[i] != nullptr) bins.push_back(Narrow(record->input_bins[i], PARSE_ERR_READ_HMI));
        }
        working.SetInputBinList(bins);
        working.SetColorModeIds(HmiAllowedIds(HmiLevel::ColorMode, record->print_color_modes));
        if (!ReadPrintColorModeItems(record->color_mode_items, record->color_mode_count, working))
            Fail(PARSE_ERR_READ_HMI);

        // Must follow the plain read, because ApplyPrintColorModeEx adds to nodes already in
        // working and fails for a colour mode that is not there.
        if (mode != nullptr && *mode == 1) {
            LibraryRecord<HMI_DATA_EX, decltype(::ReleaseHmiDataEx)> extended(releaseEx);
            if (readEx(path.c_str(), extended.Out()) != 0 || extended.Get() == nullptr) Fail(PARSE_ERR_READ_HMI);
            if (extended->color_mode_count != 0 && extended->color_mode_items == nullptr) Fail(PARSE_ERR_READ_HMI);
            for (uint32_t i = 0; i < extended->color_mode_count; ++i) {
                if (!ApplyPrintColorModeEx(extended->color_mode_items[i], working)) Fail(PARSE_ERR_READ_HMI);
            }
            // Released by hand so that a failing release can be reported as a read error.
            if (extended.ReleaseNow() != 0) Fail(PARSE_ERR_READ_HMI);
        }
        // Comes after the last use of the record and before the target changes, so a failed
        // release leaves the target untouched.
        if (record.ReleaseNow() != 0) Fail(PARSE_ERR_READ_HMI);
        target.GetHmiData() = std::move(working);
    });
}

// Builds the whole record in memory and calls the library's write once at the end, so a node that
// cannot be written fails before that call.
int32_t WriteHmiData(const CMiniPOP& source, const std::string& hmiPath)
{
    return RunParse(PARSE_ERR_WRITE_HMI, [&] {
        const CHmiData data = source.GetHmiData();
        if (hmiPath.empty()) Fail(PARSE_ERR_WRITE_HMI);
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_WRITE_HMI);
        auto* write = media.Get<decltype(::WriteHmiFile)>("WriteHmiFile");
        // record points into storage, so storage must live until write has returned.
        HmiRecordStorage storage;
        HMI_DATA record{};
        WriteHeader(data, record, storage);
        if (!WritePrintColorModeItems(data, record, storage)) Fail(PARSE_ERR_WRITE_HMI);
        const std::string path = Wide(hmiPath, 0, PARSE_ERR_WRITE_HMI);
        if (write(path.c_str(), &record) != 0) Fail(PARSE_ERR_WRITE_HMI);
    });
}

// Asks the library for the default directly, without building the tree. qualityId is written on
// success alone.
int32_t GetDefaultPrintQuality(const std::string& hmiPath, int32_t borderless, int32_t purpose, int32_t& qualityId)
{
    return RunParse(PARSE_ERR_READ_HMI, [&] {
        if (hmiPath.empty()) Fail(PARSE_ERR_READ_HMI);
        BoundLibrary media(LoadMediaLibrary(), PARSE_ERR_READ_HMI);
        auto* read = media.Get<decltype(::ReadDefaultPrintQuality)>("ReadDefaultPrintQuality");
        std::string path;
        if (!StringToWString(hmiPath, path)) Fail(PARSE_ERR_READ_HMI);
        constexpr int32_t kColorMode = 1;
        int32_t code = 0;
        if (read(path.c_str(), kColorMode, borderless, purpose, &code) != 0) Fail(PARSE_ERR_READ_HMI);
        const int32_t id = HmiIdFromCode(HmiLevel::PrintQuality, code);
        // A code without a quality id is reported as a read error instead of handing a negative id
        // to the caller.
        if (id < 0) Fail(PARSE_ERR_READ_HMI);
        qualityId = id;
    });
}
