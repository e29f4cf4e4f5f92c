/*
 * Describes how MIT items map to members of MIT_DATA and to bits of the parameter masks, and moves
 * integers in and out of the record by that description. A caller takes a row from MainFields or
 * ExtendedFields, asks FieldItemFlag for its bit, and passes integer rows to ReadIntegerField or
 * StoreIntegerField. The two masks reuse the same bit numbers, so a bit means something only
 * together with the table its row came from. Ids link the field tables to the flag table, and they
 * match ignoring case.
 */
#include "src/quibmedia/mit_items.h"

#include <array>
#include <functional>
#include <iterator>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "src/quibmedia/text_compare.h"

namespace mitfile {

namespace {

// The 64-bit one matters: a plain int could not be shifted to the upper bits. Bit(34) is
// 17179869184; n must stay below 64.
constexpr uint64_t Bit(unsigned n)
{
    return uint64_t{1} << n;
}

// Shared by MIT_ENGINE_FEEDADJ_ALL and the twenty line-feed ids, so a set bit does not tell which
// of them it was set for.
constexpr uint64_t kFeedAdjustBit = Bit(34);

// Rows above the flagEx marker give bits of the first mask, rows below it bits of the second. Bit
// 0 is thus both MIT_MEDIA_GUID_GUID and MIT_MEDIA_LENGTH. A bit cannot be worked out from a row's
// position: MIT_PROCESS_DRY_PAGE shares bit 33 with MIT_PROCESS_PRINT_MODE_PAGEDELEY, and the US
// row has 59 while the EU row after it has 58.
const MitItemFlag kMitItemFlagTable[] = {
    {"MIT_MEDIA_GUID_GUID", Bit(0)},
    {"MIT_TVL_CUSTOM_YN", Bit(1)},
    {"MIT_TVL_PARENT_GUID", Bit(2)},
    {"MIT_TVL_PARENT_CATEGORY", Bit(3)},
    {"MIT_MEDIA_SUPPORTED_UNDELETABLE", Bit(26)},
    {"MIT_PROCESS_PRINT_MODE_TVLCUSTOMMEDIA", Bit(27)},
    {"MIT_TVL_LF_HASDONE", Bit(28)},
    {"MIT_PROCESS_PRINT_MODE_TVLDROPRANK", Bit(29)},
    {"MIT_PROCESS_PRINT_MODE_USEDBK", Bit(30)},
    {"MIT_ENGINE_PAPERGAP_DEF", Bit(31)},
    {"MIT_MECHA_DUTY_PRINT_USER", Bit(32)},
    {"MIT_PROCESS_PRINT_MODE_PAGEDELEY", Bit(33)},
    {"MIT_ENGINE_FEEDADJ_ALL", kFeedAdjustBit},
    {"MIT_MEDIA_THICKNESS", Bit(35)},
    {"MIT_MEDIA_WEIGHT", Bit(36)},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION", Bit(37)},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_CUSTOM", Bit(38)},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_YEAR", Bit(39)},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MONTH", Bit(40)},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_DAY", Bit(41)},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_HOUR", Bit(42)},
    {"MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MINUTE", Bit(43)},
    {"MIT_PROCESS_PRINT_MODE_CALIBPATCH", Bit(44)},
    {"MIT_IMAGE_PROCESS_MANAGE_MEDIA_GROUP", Bit(45)},
    {"MIT_PROCESS_DRY_PAGE", Bit(33)},
    {"MIT_PROCESS_DRY_BAND", Bit(46)},
    {"MIT_MECHA_EJECTCUT", Bit(47)},
    {"MIT_MECHA_LIFTLEVER", Bit(48)},
    {"MIT_MECHA_SLANT_LEVEL", Bit(49)},
    {"MIT_MECHA_CUTDUST", Bit(50)},
    {"MIT_MECHA_LOAD_TENSION_LEVEL", Bit(51)},
    {"MIT_MECHA_PRINT_TENSION_LEVEL", Bit(52)},
    {"MIT_MECHA_REWIND_TENSION_LEVEL", Bit(53)},
    {"MIT_MECHA_DEF_LF_MIDDLE_ROLL", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_SMALL_ROLL", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_SMALLER_ROLL", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_LOWPASS_LARGE_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_LOWPASS_MIDDLE_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_LOWPASS_SMALL_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_LOWPASS_SMALLER_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_STANDARD_LARGE_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_STANDARD_MIDDLE_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_STANDARD_SMALL_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_STANDARD_SMALLER_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_HIGHPASS_LARGE_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_HIGHPASS_MIDDLE_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_HIGHPASS_SMALL_CUT", kFeedAdjustBit},
    {"MIT_MECHA_DEF_LF_HIGHPASS_SMALLER_CUT", kFeedAdjustBit},
    {"MIT_MECHA_BF_DEF_LF_ROLL", kFeedAdjustBit},
    {"MIT_MECHA_BF_DEF_LF_A_LARGE_CUT", kFeedAdjustBit},
    {"MIT_MECHA_BF_DEF_LF_A_MIDDLE_CUT", kFeedAdjustBit},
    {"MIT_MECHA_BF_DEF_LF_A_SMALL_CUT", kFeedAdjustBit},
    {"MIT_MECHA_BF_DEF_LF_A_SMALLER_CUT", kFeedAdjustBit},
    {"MIT_MECHA_GENERAL", Bit(54)},
    {"MIT_MECHA_PAPER_FLANGE_SIZE", Bit(55)},
    {"MIT_PROCESS_PRINT_MODE_REGI", Bit(56)},
    {"MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_JP", Bit(57)},
    {"MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_US", Bit(59)},
    {"MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_EU", Bit(58)},
    {"MIT_MEDIA_DISPLAY_INFO_QEDA_TYPE", Bit(60)},
    {"MIT_MEDIA_GUID_TYPE_EX", Bit(61)},
    {"MIT_TVL_BAN_HIDDEN", Bit(62)},
    // flagEx
    {"MIT_MEDIA_LENGTH", Bit(0)},
    {"MIT_IMAGE_PROCESS_MANAGE_TVL_DROP", Bit(1)},
    {"MIT_MECHA_NEW_MEPPROS_REF_SPE", Bit(2)},
    {"MIT_MECHA_NEW_MEPPROS_REF_DIF", Bit(3)},
    {"MIT_MECHA_NEW_MEPPROS_THICKNESS", Bit(4)},
    {"MIT_MECHA_ESCAPE_FLAG", Bit(5)},
    {"MIT_MECHA_PAPER_TUBE_OUTTER_SIZE", Bit(6)},
    {"MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_SPE", Bit(7)},
    {"MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_DIF", Bit(8)},
    {"MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_THICKNESS", Bit(9)},
    {"MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_SPE", Bit(10)},
    {"MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_DIF", Bit(11)},
    {"MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_THICKNESS", Bit(12)},
    {"MIT_PROCESS_PRINT_MODE_TVLDROPRANK_CAD", Bit(13)},
    {"MIT_MECHA_EJECT_PASS", Bit(14)},
    {"MIT_IMAGE_PROCESS_MANAGE_TVLDROPRANK_FLUORESCENCE", Bit(15)},
    {"MIT_MECHA_CUT_LENGTH_SETMEDIA", Bit(16)},
    {"MIT_MECHA_CUTMIN_NORMAL", Bit(17)},
    {"MIT_MECHA_CUTMIN_ABNORMAL", Bit(18)},
    {"MIT_MECHA_CUTMIN_NORMAL_DEF", Bit(19)},
    {"MIT_MECHA_CUTMIN_ABNORMAL_DEF", Bit(20)},
};
// 62 rows for the first mask and 21 for flagEx; a row added or dropped stops the build until the
// count is changed too.
static_assert(std::size(kMitItemFlagTable) == 83);

