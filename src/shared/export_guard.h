#pragma once

// The frame of an exported function of a service library: nothing thrown
// inside crosses the library boundary, and the entry and end of the call
// are traced as every export of these libraries traces them.

#include <cstdint>
#include <new>

#include "src/shared/comlib_log.h"

namespace core {

// Runs an export's body; running out of memory gives 7, any other
// exception 1.
template <class Body>
uint32_t Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        COMLIB_LOG('e', 7, "memory shortage.");
        return 7;
    } catch (...) {
        COMLIB_LOG('e', 1, "unexpected error.");
        return 1;
    }
}

// "<name> sequence start success" after the argument check,
// "<name> end (result = %lu)" before the return.
class ExportTrace {
public:
    explicit ExportTrace(const char* name) : name_(name) {}
    void Started() const { COMLIB_LOG('i', 0, "%s sequence start success", name_); }
    uint32_t End(uint32_t result) const
    {
        COMLIB_LOG('i', result, "%s end (result = %lu)", name_, static_cast<unsigned long>(result));
        return result;
    }

private:
    const char* name_;
};

}  // namespace core
