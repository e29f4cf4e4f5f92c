/* Public interface of the media service library (libqunbclMedia.so).
 *
 * Texts cross this interface as NUL-terminated UTF-8. Records keep their
 * fields in the order of the original interface with native types and
 * alignment. A record that a function of this library hands out is freed
 * only by the release function named beside it, never in parts. Results are
 * unsigned codes, 0 meaning success. */
#ifndef QUNBCL_MEDIA_H
#define QUNBCL_MEDIA_H

#include <stddef.h>
#include <stdint.h>

#include "platform/export.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ======================================================================
 * HMI files
 *
 * A mask is a 16-bit value of one keyword table: colour mode ("color" 1,
 * "monochrome" 2), borderless ("OFF" 1, "ON" 2), print purpose ("photo" 1,
 * "proof" 2, "cad" 4, "fluorescence" 8), resolution ("300" 1, "600" 2,
 * "1200" 4), print quality ("1" 1 ... "5" 16), clear coat ("none" 1,
 * "auto" 2, "all" 4, "off" 8). 0xFFFF stands for "all" in the colour-mode,
 * borderless and purpose tables. Item arrays follow the document order of
 * the elements they come from. */

/* ---- read by ReadHmiFile, written by WriteHmiFile (ReleaseHmiData) ---- */

typedef struct HMI_PRINT_QUALITY {
    uint16_t type;               /* print-quality mask of the element's type */
    uint16_t default_resolution; /* resolution mask of availableresolution's default */
    uint16_t resolutions;        /* resolution mask of availableresolution */
    char* output_icc;            /* file name of the output profile; "" when absent */
} HMI_PRINT_QUALITY;

typedef struct HMI_PRINT_PURPOSE {
    uint16_t type;             /* purpose mask */
    uint16_t print_qualities;  /* quality mask of availableprintquality_rgb; 0 when absent or empty */
    HMI_PRINT_QUALITY* items;  /* one per printquality_rgb; null when the list is absent or empty */
    uint32_t count;
} HMI_PRINT_PURPOSE;

typedef struct HMI_BORDERLESS_PRINT {
    uint16_t type;            /* borderless mask */
    uint16_t print_purposes;  /* purpose mask of availableprint_purpose */
    HMI_PRINT_PURPOSE* items; /* one per print_purpose */
    uint32_t count;
} HMI_BORDERLESS_PRINT;

typedef struct HMI_PRINT_COLOR_MODE {
    uint16_t type;               /* colour-mode mask */
    uint16_t borderless_modes;   /* borderless mask of availableborderlessprint */
    HMI_BORDERLESS_PRINT* items; /* one per borderlessprint */
    uint32_t count;
} HMI_PRINT_COLOR_MODE;

typedef struct HMI_DATA {
    char* format_version;
    uint8_t medium_category;          /* the low 8 bits of the decimal value */
    char** input_bins;                /* input_bin_count entries of availableinputbinid */
    uint32_t input_bin_count;
    char* default_input_bin;          /* availableinputbinid's default */
    uint16_t reserved;                /* always 0 */
    uint16_t print_color_modes;       /* colour-mode mask of availableprintcolormode */
    HMI_PRINT_COLOR_MODE* color_mode_items; /* one per printcolormode */
    uint32_t color_mode_count;
} HMI_DATA;

/* ---- read by ReadHmiFileEx (ReleaseHmiDataEx) ---- */

typedef struct HMI_STRING_LIST {
    char** items;       /* count entries in text order */
    char* default_item; /* the entry equal to the default ignoring case (one of items), or null */
    uint32_t count;
} HMI_STRING_LIST;

typedef struct HMI_PRINT_QUALITY_EX {
    uint16_t type;
    uint64_t operation_flag;
    uint16_t resolutions;
    uint16_t default_resolution;  /* 0 when absent or empty */
    uint32_t resolution_count;    /* known keywords of availableresolution */
    uint16_t bit;                 /* low 16 bits of bit */
    char* output_icc;             /* null when absent */
    uint16_t clear_coats;         /* 0 when absent */
    uint16_t default_clear_coat;
    uint32_t clear_coat_count;
    /* app_filter_id, NUL, threeposition, NUL, NUL (absent parts empty) */
    char* filter_and_position;
} HMI_PRINT_QUALITY_EX;

typedef struct HMI_PRINT_QUALITY_LIST {
    uint16_t qualities;        /* quality mask of the list element */
    uint16_t default_quality;  /* 0 when absent or empty */
    uint32_t count;            /* known keywords of the list = number of items */
    HMI_PRINT_QUALITY_EX* items;
} HMI_PRINT_QUALITY_LIST;

