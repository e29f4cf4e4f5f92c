// The exports of libqunbclPDiscovery.so over the library's core, with the
// system's back-ends, threads and clock. No exception leaves the library.

#include "platform/export.h"
#include "src/pdiscovery/device_id_1284.h"
#include "src/pdiscovery/name_resolution.h"
#include "src/pdiscovery/qunbclPDiscovery.h"
#include "src/pdiscovery/search_printer.h"
#include "src/shared/comlib_log.h"

namespace {

// Runs the call at once and hands back its int; whatever it throws is logged and becomes
// onFailure, since a C caller cannot catch C++ exceptions. The call runs before Guarded returns,
// so its lambda may capture the export's parameters by reference.
template <class Call>
int Guarded(Call&& call, int onFailure) noexcept
{
    try {
        return call();
    } catch (...) {
        COMLIB_LOG('e', static_cast<uint32_t>(onFailure), "memory shortage.");
        return onFailure;
    }
}

}  // namespace

TVL_C_EXPORT int PDSearchPrinter(const DiscoverSearchParam* param, FoundCallback foundCallback,
                                 CancelCallback cancelCallback, void* userData)
{
    return Guarded(
        [&] {
            // The environment is built inside the guarded lambda, so an exception from setting it
            // up also ends as PD_FAILED.
            return pdiscovery::SearchPrinter(param, foundCallback, cancelCallback, userData,
                                             pdiscovery::SearchEnvironment::System());
        },
        PD_FAILED);
}

TVL_C_EXPORT int PDParseDeviceId(const DeviceIdKeyList* list)
{
    return pdiscovery::ParseDeviceIdFlags(list);
}

TVL_C_EXPORT int PDResolveName(const char* name, uint32_t flags, ResolvedAddressRecord** addresses, int* count)
{
    return Guarded([&] { return pdiscovery::ResolveName(name, flags, addresses, count); }, PD_FAILED);
}

TVL_C_EXPORT void PDReleaseAddr(void* addresses)
{
    pdiscovery::ReleaseAddr(addresses);
}

TVL_C_EXPORT int PDGetAdminUrl(const char* address, void* /*reserved*/, char* url, uint32_t urlSize)
{
    // The reserved argument is not passed on. An exception gives 3, the code a bad address also
    // has.
    return Guarded([&] { return pdiscovery::GetAdminUrl(address, url, urlSize); }, PD_FAILED);
}
