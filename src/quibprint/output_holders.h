#pragma once

// Output holders: turn the result of one extraction step into the bit an
// export reports back in its request-flag word. "Not found" is no failure;
// whether an empty value counts as filled depends on the part.

#include <cstdint>

#include "src/morlet/morlet_mng.h"

// An empty value leaves the part unfilled.
class COutputInfoFilter {
public:
    virtual ~COutputInfoFilter() = default;
    virtual uint32_t Apply(uint32_t result, uint32_t* flags)
    {
        if (result == 0) {
            *flags |= Bit();
            return 0;
        }
        if (result == resultcode::kValueMissing || result == resultcode::kValueEmpty) return 0;
        *flags &= ~Bit();
        return result;
    }
    virtual uint32_t Bit() const = 0;
};

// An empty value counts as filled.
class COutputInfoFilterNoValue {
public:
    virtual ~COutputInfoFilterNoValue() = default;
    virtual uint32_t Apply(uint32_t result, uint32_t* flags)
    {
        if (result == 0 || result == resultcode::kValueEmpty) {
            *flags |= Bit();
            return 0;
        }
        if (result == resultcode::kValueMissing) return 0;
        return result;
    }
    virtual uint32_t Bit() const = 0;
};

#define TVL_OUTPUT_HOLDER(name, root, bit)                      \
    class name : public root {                                  \
    public:                                                     \
        uint32_t Bit() const override { return bit; }           \
    };

TVL_OUTPUT_HOLDER(CStatusOutputInfo, COutputInfoFilter, 0x1)
TVL_OUTPUT_HOLDER(CStatusDetailListOutputInfo, COutputInfoFilter, 0x2)
TVL_OUTPUT_HOLDER(CMarkerInfoOutputInfo, COutputInfoFilter, 0x4)
TVL_OUTPUT_HOLDER(CCurrentPaperTypeOutputInfo, COutputInfoFilterNoValue, 0x8)
TVL_OUTPUT_HOLDER(CInputBinStatusOutputInfo, COutputInfoFilter, 0x10)
TVL_OUTPUT_HOLDER(CCurrentCustomPaperTypeOutputInfo, COutputInfoFilterNoValue, 0x20)
TVL_OUTPUT_HOLDER(CInputbinOutputInfo, COutputInfoFilter, 0x1)
TVL_OUTPUT_HOLDER(CPhysicalInputbinOutputInfo, COutputInfoFilter, 0x2)
TVL_OUTPUT_HOLDER(CInputbinLogicalNameOutputInfo, COutputInfoFilterNoValue, 0x4)
TVL_OUTPUT_HOLDER(CPhysicalInputbinLogicalNameOutputInfo, COutputInfoFilterNoValue, 0x8)
TVL_OUTPUT_HOLDER(CInputbinIdOutputInfo, COutputInfoFilterNoValue, 0x10)
TVL_OUTPUT_HOLDER(CPhysicalInputbinIdOutputInfo, COutputInfoFilterNoValue, 0x20)
TVL_OUTPUT_HOLDER(CRollMediaWidthOutputInfo, COutputInfoFilter, 0x10000)
TVL_OUTPUT_HOLDER(CPaperSizeOutputInfo, COutputInfoFilter, 0x20000)

#undef TVL_OUTPUT_HOLDER
