// The exported functions of the CGATS instance. No exception leaves them.

#include <new>

#include "src/cdl/libs/libcgats/c_cgats.h"
#include "src/cdl/libs/liblock/tracelog.h"
#include "src/cdl/libs/qunicdl.h"

using cdl::c_cgats;
using cdl::lock_scope;

namespace {

// Runs one operation on the instance under its lock; a null handle is 107.
template <class Operation>
uint32_t with_instance(void* handle, Operation operation)
{
    // Tested before the cast because the lock is a member of the instance, so there is nothing to
    // lock without one.
    if (handle == nullptr) return VRXCDL_CGATS_BAD_ARGUMENT;
    // The handle must come from VRXCDL_CreateCGATSInstance and not yet be deleted; the cast cannot
    // check either.
    auto* instance = static_cast<c_cgats*>(handle);
    try {
        // Taken inside the try, so an exception from locking also becomes a return code.
        // read_cgats takes the same lock again on this thread, so the lock has to be re-entrant.
        lock_scope hold(instance->lock());
        return operation(*instance);
    } catch (...) {
        // Unwinding has already released the lock here. An allocation failure that escapes the
        // operation ends up as this code too.
        return VRXCDL_CGATS_UNEXPECTED;
    }
}

}  // namespace

// The caller owns the handle and gives it back through VRXCDL_DeleteCGATSInstance; null means the
// allocation failed.
void* VRXCDL_CreateCGATSInstance(void)
{
    return new (std::nothrow) c_cgats();
}

// Runs without the lock, which is destroyed with the instance, so no other call on the handle may
// be running or follow.
void VRXCDL_DeleteCGATSInstance(void* handle)
{
    if (handle == nullptr) return;
    CDL_TRACE(cdl::trace_info, "destory in");
    delete static_cast<c_cgats*>(handle);
    CDL_TRACE(cdl::trace_info, "destory out");
}

// The reader parses numbers with "." as the decimal point by itself, so the
// process locale is never switched (other threads may be using it).
uint32_t VRXCDL_ReadCGATS(void* handle, const char* path, uint32_t kindMask)
{
    // Only the low 8 bits of kindMask count, and they must give 1 to 63: 0x101 acts as 1, while
    // 0x40 is a bad argument. After one successful read, further reads on the handle are refused.
    return with_instance(handle, [&](c_cgats& c) { return c.read_cgats(path, kindMask); });
}

uint32_t VRXCDL_WriteCGATS(void* handle, const char* path)
{
    return with_instance(handle, [&](c_cgats& c) { return c.write_cgats(path); });
}

uint32_t VRXCDL_WriteText(void* handle, const char* path, uint32_t separator)
{
    return with_instance(handle, [&](c_cgats& c) { return c.write_text(path, separator); });
}

uint32_t VRXCDL_SetLAB(void* handle, const double* lab, uint32_t count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.set_lab(lab, count); });
}

uint32_t VRXCDL_SetRGB(void* handle, const double* rgb, uint32_t count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.set_rgb(rgb, count); });
}

uint32_t VRXCDL_SetXYZ(void* handle, const double* xyz, uint32_t count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.set_xyz(xyz, count); });
}

uint32_t VRXCDL_SetCMYK(void* handle, const double* cmyk, uint32_t count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.set_cmyk(cmyk, count); });
}

uint32_t VRXCDL_SetCMYK_ALPHA(void* handle, const double* values, uint16_t channels, uint32_t count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.set_cmyk_alpha(values, channels, count); });
}

uint32_t VRXCDL_SetSpectroRef(void* handle, const SPECTROREF_DATA* sets, uint32_t count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.set_spectroref(sets, count); });
}

// The lambda refers to this by-value copy, which works because with_instance runs it before
// returning.
uint32_t VRXCDL_SetSensorInfo(void* handle, SENSOR_INFO sensor)
{
    return with_instance(handle, [&](c_cgats& c) { return c.set_sensorinfo(sensor); });
}

// After a read, each set is L, a, b whatever the column order in the file, with L within 0 to 100
// and a, b within -128 to 128.
uint32_t VRXCDL_GetLAB(void* handle, double* out, uint32_t* count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.get_lab(out, count); });
}

uint32_t VRXCDL_GetRGB(void* handle, double* out, uint32_t* count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.get_rgb(out, count); });
}

// Unlike RGB, CMYK and Lab, XYZ values from a file are not range-checked.
uint32_t VRXCDL_GetXYZ(void* handle, double* out, uint32_t* count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.get_xyz(out, count); });
}

uint32_t VRXCDL_GetCMYK(void* handle, double* out, uint32_t* count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.get_cmyk(out, count); });
}

uint32_t VRXCDL_GetCMYK_ALPHA(void* handle, double* out, uint16_t* channels, uint32_t* count)
{
    return with_instance(handle, [&](c_cgats& c) { return c.get_cmyk_alpha(out, channels, count); });
}

// Sets from one read share start, end and step: fields 400 to 700 in steps of 10 give 31 values
// per set.
uint32_t VRXCDL_GetSpectroRef(void* handle, SPECTROREF_DATA* sets, uint32_t* count, uint16_t* valuesPerSet)
{
    return with_instance(handle, [&](c_cgats& c) { return c.get_spectroref(sets, count, valuesPerSet); });
}

// The first name found is kept, even when a later read attempt meets another.
uint32_t VRXCDL_GetInstrumentInfo(void* handle, char* buffer, uint32_t* length)
{
    return with_instance(handle, [&](c_cgats& c) { return c.get_instrumentinfo(buffer, length); });
}
