#include "common/foundation/ui_language.h"

#include <atomic>

#include "common/model/media_name.h"

namespace {

// Read by worker threads while the shell may still set it.
std::atomic<int32_t> g_uiLanguageId{LANGUAGE_EN};

}  // namespace

int32_t GetCurrentUiLanguageId()
{
    return g_uiLanguageId.load(std::memory_order_relaxed);
}

void SetCurrentUiLanguageId(int32_t languageId)
{
    g_uiLanguageId.store(languageId, std::memory_order_relaxed);
}
