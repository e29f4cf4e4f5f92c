/*
 * Maps numbered media parameters to MIT_DATA members and converts between a member and its text.
 * Each table row gives an item name, a bit in one of two 64-bit masks, a member pointer, and the
 * rules for reading, writing and skipping. MitParamText turns a member into text, guided by the
 * mask of what was read. SetMitParamField parses text back into the member and, for some rows,
 * adds the bit to the mask for the write. The two order lists hold parameter ids and step markers
 * for a caller to walk, resolving ids to rows with FindMitParamRule. Text members end up pointing
 * into strings the caller owns, so those strings must outlive the record.
 */
#include "common/media_files/mit_param_table.h"

#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/foundation/string_conversion.h"
#include "common/media_files/media_file_call.h"

namespace {

using R = MitReadRule;
using W = MitWriteRule;
using C = MitWriteCondition;
constexpr MitGroup A = MitGroup::A;
constexpr MitGroup B = MitGroup::B;
constexpr size_t kGuidChars = 256;

// The cast checks nothing, so a wrong number in a row still compiles and merely makes lookups by
// the intended id miss.
CMitData::MitParamId Id(int32_t id)
{
    return static_cast<CMitData::MitParamId>(id);
}

// Rows of the kinds most parameters share.
MitParamRule Text(int32_t id, const char* item, unsigned bit, char* MIT_DATA::*field, size_t chars = 0)
{
    // The initializer is positional: id, item, group, bit, field, signedness, read rule, write
    // rule, condition, whether the write adds the bit, and the character count handed to WideText.
    return {Id(id), item, A, bit, field, false, R::Text, W::Text, C::Always, false, chars};
}

// For fields with a lenient write: text without leading digits stores 0 instead of failing. The
// field is shown as unsigned.
template <class Field>
MitParamRule Atoi(int32_t id, const char* item, unsigned bit, Field field)
{
    return {Id(id), item, A, bit, field, false, R::Number, W::Atoi, C::Always, false};
}

// For fields with a strict write: text that ParseMitNumber rejects makes SetMitParamField return
// false. The isSigned flag has an effect only on 32-bit fields.
template <class Field>
MitParamRule Num(int32_t id, const char* item, unsigned bit, Field field, bool isSigned = true)
{
    return {Id(id), item, A, bit, field, isSigned, R::Number, W::Number, C::Always, false};
}

// A group-B field written only when its text is not empty, adding its bit.
template <class Field>
MitParamRule Optional(int32_t id, const char* item, unsigned bit, Field field, MitReadRule read, MitWriteRule write,
                      bool isSigned = true)
{
    return {Id(id), item, B, bit, field, isSigned, read, write, C::IfNotEmpty, true};
}

// The bit does not follow from the id: id 4 has bit 28, and ids 38 and 39 have bits 59 and 58. A
// bit number is unique only within its group, so bit 2 is id 2 in group A and id 43 in group B.
// Lookups search by id or item name, so a new row may stand anywhere, but both must be unique
// because the first match wins.
const MitParamRule kRules[] = {
    Text(0, "MIT_MEDIA_GUID_GUID", 0, &MIT_DATA::media_guid_guid, kGuidChars),
    Atoi(1, "MIT_TVL_CUSTOM_YN", 1, &MIT_DATA::tvl_custom_yn),
    Text(2, "MIT_TVL_PARENT_GUID", 2, &MIT_DATA::tvl_parent_guid),
    Text(3, "MIT_TVL_PARENT_CATEGORY", 3, &MIT_DATA::tvl_parent_category),
    Atoi(4, "MIT_TVL_LF_HASDONE", 28, &MIT_DATA::tvl_lf_hasdone),
    Atoi(5, "MIT_MEDIA_SUPPORTED_UNDELETABLE", 26, &MIT_DATA::media_supported_undeletable),
    Atoi(6, "MIT_PROCESS_PRINT_MODE_TVLCUSTOMMEDIA", 27, &MIT_DATA::process_print_mode_tvlcustommedia),
    Atoi(7, "MIT_PROCESS_PRINT_MODE_TVLDROPRANK", 29, &MIT_DATA::process_print_mode_tvldroprank),
    Optional(8, "MIT_PROCESS_PRINT_MODE_TVLDROPRANK_CAD", 13, &MIT_DATA::process_print_mode_tvldroprank_cad,
             R::DropRank, W::Atoi),
    Optional(9, "MIT_IMAGE_PROCESS_MANAGE_TVLDROPRANK_FLUORESCENCE", 15,
             &MIT_DATA::image_process_manage_tvldroprank_fluorescence, R::DropRank, W::Atoi),
    Atoi(10, "MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_YEAR", 39,
         &MIT_DATA::image_process_manage_color_calibration_exec_year),
    Atoi(11, "MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MONTH", 40,
         &MIT_DATA::image_process_manage_color_calibration_exec_month),
    Atoi(12, "MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_DAY", 41,
         &MIT_DATA::image_process_manage_color_calibration_exec_day),
    Atoi(13, "MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_HOUR", 42,
         &MIT_DATA::image_process_manage_color_calibration_exec_hour),
    Atoi(14, "MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MINUTE", 43,
         &MIT_DATA::image_process_manage_color_calibration_exec_minute),
    Text(15, "MIT_PROCESS_PRINT_MODE_USEDBK", 30, &MIT_DATA::process_print_mode_usedbk),
    Atoi(16, "MIT_ENGINE_PAPERGAP_DEF", 31, &MIT_DATA::engine_papergap_def),
    Num(17, "MIT_MECHA_DUTY_PRINT_USER", 32, &MIT_DATA::mecha_duty_print_user),
    Atoi(18, "MIT_MEDIA_THICKNESS", 35, &MIT_DATA::media_thickness),
    Atoi(19, "MIT_MEDIA_WEIGHT", 36, &MIT_DATA::media_weight),
    Atoi(20, "MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION", 37, &MIT_DATA::image_process_manage_color_calibration),
    Atoi(21, "MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_CUSTOM", 38,
         &MIT_DATA::image_process_manage_color_calibration_custom),
    Atoi(22, "MIT_PROCESS_PRINT_MODE_CALIBPATCH", 44, &MIT_DATA::process_print_mode_calibpatch),
    Atoi(23, "MIT_IMAGE_PROCESS_MANAGE_MEDIA_GROUP", 45, &MIT_DATA::image_process_manage_media_group),
    Atoi(24, "MIT_PROCESS_PRINT_MODE_REGI", 56, &MIT_DATA::process_print_mode_regi),
    Atoi(25, "MIT_PROCESS_PRINT_MODE_PAGEDELEY", 33, &MIT_DATA::process_print_mode_pagedeley),
    {Id(27), "MIT_PROCESS_DRY_BAND", A, 46, &MIT_DATA::process_dry_band, true, R::NumberIfBit, W::Number,
     C::IfBitReadFromFile, false},
    Num(28, "MIT_MECHA_EJECTCUT", 47, &MIT_DATA::mecha_ejectcut),
    Num(29, "MIT_MECHA_LIFTLEVER", 48, &MIT_DATA::mecha_liftlever),
    Num(30, "MIT_MECHA_SLANT_LEVEL", 49, &MIT_DATA::mecha_slant_level),
    Num(31, "MIT_MECHA_CUTDUST", 50, &MIT_DATA::mecha_cutdust),
    Num(32, "MIT_MECHA_LOAD_TENSION_LEVEL", 51, &MIT_DATA::mecha_load_tension_level),
    Num(33, "MIT_MECHA_PRINT_TENSION_LEVEL", 52, &MIT_DATA::mecha_print_tension_level),
    Num(34, "MIT_MECHA_REWIND_TENSION_LEVEL", 53, &MIT_DATA::mecha_rewind_tension_level),
    Atoi(35, "MIT_MECHA_GENERAL", 54, &MIT_DATA::mecha_general),
    Num(36, "MIT_MECHA_PAPER_FLANGE_SIZE", 55, &MIT_DATA::mecha_paper_flange_size),
    Atoi(37, "MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_JP", 57, &MIT_DATA::media_display_info_disp_visible_jp),
    Atoi(38, "MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_US", 59, &MIT_DATA::media_display_info_disp_visible_us),
    Atoi(39, "MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_EU", 58, &MIT_DATA::media_display_info_disp_visible_eu),
    {Id(40), "MIT_MEDIA_DISPLAY_INFO_QEDA_TYPE", A, 60, &MIT_DATA::media_display_info_qeda_type, false,
     R::NumberIfBit, W::Atoi, C::IfBitReadFromFile, false},
    {Id(41), "MIT_MEDIA_GUID_TYPE_EX", A, 61, &MIT_DATA::media_guid_type_ex, false, R::NumberIfBit, W::Atoi,
     C::IfBitReadFromFile, false},
    Atoi(42, "MIT_TVL_BAN_HIDDEN", 62, &MIT_DATA::tvl_ban_hidden),
    Optional(43, "MIT_MECHA_NEW_MEPPROS_REF_SPE", 2, &MIT_DATA::mecha_new_meppros_ref_spe, R::NumberUnlessBit,
             W::Number, false),
    Optional(44, "MIT_MECHA_NEW_MEPPROS_REF_DIF", 3, &MIT_DATA::mecha_new_meppros_ref_dif, R::NumberUnlessBit,
             W::Number, false),
    Optional(45, "MIT_MECHA_NEW_MEPPROS_THICKNESS", 4, &MIT_DATA::mecha_new_meppros_thickness, R::NumberUnlessBit,
             W::Number, false),
    Optional(46, "MIT_MECHA_PAPER_TUBE_OUTTER_SIZE", 6, &MIT_DATA::mecha_paper_tube_outter_size, R::Tenths,
             W::Tenths),
    Optional(47, "MIT_MECHA_ESCAPE_FLAG", 5, &MIT_DATA::mecha_escape_flag, R::EscapeFlag, W::Number),
    Optional(48, "MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_SPE", 7, &MIT_DATA::mecha_new_meppros_ref_threshold_spe,
             R::NumberUnlessBit, W::Atoi),
    Optional(49, "MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_DIF", 8, &MIT_DATA::mecha_new_meppros_ref_threshold_dif,
             R::NumberUnlessBit, W::Atoi),
    Optional(50, "MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_THICKNESS", 9,
             &MIT_DATA::mecha_new_meppros_ref_threshold_thickness, R::NumberUnlessBit, W::Atoi),
    Optional(51, "MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_SPE", 10, &MIT_DATA::mecha_new_meppros_learn_threshold_spe,
             R::NumberUnlessBit, W::Atoi),
    Optional(52, "MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_DIF", 11, &MIT_DATA::mecha_new_meppros_learn_threshold_dif,
             R::NumberUnlessBit, W::Atoi),
    Optional(53, "MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_THICKNESS", 12,
             &MIT_DATA::mecha_new_meppros_learn_threshold_thickness, R::NumberUnlessBit, W::Atoi),
    Optional(54, "MIT_MECHA_EJECT_PASS", 14, &MIT_DATA::mecha_eject_pass, R::NumberUnlessBit, W::Number),
    Optional(55, "MIT_MECHA_CUT_LENGTH_SETMEDIA", 16, &MIT_DATA::mecha_cut_length_setmedia, R::Number, W::Number),
    Optional(56, "MIT_MECHA_CUTMIN_NORMAL", 17, &MIT_DATA::mecha_cutmin_normal, R::Number, W::Number),
    Optional(57, "MIT_MECHA_CUTMIN_ABNORMAL", 18, &MIT_DATA::mecha_cutmin_abnormal, R::Number, W::Number),
    Optional(58, "MIT_MECHA_CUTMIN_NORMAL_DEF", 19, &MIT_DATA::mecha_cutmin_normal_def, R::Number, W::Number),
    Optional(59, "MIT_MECHA_CUTMIN_ABNORMAL_DEF", 20, &MIT_DATA::mecha_cutmin_abnormal_def, R::Number, W::Number),
    // The two group-B fields the model's write mask names itself.
    {Id(490), "MIT_IMAGE_PROCESS_MANAGE_TVL_DROP", B, 1, &MIT_DATA::image_process_manage_tvl_drop, false,
     R::NumberUnlessBit, W::Number, C::IfNotEmpty, false},
    {Id(1045), "MIT_MEDIA_LENGTH", B, 0, &MIT_DATA::media_length, false, R::Number, W::Number, C::Always, false},
};

// Not every entry has a row in kRules: the two kMitStep markers and ids 26, 61 and 62 have none,
// so FindMitParamRule gives null for those ids and whoever walks the list must handle them
// separately. Id 490 comes before 8 and 9, whose text depends on its field.
constexpr int32_t kReadOrder[] = {
    0,  1,  2,  3,  kMitStepNames, 5, 6,  4,  7,  10, 11, 12, 13, 14, 15, kMitStepModelItems, 61, 62, 16, 17,
    25, 26, 18, 19, 20, 21, 22, 23, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 24, 40, 41, 42,
    1045, 490, 55, 56, 57, 58, 59, 46, 47, 43, 44, 45, 48, 49, 50, 51, 52, 53, 8, 9, 54,
};

// Differs from the read order in more than sequence: kMitStepModelItems and ids 61 and 62 are
// absent. Id 26 is listed but has no row in kRules, so it needs its own handling here too.
constexpr int32_t kWriteOrder[] = {
    0,  2,  3,  kMitStepNames, 1,  5,  6,  4,  7,  15, 16, 17, 25, 26, 18, 19, 20, 21, 22, 23, 10, 11, 12,
    13, 14, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 24, 40, 41, 42, 1045, 490, 46, 47, 43,
    44, 45, 48, 49, 50, 51, 52, 53, 8,  9,  54, 55, 56, 57, 58, 59,
};

// The field's bits and whether it is 32 bits wide.
struct FieldValue {
    uint32_t bits = 0;
    bool wide = false;
};

// Text members yield zero bits and not wide, so a caller must pick the text path by the rule, not
// by this result. Number members are widened to 32 bits, and wide records whether the member
// itself has 4 bytes.
FieldValue ValueOf(const MitField& field, const MIT_DATA& record)
{
    return std::visit(
        [&](auto member) -> FieldValue {
            using Type = std::remove_cvref_t<decltype(record.*member)>;
            // This must be a compile-time branch, because the cast below would not compile for a
            // pointer member.
            if constexpr (std::is_same_v<Type, char*>) {
                return {};
            } else {
                return {static_cast<uint32_t>(record.*member), sizeof(Type) == 4};
            }
        },
        field);
}

// Stores the value's low bits in the field.
void Store(const MitField& field, MIT_DATA& record, uint32_t bits)
{
    // Narrow members keep only the low bits: 300 stored in an unsigned 8-bit member leaves 44. For
    // a text member nothing happens.
    std::visit(
        [&](auto member) {
            using Type = std::remove_cvref_t<decltype(record.*member)>;
            if constexpr (!std::is_same_v<Type, char*>) record.*member = static_cast<Type>(bits);
        },
        field);
}

// Only a 32-bit field marked signed is printed with a sign. The same bits 0xFFFFFFFF give "-1"
// there and "4294967295" when the rule is unsigned.
std::string NumberText(const MitParamRule& rule, const MIT_DATA& record)
{
    const FieldValue value = ValueOf(rule.field, record);
    // The longest result, "-2147483648", takes 12 characters with its terminator.
    char text[16];
    if (value.wide && rule.isSigned) {
        std::snprintf(text, sizeof text, "%" PRId32, static_cast<int32_t>(value.bits));
    } else {
        std::snprintf(text, sizeof text, "%" PRIu32, value.bits);
    }
    return text;
}

}  // namespace

