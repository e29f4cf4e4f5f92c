// The exports of libqunbcladmutil.so over the library's core, with the
// machine's settings store, folders, clock and desktop launcher. No
// exception leaves the library.

#include "src/admutil/qunbcladmutil.h"

#include <new>

#include "platform/clock.h"
#include "platform/export.h"
#include "platform/launcher.h"
#include "src/admutil/access_control.h"
#include "src/admutil/alm_session.h"
#include "src/admutil/language.h"
#include "src/admutil/number_text.h"
#include "src/admutil/web_manual.h"
#include "src/shared/comlib_log.h"

namespace {

// Result is deduced from onFailure, so that argument also fixes the return type, and the call's
// value is converted to it. Work that may throw, such as building the environment, has to sit
// inside the callable to be covered.
template <class Call, class Result>
Result Guarded(Call&& call, Result onFailure)
{
    try {
        return call();
    } catch (...) {
        COMLIB_LOG(L'e', 0, "memory allocation error.");
        return onFailure;
    }
}

}  // namespace

TVL_C_EXPORT LANGID GetLangID(const char* machineKey, const char* userKey, const char* resourceFolder,
                              const char* resourcePattern)
{
    // The fallback 1033 is 0x0409, English (United States). The cast makes Guarded return a LANGID
    // instead of an int.
    return Guarded(
        [&] {
            return admutil::GetLangID(admutil::LanguageEnvironment::FromSystem(), machineKey, userKey,
                                      resourceFolder, resourcePattern);
        },
        static_cast<LANGID>(1033));
}

TVL_C_EXPORT int WriteLanguageID(const char* userKey, LANGID lang)
{
    // The store is opened inside the lambda so that a failure there is caught too; the caller then
    // still gets 0.
    return Guarded([&] { return admutil::WriteLanguageID(platform::SettingsStore::Default(), userKey, lang); }, 0);
}

TVL_C_EXPORT int GetLanguageTla(LANGID lang, char* out, unsigned outCount)
{
    // Four bytes are the three letters and the NUL.
    if (out == nullptr || outCount < 4) {
        COMLIB_LOG(L'e', AU_E_PARAM, "GetLanguageTla failed with E_PARAM (pTla=%p,bufSize=%d)",
                   static_cast<void*>(out), static_cast<int>(outCount));
        return AU_E_PARAM;
    }
    auto code = admutil::GetLanguageCode(lang);
    if (!code) {
        COMLIB_LOG(L'e', AU_FAILED, "GetLanguageTla(%d) failed - GetLanguageCode returned error",
                   static_cast<int>(lang));
        return AU_FAILED;
    }
    // string_view::copy writes no terminator, so the NUL is added by hand afterwards.
    code->copy(out, 3);
    out[3] = '\0';
    return AU_SUCCESS;
}

TVL_C_EXPORT int GetSupportedLanguages(LANGINFO* array, unsigned* pNumInfo)
{
    return Guarded(
        [&] { return admutil::GetSupportedLanguages(admutil::LanguageEnvironment::FromSystem(), array, pNumInfo); },
        static_cast<int>(AU_FAILED));
}

TVL_C_EXPORT int StartWebManual(void* /*owner*/, const char* baseUrl, const char* separator, const char* first,
                                const char* text, const char* second, LANGID lang, const char* third,
                                const char* fourth)
{
    // An exception gives the same 0 as a browser that did not start, so callers have one failure
    // value to test.
    return Guarded(
        [&] {
            return admutil::StartWebManual(platform::DefaultLauncher(), baseUrl, separator, first, text, second,
                                           lang, third, fourth);
        },
        0);
}

// Forwards to the core and adds the system clock. The session handed out through out belongs to
// the caller until ALM_Terminate takes it back.
TVL_C_EXPORT int ALM_Initialize(CAlmDifference** out, const char* name, const char* version,
                                const char* const* countKeys, unsigned countKeyCount, const char* const* textKeys,
                                unsigned textKeyCount)
{
    return admutil::Initialize(out, name, version, countKeys, countKeyCount, textKeys, textKeyCount,
                               platform::SystemClock());
}

TVL_C_EXPORT int ALM_CountUp(CAlmDifference* s, const char* key)
{
    return admutil::CountUp(s, key);
}

TVL_C_EXPORT int ALM_SetString(CAlmDifference* s, const char* key, const char* text)
{
    return admutil::SetString(s, key, text);
}

TVL_C_EXPORT int ALM_SetCount(CAlmDifference* s, const char* key, unsigned count)
{
    return admutil::SetCount(s, key, count);
}

TVL_C_EXPORT int ALM_SetCountEx(CAlmDifference* s, const char* key, unsigned count, unsigned cap, unsigned options)
{
    return admutil::SetCountEx(s, key, count, cap, options);
}

TVL_C_EXPORT int ALM_Terminate(CAlmDifference** s)
{
    // Terminate frees the session whatever happens; only the environment
    // can still fail here.
    std::optional<admutil::AlmEnvironment> environment;
    // The exception needs no handling of its own: environment simply stays empty, and the test
    // below takes the failure path.
    try {
        environment = admutil::AlmEnvironment::FromSystem();
    } catch (...) {
    }
    // Without an environment nothing can be merged, so the session's counts are dropped. It is
    // still deleted and the caller's pointer cleared, which keeps the promise that the session
    // ends here; deleting a null *s does nothing.
    if (!environment) {
        if (s != nullptr) {
            delete *s;
            *s = nullptr;
        }
        return -1;
    }
    return admutil::Terminate(*environment, s);
}

TVL_C_EXPORT int auAddACE(const char* path, const char* sddl)
{
    // Exceptions are folded into AU_E_SECURITY, the one failure code this export has.
    return Guarded([&] { return admutil::auAddACE(path, sddl); }, static_cast<int>(AU_E_SECURITY));
}

TVL_C_EXPORT int auStringToInt(int base, unsigned kind, const char* text, void* out)
{
    // The enum values 0, 1 and 2 are the published results, so renumbering NumberResult would
    // change the interface.
    return static_cast<int>(admutil::StringToInt(base, kind, text, out));
}