typedef struct HMI_PRINT_PURPOSE_EX {
    uint16_t type;
    uint64_t operation_flag;
    HMI_STRING_LIST cartridges;
    HMI_STRING_LIST duplex_prints;
    HMI_STRING_LIST app_postcard_media;       /* empty when absent */
    HMI_STRING_LIST hagaki_auto_duplex_modes; /* empty when absent */
    HMI_PRINT_QUALITY_LIST quality_rgb;
    HMI_PRINT_QUALITY_LIST quality_cmyk_4dlut;
    HMI_PRINT_QUALITY_LIST quality_cmyk_1dlut;
    HMI_PRINT_QUALITY_LIST quality_index;
} HMI_PRINT_PURPOSE_EX;

/* Unlike the basic items, count precedes the pointer. */
typedef struct HMI_BORDERLESS_PRINT_EX {
    uint16_t type;
    uint16_t print_purposes;
    uint16_t default_print_purpose;  /* 0 when absent or empty */
    uint32_t count;
    HMI_PRINT_PURPOSE_EX* items;
} HMI_BORDERLESS_PRINT_EX;

typedef struct HMI_PRINT_COLOR_MODE_EX {
    uint16_t type;
    uint16_t borderless_modes;
    uint16_t default_borderless_mode;  /* 0 when absent or empty */
    uint32_t count;
    HMI_BORDERLESS_PRINT_EX* items;
} HMI_PRINT_COLOR_MODE_EX;

typedef struct HMI_DATA_EX {
    int32_t head;  /* always 2 */
    uint64_t operation_flag;
    char* format_version;
    char* medium_category;  /* as text, unconverted */
    HMI_STRING_LIST input_bins;
    HMI_STRING_LIST unsupported_paper_sizes;  /* empty when "unconstrained" */
    HMI_STRING_LIST recommended_paper_sizes;  /* empty when "unconstrained" */
    /* printarea's numbers in the order first, third, second, fourth; all 0
     * when "unconstrained" */
    uint32_t print_area_1;
    uint32_t print_area_3;
    uint32_t print_area_2;
    uint32_t print_area_4;
    HMI_STRING_LIST bk_ink_types;  /* empty when absent */
    uint16_t print_color_modes;
    uint16_t default_print_color_mode;  /* 0 when absent or empty */
    uint32_t color_mode_count;
    HMI_PRINT_COLOR_MODE_EX* color_mode_items;
    uint32_t reserved;  /* always 0 */
} HMI_DATA_EX;

/* 0; 1 the XML library could not be bound; 6 null argument; 7 no memory;
 * 8 the file could not be read (the output is left as it was). A file that
 * lacks an element reads as far as it goes and still gives 0. */
TVL_C_EXPORT uint32_t ReadHmiFile(const char* path, HMI_DATA** out);
/* Strict: any missing element gives 8. 0, 1, 6, 7, 8. */
TVL_C_EXPORT uint32_t ReadHmiFileEx(const char* path, HMI_DATA_EX** out);
/* Puts the record's values into the existing file and replaces it as a
 * whole, or leaves it untouched. 0; 1 a value or the tree could not be
 * written or saved; 6 null argument; 8 the file has not exactly one medium
 * element. */
TVL_C_EXPORT uint32_t WriteHmiFile(const char* path, const HMI_DATA* record);
/* Decimal text to its low 8 bits. 0, 1 (not a number), 6. */
TVL_C_EXPORT uint32_t ConvertHmiMediumCategory(const char* text, uint8_t* out);
/* The quality mask of availableprintquality_rgb's default below the
 * printcolormode, borderlessprint and print_purpose elements that serve the
 * three masks (one bit each; the low 16 bits are used). 0; 1; 6; 8 the
 * document did not open; 10 not found; 11 the default is empty; 3001 the file
 * cannot be read. */
TVL_C_EXPORT uint32_t ReadDefaultPrintQuality(const char* path, int32_t colorMode, int32_t borderless,
                                              int32_t purpose, int32_t* out);
/* 0; 6 null; 8 a count and its array disagree (the release stops there and
 * the record itself is not freed). */
TVL_C_EXPORT uint32_t ReleaseHmiData(HMI_DATA* record);
/* 0, also for null. */
TVL_C_EXPORT uint32_t ReleaseHmiDataEx(HMI_DATA_EX* record);

