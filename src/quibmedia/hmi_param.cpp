/*
 * Translates between keyword lists and 16-bit masks through a table that each derived class fills
 * in its constructor. The conversions only read that table, and neither reports bad input: unknown
 * keywords and unassigned bits simply drop out.
 */
#include "src/quibmedia/hmi_param.h"

#include <vector>

#include "src/shared/admbase.h"

bool CHmiParam::ConvertStringToInt(uint16_t& mask, uint32_t* count, const std::string& text) const
{
    std::vector<std::string> tokens;
    admbase::SplitString(text, ',', tokens);
    uint16_t bits = 0;
    uint32_t known = 0;
    for (const std::string& token : tokens) {
        auto row = m_table.find(token);
        if (row == m_table.end()) continue;
        bits = static_cast<uint16_t>(bits | row->second);
        ++known;
    }
    // The mask is replaced, so its earlier value is lost, and a list without known keywords gives
    // 0. Repeats are counted: "color,color" gives mask 1 and count 2.
    mask = bits;
    if (count != nullptr) *count = known;
    return true;
}

bool CHmiParam::ConvertIntToString(uint16_t mask, std::string& text) const
{
    if (mask == 0xFFFF) {
        text = "all";
        return true;
    }
    std::string joined;
    for (const auto& [keyword, value] : m_table) {
        // With 0xFFFF as its value, "all" would otherwise join the output for every nonzero mask.
        // The map's order decides the rest: purpose mask 5 (1 + 4) gives "cad,photo".
        if (keyword == "all" || (value & mask) == 0) continue;
        if (!joined.empty()) joined += ',';
        joined += keyword;
    }
    text = joined;
    return true;
}

CPrintColorModeParam::CPrintColorModeParam()
{
    Insert("color", 1);
    Insert("monochrome", 2);
    Insert("all", 0xFFFF);
}

CBorderlessPrintParam::CBorderlessPrintParam()
{
    Insert("OFF", 1);
    Insert("ON", 2);
    Insert("all", 0xFFFF);
}

CPrintPurposeParam::CPrintPurposeParam()
{
    Insert("photo", 1);
    Insert("proof", 2);
    Insert("cad", 4);
    Insert("fluorescence", 8);
    Insert("all", 0xFFFF);
}

CResolutionParam::CResolutionParam()
{
    Insert("300", 1);
    Insert("600", 2);
    Insert("1200", 4);
}

CPrintQualityParam::CPrintQualityParam()
{
    Insert("1", 1);
    Insert("2", 2);
    Insert("3", 4);
    Insert("4", 8);
    Insert("5", 16);
}

CClearCoat::CClearCoat()
{
    // In this table "all" is a single bit like the others, so "none,all" gives 1 + 4 = 5.
    Insert("none", 1);
    Insert("auto", 2);
    Insert("all", 4);
    Insert("off", 8);
}

CLocaleParam::CLocaleParam()
{
    Insert("WW", 1);
    Insert("JA", 2);
    Insert("US", 4);
    Insert("EU", 8);
}
