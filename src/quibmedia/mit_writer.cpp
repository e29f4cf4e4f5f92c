// WriteMitFile: the wanted items of a MIT_DATA put into the MIT table, which
// then replaces the file as a whole. The caller's record is only read.
#include <cstring>
#include <string>

#include "src/quibmedia/mit_file.h"
#include "src/quibmedia/mit_items.h"
#include "src/shared/comlib_log.h"
#include "src/xmlpxd/whole_file.h"

using dataitem::CDataItem;
using dataitem::CMitData;

namespace mitfile {

namespace {

constexpr const char* kFunction = "WriteMitFile";
// The result both for line-feed items that cannot be written and for a file that cannot be saved.
constexpr uint32_t kMitNotWritten = 3003;

bool WriteInteger(CMitData& table, const char* id, int64_t value)
{
    if (table.SetIntegerValue(id, value)) return true;
    COMLIB_LOG(L'd', 10, "fail set %s", id);
    return false;
}

// NotWritten costs the item its bit and the write goes on; Failed gives up the whole write.
enum class FeedAdjustResult { Written, NotWritten, Failed };

// The 20 line-feed items from the field, one after the other. All are
// checked before the first is written, so that the table never holds some
// of them new and some old.
bool WriteLineFeedItems(CMitData& table, const uint8_t (&field)[MIT_FEEDADJ_ALL_SIZE])
{
    // The first pass only adds up the sizes, to check that the items together fit in the field.
    size_t position = 0;
    for (const char* id : LineFeedItemIds()) {
        const CDataItem* item = table.Group().GetItemById(id);
        // The limit of 8 bytes also keeps the shifts of the second pass below 64 bits.
        if (item == nullptr || item->data == nullptr || item->type != dataitem::kTypeInteger ||
            dataitem::ElementWidth(item->element_type) == 0 || item->size > sizeof(uint64_t) ||
            position + item->size > sizeof field) {
            COMLIB_LOG(L'e', kMitNotWritten, "fail set line feed item %s", id);
            return false;
        }
        position += item->size;
    }
    position = 0;
    for (const char* id : LineFeedItemIds()) {
        // Needs no null check, as the first pass has found each of these items.
        const uint32_t size = table.Group().GetItemById(id)->size;
        uint64_t value = 0;
        // Low byte first, the reverse of ReadLineFeedItems: the bytes 02 01 give 0x0102.
        for (uint32_t i = 0; i < size; ++i) value |= uint64_t{field[position + i]} << (8 * i);
        // Earlier items may already be set in the table by now, but false makes WriteMitFile skip
        // the save, so the file keeps its old values.
        if (!table.SetIntegerValue(id, static_cast<int64_t>(value))) return false;
        position += size;
    }
    return true;
}

// Tries the same three places in the same order as ReadFeedAdjust, so a block goes back to where
// it was read from.
FeedAdjustResult WriteFeedAdjust(CMitData& table, const uint8_t (&field)[MIT_FEEDADJ_ALL_SIZE])
{
    const CDataItem* all = table.Group().GetItemById(kFeedAdjustAllId);
    // A block item smaller than the field takes just its leading bytes; a larger one is passed
    // over, since copying its size would read past the field.
    if (all != nullptr && all->size <= sizeof field && table.SetBinaryValue(kFeedAdjustAllId, field, all->size))
        return FeedAdjustResult::Written;
    const CDataItem* lineFeed = table.Group().GetItemById(dataitem::kLineFeedCountId);
    if (lineFeed != nullptr && lineFeed->data != nullptr) {
        if (table.SetBinaryItemData(field)) return FeedAdjustResult::Written;
        COMLIB_LOG(L'e', 0, "CMitData::SetBinaryItemData() failed. [%s]", dataitem::kLineFeedCountId);
        // The single line-feed items are not tried once the count item has data.
        return FeedAdjustResult::NotWritten;
    }
    COMLIB_LOG(L'd', 10, "fail set %s", kFeedAdjustAllId);
    return WriteLineFeedItems(table, field) ? FeedAdjustResult::Written : FeedAdjustResult::Failed;
}

// An empty list counts as a failure here, although ReadMediaNames accepts a table without names.
// It costs the media-names bit and does not stop the write.
bool WriteMediaNames(CMitData& table, const MEDIA_NAMES& names)
{
    if (names.items == nullptr || names.count == 0) {
        COMLIB_LOG(L'e', 0, "invalid media information.");
        return false;
    }
    for (uint32_t i = 0; i < names.count; ++i) {
        const MEDIA_NAME_ELEMENT& element = names.items[i];
        // A language field without its NUL names no item.
        const size_t length = strnlen(element.language, sizeof element.language);
        // Builds the id ReadMediaNames takes apart: the prefix, then the language code.
        const std::string id = dataitem::kMediaNamePrefix + std::string(element.language, length);
        if (length == sizeof element.language || !table.SetStringValue(id.c_str(), element.name, nullptr)) {
            COMLIB_LOG(L'e', 0, "failed to set media name. id[%s]", id.c_str());
            return false;
        }
    }
    return true;
}

// One main item; false when the whole write must be given up.
bool WriteMainItem(CMitData& table, const MitField& field, const MIT_DATA& record, uint64_t wanted, uint64_t& written)
{
    const uint64_t bit = field.kind == FieldKind::MediaNames ? MIT_PARAMETER_FLAG_MEDIA_NAMES : FieldItemFlag(field);
    // An item that is not wanted keeps the value the file already had.
    if ((wanted & bit) == 0) return true;
    bool done = false;
    switch (field.kind) {
    case FieldKind::Text:
        done = table.SetStringValue(field.id, record.*field.text, nullptr);
        if (!done) COMLIB_LOG(L'd', 10, "fail set %s", field.id);
        break;
    case FieldKind::Integer:
    case FieldKind::SlantLevel:
        // ReadIntegerField widens the value by the field's own sign rule, so the slant level needs
        // no conversion here.
        done = WriteInteger(table, field.id, ReadIntegerField(record, field));
        break;
    case FieldKind::PageDelay: {
        const int64_t value = ReadIntegerField(record, field);
        // The dry-page item is set only when the table does not take the page-delay item, so one
        // of the two receives the value.
        done = WriteInteger(table, field.id, value) || WriteInteger(table, kDryPageId, value);
        break;
    }
    case FieldKind::FeedAdjust:
        switch (WriteFeedAdjust(table, record.engine_feedadj_all)) {
        case FeedAdjustResult::Written: done = true; break;
        case FeedAdjustResult::NotWritten: break;
        case FeedAdjustResult::Failed: return false;
        }
        break;
    case FieldKind::MediaNames:
        done = WriteMediaNames(table, record.media_names);
        break;
    }
    // The bit tells the caller which items went in. An item that failed just lacks it, and the
    // return is still true.
    if (done) written |= bit;
    return true;
}

}  // namespace

uint32_t WriteMitFile(const char* mitPath, const char* mitMapPath, const MIT_DATA* data, MIT_PARAMETER_FLAG* flags)
{
    MitTable mit;
    bool masksTouched = false;
    // The existing file is loaded first and then changed in memory, so it has to exist and match
    // the map.
    uint32_t result = LoadMitTable({kFunction, "fail parse mit"}, mitPath, mitMapPath, data, flags, mit, masksTouched);
    if (result != 0 && !masksTouched) return result;

    uint64_t written = 0;
    uint64_t writtenEx = 0;
    for (const MitField& field : MainFields()) {
        // Also skips every item after a failed load, leaving only the log and the clearing of the
        // masks in FinishMasks.
        if (result != 0) break;
        // Line-feed items that cannot all be written leave the file as it
        // was: a table with half its feed adjustments new is never saved.
        if (!WriteMainItem(mit.table, field, *data, flags->flag, written)) result = kMitNotWritten;
    }
    if (result == 0 && (flags->flag & MIT_PARAMETER_FLAG_EXTENDED) != 0) {
        // Set once the extended items are asked for, even if none can be set; writtenEx tells
        // which ones were.
        written |= MIT_PARAMETER_FLAG_EXTENDED;
        for (const MitField& field : ExtendedFields()) {
            const uint64_t bit = FieldItemFlag(field);
            if ((flags->flagEx & bit) == 0) continue;
            if (mit.table.SetIntegerValue(field.id, ReadIntegerField(*data, field))) {
                writtenEx |= bit;
            } else {
                COMLIB_LOG(L'd', 0, "CMitData::SetIntegerValue() failed. pId[%s]", field.id);
            }
        }
    }
    // The table is saved even when single items failed, and the masks show which ones.
    if (result == 0 && !WriteBufferToFile(mitPath, mit.table.Data(), mit.table.Size())) {
        COMLIB_LOG(L'e', kMitNotWritten, "fail write mit");
        result = kMitNotWritten;
    }
    // Comes after the save, so a file that could not be written reports no item as written.
    FinishMasks(kFunction, result, written, writtenEx, *flags);
    return result;
}

}  // namespace mitfile
