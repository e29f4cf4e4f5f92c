/*
 * Keeps records as text pairs in which the first value stored for a key wins. The id-addressed
 * records turn a number into its key word through a keyword table and then use the base-class map,
 * so a value set by id can also be read by its text key.
 */
#include "common/model/info_records.h"

#include "common/model/keyword_tables.h"

CInfoBase::~CInfoBase() = default;

bool CInfoBase::SetValueByKey(const std::string& key, const std::string& value) {
    return values_.emplace(key, value).second;
}

std::string CInfoBase::GetValueByKey(const std::string& key) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string() : it->second;
}

bool CQuorInfo::SetValue(int32_t keyId, const std::string& value) {
    // On a fresh record, SetValue(1, x) stores x under "url", so GetValueByKey("url") returns it.
    return SetValueByKey(LookupKeyword(MediaPackageKeyTable, keyId), value);
}

std::string CQuorInfo::GetValue(int32_t keyId) const {
    const std::string key = LookupKeyword(MediaPackageKeyTable, keyId);
    return key.empty() ? std::string() : GetValueByKey(key);
}

bool CPrintConnectIdInfo::SetValue(int32_t keyId, const std::string& value) {
    return SetValueByKey(LookupKeyword(PrinterInfoKeyTable, keyId), value);
}

std::string CPrintConnectIdInfo::GetValue(int32_t keyId) const {
    const std::string key = LookupKeyword(PrinterInfoKeyTable, keyId);
    return key.empty() ? std::string() : GetValueByKey(key);
}

CConversionGroup::~CConversionGroup() = default;

CTvlInfo::~CTvlInfo() = default;