// None of these ids has a row of its own in the field tables, so a walk over those alone does not
// meet them. A new id also needs a row in kMitItemFlagTable, or its flag comes back as 0.
const char* const kLineFeedItemIds[] = {
    "MIT_MECHA_DEF_LF_MIDDLE_ROLL",         "MIT_MECHA_DEF_LF_SMALL_ROLL",
    "MIT_MECHA_DEF_LF_SMALLER_ROLL",        "MIT_MECHA_DEF_LF_LOWPASS_LARGE_CUT",
    "MIT_MECHA_DEF_LF_LOWPASS_MIDDLE_CUT",  "MIT_MECHA_DEF_LF_LOWPASS_SMALL_CUT",
    "MIT_MECHA_DEF_LF_LOWPASS_SMALLER_CUT", "MIT_MECHA_DEF_LF_STANDARD_LARGE_CUT",
    "MIT_MECHA_DEF_LF_STANDARD_MIDDLE_CUT", "MIT_MECHA_DEF_LF_STANDARD_SMALL_CUT",
    "MIT_MECHA_DEF_LF_STANDARD_SMALLER_CUT", "MIT_MECHA_DEF_LF_HIGHPASS_LARGE_CUT",
    "MIT_MECHA_DEF_LF_HIGHPASS_MIDDLE_CUT", "MIT_MECHA_DEF_LF_HIGHPASS_SMALL_CUT",
    "MIT_MECHA_DEF_LF_HIGHPASS_SMALLER_CUT", "MIT_MECHA_BF_DEF_LF_ROLL",
    "MIT_MECHA_BF_DEF_LF_A_LARGE_CUT",      "MIT_MECHA_BF_DEF_LF_A_MIDDLE_CUT",
    "MIT_MECHA_BF_DEF_LF_A_SMALL_CUT",      "MIT_MECHA_BF_DEF_LF_A_SMALLER_CUT",
};
static_assert(std::size(kLineFeedItemIds) == 20);

