/*
 * Collects the values of one run in a map keyed by item id and prints them in the order of the key
 * table. The constructor fills the first twenty rows, AddOptionFlags the ten after them, and
 * GetLines walks the table rather than the map, so the ids' own order does not matter.
 */
#include "common/colourmatch/cct_setting_log.h"

const char* CctOnOff(bool on)
{
    return on ? "ON" : "OFF";
}

CCctSettingLog::CCctSettingLog(const CctSettingTexts& t, const std::string& keepOnlySelected)
{
    // Values are matched to table rows by index alone, so this order must follow the first twenty
    // rows of CctSettingLogKeyTable.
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
    for (const CctSettingLogKeyRow& row : CctSettingLogKeyTable) {
        if (omitPriority && row.id == kCctLogItemPriority) continue;
        const auto item = items_.find(row.id);
        // A record without option flags simply lacks those lines.
        if (item == items_.end()) continue;
        lines.push_back(std::string(row.label.View()) + " : " + item->second);
    }
    lines.emplace_back(43, '-');
    lines.emplace_back(44, '/');
    return lines;
}
