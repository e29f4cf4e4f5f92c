#include "common/colourmatch/cct_setting_log.h"

const std::array<CctSettingLogKey, 30> CctSettingLogKeyTable = {{
    {329, "TVL_VERSION                 "},
    {298, "EXECUTED_TIME(YYYYMMDD_HHMM)"},
    {948, "MIF_FILE_NAME               "},
    {982, "MINIPOP_VERSION             "},
    {902, "MEDIA_ID                    "},
    {290, "PANEL_NAME                  "},
    {573, "DRIVER_NAME                 "},
    {629, "BASE_MEDIA_ID               "},
    {840, "BASE_MEDIA_NAME             "},
    {910, "COLORIMETRY_SRC             "},
    {389, "COLORIMETRY_DST             "},
    {600, "INK_USAGE                   "},
    {650, "PRIORITY                    "},
    {137, "QUALITY                     "},
    {310, "KEEP_ONLY_SELECTED_QUALITY  "},
    {892, "OPTION_COLOR_C              "},
    {738, "OPTION_COLOR_M              "},
    {368, "OPTION_COLOR_Y              "},
    {712, "OPTION_BRIGHTNESS           "},
    {598, "OPTION_CONTRAST             "},
    {130, "PRIMARY_R                   "},
    {131, "PRIMARY_G                   "},
    {132, "PRIMARY_B                   "},
    {133, "PRIMARY_C                   "},
    {134, "PRIMARY_M                   "},
    {135, "PRIMARY_Y                   "},
    {140, "WHITE_CYAN                  "},
    {141, "WHITE_MAGENTA               "},
    {142, "WHITE_YELLOW                "},
    {150, "ABSOLUTE_K                  "},
}};

const char* CctOnOff(bool on)
{
    return on ? "ON" : "OFF";
}

CCctSettingLog::CCctSettingLog(const CctSettingTexts& t, const std::string& keepOnlySelected)
{
    const std::string* values[] = {
        &t.programVersion, &t.executedTime, &t.packageFileName, &t.miniPopVersion, &t.mediaId,
        &t.panelName,      &t.driverName,   &t.baseMediaId,     &t.baseMediaName,  &t.sourcePath,
        &t.destinationPath, &t.inkUsage,    &t.priorityName,    &t.qualityText,    &keepOnlySelected,
        &t.optionCyan,     &t.optionMagenta, &t.optionYellow,   &t.optionBrightness, &t.optionContrast,
    };
    for (size_t i = 0; i < std::size(values); ++i) items_[CctSettingLogKeyTable[i].id] = *values[i];
}

CCctSettingLog::~CCctSettingLog() = default;

void CCctSettingLog::AddOptionFlags(const std::array<std::string, 10>& flags)
{
    for (size_t i = 0; i < flags.size(); ++i) items_[CctSettingLogKeyTable[20 + i].id] = flags[i];
}

std::vector<std::string> CCctSettingLog::GetLines(bool omitPriority) const
{
    std::vector<std::string> lines;
    lines.emplace_back(44, '/');
    for (const CctSettingLogKey& row : CctSettingLogKeyTable) {
        if (omitPriority && row.id == kCctLogItemPriority) continue;
        const auto item = items_.find(row.id);
        if (item == items_.end()) continue;
        lines.push_back(std::string(row.key) + " : " + item->second);
    }
    lines.emplace_back(43, '-');
    lines.emplace_back(44, '/');
    return lines;
}