// Stores a pointer to member, not an address, so one static row serves whatever record is passed
// in later.
MitField Text(const char* id, char* MIT_DATA::*member)
{
    MitField field{id, FieldKind::Text};
    field.text = member;
    return field;
}

// The variant lets members of different integer types share one row type. Kinds with extra
// handling, such as PageDelay and SlantLevel, still name their member here.
MitField Integer(const char* id, IntegerField member, FieldKind kind = FieldKind::Integer, bool signExtend = false)
{
    MitField field{id, kind};
    field.integer = member;
    field.signExtendOnWrite = signExtend;
    return field;
}

// Sets neither the text nor the integer member, so such a row must not be given to
// ReadIntegerField or StoreIntegerField.
MitField Special(const char* id, FieldKind kind)
{
    return MitField{id, kind};
}

// Callers get the rows in this order, which differs from that of the flag table; the two are
// joined by id alone. A misspelt id raises no error, its flag is simply 0. The MediaNames row has
// a null id and so gets 0 as well.
const MitField kMainFields[] = {
    Text("MIT_MEDIA_GUID_GUID", &MIT_DATA::media_guid_guid),
    Text("MIT_TVL_PARENT_GUID", &MIT_DATA::tvl_parent_guid),
    Integer("MIT_TVL_CUSTOM_YN", &MIT_DATA::tvl_custom_yn),
    Text("MIT_TVL_PARENT_CATEGORY", &MIT_DATA::tvl_parent_category),
    Integer("MIT_IMAGE_PROCESS_MANAGE_MEDIA_GROUP", &MIT_DATA::image_process_manage_media_group),
    Integer("MIT_MEDIA_SUPPORTED_UNDELETABLE", &MIT_DATA::media_supported_undeletable),
    Integer("MIT_PROCESS_PRINT_MODE_TVLCUSTOMMEDIA", &MIT_DATA::process_print_mode_tvlcustommedia),
    Integer("MIT_TVL_LF_HASDONE", &MIT_DATA::tvl_lf_hasdone),
    Integer("MIT_PROCESS_PRINT_MODE_TVLDROPRANK", &MIT_DATA::process_print_mode_tvldroprank),
    Text("MIT_PROCESS_PRINT_MODE_USEDBK", &MIT_DATA::process_print_mode_usedbk),
    Integer("MIT_ENGINE_PAPERGAP_DEF", &MIT_DATA::engine_papergap_def),
    Integer("MIT_MECHA_DUTY_PRINT_USER", &MIT_DATA::mecha_duty_print_user),
    Integer(kPageDelayId, &MIT_DATA::process_print_mode_pagedeley, FieldKind::PageDelay),
    Special(kFeedAdjustAllId, FieldKind::FeedAdjust),
    Integer("MIT_MEDIA_THICKNESS", &MIT_DATA::media_thickness),
    Integer("MIT_MEDIA_WEIGHT", &MIT_DATA::media_weight),
    Integer("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION", &MIT_DATA::image_process_manage_color_calibration),
    Integer("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_CUSTOM",
            &MIT_DATA::image_process_manage_color_calibration_custom),
    Integer("MIT_PROCESS_PRINT_MODE_CALIBPATCH", &MIT_DATA::process_print_mode_calibpatch),
    Special(nullptr, FieldKind::MediaNames),
    Integer("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_YEAR",
            &MIT_DATA::image_process_manage_color_calibration_exec_year),
    Integer("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MONTH",
            &MIT_DATA::image_process_manage_color_calibration_exec_month),
    Integer("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_DAY",
            &MIT_DATA::image_process_manage_color_calibration_exec_day),
    Integer("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_HOUR",
            &MIT_DATA::image_process_manage_color_calibration_exec_hour),
    Integer("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MINUTE",
            &MIT_DATA::image_process_manage_color_calibration_exec_minute),
    Integer("MIT_PROCESS_DRY_BAND", &MIT_DATA::process_dry_band),
    Integer("MIT_MECHA_EJECTCUT", &MIT_DATA::mecha_ejectcut),
    Integer("MIT_MECHA_LIFTLEVER", &MIT_DATA::mecha_liftlever),
    Integer("MIT_MECHA_SLANT_LEVEL", &MIT_DATA::mecha_slant_level, FieldKind::SlantLevel),
    Integer("MIT_MECHA_CUTDUST", &MIT_DATA::mecha_cutdust),
    Integer("MIT_MECHA_LOAD_TENSION_LEVEL", &MIT_DATA::mecha_load_tension_level),
    Integer("MIT_MECHA_PRINT_TENSION_LEVEL", &MIT_DATA::mecha_print_tension_level),
    Integer("MIT_MECHA_REWIND_TENSION_LEVEL", &MIT_DATA::mecha_rewind_tension_level),
    Integer("MIT_MECHA_GENERAL", &MIT_DATA::mecha_general),
    Integer("MIT_MECHA_PAPER_FLANGE_SIZE", &MIT_DATA::mecha_paper_flange_size),
    Integer("MIT_PROCESS_PRINT_MODE_REGI", &MIT_DATA::process_print_mode_regi),
    Integer("MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_JP", &MIT_DATA::media_display_info_disp_visible_jp),
    Integer("MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_US", &MIT_DATA::media_display_info_disp_visible_us),
    Integer("MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_EU", &MIT_DATA::media_display_info_disp_visible_eu),
    Integer("MIT_MEDIA_DISPLAY_INFO_QEDA_TYPE", &MIT_DATA::media_display_info_qeda_type),
    Integer("MIT_MEDIA_GUID_TYPE_EX", &MIT_DATA::media_guid_type_ex),
    Integer("MIT_TVL_BAN_HIDDEN", &MIT_DATA::tvl_ban_hidden),
};

