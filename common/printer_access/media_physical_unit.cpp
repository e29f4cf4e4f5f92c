/*
 * Looks up the limits of a media setting by its unit and dimension codes, and converts values by
 * the unit code alone.
 */
#include "common/printer_access/media_physical_unit.h"

#include <array>

namespace {

struct LimitRow {
    int32_t unit;
    int32_t dimension;
    double upper;
    double lower;
};

// Limits are stored per unit, not converted: dimension 839 has the upper limit 700.0 in unit 546,
// 0.7 in 734 and 27.56 in 399. A new unit needs rows of its own.
constexpr std::array<LimitRow, 10> kLimits{{
    {546, 839, 700.0, 100.0},
    {546, 234, 800.0, 70.0},
    {734, 839, 0.7, 0.1},
    {734, 234, 0.8, 0.07},
    {399, 839, 27.56, 3.94},
    {399, 234, 31.5, 2.76},
    {103, 234, 300.0, 1.0},
    {686, 839, 400.0, 64.0},
    {686, 234, 500.0, 60.0},
    {687, 234, 120.0, 50.8},
}};

const LimitRow* FindRow(int32_t unit, int32_t dimension)
{
    for (const LimitRow& row : kLimits) {
        if (row.unit == unit && row.dimension == dimension) return &row;
    }
    // Both codes must match: unit 103 with dimension 839 has no row, so both limits come out as
    // -1.
    return nullptr;
}

}  // namespace

double CMediaPhysicalUnit::GetMaxValue() const
{
    const LimitRow* row = FindRow(unitCode_, dimensionCode_);
    return row != nullptr ? row->upper : -1.0;
}

double CMediaPhysicalUnit::GetMinValue() const
{
    const LimitRow* row = FindRow(unitCode_, dimensionCode_);
    return row != nullptr ? row->lower : -1.0;
}

double CMediaPhysicalUnit::ToMillimeters(double value) const
{
    switch (unitCode_) {
    case kUnitInch: return value * 25.4;
    case kUnitMillimeter: return value;
    case kUnitMeter: return value * 1000.0;
    // Units 103, 686 and 687 have limits but no conversion, so they end here.
    default: return -1.0;
    }
}

double CMediaPhysicalUnit::ToMeters(double value) const
{
    switch (unitCode_) {
    // Goes through millimetres: 10 inches become 254, then 0.254.
    case kUnitInch: return ToMillimeters(value) / 1000.0;
    case kUnitMillimeter: return value / 1000.0;
    case kUnitMeter: return value;
    default: return -1.0;
    }
}

double CMediaPhysicalUnit::ToInches(double value) const
{
    switch (unitCode_) {
    case kUnitInch: return value;
    case kUnitMillimeter: return value / 25.4;
    case kUnitMeter: return ToMillimeters(value) / 25.4;
    default: return -1.0;
    }
}
