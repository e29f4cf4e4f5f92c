#pragma once

// The network back-end: drives the SNMP search library (qunidsd) for one
// search and reports each ULVO printer that answers.

#include <functional>
#include <memory>
#include <mutex>

#include "outside/idsd/qunidsd.h"
#include "platform/module_loader.h"
#include "src/pdiscovery/search_context.h"

namespace pdiscovery {

// The search library's functions; a missing one is null.
struct SearchLibraryFunctions {
    void* (*CreateInstance)() = nullptr;
    int (*OptSetting)(void*, int, int) = nullptr;
    int (*SetCommunityName)(void*, const char*) = nullptr;
    int (*SetCommunityNameByFile)(void*) = nullptr;
    int (*Search)(void*, const char*, QUNNSCH_NOTIFY, void*) = nullptr;
    int (*SearchByIpv6)(void*, const char*, QUNNSCH_NOTIFY, void*) = nullptr;
    int (*CancelSearch)(void*) = nullptr;
    void (*DestroyInstance)(void*) = nullptr;
};

// The loaded search library; unloaded when the object goes away.
class CQunmnSchMng {
public:
    // "qunidsd.dll" found through admbase::getLibPath; null when it cannot
    // be loaded.
    static std::unique_ptr<CQunmnSchMng> Load();
    // Functions that live elsewhere (tests).
    explicit CQunmnSchMng(const SearchLibraryFunctions& functions) : functions_(functions) {}
    virtual ~CQunmnSchMng() = default;

    const SearchLibraryFunctions& Functions() const { return functions_; }

private:
    CQunmnSchMng(platform::DynamicLibrary library, const SearchLibraryFunctions& functions)
        : library_(std::move(library)), functions_(functions)
    {
    }

    platform::DynamicLibrary library_;
    SearchLibraryFunctions functions_;
};

using SearchLibraryLoader = std::function<std::unique_ptr<CQunmnSchMng>()>;

class CSnmpDiscovery final : public IBaseDiscovery {
public:
    explicit CSnmpDiscovery(SearchLibraryLoader loader = &CQunmnSchMng::Load) : loader_(std::move(loader)) {}
    ~CSnmpDiscovery() override;

    void search(SearchThreadContext* context) override;
    void cancel() override;

    // The search library's notify callback; context is the thread's
    // SearchThreadContext.
    static int Notify(void* context, const QUNNSCH_PRINTER_INFO* printer);

private:
    int SetCommunity(const SearchThreadContext& context);
    int RunSearch(SearchThreadContext& context);
    void Release();

    SearchLibraryLoader loader_;
    std::unique_ptr<CQunmnSchMng> library_;
    // The instance is destroyed under this lock, so that a cancel from
    // another thread never reaches a destroyed one.
    std::mutex instanceMutex_;
    void* instance_ = nullptr;
};

}  // namespace pdiscovery
