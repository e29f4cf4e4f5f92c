// The exports of libqunidsd.so: instances holding a search's options and
// community name, the searches over printer_search.h, and the cancel. No
// exception leaves the library.

#include <mutex>
#include <new>
#include <string>

#include "outside/idsd/printer_search.h"
#include "outside/idsd/qunidsd.h"
#include "outside/idsd/search_settings.h"
#include "platform/text.h"

namespace {

// The object behind the opaque handle. The mutex guards timeoutMs and community, which a setter
// may change while a search runs.
struct Instance {
    std::mutex mutex;
    int timeoutMs = 10000;
    std::string community = idsd::kDefaultCommunity;
    // Used without the mutex, as it has its own atomic flag. Nothing resets it, so after a cancel
    // later searches of the instance return 0.
    idsd::CancelSignal cancel;
};

Instance* AsInstance(void* instance)
{
    return static_cast<Instance*>(instance);
}

// The limit counts bytes, not characters, and exactly 1020 still passes. An empty name would pass
// too, but both callers have turned it away before.
int CheckCommunity(const std::string& name)
{
    if (name.size() > QUNNSCH_MAX_COMMUNITY || !platform::IsValidUtf8(name)) return QUNNSCH_E_NAME_LENGTH;
    return QUNNSCH_OK;
}

// Common body of both search exports, which differ only in the family. The callback runs on the
// calling thread, inside RunPrinterSearch.
int Search(void* handle, const char* address, QUNNSCH_NOTIFY notify, void* context, int family) noexcept
{
    Instance* instance = AsInstance(handle);
    if (instance == nullptr || notify == nullptr) return -1;
    try {
        const idsd::SearchSettings settings = idsd::ReadSearchSettings();
        idsd::SearchPlan plan;
        plan.family = family;
        plan.port = settings.port;
        {
            // Copies are taken so that the lock is not held while the search runs: a setter called
            // meanwhile, even from the callback, does not block and takes effect with the next
            // search.
            std::lock_guard<std::mutex> guard(instance->mutex);
            plan.community = instance->community;
            plan.timeout = std::chrono::milliseconds(instance->timeoutMs);
        }
        if (address != nullptr) {
            plan.targets.emplace_back(address);
        } else {
            plan.wholeNetwork = true;
            // An empty list makes RunPrinterSearch return 0 without sending anything.
            plan.targets = family == AF_INET ? settings.ipv4Targets : settings.ipv6Targets;
        }
        return idsd::RunPrinterSearch(plan, instance->cancel,
                                      [&](const QUNNSCH_PRINTER_INFO& printer) { notify(context, &printer); });
    } catch (...) {
        // Catches what the callback throws as well; letting it out of a noexcept function would
        // end the process.
        return 0;
    }
}

}  // namespace

TVL_C_EXPORT void* QUNNSCH_CreateInstance(void)
{
    return new (std::nothrow) Instance();
}

TVL_C_EXPORT int QUNNSCH_OptSetting(void* handle, int option, int value)
{
    Instance* instance = AsInstance(handle);
    if (instance == nullptr) return QUNNSCH_E_INSTANCE;
    if (option != QUNNSCH_OPT_TIMEOUT || value <= 0) return QUNNSCH_E_ARGUMENT;
    std::lock_guard<std::mutex> guard(instance->mutex);
    instance->timeoutMs = value;
    return QUNNSCH_OK;
}

TVL_C_EXPORT int QUNNSCH_SetCommunityName(void* handle, const char* communityName)
{
    Instance* instance = AsInstance(handle);
    if (instance == nullptr) return QUNNSCH_E_INSTANCE;
    if (communityName == nullptr || communityName[0] == '\0') return QUNNSCH_E_ARGUMENT;
    try {
        // Copied and checked before the lock is taken, so a refused name leaves the earlier one in
        // place.
        std::string name(communityName);
        if (int checked = CheckCommunity(name); checked != QUNNSCH_OK) return checked;
        std::lock_guard<std::mutex> guard(instance->mutex);
        instance->community = std::move(name);
        return QUNNSCH_OK;
    } catch (...) {
        return QUNNSCH_E_ARGUMENT;
    }
}

TVL_C_EXPORT int QUNNSCH_SetCommunityNameByFile(void* handle)
{
    Instance* instance = AsInstance(handle);
    if (instance == nullptr) return QUNNSCH_E_INSTANCE;
    try {
        // Absent and unusable settings give different results; in both cases the name set before
        // stays.
        auto name = idsd::ReadSettingsCommunity();
        if (!name) return QUNNSCH_E_NO_SETTING;
        if (CheckCommunity(*name) != QUNNSCH_OK) return QUNNSCH_E_BAD_SETTING;
        std::lock_guard<std::mutex> guard(instance->mutex);
        instance->community = std::move(*name);
        return QUNNSCH_OK;
    } catch (...) {
        return QUNNSCH_E_BAD_SETTING;
    }
}

TVL_C_EXPORT int QUNNSCH_Search(void* instance, const char* address, QUNNSCH_NOTIFY notify, void* context)
{
    return Search(instance, address, notify, context, AF_INET);
}

TVL_C_EXPORT int QUNNSCH_SearchByIpv6(void* instance, const char* address, QUNNSCH_NOTIFY notify, void* context)
{
    return Search(instance, address, notify, context, AF_INET6);
}

TVL_C_EXPORT int QUNNSCH_CancelSearch(void* handle)
{
    Instance* instance = AsInstance(handle);
    if (instance == nullptr) return QUNNSCH_E_INSTANCE;
    instance->cancel.Cancel();
    return QUNNSCH_OK;
}

TVL_C_EXPORT void QUNNSCH_DestroyInstance(void* handle)
{
    // Deleting null does nothing. A search still running uses the instance's cancel signal, so it
    // must have returned before this call.
    delete AsInstance(handle);
}
