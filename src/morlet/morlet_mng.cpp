/*
 * Drives the printer transport through a library loaded at run time, looking up each exported
 * function by name just before calling it. Initialize loads the library and opens a session;
 * SendCommand needs both and hands the session on with a merged option word. Terminate ends the
 * session but leaves the library loaded until the destructor closes it. CreateXMLfromCmdSpec
 * stands apart from this state, and MapMorletErrorCode translates transport codes into the
 * resultcode numbering.
 */
#include "src/morlet/morlet_mng.h"

#include <cerrno>
#include <filesystem>

#include "src/shared/admbase.h"
#include "src/shared/comlib_log.h"

namespace {

constexpr const char* kTransportName = "qunbclmorlet.dll";

}  // namespace

// Codes from 9 up cannot pass through unchanged, because resultcode gives some of those numbers
// other meanings: 9 is kBufferTooSmall there, so transport code 9 becomes 12.
uint32_t MapMorletErrorCode(int transportCode)
{
    switch (transportCode) {
    case 0: case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8:
        return static_cast<uint32_t>(transportCode);
    case 9: return resultcode::kTransport9;
    case 10: return resultcode::kTransport10;
    case 11: return resultcode::kTransport11;
    case 12: return resultcode::kDataTimeout;
    case 13: return resultcode::kTransport13;
    default:
        COMLIB_LOG('e', static_cast<uint32_t>(transportCode), "Illegal morletErrorCode. [%d]", transportCode);
        return resultcode::kFailure;
    }
}

// The session must end before Close, since Terminate looks up its function in the loaded library.
// Called from a destructor, the virtual Terminate resolves to this class's version, not to a
// derived override.
CMorletMng::~CMorletMng()
{
    if (session_ != nullptr) Terminate();
    library_.Close();
}

bool CMorletMng::Initialize(const TransportConnectData* connect, uint32_t connectionWord, const char* service,
                            const char* operation)
{
    COMLIB_LOG('d', 0, "CMorletMng::Initialize(conninfo %#08X %s %s)", connectionWord,
               service != nullptr ? service : "(null)", operation != nullptr ? operation : "(null)");
    // A repeated call keeps the open session, ignores the new arguments and still reports success.
    if (session_ != nullptr) {
        COMLIB_LOG('e', 0, "CMorletMng::Initialize called more than once.");
        return true;
    }
    // The library can be loaded without a session, after Terminate or after an earlier call that
    // failed past the load. It is then reused instead of loaded again.
    if (library_.IsLoaded()) {
        COMLIB_LOG('e', 0, "CMorletMng::Initialize unexpected status.");
    } else {
        std::filesystem::path path;
        if (!admbase::getLibPath(kTransportName, path)) {
            COMLIB_LOG('e', 0, "getLibPath() failed. dllPath[%s]", path.c_str());
            return false;
        }
        if (!library_.Load(path)) {
            COMLIB_LOG('e', 0, "LoadLibrary() failed. path[%s]", path.c_str());
            return false;
        }
    }
    auto* initialize = reinterpret_cast<PFN_Initialize>(library_.Symbol("Initialize"));
    if (initialize == nullptr) {
        COMLIB_LOG('e', 0, "GetProcAddress(DLL_FUNC_INITIALIZE) failed.");
        return false;
    }
    void* session = initialize(connect, connectionWord, service, operation);
    if (session == nullptr) {
        COMLIB_LOG('e', 0, "pInitialize() failed.");
        return false;
    }
    // Assigned only on success, so a non-null session_ tells the other methods that a session was
    // opened.
    session_ = session;
    return true;
}

void CMorletMng::Terminate()
{
    if (!library_.IsLoaded()) {
        COMLIB_LOG('e', 0, "m_dllHandle is NULL.");
        return;
    }
    auto* terminate = reinterpret_cast<PFN_Terminate>(library_.Symbol("Terminate"));
    if (terminate == nullptr) {
        COMLIB_LOG('e', 0, "GetProcAddress(DLL_FUNC_TERMINATE) failed.");
        return;
    }
    terminate(session_);
    session_ = nullptr;
}

// The low 16 bits of the source are cleared first so that stale bits cannot mix with the merged
// fields. With source 0x12345678, attempt 2 and extension value 3 the result is 0x12340000 | 0x2 |
// 0xC0 = 0x123400C2.
uint64_t CMorletMng::BuildOptionWord(uint64_t optionSource, uint32_t attempt, uint16_t extensionValue)
{
    uint64_t word = optionSource & 0xFFFFFFFFFFFF0000ull;
    word |= attempt & QMORLET_OPTION_ATTEMPT_MASK;
    word |= static_cast<uint64_t>(extensionValue) << QMORLET_OPTION_EXTENSION_SHIFT;
    return word;
}

int CMorletMng::SendCommand(const TransportConnectData* connect, const TransportRetryPair* retry,
                            uint64_t optionSource, uint32_t attempt, uint16_t extensionValue, const cmdspec_t* spec,
                            const TransportNamespace* namespaces, uint32_t namespaceCount, const void*,
                            cmdspec_t** responses, uint32_t* responseCount, const TransportCallbackOption* callbacks,
                            uint32_t callbackCount)
{
    if (session_ == nullptr || !library_.IsLoaded()) {
        COMLIB_LOG('e', 0, "Initialize not called:hmorlet=%p, hdll=%p.", session_,
                   library_.IsLoaded() ? static_cast<void*>(&library_) : nullptr);
        return QMORLET_E_FAILED;
    }
    auto* send = reinterpret_cast<PFN_SendCommand>(library_.Symbol("SendCommand"));
    if (send == nullptr) {
        COMLIB_LOG('e', static_cast<uint32_t>(errno), "failed to get procaddress for SendCommand.");
        return QMORLET_E_FAILED;
    }
    // The transport gets the address of this local, so the word is valid only until the call
    // returns. It also gets the address of responseExpected_, which ResponseExpected() reads and
    // which starts as 1.
    const uint64_t option = BuildOptionWord(optionSource, attempt, extensionValue);
    return send(connect, retry, &option, spec, namespaces, namespaceCount, responses, responseCount,
                &responseExpected_, session_, callbacks, callbackCount);
}

int CMorletMng::CreateXMLfromCmdSpec(const cmdspec_t* document, char* buffer, uint32_t bufferSize,
                                     uint32_t* outSize, const TransportNamespace* namespaces,
                                     uint32_t namespaceCount)
{
    std::filesystem::path path;
    // A local library object keeps this static function independent of any instance, its session
    // and its library_.
    platform::DynamicLibrary library;
    if (!admbase::getLibPath(kTransportName, path)) {
        COMLIB_LOG('e', 0, "getLibPath() failed. dllPath[%s]", path.c_str());
        COMLIB_LOG('e', 0, "dll load error.");
        return QMORLET_E_FAILED;
    }
    if (!library.Load(path)) {
        COMLIB_LOG('e', 0, "dll load error.");
        return QMORLET_E_FAILED;
    }
    auto* create = reinterpret_cast<PFN_CreateXMLfromCmdSpec>(library.Symbol("CreateXMLfromCmdSpec"));
    if (create == nullptr) {
        COMLIB_LOG('e', 0, "GetProcAddress failed:CreateXMLfromCmdSpec");
        return QMORLET_E_FAILED;
    }
    return create(document, buffer, bufferSize, outSize, namespaces, namespaceCount);
}