/* ======================================================================
 * HMN files
 *
 * Language codes: "JP" bit 0, "EN" 1, "FR" 2, "DE" 3, "IT" 4, "ES" 5,
 * "PT" 6, "NL" 7, "DA" 8, "NO" 9, "SV" 10, "FI" 11, "PL" 12, "CS" 13,
 * "RU" 14, "TR" 15, "AR" 16, "SC" 17, "TC" 18, "KO" 19, "TH" 20, "ID" 21;
 * a languages mask holds 1 << bit for each language. */

typedef struct HMN_DATA {
    char* format_version;  /* null when absent */
    char* name_jp;         /* null when the file has no name in that language */
    char* name_en;
    char* name_fr;
    char* name_it;
    char* name_de;
    char* name_es;
    char* name_sv;
    char* name_no;
    char* name_da;
    char* name_fi;
    char* name_nl;
    char* name_ru;
    char* name_pl;
    char* name_cs;
    char* name_tr;
    char* name_tc;
    char* name_sc;
    char* name_ko;
    char* name_th;
    char* name_id;
    char* name_ar;
    char* name_pt;
} HMN_DATA;

/* Room for 8 UTF-16 units; a code holds at most 7 of them. */
#define MEDIA_NAME_LANGUAGE_SIZE 24

typedef struct MEDIA_NAME_ELEMENT {
    char language[MEDIA_NAME_LANGUAGE_SIZE];  /* the code as the file has it */
    char* name;
} MEDIA_NAME_ELEMENT;

#define HMN_DATA2_ITEM_COUNT 32

typedef struct HMN_DATA2 {
    char* format_version;  /* "" when absent */
    MEDIA_NAME_ELEMENT items[HMN_DATA2_ITEM_COUNT];
    uint32_t count;        /* items filled from the start */
} HMN_DATA2;

typedef struct MEDIA_NAMES {
    char* format_version;  /* "" when absent */
    uint32_t count;
    MEDIA_NAME_ELEMENT* items;  /* null when count is 0 */
    uint8_t reserved[76];       /* zero */
} MEDIA_NAMES;

/* 0; 1 the XML library could not be bound; 6 null argument; 7 no memory;
 * 8 the file could not be read. */
TVL_C_EXPORT uint32_t ReadHmnFile(const char* path, HMN_DATA** out);
TVL_C_EXPORT uint32_t ReleaseHmnData(HMN_DATA* record);  /* 0, 6 */
TVL_C_EXPORT uint32_t ReadHmnFile2(const char* path, HMN_DATA2** out);
TVL_C_EXPORT uint32_t ReleaseHmnData2(HMN_DATA2* record);  /* 0, 6 */
/* Sets the names of the languages in *languages; *languages becomes the
 * languages written. A language whose name in the record is null is left
 * as it is. 0; 1; 6; 3003 the file could not be changed (it is then left as
 * it was). */
TVL_C_EXPORT uint32_t WriteHmnFile(const char* path, const HMN_DATA* record, uint32_t* languages);
TVL_C_EXPORT uint32_t pmdReadMediaNames(const char* path, MEDIA_NAMES** out);
/* The same for an HMN document's `size` bytes in memory. */
TVL_C_EXPORT uint32_t pmdReadMediaNamesFromMemory(const void* hmn, size_t size, MEDIA_NAMES** out);
/* Sets each item's name, and its short name cut to 80 UTF-8 bytes, where
 * the file's language code equals the item's exactly. All or nothing:
 * 0; 1; 6; 3003. */
TVL_C_EXPORT uint32_t pmdModifyMediaNames(const char* path, const MEDIA_NAMES* names);
TVL_C_EXPORT void pmdReleaseMediaNames(MEDIA_NAMES* record);


/* ======================================================================
 * MIT files
 *
 * A medium's MIT file is a flat table of bytes whose items the printer's MIT
 * map names. ReadMitFile copies a fixed set of items into MIT_DATA,
 * WriteMitFile puts them back; MIT_PARAMETER_FLAG says which items are
 * wanted (in) and which were read or written (out).
 *
 * flag: bit 0 media_guid_guid, 1 tvl_custom_yn, 2 tvl_parent_guid,
 * 3 tvl_parent_category, 4 media_names, 26 to 62 the fields from
 * media_supported_undeletable to tvl_ban_hidden in the order below (but
 * visible_eu is bit 58 and visible_us bit 59), bit 63 the extended items.
 * flagEx: bits 0 to 20, media_length to mecha_cutmin_abnormal_def. */