// Kept apart from the main rows because their bits belong to flagEx: MIT_MEDIA_LENGTH yields 1,
// exactly as MIT_MEDIA_GUID_GUID does in the main table. The two rows ending in true have their
// values sign-extended by ReadIntegerField.
const MitField kExtendedFields[] = {
    Integer("MIT_MEDIA_LENGTH", &MIT_DATA::media_length),
    Integer("MIT_IMAGE_PROCESS_MANAGE_TVL_DROP", &MIT_DATA::image_process_manage_tvl_drop),
    Integer("MIT_MECHA_NEW_MEPPROS_REF_SPE", &MIT_DATA::mecha_new_meppros_ref_spe),
    Integer("MIT_MECHA_NEW_MEPPROS_REF_DIF", &MIT_DATA::mecha_new_meppros_ref_dif),
    Integer("MIT_MECHA_NEW_MEPPROS_THICKNESS", &MIT_DATA::mecha_new_meppros_thickness),
    Integer("MIT_MECHA_ESCAPE_FLAG", &MIT_DATA::mecha_escape_flag, FieldKind::Integer, true),
    Integer("MIT_MECHA_PAPER_TUBE_OUTTER_SIZE", &MIT_DATA::mecha_paper_tube_outter_size, FieldKind::Integer, true),
    Integer("MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_SPE", &MIT_DATA::mecha_new_meppros_ref_threshold_spe),
    Integer("MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_DIF", &MIT_DATA::mecha_new_meppros_ref_threshold_dif),
    Integer("MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_THICKNESS", &MIT_DATA::mecha_new_meppros_ref_threshold_thickness),
    Integer("MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_SPE", &MIT_DATA::mecha_new_meppros_learn_threshold_spe),
    Integer("MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_DIF", &MIT_DATA::mecha_new_meppros_learn_threshold_dif),
    Integer("MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_THICKNESS",
            &MIT_DATA::mecha_new_meppros_learn_threshold_thickness),
    Integer("MIT_PROCESS_PRINT_MODE_TVLDROPRANK_CAD", &MIT_DATA::process_print_mode_tvldroprank_cad),
    Integer("MIT_MECHA_EJECT_PASS", &MIT_DATA::mecha_eject_pass),
    Integer("MIT_IMAGE_PROCESS_MANAGE_TVLDROPRANK_FLUORESCENCE",
            &MIT_DATA::image_process_manage_tvldroprank_fluorescence),
    Integer("MIT_MECHA_CUT_LENGTH_SETMEDIA", &MIT_DATA::mecha_cut_length_setmedia),
    Integer("MIT_MECHA_CUTMIN_NORMAL", &MIT_DATA::mecha_cutmin_normal),
    Integer("MIT_MECHA_CUTMIN_ABNORMAL", &MIT_DATA::mecha_cutmin_abnormal),
    Integer("MIT_MECHA_CUTMIN_NORMAL_DEF", &MIT_DATA::mecha_cutmin_normal_def),
    Integer("MIT_MECHA_CUTMIN_ABNORMAL_DEF", &MIT_DATA::mecha_cutmin_abnormal_def),
};
// Matches the 21 rows behind the flagEx marker, bits 0 to 20; a new field needs its row in both
// tables.
static_assert(std::size(kExtendedFields) == 21);

}  // namespace

