#include "common/foundation/verinfo.h"

#include "common/foundation/app_log.h"
#include "tvl_version.h"

namespace {

constexpr const char* kCopyrightName = "LegalCopyright";

#define VERINFO_LOG(...) WriteAppLog(APP_LOG_ERROR, __FILE__, __LINE__, 0, "app", "", __VA_ARGS__)

}  // namespace

const VersionResource& ProgramVersionResource()
{
    // Built on the first call and kept until the program ends, so the returned reference can be
    // held.
    static const VersionResource resource{{{kCopyrightName, TVL_LEGAL_COPYRIGHT}}};
    return resource;
}

bool QueryVersionString(const VersionResource* versionData, std::string& out)
{
    if (versionData == nullptr) {
        VERINFO_LOG("pFileVersionInfo is NULL.");
        return false;
    }
    auto found = versionData->strings.find(kCopyrightName);
    if (found == versionData->strings.end()) {
        VERINFO_LOG("VerQueryValue() failed. stringFileInfoTypeStr[%s]", kCopyrightName);
        return false;
    }
    // `out` is written only on success; both failures leave it untouched.
    out = found->second;
    return true;
}

bool viGetInfoString(std::string& out)
{
    return QueryVersionString(&ProgramVersionResource(), out);
}