typedef struct MIT_PARAMETER_FLAG {
    uint64_t flag;
    uint64_t flagEx;  /* looked at only when bit 63 of flag is set */
} MIT_PARAMETER_FLAG;

#define MIT_PARAMETER_FLAG_MEDIA_NAMES (UINT64_C(1) << 4)
#define MIT_PARAMETER_FLAG_EXTENDED (UINT64_C(1) << 63)
#define MIT_FEEDADJ_ALL_SIZE 360

typedef struct MIT_DATA {
    char* media_guid_guid;   /* the four texts: "" when not wanted or not read */
    uint16_t tvl_custom_yn;
    char* tvl_parent_guid;
    char* tvl_parent_category;
    /* One item per media-name item of the map, in map order: the language
     * is the id after "MIT_MEDIA_GLOSSARY_PANEL_LCD_NAME_". format_version
     * stays null. */
    MEDIA_NAMES media_names;
    uint8_t media_supported_undeletable;
    uint16_t process_print_mode_tvlcustommedia;
    uint8_t tvl_lf_hasdone;
    uint8_t process_print_mode_tvldroprank;
    char* process_print_mode_usedbk;
    uint8_t engine_papergap_def;
    uint32_t mecha_duty_print_user;
    uint16_t process_print_mode_pagedeley;  /* or MIT_PROCESS_DRY_PAGE */
    /* MIT_ENGINE_FEEDADJ_ALL, else the line-feed block after
     * MIT_MECHA_DEF_LF, else the 20 line-feed items in a row; zeros after. */
    uint8_t engine_feedadj_all[MIT_FEEDADJ_ALL_SIZE];
    uint16_t media_thickness;
    uint16_t media_weight;
    uint8_t image_process_manage_color_calibration;
    uint8_t image_process_manage_color_calibration_custom;
    uint16_t image_process_manage_color_calibration_exec_year;
    uint16_t image_process_manage_color_calibration_exec_month;
    uint16_t image_process_manage_color_calibration_exec_day;
    uint16_t image_process_manage_color_calibration_exec_hour;
    uint16_t image_process_manage_color_calibration_exec_minute;
    uint8_t process_print_mode_calibpatch;
    uint8_t image_process_manage_media_group;
    uint32_t process_dry_band;
    uint32_t mecha_ejectcut;
    uint16_t mecha_liftlever;
    int32_t mecha_slant_level;  /* the item's low 16 bits, sign-extended */
    uint32_t mecha_cutdust;
    uint16_t mecha_load_tension_level;
    uint16_t mecha_print_tension_level;
    uint16_t mecha_rewind_tension_level;
    uint8_t mecha_general;
    uint32_t mecha_paper_flange_size;
    uint8_t process_print_mode_regi;
    uint8_t media_display_info_disp_visible_jp;
    uint8_t media_display_info_disp_visible_eu;
    uint8_t media_display_info_disp_visible_us;
    uint8_t media_display_info_qeda_type;
    uint16_t media_guid_type_ex;
    uint8_t tvl_ban_hidden;
    /* extended items */
    uint32_t media_length;
    uint32_t image_process_manage_tvl_drop;
    uint32_t mecha_new_meppros_ref_spe;
    uint32_t mecha_new_meppros_ref_dif;
    uint32_t mecha_new_meppros_thickness;
    int32_t mecha_escape_flag;             /* written sign-extended */
    int32_t mecha_paper_tube_outter_size;  /* written sign-extended */
    uint8_t mecha_new_meppros_ref_threshold_spe;
    uint8_t mecha_new_meppros_ref_threshold_dif;
    uint16_t mecha_new_meppros_ref_threshold_thickness;
    uint16_t mecha_new_meppros_learn_threshold_spe;
    uint16_t mecha_new_meppros_learn_threshold_dif;
    uint16_t mecha_new_meppros_learn_threshold_thickness;
    uint8_t process_print_mode_tvldroprank_cad;
    uint32_t mecha_eject_pass;
    uint8_t image_process_manage_tvldroprank_fluorescence;
    uint32_t mecha_cut_length_setmedia;
    uint32_t mecha_cutmin_normal;
    uint32_t mecha_cutmin_abnormal;
    uint32_t mecha_cutmin_normal_def;
    uint32_t mecha_cutmin_abnormal_def;
} MIT_DATA;