std::span<const MitParamRule> MitParamRules()
{
    return kRules;
}

// Returns a pointer into the static table, which the caller must not free, or null for an id
// without a row, such as 26 or the step markers.
const MitParamRule* FindMitParamRule(int32_t id)
{
    for (const MitParamRule& rule : kRules) {
        if (rule.id == id) return &rule;
    }
    return nullptr;
}

// The match is exact and case-sensitive, and item must not be null.
const MitParamRule* FindMitParamRuleByItem(const char* item)
{
    for (const MitParamRule& rule : kRules) {
        if (std::strcmp(rule.item, item) == 0) return &rule;
    }
    return nullptr;
}

uint32_t MitFieldBits(const MitParamRule& rule, const MIT_DATA& record)
{
    return ValueOf(rule.field, record).bits;
}

// Writes directly, without the row's condition, the parsing or the mask update that
// SetMitParamField applies.
void SetMitFieldBits(const MitParamRule& rule, MIT_DATA& record, uint32_t bits)
{
    Store(rule.field, record, bits);
}

std::span<const int32_t> MitReadOrder()
{
    return kReadOrder;
}

std::span<const int32_t> MitWriteOrder()
{
    return kWriteOrder;
}

bool MaskHas(const MitItemMask& mask, MitGroup group, unsigned bit)
{
    const uint64_t word = group == MitGroup::A ? mask.groupA : mask.groupB;
    // The 64-bit one is required: group A uses bits up to 62, and shifting a plain int that far is
    // undefined. The bit must stay below 64.
    return (word & (uint64_t{1} << bit)) != 0;
}

