/*
 * Defines the constant tables that pair numbers with key words, and the linear search that turns
 * an id into its word. Rows are matched by their id field and not by position, so a table may list
 * its ids out of order.
 */
#include "common/model/keyword_tables.h"

// Scans from the front and returns a string of its own. In MediaPackageKeyTable, id 0 passes three
// rows before it gives "file_type".
std::string LookupKeyword(std::span<const KeywordRow> table, int32_t id) {
    for (const KeywordRow& row : table) {
        if (row.id == id) {
            return std::string(row.name);
        }
    }
    return {};
}

const std::array<KeywordRow, 6> MediaPackageKeyTable = {{
    {1, "url"},
    {2, "version"},
    {3, "size"},
    {0, "file_type"},
    {4, "model"},
    {5, "history"},
}};

const std::array<KeywordRow, 11> PrinterInfoKeyTable = {{
    {0, "updata_time"},
    {1, "serial_number"},
    {2, "mac_address"},
    {3, "model_name"},
    {4, "port_name"},
    {5, "port_type"},
    {6, "nic_index"},
    {7, "location_id"},
    {8, "support_roll_input_bin"},
    {9, "support_type"},
    {10, "support_asf_input_bin"},
}};

const std::array<KeywordRow, 4> TestPrintPurposeTable = {{
    {0, "photo"},
    {2, "cad"},
    {3, "fluorescence"},
    {1, "proof"},
}};

const std::array<KeywordRow, 3> DriverInfoKeyTable = {{
    {0, "DeviceName"},
    {1, "ModelType"},
    {2, "DriverName"},
}};

// The ids agree with MediaLanguageId, so 6 is RUS although its row comes after 8.
const std::array<KeywordRow, 10> UiLanguageCodeTable = {{
    {0, "JPN"},
    {1, "ENU"},
    {2, "FRA"},
    {3, "ITA"},
    {4, "DEU"},
    {5, "ESP"},
    {7, "CHS"},
    {8, "KOR"},
    {6, "RUS"},
    {9, "PTB"},
}};

// A single purpose's mask is 1 shifted left by its id: cad is 1 << 2 = 4. The "all" row breaks
// this pattern.
const std::array<PrintPurposeMaskRow, 5> PrintPurposeMaskTable = {{
    {1, "photo", 0},
    {2, "proof", 1},
    {4, "cad", 2},
    {8, "fluorescence", 3},
    {-1, "all", 4},
}};

// Labels are padded at compile time: "QUALITY" gets 21 blanks, while the EXECUTED_TIME label fills
// all 28 columns exactly.
const std::array<CctSettingLogKeyRow, 30> CctSettingLogKeyTable = {{
    {329, "TVL_VERSION"},
    {298, "EXECUTED_TIME(YYYYMMDD_HHMM)"},
    {948, "MIF_FILE_NAME"},
    {982, "MINIPOP_VERSION"},
    {902, "MEDIA_ID"},
    {290, "PANEL_NAME"},
    {573, "DRIVER_NAME"},
    {629, "BASE_MEDIA_ID"},
    {840, "BASE_MEDIA_NAME"},
    {910, "COLORIMETRY_SRC"},
    {389, "COLORIMETRY_DST"},
    {600, "INK_USAGE"},
    {650, "PRIORITY"},
    {137, "QUALITY"},
    {310, "KEEP_ONLY_SELECTED_QUALITY"},
    {892, "OPTION_COLOR_C"},
    {738, "OPTION_COLOR_M"},
    {368, "OPTION_COLOR_Y"},
    {712, "OPTION_BRIGHTNESS"},
    {598, "OPTION_CONTRAST"},
    {130, "PRIMARY_R"},
    {131, "PRIMARY_G"},
    {132, "PRIMARY_B"},
    {133, "PRIMARY_C"},
    {134, "PRIMARY_M"},
    {135, "PRIMARY_Y"},
    {140, "WHITE_CYAN"},
    {141, "WHITE_MAGENTA"},
    {142, "WHITE_YELLOW"},
    {150, "ABSOLUTE_K"},
}};

// Served over TLS: the list names the packages that are imported and sent
// to printers. The host is the default of the download-host setting.
const std::string_view DefaultDownloadHost = "download.oxlen.example";
// Repeats DefaultDownloadHost and MediaPackageListPath inside one literal, so a change to either
// must be made here too.
const std::string_view DefaultMediaPackageListUrl = "https://download.oxlen.example/tmrq/wq/wqs/lfp/tvl/pxml_tvl.xml";
