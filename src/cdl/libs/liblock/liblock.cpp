#include "src/cdl/libs/liblock/liblock.h"

#include "src/cdl/libs/liblock/tracelog.h"

namespace cdl {

c_lock::c_lock()
{
    CDL_TRACE(trace_debug, "c_lock in");
    CDL_TRACE(trace_debug, "c_lock out");
}

c_lock::~c_lock()
{
    CDL_TRACE(trace_debug, "~c_lock in");
    CDL_TRACE(trace_debug, "~c_lock out");
}

void c_lock::enter()
{
    CDL_TRACE(trace_debug, "enter in:%p", static_cast<void*>(this));
    mutex_.lock();
    CDL_TRACE(trace_debug, "enter out");
}

void c_lock::leave()
{
    CDL_TRACE(trace_debug, "leave in:%p", static_cast<void*>(this));
    mutex_.unlock();
    CDL_TRACE(trace_debug, "leave out");
}

// Static objects of the library: constructed when it is loaded, destroyed
// when it is unloaded.
namespace {
c_lock g_conversion_lock;
c_lock g_chart_id_lock;
}  // namespace

c_lock& conversion_lock() { return g_conversion_lock; }
c_lock& chart_id_lock() { return g_chart_id_lock; }

}  // namespace cdl