// An id without a row gives false, the same answer as a clear bit.
bool MitMaskHasParam(const MitItemMask& mask, int32_t parameter)
{
    const MitParamRule* rule = FindMitParamRule(parameter);
    return rule != nullptr && MaskHas(mask, rule->group, rule->bit);
}

// There are three outcomes to tell apart. A value, possibly empty, is the text to show. No value
// with converted true means the parameter is absent. No value with converted false means the text
// conversion failed.
std::optional<std::string> MitParamText(const MitParamRule& rule, const MIT_DATA& record, const MitItemMask& read,
                                        bool& converted)
{
    converted = true;
    const bool bitBack = MaskHas(read, rule.group, rule.bit);
    switch (rule.read) {
    case MitReadRule::Text: {
        std::string text;
        // The member is declared char* but holds wide text, hence the conversion.
        converted = WStringToString(record.*std::get<char* MIT_DATA::*>(rule.field), text);
        if (!converted) return std::nullopt;
        return text;
    }
    case MitReadRule::Number:
        return NumberText(rule, record);
    case MitReadRule::NumberIfBit:
        if (!bitBack) return std::nullopt;
        return NumberText(rule, record);
    // The number is given when the bit is set. A clear bit gives empty text rather than no value,
    // and the rows using this rule are written under IfNotEmpty, so passing that empty text back
    // leaves field and mask alone.
    case MitReadRule::NumberUnlessBit:
        return bitBack ? NumberText(rule, record) : std::string();
    case MitReadRule::Tenths:
        return bitBack ? FormatTenths(static_cast<int32_t>(ValueOf(rule.field, record).bits)) : std::string();
    case MitReadRule::EscapeFlag:
        // Besides its own bit, the flag needs group-B bit 2 (MIT_MECHA_NEW_MEPPROS_REF_SPE) or bit
        // 19 (MIT_MECHA_CUTMIN_NORMAL_DEF). Renumbering either row means changing this line as
        // well.
        if (bitBack && (MaskHas(read, MitGroup::B, 2) || MaskHas(read, MitGroup::B, 19))) return NumberText(rule, record);
        return std::string();
    case MitReadRule::DropRank:
        // The rank depends on another field of the same record, so image_process_manage_tvl_drop
        // must already be filled in when this is called.
        if (bitBack && record.image_process_manage_tvl_drop == 2) return NumberText(rule, record);
        return std::string();
    }
    return std::nullopt;
}

