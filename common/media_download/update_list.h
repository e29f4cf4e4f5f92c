#pragma once

// The maker's update list ("pxml_tvl.xml"): one XML document that names,
// for every printer model, the newest media-information package with its
// address, size and version, and entries of the kind "tvl_info" that belong
// to no model.

#include <cstdint>
#include <string>

#include "common/model/info_records.h"

inline constexpr const char* kUpdateListFileTypeMif = "mif";
inline constexpr const char* kUpdateListFileTypeTvlInfo = "tvl_info";

// Every failure of ReadUpdateList.
inline constexpr int kReadUpdateListFailed = 17;

// Finds the first entry of `fileType` for `model` in the list at `listPath`
// ("mif": the entry whose model equals `model`, letter case counting;
// "tvl_info": the first such entry whatever its model; any other type finds
// nothing) and stores its six fields in `info` under the ids of
// MediaPackageKeyTable. 0, or kReadUpdateListFailed (path too long, no XML
// library, no document, no entry, a field that cannot be converted). An
// entry's missing field is stored as the empty text.
int ReadUpdateList(const std::string& listPath, const std::string& model, const std::string& fileType,
                   CQuorInfo& info);
