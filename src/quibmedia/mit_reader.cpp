// ReadMitFile: the wanted items of the MIT table copied into a new MIT_DATA.
// An item that is missing or of the wrong kind costs only its bit.
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "src/quibmedia/hmn_parser.h"
#include "src/quibmedia/mit_file.h"
#include "src/quibmedia/mit_items.h"
#include "src/shared/comlib_log.h"

using dataitem::CDataItem;
using dataitem::CMitData;

namespace mitfile {

namespace {

constexpr const char* kFunction = "ReadMitFile";
// A media-name id is the prefix followed directly by the language code, so the code starts at the
// prefix's length.
constexpr size_t kLanguageStart = std::char_traits<char>::length(dataitem::kMediaNamePrefix);

// The value is 0 whenever this returns false, so a caller can store it without looking at the
// result.
bool ReadInteger(const CMitData& table, const char* id, uint64_t& value)
{
    value = 0;
    if (table.GetIntegerValue(id, &value)) return true;
    COMLIB_LOG(L'd', 10, "fail get %s", id);
    value = 0;
    return false;
}

// The 20 line-feed items one after the other; false (the field all zeros)
// when one of them is missing, unreadable, wider than 8 bytes or would run
// past the field.
bool ReadLineFeedItems(const CMitData& table, uint8_t (&field)[MIT_FEEDADJ_ALL_SIZE])
{
    // The byte offset in the field. The items are packed without gaps, each taking its own size
    // from the map.
    size_t position = 0;
    for (const char* id : LineFeedItemIds()) {
        const CDataItem* item = table.Group().GetItemById(id);
        uint64_t value = 0;
        // A size of at most 8 keeps the shift below at 56 bits or less, and the sum keeps the last
        // byte inside the field.
        if (item == nullptr || !item->GetIntegerValue(&value) || item->size > sizeof value ||
            position + item->size > sizeof field) {
            // Items before the failing one are already copied, so the whole field is cleared
            // rather than left half filled.
            std::memset(field, 0, sizeof field);
            return false;
        }
        // Low byte first, whatever the machine's byte order: a 2-byte item of value 0x0102 is
        // stored as 02 01.
        for (uint32_t i = 0; i < item->size; ++i) field[position + i] = static_cast<uint8_t>(value >> (8 * i));
        position += item->size;
    }
    return true;
}

// Tries three sources in turn: the item holding the whole block, the binary data that goes with
// the line-feed count item, then the single line-feed items. A count item that has data settles
// the matter: if its block cannot be read, the single items are not tried.
bool ReadFeedAdjust(const CMitData& table, uint8_t (&field)[MIT_FEEDADJ_ALL_SIZE])
{
    if (table.GetBinaryValue(kFeedAdjustAllId, field, sizeof field)) return true;
    const CDataItem* lineFeed = table.Group().GetItemById(dataitem::kLineFeedCountId);
    if (lineFeed != nullptr && lineFeed->data != nullptr) {
        if (table.GetBinaryItemData(field)) return true;
        COMLIB_LOG(L'e', 0, "CMitData::GetBinaryItemData() failed. [%s]", dataitem::kLineFeedCountId);
        return false;
    }
    COMLIB_LOG(L'd', 10, "fail get %s", kFeedAdjustAllId);
    return ReadLineFeedItems(table, field);
}

// 0, or the call's result.
uint32_t ReadMediaNames(const CMitData& table, MEDIA_NAMES& names)
{
    // A failure here ends the whole read instead of costing one bit. What was stored up to then
    // stays in `names`, and ReadLoadedTable frees it with the record.
    std::vector<std::pair<std::string, std::string>> found;
    if (!table.GetMediaNames(dataitem::kMediaNamePrefix, &found)) {
        COMLIB_LOG(L'e', 0, "failed to get media names.");
        return 1;
    }
    // A table without media names is no error: the list stays null with count 0, and the caller
    // still sets the bit.
    if (found.empty()) return 0;
    names.items = static_cast<MEDIA_NAME_ELEMENT*>(std::calloc(found.size(), sizeof(MEDIA_NAME_ELEMENT)));
    if (names.items == nullptr) {
        COMLIB_LOG(L'e', 0, "failed to allocate MEDIA_NAME_ELEMENT.");
        return 1;
    }
    for (const auto& [id, value] : found) {
        MEDIA_NAME_ELEMENT& element = names.items[names.count];
        // An id that is just the prefix carries no language, and substr would throw on one shorter
        // than the prefix.
        if (id.size() <= kLanguageStart) {
            COMLIB_LOG(L'e', 0, "id is short. id[%s]", id.c_str());
            return 1;
        }
        if (!hmn::StoreLanguageCode(id.substr(kLanguageStart), element.language)) {
            COMLIB_LOG(L'e', 80, "failed to copy language value.");
            return 1;
        }
        element.name = hmn::DuplicateText(value);
        if (element.name == nullptr) {
            COMLIB_LOG(L'e', 0, "failed to allocate MEDIA_NAME_ELEMENT.");
            return 7;
        }
        // Counted once its name is stored, so FreeMitData walks over complete elements when a
        // later one fails.
        ++names.count;
    }
    return 0;
}

// One main item; 0 or the call's result. `read` gains the item's bit.
uint32_t ReadMainItem(const CMitData& table, const MitField& field, uint64_t wanted, uint64_t& read, MIT_DATA& record)
{
    // The media-names field has a null id and cannot be looked up in the flag table, so its bit is
    // given here.
    const uint64_t bit = field.kind == FieldKind::MediaNames ? MIT_PARAMETER_FLAG_MEDIA_NAMES : FieldItemFlag(field);
    const bool isWanted = (wanted & bit) != 0;
    uint64_t value = 0;
    switch (field.kind) {
    case FieldKind::Text: {
        std::string text;
        if (isWanted) {
            if (table.GetStringValue(field.id, text)) {
                read |= bit;
            } else {
                COMLIB_LOG(L'd', 10, "fail get %s", field.id);
                text.clear();
            }
        }
        // Every text field is set, "" when not read.
        record.*field.text = hmn::DuplicateText(text);
        // Even an unwanted text needs its empty copy, so a failed allocation ends the read whether
        // or not the item was asked for.
        if (record.*field.text == nullptr) {
            COMLIB_LOG(L'e', 1, "fail parse %s", field.id);
            return 1;
        }
        return 0;
    }
    case FieldKind::Integer:
        if (isWanted && ReadInteger(table, field.id, value)) read |= bit;
        // Stores 0 when the item was not wanted or could not be read.
        StoreIntegerField(record, field, value);
        return 0;
    case FieldKind::SlantLevel:
        if (isWanted && ReadInteger(table, field.id, value)) read |= bit;
        // Through 16 bits so that the top one counts as the sign: 0xFFFE is taken as -2, and
        // higher bits of the item are dropped.
        record.mecha_slant_level = static_cast<int16_t>(static_cast<uint16_t>(value & 0xFFFF));
        return 0;
    case FieldKind::PageDelay:
        // The dry-page item is read only after the page-delay item fails, and either one sets the
        // same bit. If both fail, the value is back at 0.
        if (isWanted && (ReadInteger(table, field.id, value) || ReadInteger(table, kDryPageId, value))) read |= bit;
        StoreIntegerField(record, field, value);
        return 0;
    case FieldKind::FeedAdjust:
        if (isWanted && ReadFeedAdjust(table, record.engine_feedadj_all)) read |= bit;
        return 0;
    case FieldKind::MediaNames:
        if (!isWanted) return 0;
        if (uint32_t result = ReadMediaNames(table, record.media_names); result != 0) return result;
        read |= bit;
        return 0;
    }
    return 0;
}

}  // namespace

namespace {

// The wanted items of the loaded table into a new record; `result` is the
// load's.
uint32_t ReadLoadedTable(uint32_t result, MitTable& mit, MIT_DATA** data, MIT_PARAMETER_FLAG* flags)
{

    // Gathered apart from the caller's masks, which still say what is wanted until FinishMasks
    // replaces them.
    uint64_t read = 0;
    uint64_t readEx = 0;
    MIT_DATA* record = nullptr;
    // After a failed load the record stays null and both loops are skipped, but the code still
    // runs down to FinishMasks so that the masks are cleared and the end is logged.
    if (result == 0) {
        record = static_cast<MIT_DATA*>(std::calloc(1, sizeof(MIT_DATA)));
        if (record == nullptr) {
            COMLIB_LOG(L'e', 1, "fail memory allocation");
            result = 1;
        }
    }
    for (const MitField& field : MainFields()) {
        if (result != 0) break;
        result = ReadMainItem(mit.table, field, flags->flag, read, *record);
    }
    if (result == 0 && (flags->flag & MIT_PARAMETER_FLAG_EXTENDED) != 0) {
        // Set even if no extended item can be read, since FinishMasks hands out flagEx only along
        // with this bit.
        read |= MIT_PARAMETER_FLAG_EXTENDED;
        for (const MitField& field : ExtendedFields()) {
            const uint64_t bit = FieldItemFlag(field);
            if ((flags->flagEx & bit) == 0) continue;
            uint64_t value = 0;
            if (mit.table.GetIntegerValue(field.id, &value)) {
                StoreIntegerField(*record, field, value);
                readEx |= bit;
            } else {
                COMLIB_LOG(L'd', 0, "CMitData::GetIntegerValue() failed. pId[%s]", field.id);
            }
        }
    }
    // The caller gets the record, and owns it, only on success; on failure `*data` is not written.
    if (result == 0) {
        *data = record;
    } else {
        FreeMitData(record);
    }
    FinishMasks(kFunction, result, read, readEx, *flags);
    return result;
}

}  // namespace

uint32_t ReadMitFile(const char* mitPath, const char* mitMapPath, MIT_DATA** data, MIT_PARAMETER_FLAG* flags)
{
    MitTable mit;
    bool masksTouched = false;
    const uint32_t result =
        LoadMitTable({kFunction, "fail parse read mit"}, mitPath, mitMapPath, data, flags, mit, masksTouched);
    // Up to this point a failure leaves the caller's masks as they were. A later one goes through
    // ReadLoadedTable, which clears them.
    if (result != 0 && !masksTouched) return result;
    return ReadLoadedTable(result, mit, data, flags);
}

// As ReadMitFile, but the table comes from the caller's bytes; the map is still read from its
// file.
uint32_t ReadMitMemory(const void* bytes, uint32_t size, const char* mitMapPath, MIT_DATA** data,
                       MIT_PARAMETER_FLAG* flags)
{
    MitTable mit;
    bool masksTouched = false;
    const uint32_t result = LoadMitTableFromMemory({kFunction, "fail parse read mit"}, bytes, size, mitMapPath, data,
                                                   flags, mit, masksTouched);
    if (result != 0 && !masksTouched) return result;
    return ReadLoadedTable(result, mit, data, flags);
}

}  // namespace mitfile