// Hands out the rows of both masks in one run. The border between them is only a comment in the
// table, so a caller walking the span cannot read it from the bits.
std::span<const MitItemFlag> MitItemFlagTable()
{
    return kMitItemFlagTable;
}

namespace {

// The map needs keys that compare equal to hash equal. Folding here must therefore cover each
// spelling that FoldedEqual accepts, or a lookup would search the wrong bucket and miss.
struct FoldedHash {
    size_t operator()(std::string_view text) const
    {
        // FNV-1a over the ASCII-folded bytes, so that any spelling finds its row.
        uint64_t hash = 14695981039346656037ull;
        for (unsigned char c : text) {
            // Only A to Z move, by 32: 'M' (77) becomes 'm' (109), while digits and the underscore
            // stay as they are.
            hash ^= c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
            hash *= 1099511628211ull;
        }
        return static_cast<size_t>(hash);
    }
};

// Settles the match after the hash has chosen a bucket, since different ids can share one.
struct FoldedEqual {
    bool operator()(std::string_view a, std::string_view b) const { return mediatext::EqualIgnoringCase(a, b); }
};

}  // namespace

// Returns 0 for a null or unknown id, so 0 means "no bit" and not an error. "mit_media_weight"
// finds bit 36, that is 68719476736. The result does not say which mask it belongs to.
uint64_t GetMitItemFlag(const char* id)
{
    if (id == nullptr) return 0;
    // Asked for every field of every read: looked up, not searched. The
    // first row of a spelling wins, as a search from the top would give.
    static const std::unordered_map<std::string_view, uint64_t, FoldedHash, FoldedEqual> rows = [] {
        std::unordered_map<std::string_view, uint64_t, FoldedHash, FoldedEqual> map;
        // emplace leaves an existing key alone, which is what makes the first row win. The keys
        // are views of string literals, which live as long as the program, so no text is copied.
        // The map is built once, at the first call, and only read afterwards.
        for (const MitItemFlag& row : kMitItemFlagTable) map.emplace(row.id, row.flag);
        return map;
    }();
    const auto found = rows.find(std::string_view(id));
    return found != rows.end() ? found->second : 0;
}

