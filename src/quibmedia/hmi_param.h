// Keyword tables of the HMI document: a comma-separated keyword list becomes
// a 16-bit mask and back.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class CHmiParam {
public:
    virtual ~CHmiParam() = default;

    // ORs the value of every token the table knows (compared exactly; blanks
    // count) into `mask` and counts them into `count` (when given); unknown
    // and empty tokens are skipped. Always true.
    bool ConvertStringToInt(uint16_t& mask, uint32_t* count, const std::string& text) const;
    // 0xFFFF gives "all"; otherwise the keywords (but "all") whose value
    // shares a bit with the mask, in the table's order. Always true.
    bool ConvertIntToString(uint16_t mask, std::string& text) const;

protected:
    CHmiParam() = default;
    void Insert(const char* keyword, uint16_t value) { m_table[keyword] = value; }

private:
    // Ordered by the keyword's code units; every keyword is ASCII, so byte
    // order is the same order.
    std::map<std::string, uint16_t> m_table;
};

class CPrintColorModeParam : public CHmiParam {
public:
    CPrintColorModeParam();
    ~CPrintColorModeParam() override = default;
};

class CBorderlessPrintParam : public CHmiParam {
public:
    CBorderlessPrintParam();
    ~CBorderlessPrintParam() override = default;
};

class CPrintPurposeParam : public CHmiParam {
public:
    CPrintPurposeParam();
    ~CPrintPurposeParam() override = default;
};

class CResolutionParam : public CHmiParam {
public:
    CResolutionParam();
    ~CResolutionParam() override = default;
};

class CPrintQualityParam : public CHmiParam {
public:
    CPrintQualityParam();
    ~CPrintQualityParam() override = default;
};

class CClearCoat : public CHmiParam {
public:
    CClearCoat();
    ~CClearCoat() override = default;
};

class CLocaleParam : public CHmiParam {
public:
    CLocaleParam();
    ~CLocaleParam() override = default;
};
