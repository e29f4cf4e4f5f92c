#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <string>
#include <vector>

// A set of named text values, ordered byte-wise by key.
class CInfoBase {
public:
    CInfoBase() = default;
    CInfoBase(const CInfoBase&) = default;
    CInfoBase(CInfoBase&&) = default;
    CInfoBase& operator=(const CInfoBase&) = default;
    CInfoBase& operator=(CInfoBase&&) = default;
    virtual ~CInfoBase();

    const std::map<std::string, std::string>& GetValues() const { return values_; }
    // Inserts unless the key is present (the existing value is kept).
    bool SetValueByKey(const std::string& key, const std::string& value);
    // The empty text when the key is absent.
    std::string GetValueByKey(const std::string& key) const;

private:
    std::map<std::string, std::string> values_;
};

// The common part of the product information (keys given as text).
class CCommonInfo : public CInfoBase {};

// One printer entry of the product information.
class CPrinterInfo : public CInfoBase {};

// One entry of the server's media-package update list, addressed by the ids
// of MediaPackageKeyTable.
class CQuorInfo : public CInfoBase {
public:
    // An unknown id stores under the empty key.
    bool SetValue(int32_t keyId, const std::string& value);
    std::string GetValue(int32_t keyId) const;
};

// One printer-connection entry, addressed by the ids of PrinterInfoKeyTable.
class CPrintConnectIdInfo : public CInfoBase {
public:
    bool SetValue(int32_t keyId, const std::string& value);
    std::string GetValue(int32_t keyId) const;
};

// The members of one conversion group.
class CConversionGroup {
public:
    CConversionGroup() = default;
    explicit CConversionGroup(std::vector<std::string> members) : members_(std::move(members)) {}
    CConversionGroup(const CConversionGroup&) = default;
    CConversionGroup(CConversionGroup&&) = default;
    CConversionGroup& operator=(const CConversionGroup&) = default;
    CConversionGroup& operator=(CConversionGroup&&) = default;
    virtual ~CConversionGroup();

    std::vector<std::string>& GetMembers() { return members_; }
    const std::vector<std::string>& GetMembers() const { return members_; }

private:
    std::vector<std::string> members_;
};

// The product information of a printer data presenter.
class CTvlInfo {
public:
    explicit CTvlInfo(std::string text = {}) : text_(std::move(text)) {}
    CTvlInfo(const CTvlInfo&) = default;
    CTvlInfo(CTvlInfo&&) = default;
    CTvlInfo& operator=(const CTvlInfo&) = default;
    CTvlInfo& operator=(CTvlInfo&&) = default;
    virtual ~CTvlInfo();

    const std::string& GetText() const { return text_; }
    // printer key -> printer entry
    std::map<std::string, CPrinterInfo>& GetPrinters() { return printers_; }
    const std::map<std::string, CPrinterInfo>& GetPrinters() const { return printers_; }
    CCommonInfo& GetCommonInfo() { return common_; }
    const CCommonInfo& GetCommonInfo() const { return common_; }
    std::vector<CConversionGroup>& GetConversionGroups() { return conversionGroups_; }
    const std::vector<CConversionGroup>& GetConversionGroups() const { return conversionGroups_; }

private:
    std::string text_;
    std::map<std::string, CPrinterInfo> printers_;
    CCommonInfo common_;
    std::vector<CConversionGroup> conversionGroups_;
};