// Recognises a row by its address, not by its id. Pass a reference to the table's own row; a copy
// gives the same flag but goes through the lookup each time.
uint64_t FieldItemFlag(const MitField& field)
{
    // Every read and write asks for the flag of each field: the folded
    // lookup of its id is made once per field, not once per ask.
    constexpr size_t kMain = std::size(kMainFields);
    // One array for both tables: the 42 main rows take slots 0 to 41, the extended rows follow
    // from kMain. The third extended row, MIT_MECHA_NEW_MEPPROS_REF_SPE, is in slot 44. The values
    // are kept from the first call on, so that call belongs after program start-up, when the field
    // tables are sure to be filled.
    static const std::array<uint64_t, kMain + std::size(kExtendedFields)> flags = [] {
        std::array<uint64_t, kMain + std::size(kExtendedFields)> found{};
        for (size_t i = 0; i < kMain; ++i) found[i] = GetMitItemFlag(kMainFields[i].id);
        for (size_t i = 0; i < std::size(kExtendedFields); ++i)
            found[kMain + i] = GetMitItemFlag(kExtendedFields[i].id);
        return found;
    }();
    // The built-in < gives no dependable answer for pointers into different arrays; std::less
    // orders them all.
    const std::less<const MitField*> before;
    const MitField* const at = &field;
    // The index is taken only once the row is known to lie in this array, because subtracting
    // pointers of different arrays is undefined.
    if (!before(at, std::begin(kMainFields)) && before(at, std::end(kMainFields)))
        return flags[static_cast<size_t>(at - std::begin(kMainFields))];
    if (!before(at, std::begin(kExtendedFields)) && before(at, std::end(kExtendedFields)))
        return flags[kMain + static_cast<size_t>(at - std::begin(kExtendedFields))];
    // Reached by a row that lives outside both tables, such as a copy.
    return GetMitItemFlag(field.id);
}

std::span<const char* const> LineFeedItemIds()
{
    return kLineFeedItemIds;
}

// The span views the static table itself, so it stays valid for the whole run and its rows keep
// the addresses FieldItemFlag looks for.
std::span<const MitField> MainFields()
{
    return kMainFields;
}

// Flags of these rows go into flagEx; mixing them with those of MainFields would set unrelated
// bits.
std::span<const MitField> ExtendedFields()
{
    return kExtendedFields;
}

// Widens the member in one of two ways. With signExtendOnWrite the sign is kept; otherwise the
// value first passes through the unsigned type of the same width. A signed 8-bit member holding -1
// thus gives -1 in the first case and 255 in the second.
int64_t ReadIntegerField(const MIT_DATA& record, const MitField& field)
{
    return std::visit(
        [&](auto member) -> int64_t {
            const auto value = record.*member;
            if (field.signExtendOnWrite) return static_cast<int64_t>(value);
            return static_cast<int64_t>(static_cast<std::make_unsigned_t<decltype(value)>>(value));
        },
        field.integer);
}

// Keeps only the low bits that fit the member and reports no loss: 300 stored in an unsigned 8-bit
// member becomes 44. Storing 255 in a signed 8-bit member makes it -1, which ReadIntegerField
// turns back into 255 unless the row asks for sign extension.
void StoreIntegerField(MIT_DATA& record, const MitField& field, uint64_t value)
{
    // decltype of record.*member is a reference type, so the reference is stripped to get the
    // plain integer type for the cast.
    std::visit([&](auto member) { record.*member = static_cast<std::remove_reference_t<decltype(record.*member)>>(value); },
               field.integer);
}

}  // namespace mitfile
