#pragma once

#include <cstdint>

// Unit codes with a conversion.
inline constexpr int32_t kUnitInch = 399;
inline constexpr int32_t kUnitMillimeter = 546;
inline constexpr int32_t kUnitMeter = 734;

// The limits of one media setting in its unit, and conversions of a value
// in that unit. -1 stands for "no such limit" and "no conversion".
class CMediaPhysicalUnit {
public:
    CMediaPhysicalUnit(int32_t unitCode, int32_t dimensionCode) : unitCode_(unitCode), dimensionCode_(dimensionCode) {}
    virtual ~CMediaPhysicalUnit() = default;

    virtual double GetMaxValue() const;
    virtual double GetMinValue() const;
    virtual double ToMeters(double value) const;
    virtual double ToMillimeters(double value) const;
    virtual double ToInches(double value) const;

private:
    int32_t unitCode_;
    int32_t dimensionCode_;
};