// True means stored or deliberately skipped, so it does not prove that the field changed. False
// means the text could not be converted, in which case record, mask and texts are left as they
// were.
bool SetMitParamField(const MitParamRule& rule, const std::string& text, const MitItemMask& fileMask, MIT_DATA& record,
                      MitItemMask& mask, std::deque<std::string>& texts)
{
    if (rule.condition == MitWriteCondition::IfNotEmpty && text.empty()) return true;
    // Uses the mask of the file, not the one being built for the write, so a field the file did
    // not supply stays untouched whatever the text says.
    if (rule.condition == MitWriteCondition::IfBitReadFromFile && !MaskHas(fileMask, rule.group, rule.bit)) return true;
    switch (rule.write) {
    case MitWriteRule::Text: {
        std::optional<std::string> wide = media_files_detail::WideText(text, rule.textChars);
        if (!wide) return false;
        // A deque keeps its elements in place when it grows at the end, so pointers stored for
        // earlier fields stay valid. A vector could move its strings and leave those pointers
        // dangling.
        texts.push_back(std::move(*wide));
        record.*std::get<char* MIT_DATA::*>(rule.field) = texts.back().data();
        break;
    }
    // Cannot fail. Under the Always condition an empty text stores 0.
    case MitWriteRule::Atoi:
        Store(rule.field, record, static_cast<uint32_t>(ParseLeadingInteger(text)));
        break;
    case MitWriteRule::Number: {
        // A minus sign is accepted only for a signed 32-bit field, matching what NumberText can
        // print.
        const bool wide = ValueOf(rule.field, record).wide;
        std::optional<uint32_t> value = ParseMitNumber(text, wide && rule.isSigned);
        if (!value) return false;
        Store(rule.field, record, *value);
        break;
    }
    case MitWriteRule::Tenths: {
        std::optional<int32_t> value = ParseTenths(text);
        if (!value) return false;
        Store(rule.field, record, static_cast<uint32_t>(*value));
        break;
    }
    }
    // Reached only after a successful store, so skipped or rejected text never adds a bit. Group-A
    // bits are not added here, nor are those of ids 490 and 1045.
    if (rule.group == MitGroup::B && rule.addsBit) mask.groupB |= uint64_t{1} << rule.bit;
    return true;
}