/* Integer fields hold the low bytes of their item, never sign-extended
 * (except mecha_slant_level); a field not wanted or not read is 0. An item
 * missing from the map or of the wrong kind only costs its bit.
 * 0 (the record in *data, the masks say what was read); 1 the XML library
 * could not be bound, no memory, or the media names could not be read;
 * 6 null argument or flag 0; 7 no memory for a name; 8 the map breaks its
 * schema; 3001 the map is no XML document; 3002 the MIT file cannot be read
 * or the map's items do not fit in it. On failure *data is not written and
 * flag is 0 (left as it came for 1 before reading, 6, 8, 3001 and a
 * missing file). */
TVL_C_EXPORT uint32_t ReadMitFile(const char* mitPath, const char* mitMapPath, MIT_DATA** data,
                                  MIT_PARAMETER_FLAG* flags);
/* The same for an MIT file's `size` bytes in memory; 6 also for a null
 * `mit`. */
TVL_C_EXPORT uint32_t ReadMitMemory(const void* mit, uint32_t size, const char* mitMapPath, MIT_DATA** data,
                                    MIT_PARAMETER_FLAG* flags);
/* Overwrites the wanted items with the record's values and replaces the
 * file as a whole (same length); the other bytes stay. The masks say which
 * items were written. Results as ReadMitFile, plus 3003: the file could not
 * be written, or the line-feed items could not all be written; the file is
 * then left as it was and flag is 0. */
TVL_C_EXPORT uint32_t WriteMitFile(const char* mitPath, const char* mitMapPath, const MIT_DATA* data,
                                   MIT_PARAMETER_FLAG* flags);
/* 0; 6 null. */
TVL_C_EXPORT uint32_t ReleaseMitData(MIT_DATA* data);

/* ======================================================================
 * POP header files
 *
 * The header of a printer's media database. Its elements are found by
 * local name in the common command namespace, whatever their prefix;
 * elements the writer adds get the prefix "ulvo". */

typedef struct PAPERTYPE_INFO {
    char* id;          /* the media key; "" when the id attribute is missing */
    uint8_t visible;   /* 1 for "ON" in any letter case, else 0 */
    uint32_t checksum; /* hexadecimal in the file, written "%04X" */
} PAPERTYPE_INFO;

typedef struct POP_HEADER_DATA {
    char* dbFormatVer;        /* null when the element is missing */
    uint32_t productId;       /* hexadecimal in the file, written "%04X" */
    uint32_t maxMediumNum;
    int64_t popDbTime;
    PAPERTYPE_INFO* paperTypeList;  /* document order; null when none */
    uint32_t paperTypeCount;
} POP_HEADER_DATA;

/* 0; 10 read, but an element or attribute was missing; 11 read, nothing
 * missing, but a value was empty (these three hand out the record);
 * 1 the XML library could not be bound, the file did not parse or a value
 * is not a number; 6 null argument; 7 no memory. */
TVL_C_EXPORT int32_t ReadPopHeaderFile(const char* path, POP_HEADER_DATA** out);
/* Puts the record's values into the existing file, adds missing elements,
 * rebuilds the paper-type list and replaces the file as a whole, or leaves
 * it untouched. 0; 1; 6; 8 the file has not exactly one param_set. */
TVL_C_EXPORT int32_t WritePopHeaderFile(const char* path, const POP_HEADER_DATA* data);
/* 0; 6 null; 8 count and list disagree (nothing freed). */
TVL_C_EXPORT int32_t ReleasePopHeaderData(POP_HEADER_DATA* data);

/* ======================================================================
 * Printer exchanges
 *
 * Each takes the program's connect record first and runs its exchange with
 * the printer on the caller's thread; the sending exports then wait for the
 * printer to report the media job finished (900 polls 2 s apart, unless
 * the record's extension says otherwise for SendMediaDataList). Received
 * files are written whole or not at all; the receive family replaces an
 * existing file, ReceiveIccProfile and pmdReceiveData never overwrite one
 * (33). Received data must match the size the printer announces (else 8).
 * The paper type of a media is its key; requests carry it as
 * "ulvo:custom_papertype".
 *
 * Results: 0; 1 a file cannot be read, memory, a request or a sequence
 * cannot be made, the job ended with a status other than "success";
 * 6 null argument; 7 no memory; 8 unusable data; 9 buffer too small;
 * 10 the value or data is missing; 11 it is empty; the command core's codes
 * (2 busy, 4 and 32 time-outs, 15-29 the printer's NG details, ...);
 * 3001 a received file cannot be written; 3003 a calibration target file
 * cannot be written; 3006 the media-quality archive cannot be expanded;
 * 3009 the printer has no POP header ("NotFoundFile"); 44 (the sending
 * exports whose connect record names the POP header the sent one was made
 * from, PrinterConnectBasePopHeader) the printer's header, read once the
 * job is open, is no longer that one: the job ends with nothing sent. */

