#pragma once

// What each MitParamId stands for: the MIT item and its bit in the
// MitItemMask, the field of the media library's MIT_DATA, and how
// ReadMitData and WriteMitData turn the field into the parameter's text and
// back.
//
// Numbers keep the same signedness both ways, so that the text read from an
// unedited media writes back the same bytes: a 32-bit field with its top bit
// set reads as a negative number where the field is signed and as a large
// one where it is unsigned, and either text writes back.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "common/media_files/media_file_parser.h"
#include "common/model/mit_data.h"
#include "src/quibmedia/qunbclMedia.h"

enum class MitGroup { A, B };

using MitField = std::variant<char* MIT_DATA::*, uint8_t MIT_DATA::*, uint16_t MIT_DATA::*, uint32_t MIT_DATA::*,
                              int32_t MIT_DATA::*>;

// How a field becomes the parameter's text.
enum class MitReadRule {
    Text,            // the text itself
    Number,          // decimal: 8- and 16-bit fields plain, 32-bit ones with the field's signedness
    NumberIfBit,     // as Number when the bit came back; otherwise the text stays as it was
    NumberUnlessBit, // the empty text unless the bit came back
    Tenths,          // "%.1f" of the field / 10 ("0" for 0), empty unless the bit came back
    EscapeFlag,      // as NumberUnlessBit, and only with B2 or B19 back as well
    DropRank,        // as NumberUnlessBit, and only when the field of id 490 is 2
};

// How the parameter's text becomes the field.
enum class MitWriteRule {
    Text,    // to wide text; must convert
    Atoi,    // leading decimal digits, the field's low bits; anything else is 0
    Number,  // a whole decimal number of the field's signedness that must parse
    Tenths,  // the decimal fraction times 10, truncated
};

enum class MitWriteCondition {
    Always,
    IfNotEmpty,         // an empty text leaves the field 0 (and for group B the bit unset)
    IfBitReadFromFile,  // only when the item's bit came back from reading the file
};

struct MitParamRule {
    CMitData::MitParamId id;
    const char* item;
    MitGroup group;
    unsigned bit;
    MitField field;
    bool isSigned;  // for 32-bit fields
    MitReadRule read;
    MitWriteRule write;
    MitWriteCondition condition;
    bool addsBit;   // a written group-B field adds its bit to the mask
    size_t textChars = 0;  // the wide buffer of a text field, 0 for any length
};

// The parameters kept in the record's fields (not the GUID's media key,
// the names, the LF area or the items read through the MIT map).
std::span<const MitParamRule> MitParamRules();
const MitParamRule* FindMitParamRule(int32_t id);

// Steps of a read and a write besides the parameters of the table.
inline constexpr int32_t kMitStepNames = -1;
inline constexpr int32_t kMitStepModelItems = -2;  // extended-model LF area and scan delay
inline constexpr int32_t kMitParamFeedAdjust = CMitData::FEED_ADJUST_ALL;
inline constexpr int32_t kMitParamScanDelay = 60;
inline constexpr int32_t kMitParamPreCut = 61;
inline constexpr int32_t kMitParamCalibrationCustom2 = 62;
inline constexpr int32_t kMitParamTvlDrop = 490;

// The order in which ReadMitData fills the map and WriteMitData the record.
std::span<const int32_t> MitReadOrder();
std::span<const int32_t> MitWriteOrder();

bool MaskHas(const MitItemMask& mask, MitGroup group, unsigned bit);

// The parameter's text from the record, given the mask the library gave
// back; nullopt when the text stays as it was, or (with `converted` false)
// when a text field does not convert.
std::optional<std::string> MitParamText(const MitParamRule& rule, const MIT_DATA& record, const MitItemMask& read,
                                        bool& converted);

// Sets the rule's field from the text; a text field points into `texts`,
// which must outlive the record. `fileMask` is what came back from reading
// the file; group-B bits are added to `mask`. False when the text cannot be
// written.
bool SetMitParamField(const MitParamRule& rule, const std::string& text, const MitItemMask& fileMask, MIT_DATA& record,
                      MitItemMask& mask, std::deque<std::string>& texts);

// The field's value as unsigned bits (0 for a text field).
uint32_t MitFieldBits(const MitParamRule& rule, const MIT_DATA& record);
// Stores the value's low bits in the field (nothing for a text field).
void SetMitFieldBits(const MitParamRule& rule, MIT_DATA& record, uint32_t bits);
// The rule of the field that holds an MIT item, or null.
const MitParamRule* FindMitParamRuleByItem(const char* item);

// The text conversions of the rules.
std::string FormatTenths(int32_t value);
std::optional<int32_t> ParseTenths(const std::string& text);
int32_t ParseLeadingInteger(const std::string& text);  // as the C runtime's atoi, clamped to 32 bits
std::optional<uint32_t> ParseMitNumber(const std::string& text, bool isSigned);
