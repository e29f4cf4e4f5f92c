// The items of MIT_DATA: the item flag table, and where each item's value
// goes in the record, in the order the reader and the writer visit them.
#pragma once

#include <cstdint>
#include <span>
#include <variant>

#include "src/quibmedia/qunbclMedia.h"

namespace mitfile {

struct MitItemFlag {
    const char* id;
    uint64_t flag;  // one bit: of MIT_PARAMETER_FLAG.flag in rows 1 to 62, of flagEx after
};

// The 83 rows, in table order.
std::span<const MitItemFlag> MitItemFlagTable();
// The row's flag for an id (first match ignoring ASCII case); 0 for an id
// that is in no row.
uint64_t GetMitItemFlag(const char* id);

// The 20 line-feed items in table order; they share the bit of
// MIT_ENGINE_FEEDADJ_ALL.
std::span<const char* const> LineFeedItemIds();

inline constexpr const char* kFeedAdjustAllId = "MIT_ENGINE_FEEDADJ_ALL";
inline constexpr const char* kPageDelayId = "MIT_PROCESS_PRINT_MODE_PAGEDELEY";
inline constexpr const char* kDryPageId = "MIT_PROCESS_DRY_PAGE";

using IntegerField =
    std::variant<uint8_t MIT_DATA::*, uint16_t MIT_DATA::*, uint32_t MIT_DATA::*, int32_t MIT_DATA::*>;

enum class FieldKind {
    Text,        // a UTF-8 text field, the item a string
    Integer,     // the item's low bytes
    SlantLevel,  // the low 16 bits, sign-extended
    PageDelay,   // an integer; MIT_PROCESS_DRY_PAGE when the item fails
    FeedAdjust,  // the 360-byte block and its fallbacks
    MediaNames,  // bit 4: the media-name items
};

struct MitField {
    const char* id;  // null for the media names
    FieldKind kind;
    char* MIT_DATA::*text = nullptr;
    IntegerField integer{};
    bool signExtendOnWrite = false;  // widened with its sign when written
};

// The main items in the order they are read and written.
std::span<const MitField> MainFields();
// The 21 extended items, in flagEx bit order.
std::span<const MitField> ExtendedFields();
// GetMitItemFlag of the field's id, for a field of MainFields() or
// ExtendedFields(); any other field is looked up by its id.
uint64_t FieldItemFlag(const MitField& field);

// The field's value widened to 64 bits as the writer stores it.
int64_t ReadIntegerField(const MIT_DATA& record, const MitField& field);
// Stores the low bytes of the value in the field.
void StoreIntegerField(MIT_DATA& record, const MitField& field, uint64_t value);

}  // namespace mitfile
