#pragma once

// One finished colour-matching run as it goes into the settings log: the
// values of the run, keyed by item id, written as "KEY<blanks> : value"
// lines in the fixed order of CctSettingLogKeyTable.

#include <array>
#include <map>
#include <string>
#include <vector>

#include "common/model/keyword_tables.h"  // CctSettingLogKeyTable: the items and their order

// Item ids that the writer treats specially.
inline constexpr int kCctLogItemPriority = 650;

// The nineteen texts of a record, in the order the log writes them.
struct CctSettingTexts {
    std::string programVersion;
    std::string executedTime;
    std::string packageFileName;
    std::string miniPopVersion;
    std::string mediaId;
    std::string panelName;
    std::string driverName;
    std::string baseMediaId;
    std::string baseMediaName;
    std::string sourcePath;
    std::string destinationPath;
    std::string inkUsage;
    std::string priorityName;
    std::string qualityText;
    std::string optionCyan;
    std::string optionMagenta;
    std::string optionYellow;
    std::string optionBrightness;
    std::string optionContrast;
};

class CCctSettingLog {
public:
    CCctSettingLog(const CctSettingTexts& texts, const std::string& keepOnlySelected);
    CCctSettingLog(const CCctSettingLog&) = default;
    CCctSettingLog& operator=(const CCctSettingLog&) = default;
    virtual ~CCctSettingLog();

    // Ten texts in the order primary R, G, B, C, M, Y, white C, M, Y,
    // absolute black.
    virtual void AddOptionFlags(const std::array<std::string, 10>& flags);
    // A record of a media with a single print purpose leaves out the
    // priority: there is nothing to choose between.
    virtual std::vector<std::string> GetLines(bool omitPriority) const;

    const std::map<int, std::string>& Items() const { return items_; }

private:
    std::map<int, std::string> items_;
};

// "ON" or "OFF".
const char* CctOnOff(bool on);