// The value counts tenths: 25 gives "2.5", 30 gives "3.0" and -5 gives "-0.5".
std::string FormatTenths(int32_t value)
{
    // A negative size is shown as it is, so that it writes back unchanged.
    if (value == 0) return "0";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value / 10.0);
    return text;
}

// The inverse of FormatTenths: "2.5" gives 25, "7" gives 70 and ".5" gives 5. Digits after the
// first decimal are dropped, not rounded, so "2.57" is 25. Text without a number gives 0, and no
// value is returned only when the result is out of range.
std::optional<int32_t> ParseTenths(const std::string& text)
{
    // The digits are taken as they stand: a binary fraction times 10 can
    // fall just below the whole number ("0.7" is 6.9999… tenths).
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    // The sign is kept apart from the digits because the whole part of "-0.5" is 0 and could not
    // carry it.
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t tenths = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        tenths = tenths * 10 + (text[at] - '0');
        // Checking after each digit keeps the 64-bit sum from overflowing on long input and leaves
        // room for the multiplication by 10 below.
        if (tenths > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    tenths *= 10;
    if (at + 1 < text.size() && text[at] == '.' && std::isdigit(static_cast<unsigned char>(text[at + 1]))) {
        tenths += text[at + 1] - '0';
    }
    if (negative) tenths = -tenths;
    // The whole part alone may fit while the tenths do not: "214748364.7" is accepted as
    // 2147483647, but "214748364.8" is refused. With a minus sign the latter just fits.
    if (tenths < std::numeric_limits<int32_t>::min() || tenths > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(tenths);
}

// Reads like atoi but with defined overflow: "12abc" gives 12, "abc" or empty text gives 0, and
// numbers beyond 32 bits are clamped to the nearest limit.
int32_t ParseLeadingInteger(const std::string& text)
{
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    int64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        value = value * 10 + (text[at] - '0');
        // The extra 1 lets the digits of -2147483648 through. Past that the result is clamped
        // anyway, so the loop stops before 64 bits can overflow: "99999999999" ends at 9999999999
        // and returns 2147483647.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) break;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}

// Returns the 32-bit pattern for Store, whatever the sign. The unsigned reading is tried first and
// the signed one only if that fails and the field allows it.
std::optional<uint32_t> ParseMitNumber(const std::string& text, bool isSigned)
{
    uint32_t value = 0;
    if (StringToNumber(text.c_str(), 10, &value, nullptr)) return value;
    int32_t signedValue = 0;
    // A negative number travels as its bit pattern: -5 becomes 4294967291, and storing that in a
    // signed 32-bit field gives -5 again.
    if (isSigned && StringToNumber(text.c_str(), 10, nullptr, &signedValue)) return static_cast<uint32_t>(signedValue);
    return std::nullopt;
}