#include "src/shared/printer_connect_info.h"

/* One media of SendMediaDataList. */
typedef struct MEDIA_DATA_ITEM {
    const char* paperType;
    const char* popHeaderPath;  /* sent after the media */
    const char* miniPopPath;
} MEDIA_DATA_ITEM;

/* One calibration item of ReceiveCalibrationInfo (ReleaseCalibrationInfo).
 * Texts are never null; a value the printer did not send is "". */
typedef struct CALIBRATION_INFO {
    int32_t type;               /* 0 "common", 1 otherwise */
    uint32_t level;             /* 0 when empty */
    char* custom_papertype;     /* "" when type is 0 */
    char* executed_media;       /* "" when type is 1 */
    char* applied_media;        /* "" when type is 0 */
    char* latest_datetime;
} CALIBRATION_INFO;

/* One media capability item of ReceiveCapMediaInfo (ReleaseCapMediaInfo).
 * Texts are never null. */
typedef struct capmediainfo {
    char* papertype;
    char* custom_papertype;
    char* calibration_support;
    char* target_datetime;
    char* ink_rank;
} capmediainfo;

/* The data kinds the printer takes for one operation
 * (ReleaseAvailableOperationFormat). */
typedef struct OPERATION_FORMAT {
    char* operation;     /* the answer's element that lists them */
    char** formats;      /* in the printer's order, at least one (maybe "") */
    uint32_t formatCount;
} OPERATION_FORMAT;

/* One extra request parameter of pmdSendData and pmdReceiveData. */
typedef struct PMD_PARAM {
    const char* name;
    const char* value;
} PMD_PARAM;

/* The fields of the MiniPOP type text, then the media's folder name. */
typedef struct MINIPOP_INFO_EX MINIPOP_INFO_EX;

/* pmdSendData flag: do not wait for the job's completion. */
#define PMD_SEND_NO_WAIT 0x01000000u

/* ---- sending ---- */
/* The MiniPOP archive, then its POP header, then UpdateData, in one media
 * job. SendTempMediaData sends no UpdateData. */
TVL_C_EXPORT uint32_t SendMediaData(const PrinterConnectInfo* connect, const char* miniPopPath,
                                    const char* popHeaderPath, const char* paperType);
TVL_C_EXPORT uint32_t SendTempMediaData(const PrinterConnectInfo* connect, const char* miniPopPath,
                                        const char* popHeaderPath, const char* paperType);
/* One media job of MiniPOP, POP header and UpdateData per item; the files
 * are read by the transport while it sends. 1 also when a file is missing
 * (nothing is sent then); 40 the job ended "error", 41 "cancelled", 42 the
 * polls ran out, 43 the wait gave up early. */
TVL_C_EXPORT uint32_t SendMediaDataList(const PrinterConnectInfo* connect, const MEDIA_DATA_ITEM* items,
                                        uint32_t count);
TVL_C_EXPORT uint32_t SendPopHeader(const PrinterConnectInfo* connect, const char* popHeaderPath);
/* deleteType 0 "delete", 1 "forced_delete" (else 6). The exchange is that
 * of SendPopHeader: the printer drops the media that the header no longer
 * lists. */
TVL_C_EXPORT uint32_t DeleteMedia(const PrinterConnectInfo* connect, int32_t deleteType, const char* paperType,
                                  const char* popHeaderPath);

/* ---- single values and record lists ---- */
TVL_C_EXPORT uint32_t ReceiveCalibrationInfo(const PrinterConnectInfo* connect, CALIBRATION_INFO** out,
                                             int32_t* count);
TVL_C_EXPORT uint32_t ReleaseCalibrationInfo(CALIBRATION_INFO* array, int32_t count);  /* 0, 6 */
TVL_C_EXPORT uint32_t ReceiveCalibrationLinkGroup(const PrinterConnectInfo* connect, uint32_t* value);
TVL_C_EXPORT uint32_t ReceiveConversionGroup(const PrinterConnectInfo* connect, uint32_t* value);
/* size: the buffer's capacity in UTF-16 units; the buffer holds three bytes
 * per unit. A capacity below 8 is raised to 8 and refused (9) before the
 * printer is asked; on 9 *size holds the units needed. */
