#include "common/document/word_tables.h"

namespace {

constexpr uint32_t kUnderAMinute = 1431;
constexpr uint32_t kUnderAnHour = 1432;
constexpr uint32_t kAnHourOrMore = 1628;
constexpr uint32_t kScanDrying = 1884;
constexpr uint32_t kScanDryingPlus = 1885;
constexpr uint32_t kNoScanDrying = 1500;
constexpr uint32_t kNoScanDryingPlus = 1507;

}  // namespace

const std::vector<MediaCategory>& MediaCategoryTable()
{
    static const std::vector<MediaCategory> table = {
        {1, 144},   {2, 146},   {3, 148},   {100, 148}, {101, 148}, {4, 1621},  {5, 150},  {6, 1622},
        {7, 1623},  {8, 1624},  {9, 1625},  {10, 152},  {15, 1881}, {16, 1882}, {17, 1883}, {11, 1626},
        {27, 1932}, {26, 1931}, {12, 154},  {13, 1627}, {14, 1423}, {0, 156},
    };
    return table;
}

KeyedWordTable MakeKeyedWordTable()
{
    return {
        {"11", 144},     {"21", 1672},    {"22", 1673},    {"31PBK", 1674}, {"32PBK", 1675}, {"31BK", 1674},
        {"32BK", 1675},  {"31MBK", 1676}, {"32MBK", 1677}, {"41", 1678},    {"42", 1679},    {"43", 1663},
        {"51", 1680},    {"52", 1664},    {"53", 1665},    {"54", 1666},    {"61", 1565},    {"62", 1566},
        {"71", 1667},    {"72", 1668},    {"73", 1669},    {"74", 1670},    {"75", 1671},    {"76", 1567},
        {"77", 1568},    {"81", 1572},    {"82", 1734},
    };
}

WordTables::WordTables()
    : levels_{{0, 1481}, {1, 1486}, {2, 1485}, {3, 1484}, {4, 1483}, {5, 1482}},
      headHeight1_{{0, 1540}, {1, 1409}, {2, 1539}, {3, 1410}, {4, 1411}, {5, 1412}, {127, 1595}},
      headHeight2_{{0, 1743}, {1, 1742}, {2, 1741}, {3, 1740}, {4, 1739},
                   {5, 1738}, {6, 1737}, {7, 1736}, {127, 1595}},
      type17_{{-1, 1414}, {0, 1415}, {1, 1410}, {2, 1416}, {3, 1417}, {4, 1595}},
      type20_{{1, 1470}, {2, 1469}},
      dryingTimes_{{0, kUnderAMinute},   {30, kUnderAMinute},  {60, kUnderAnHour},   {180, kUnderAnHour},
                    {300, kUnderAnHour},  {600, kUnderAnHour},  {1800, kUnderAnHour}, {3600, kAnHourOrMore}},
      scanDryingTimes_{{0, kScanDrying},       {5, kScanDrying},       {10, kScanDrying},      {30, kScanDrying},
                       {50, kScanDrying},      {70, kScanDrying},      {90, kScanDrying},      {100, kScanDryingPlus},
                       {105, kScanDryingPlus}, {110, kScanDryingPlus}, {130, kScanDryingPlus}, {150, kScanDryingPlus},
                       {170, kScanDryingPlus}, {190, kScanDryingPlus}},
      type28_{{-1, 1524}, {0, 1522}, {1, 1523}},
      type30_{{0, 1410}, {1, 1514}, {2, 1516}},
      type31_{{0, 1514}, {1, 1515}},
      type32_{{-1, 1414}, {0, 1410}, {1, 1417}},
      type33_(type32_),
      type34_(type32_),
      type36_{{0, 1525}, {1, 1526}, {2, 1525}},
      type47_{{0, 1514}, {1, 1515}},
      type54_{{0, 1889}, {1, 1891}}
{
}

const WordTable* WordTables::Find(int32_t wordType, bool secondHeadHeightTable) const
{
    switch (wordType) {
    case 7:
    case 8:
    case 9: return &levels_;
    case 16:
    case 29: return secondHeadHeightTable ? &headHeight2_ : &headHeight1_;
    case 17: return &type17_;
    case 20: return &type20_;
    case 25: return &dryingTimes_;
    case 27:
    case 60: return &scanDryingTimes_;
    case 28: return &type28_;
    case 30: return &type30_;
    case 31: return &type31_;
    case 32: return &type32_;
    case 33: return &type33_;
    case 34: return &type34_;
    case 36: return &type36_;
    case 47: return &type47_;
    case 54: return &type54_;
    default: return nullptr;
    }
}

void WordTables::RebuildDryingTimes(const std::vector<int32_t>& seconds)
{
    dryingTimes_.clear();
    for (int32_t value : seconds) {
        const uint32_t id = value < 60 ? kUnderAMinute : value < 3600 ? kUnderAnHour : kAnHourOrMore;
        dryingTimes_.emplace(value, id);
    }
}

void WordTables::RebuildScanDryingTimes(const std::vector<int32_t>& values)
{
    scanDryingTimes_.clear();
    for (int32_t value : values) {
        // emplace keeps the first id of a value inserted twice.
        scanDryingTimes_.emplace(value, value == 0 ? kNoScanDrying : kScanDrying);
        scanDryingTimes_.emplace(value + 100, value == 0 ? kNoScanDryingPlus : kScanDryingPlus);
    }
}
