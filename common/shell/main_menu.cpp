/*
 * Assembles the web manual request from the registry, the installed version and the caller's
 * language.
 */
#include "common/shell/main_menu.h"

#include "common/foundation/registry_settings.h"

namespace {

constexpr const char* kRegWebManualUrl = "WebManualUrl";
constexpr const char* kDefaultWebManualUrl = "https://manual.oxlen.example/redirect?";

}  // namespace

WebManualRequest MainWindowWebManual(LANGID language)
{
    WebManualRequest request;
    // A value that is present but empty also falls back, so the base address is never empty.
    if (!ReadRegString(platform::Hive::LocalMachine, kProductMachineKey, kRegWebManualUrl, &request.baseUrl) ||
        request.baseUrl.empty())
        request.baseUrl = kDefaultWebManualUrl;
    request.versionPart = "SFV=" + ReadAppVersion();
    request.language = language;
    return request;
}
