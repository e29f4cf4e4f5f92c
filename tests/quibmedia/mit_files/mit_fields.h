// Where each integer item of the MIT table lands in MIT_DATA, written out
// here once more so that the tests do not take the library's own table on
// trust.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/quibmedia/qunbclMedia.h"

namespace mittest {

// One row ties an item's id to its presence bit and its field in MIT_DATA. Tests can then loop
// over the rows instead of naming each field, and a wrong bit or a swapped field shows up against
// the library.
struct IntegerField {
    // The item's full id as the table's map spells it; rows use string literals, so the pointer
    // stays valid for the whole run.
    const char* id;
    // A position, not a mask. Rows go up to 62, so a mask has to be built from a 64-bit one;
    // shifting a plain int that far is undefined.
    unsigned bit;  // of flag, or of flagEx when extended
    // Needed to tell rows apart, because both words number their bits from 0: bit 1 is
    // tvl_custom_yn in flag, but image_process_manage_tvl_drop in flagEx.
    bool extended;
    // Widens the field to 64 bits whatever its own type, so all rows compare alike. A negative
    // value in a signed field would be sign-extended here.
    uint64_t (*get)(const MIT_DATA&);
    // Narrows the value to the field's own type, so a value too large for it loses its high bits:
    // 0x1234 in a one-byte field becomes 0x34. It leaves the presence bit alone; the caller has to
    // set that separately.
    void (*set)(MIT_DATA&, uint64_t);
};

// Builds a row from one field name, so get and set can't end up on different members. The lambdas
// capture nothing, which lets them convert to the plain function pointers of IntegerField.
// decltype(d.field) yields the member's declared type, so the cast in set follows the struct if a
// field's width changes. The field must be a number: an array member would not compile.
#define MITTEST_FIELD(id, bit, extended, field)                                                     \
    IntegerField                                                                                    \
    {                                                                                               \
        id, bit, extended, [](const MIT_DATA& d) { return static_cast<uint64_t>(d.field); },        \
            [](MIT_DATA& d, uint64_t v) { d.field = static_cast<decltype(d.field)>(v); }            \
    }

// Every integer field but the page delay and the slant level, whose items
// have rules of their own.
inline const std::vector<IntegerField>& IntegerFields()
{
    // Built at the first call and kept until the program ends. The bits have gaps in the main
    // word: 0, 2 to 4, 30, 33, 34, 49 and 63 have no row here although kAllMainBits includes them,
    // so a mask made from these rows alone is not the full one. The extended rows run from 0 to 20
    // without a gap. A new row needs its bit within the matching constant below.
    static const std::vector<IntegerField> fields = {
        MITTEST_FIELD("MIT_TVL_CUSTOM_YN", 1, false, tvl_custom_yn),
        MITTEST_FIELD("MIT_MEDIA_SUPPORTED_UNDELETABLE", 26, false, media_supported_undeletable),
        MITTEST_FIELD("MIT_PROCESS_PRINT_MODE_TVLCUSTOMMEDIA", 27, false, process_print_mode_tvlcustommedia),
        MITTEST_FIELD("MIT_TVL_LF_HASDONE", 28, false, tvl_lf_hasdone),
        MITTEST_FIELD("MIT_PROCESS_PRINT_MODE_TVLDROPRANK", 29, false, process_print_mode_tvldroprank),
        MITTEST_FIELD("MIT_ENGINE_PAPERGAP_DEF", 31, false, engine_papergap_def),
        MITTEST_FIELD("MIT_MECHA_DUTY_PRINT_USER", 32, false, mecha_duty_print_user),
        MITTEST_FIELD("MIT_MEDIA_THICKNESS", 35, false, media_thickness),
        MITTEST_FIELD("MIT_MEDIA_WEIGHT", 36, false, media_weight),
        MITTEST_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION", 37, false, image_process_manage_color_calibration),
        MITTEST_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_CUSTOM", 38, false,
                      image_process_manage_color_calibration_custom),
        MITTEST_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_YEAR", 39, false,
                      image_process_manage_color_calibration_exec_year),
        MITTEST_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MONTH", 40, false,
                      image_process_manage_color_calibration_exec_month),
        MITTEST_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_DAY", 41, false,
                      image_process_manage_color_calibration_exec_day),
        MITTEST_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_HOUR", 42, false,
                      image_process_manage_color_calibration_exec_hour),
        MITTEST_FIELD("MIT_IMAGE_PROCESS_MANAGE_COLOR_CALIBRATION_EXEC_MINUTE", 43, false,
                      image_process_manage_color_calibration_exec_minute),
        MITTEST_FIELD("MIT_PROCESS_PRINT_MODE_CALIBPATCH", 44, false, process_print_mode_calibpatch),
        MITTEST_FIELD("MIT_IMAGE_PROCESS_MANAGE_MEDIA_GROUP", 45, false, image_process_manage_media_group),
        MITTEST_FIELD("MIT_PROCESS_DRY_BAND", 46, false, process_dry_band),
        MITTEST_FIELD("MIT_MECHA_EJECTCUT", 47, false, mecha_ejectcut),
        MITTEST_FIELD("MIT_MECHA_LIFTLEVER", 48, false, mecha_liftlever),
        MITTEST_FIELD("MIT_MECHA_CUTDUST", 50, false, mecha_cutdust),
        MITTEST_FIELD("MIT_MECHA_LOAD_TENSION_LEVEL", 51, false, mecha_load_tension_level),
        MITTEST_FIELD("MIT_MECHA_PRINT_TENSION_LEVEL", 52, false, mecha_print_tension_level),
        MITTEST_FIELD("MIT_MECHA_REWIND_TENSION_LEVEL", 53, false, mecha_rewind_tension_level),
        MITTEST_FIELD("MIT_MECHA_GENERAL", 54, false, mecha_general),
        MITTEST_FIELD("MIT_MECHA_PAPER_FLANGE_SIZE", 55, false, mecha_paper_flange_size),
        MITTEST_FIELD("MIT_PROCESS_PRINT_MODE_REGI", 56, false, process_print_mode_regi),
        MITTEST_FIELD("MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_JP", 57, false, media_display_info_disp_visible_jp),
        MITTEST_FIELD("MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_EU", 58, false, media_display_info_disp_visible_eu),
        MITTEST_FIELD("MIT_MEDIA_DISPLAY_INFO_DISP_VISIBLE_US", 59, false, media_display_info_disp_visible_us),
        MITTEST_FIELD("MIT_MEDIA_DISPLAY_INFO_QEDA_TYPE", 60, false, media_display_info_qeda_type),
        MITTEST_FIELD("MIT_MEDIA_GUID_TYPE_EX", 61, false, media_guid_type_ex),
        MITTEST_FIELD("MIT_TVL_BAN_HIDDEN", 62, false, tvl_ban_hidden),
        MITTEST_FIELD("MIT_MEDIA_LENGTH", 0, true, media_length),
        MITTEST_FIELD("MIT_IMAGE_PROCESS_MANAGE_TVL_DROP", 1, true, image_process_manage_tvl_drop),
        MITTEST_FIELD("MIT_MECHA_NEW_MEPPROS_REF_SPE", 2, true, mecha_new_meppros_ref_spe),
        MITTEST_FIELD("MIT_MECHA_NEW_MEPPROS_REF_DIF", 3, true, mecha_new_meppros_ref_dif),
        MITTEST_FIELD("MIT_MECHA_NEW_MEPPROS_THICKNESS", 4, true, mecha_new_meppros_thickness),
        MITTEST_FIELD("MIT_MECHA_ESCAPE_FLAG", 5, true, mecha_escape_flag),
        MITTEST_FIELD("MIT_MECHA_PAPER_TUBE_OUTTER_SIZE", 6, true, mecha_paper_tube_outter_size),
        MITTEST_FIELD("MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_SPE", 7, true, mecha_new_meppros_ref_threshold_spe),
        MITTEST_FIELD("MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_DIF", 8, true, mecha_new_meppros_ref_threshold_dif),
        MITTEST_FIELD("MIT_MECHA_NEW_MEPPROS_REF_THRESHOLD_THICKNESS", 9, true,
                      mecha_new_meppros_ref_threshold_thickness),
        MITTEST_FIELD("MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_SPE", 10, true, mecha_new_meppros_learn_threshold_spe),
        MITTEST_FIELD("MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_DIF", 11, true, mecha_new_meppros_learn_threshold_dif),
        MITTEST_FIELD("MIT_MECHA_NEW_MEPPROS_LEARN_THRESHOLD_THICKNESS", 12, true,
                      mecha_new_meppros_learn_threshold_thickness),
        MITTEST_FIELD("MIT_PROCESS_PRINT_MODE_TVLDROPRANK_CAD", 13, true, process_print_mode_tvldroprank_cad),
        MITTEST_FIELD("MIT_MECHA_EJECT_PASS", 14, true, mecha_eject_pass),
        MITTEST_FIELD("MIT_IMAGE_PROCESS_MANAGE_TVLDROPRANK_FLUORESCENCE", 15, true,
                      image_process_manage_tvldroprank_fluorescence),
        MITTEST_FIELD("MIT_MECHA_CUT_LENGTH_SETMEDIA", 16, true, mecha_cut_length_setmedia),
        MITTEST_FIELD("MIT_MECHA_CUTMIN_NORMAL", 17, true, mecha_cutmin_normal),
        MITTEST_FIELD("MIT_MECHA_CUTMIN_ABNORMAL", 18, true, mecha_cutmin_abnormal),
        MITTEST_FIELD("MIT_MECHA_CUTMIN_NORMAL_DEF", 19, true, mecha_cutmin_normal_def),
        MITTEST_FIELD("MIT_MECHA_CUTMIN_ABNORMAL_DEF", 20, true, mecha_cutmin_abnormal_def),
    };
    // Hands out the one shared list by reference, so callers may keep pointers to its rows.
    return fields;
}

#undef MITTEST_FIELD

// Every bit of flag that FullMediaTable's items answer, and of flagEx.
inline constexpr uint64_t kAllMainBits = 0xFFFFFFFFFC00001Full;  // 0-4, 26-63
// The low 21 bits, 0 to 20, since 2^21 - 1 is 0x1FFFFF. Each of them has an extended row in
// IntegerFields, so a new extended field at bit 21 would need both a row and a wider constant,
// 0x3FFFFF.
inline constexpr uint64_t kAllExtendedBits = 0x1FFFFF;

}  // namespace mittest
