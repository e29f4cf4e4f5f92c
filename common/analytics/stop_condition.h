#pragma once

// The remote stop condition of the program's analytics: a small XML file on
// the download service ("tvl_analysis_condition.xml") with which the maker
// switches analytics off everywhere, or for installations of a region,
// system and program version. It is fetched over HTTPS at start-up; any
// failure to fetch or read it counts as "stop".

#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kConditionFileName = "tvl_analysis_condition.xml";
inline constexpr std::string_view kConditionFilePath = "/tmrq/wq/wqs/lfp/tvl/tvl_analysis_condition.xml";

// One condition of the file: every field may be empty ("any").
struct AnalyticsStopCondition {
    std::string locale;
    std::string os_type;
    std::string os_ver;
    std::string app_ver;
};

// What the conditions are compared with.
struct StopConditionSubject {
    std::string region;          // GaSdkWrapper::GetRegion
    std::string systemType;      // SystemTypeName()
    std::string systemVersion;   // GetOsVersionLabel()
    std::string programVersion;  // the product version before its first "."
};

// The file's address on the download service's host (a setting).
std::string ConditionFileUrl();

// Downloads `url` (HTTPS only) into `folder`/`fileName` through the
// program's downloader binding, with one retry after 1 s and a connect
// time-out of 3 s. 0 with the file's path in `path`, else 1.
int DownloadConditionFile(const std::string& url, const std::string& folder, const std::string& fileName,
                          std::string* path);

// Reads the file through the XML library (parsed as outside input: no
// entities, no DTD, no network). False when the library, the document,
// ".//all_stops" or any field of the conditions with the ids 1 … N (N the
// number of ".//condition") cannot be read. With all_stops "1" the
// conditions are not read.
bool ParseConditionFile(const std::string& path, bool* allStops, std::vector<AnalyticsStopCondition>* conditions);

// True when all_stops is set or a condition applies to `subject`.
bool MatchStopCondition(const StopConditionSubject& subject, bool allStops,
                        const std::vector<AnalyticsStopCondition>& conditions);

// The name this system answers to in a condition's os_type.
std::string SystemTypeName();
// The system's version as a condition's os_ver names it: VERSION_ID of the
// os-release file ("12"), or "unsupported" when it cannot be read.
std::string GetOsVersionLabel(const std::string& osReleaseFile = "/etc/os-release");