TVL_C_EXPORT uint32_t ReceiveMitFormatVersion(const PrinterConnectInfo* connect, char* buffer, uint32_t* size);
/* The printer's POP header saved as an XML file. */
TVL_C_EXPORT uint32_t ReceivePopHeader(const PrinterConnectInfo* connect, const char* outPath, int32_t tempBuffer);
TVL_C_EXPORT uint32_t ReceiveCapMediaInfo(const PrinterConnectInfo* connect, capmediainfo** out, int32_t* count);
TVL_C_EXPORT uint32_t ReleaseCapMediaInfo(capmediainfo* array, int32_t count);  /* 0, 6 */

/* ---- files ---- */
TVL_C_EXPORT uint32_t ReceiveMiniPOP(const PrinterConnectInfo* connect, const char* outPath, const char* paperType);
TVL_C_EXPORT uint32_t ReceiveHMNFile(const PrinterConnectInfo* connect, const char* outPath, const char* paperType);
/* index 1-4 asks for that HMI file; 0 for the first of 1 to 4 the printer
 * has. */
TVL_C_EXPORT uint32_t ReceiveHMIFile(const PrinterConnectInfo* connect, const char* outPath, const char* paperType,
                                     uint32_t index);
TVL_C_EXPORT uint32_t ReceiveMitFile(const PrinterConnectInfo* connect, const char* outPath, const char* paperType);
TVL_C_EXPORT uint32_t ReceiveMitMapFile(const PrinterConnectInfo* connect, const char* outPath);
TVL_C_EXPORT uint32_t ReceiveLFAdjustResult(const PrinterConnectInfo* connect, const char* outPath);
TVL_C_EXPORT uint32_t ReceiveBaseMediaDistinctionResult(const PrinterConnectInfo* connect, const char* outPath);
/* The calibration target and the ink spectrum of the printer's result into
 * two files. */
TVL_C_EXPORT uint32_t ReceiveCreateCalibTargetResult(const PrinterConnectInfo* connect, const char* targetPath,
                                                     const char* inkSpectrumPath);
/* Into a new file only. */
TVL_C_EXPORT uint32_t ReceiveIccProfile(const PrinterConnectInfo* connect, const char* outPath,
                                        const char* paperType, const char* iccName);
/* Expands the media-quality parameters of all media below dirPath (one
 * "miniPOP_" folder per media). out may be null; the array is freed with
 * ReleaseMiniPopInfoEx. */
TVL_C_EXPORT uint32_t ReceiveMediaQualityParamFiles(const PrinterConnectInfo* connect, const char* dirPath,
                                                    MINIPOP_INFO_EX** out, int32_t* count);

/* ---- pass-through ---- */
/* data must be given even for size 0; params may be null. */
TVL_C_EXPORT uint32_t pmdSendData(const PrinterConnectInfo* connect, const char* format, const void* data,
                                  uint32_t size, const PMD_PARAM* params, uint32_t count, uint32_t flags);
/* Into a new file only; 10 when the printer sends no data. */
TVL_C_EXPORT uint32_t pmdReceiveData(const PrinterConnectInfo* connect, const char* format, const PMD_PARAM* params,
                                     uint32_t count, const char* outPath);
/* size: the buffer's capacity in UTF-16 units (three bytes per unit); the
 * units needed (with the NUL) on 9, also when buffer is null. 10 when the
 * capability has no such element. */
TVL_C_EXPORT uint32_t pmdQueryCapability(const PrinterConnectInfo* connect, const char* name, char* buffer,
                                         uint32_t* size);
TVL_C_EXPORT uint32_t GetAvailableOperationFormat(const PrinterConnectInfo* connect, OPERATION_FORMAT** out,
                                                  uint32_t* count);
TVL_C_EXPORT void ReleaseAvailableOperationFormat(OPERATION_FORMAT* array, uint32_t count);

/* ======================================================================
 * MiniPOP archives
 *
 * A MiniPOP is the folder of one media ("miniPOP_..." with "MIT.bin",
 * "HMI1.xml" to "HMI3.xml", "HMN.xml" and further files). It travels as a
 * tar archive whose first header carries the MiniPOP type, a prefix of 12
 * characters: type (characters 0-1, decimal), MiniPOP version (2-3,
 * decimal), USB product id (4-7, hexadecimal), format version (8-9,
 * decimal) and calibration link group (10-11, decimal); the last two may be
 * absent. Member names use '/' and folders end with '/'. */

typedef struct MINIPOP_INFO {
    uint8_t type;
    uint8_t minipopVersion;
    uint16_t usbId;
    uint16_t minipopFormatVersion;  /* 0 when the prefix has no such field */
    char* miniPopPrefix;            /* the whole type text */
    uint8_t calibLinkGroup;         /* 0 when the prefix has no such field */
} MINIPOP_INFO;

/* The fields of MINIPOP_INFO, then the name of the media's folder. */
typedef struct MINIPOP_INFO_EX {
    uint8_t type;
    uint8_t minipopVersion;
    uint16_t usbId;
    uint16_t minipopFormatVersion;
    char* miniPopPrefix;
    uint8_t calibLinkGroup;
    char* miniPopDirName;  /* without the trailing '/' */
} MINIPOP_INFO_EX;

typedef struct ARCHIVED_PATH {
    char* path;         /* member name as stored */
    uint32_t index;     /* position in the archive, from 0 */
    uint32_t reserved;  /* 0 */
} ARCHIVED_PATH;

/* Packs every entry of the folder (subfolders with their whole content, in
 * name order) into a new archive with the type in its first header.
 * 0; 6 null argument; 3005 packing failed. */
TVL_C_EXPORT uint32_t ArchiveMiniPOP(const char* folder, const char* archivePath, const char* minipopType);
/* Rewrites the archive with its members in the order the printer expects
 * (the miniPOP_ folder, MIT, HMI1, HMI2, HMI3, HMN, then the rest) and the
 * remake info in the first header. The destination, which may be the
 * source, is replaced as a whole or not at all. 0; 6 null argument or a tar
 * version other than 1; 3010 sorting failed. */
TVL_C_EXPORT uint32_t SortFileOrderOnMiniPOP(const char* sourcePath, const char* destPath, uint32_t tarVersion);
/* Expands the archive below the folder. Member names that lead outside it
 * (absolute, "..", backslash), links and special files are refused before
 * anything is written. 0; 6 null argument; 3006 unpacking failed. */
TVL_C_EXPORT uint32_t SpreadMiniPOP(const char* archivePath, const char* folder);
/* The decoded type of the archive (ReleaseMiniPopInfo). 0; 1 the type
 * cannot be read or decoded; 6 null argument; 7 no memory. */
TVL_C_EXPORT uint32_t ReadMiniPOPInfo(const char* archivePath, MINIPOP_INFO** out);
/* The same for an archive's bytes in memory (`size` of them, at least the
 * first header). */
TVL_C_EXPORT uint32_t ReadMiniPOPInfoFromMemory(const void* archive, size_t size, MINIPOP_INFO** out);
TVL_C_EXPORT uint32_t ReleaseMiniPopInfo(MINIPOP_INFO* info);  /* 0, 6 */
/* Frees an array of `count` records with their texts. */
TVL_C_EXPORT void ReleaseMiniPopInfoEx(MINIPOP_INFO_EX* items, int32_t count);
/* The member names in archive order (ReleaseArchivedPaths). 0; 1 the
 * archive cannot be read; 6 null argument; 7 no memory; 10 no members (out
 * null, count 0); 31 the archive does not exist. */
TVL_C_EXPORT uint32_t ReadArchivedPaths(const char* archivePath, ARCHIVED_PATH** out, uint32_t* count);
TVL_C_EXPORT void ReleaseArchivedPaths(ARCHIVED_PATH* items, uint32_t count);

/* ---- media-quality parameters received from a printer ----
 *
 * File types: 0 "HMI1.xml", else "HMI2.xml", else "HMI3.xml"; 1 "HMI1.xml";
 * 2 "HMI2.xml"; 3 "HMI3.xml"; 10 "MIT.bin"; 20 "HMN.xml". */

/* The path of a media's file below the folder of expanded media-quality
 * parameters; the media key, with "custom-media-type-oxlen-" turned into
 * "miniPOP_", names the media's folder and must be one plain file name.
 * *size is the buffer's size in bytes and becomes the bytes needed with the
 * NUL on 0 and 9. 0 found; 1 the path cannot be built; 6 null argument or
 * unknown file type; 9 the buffer is too small; 31 no such file. */
TVL_C_EXPORT uint32_t SearchFileInMediaQualityParamFiles(const char* folder, const char* mediaKey, uint32_t fileType,
                                                         char* path, uint32_t* size);

#ifdef __cplusplus
}

namespace platform {
class Clock;
}
/* Tests: the clock of this library's command core, through which retries and
 * completion polls wait (null: the system's). */
extern "C" TVL_EXPORT void MediaSetClockForTesting(platform::Clock* clock);
#endif

#endif /* QUNBCL_MEDIA_H */
