#pragma once

// Binding to the printer transport library: loads it, owns one transport
// session for one command sequence run, and maps its codes to the result
// codes of the service libraries.

#include <cstdint>
#include <memory>

#include "outside/transport/qunbclmorlet.h"
#include "platform/module_loader.h"

// Result codes of every printer-facing function of the service libraries.
// Each library adds the codes of its own functions.
namespace resultcode {
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kFailure = 1;
inline constexpr uint32_t kBusy = 2;               // also transport code 2
inline constexpr uint32_t kTimeout = 4;            // transport code 4; retried
inline constexpr uint32_t kNullArgument = 6;       // also transport code 6
inline constexpr uint32_t kNoMemory = 7;           // also transport code 7
inline constexpr uint32_t kUnexpectedResponse = 8; // also transport code 8
inline constexpr uint32_t kBufferTooSmall = 9;
inline constexpr uint32_t kValueMissing = 10;
inline constexpr uint32_t kValueEmpty = 11;
inline constexpr uint32_t kTransport9 = 12;
inline constexpr uint32_t kNgNoDetail = 15;
inline constexpr uint32_t kNgParameterError = 16;
inline constexpr uint32_t kNgAuthenticationError = 17;
inline constexpr uint32_t kNgAuthenticationSettingRequired = 18;
inline constexpr uint32_t kNgOutOfRange = 19;
inline constexpr uint32_t kNgSuspended = 20;
inline constexpr uint32_t kNgDeviceUseOtherJob = 21;
inline constexpr uint32_t kNgWakeup = 22;
inline constexpr uint32_t kNgIllegalJobId = 23;
inline constexpr uint32_t kNgNotSupported = 25;
inline constexpr uint32_t kTransport10 = 27;
inline constexpr uint32_t kNgInitializing = 28;
inline constexpr uint32_t kNgShuttingDown = 29;
inline constexpr uint32_t kTransport11 = 30;
inline constexpr uint32_t kWriteNoFolder = 31;
inline constexpr uint32_t kDataTimeout = 32;       // transport code 12; retried
inline constexpr uint32_t kWriteFileExists = 33;
inline constexpr uint32_t kWriteAccessDenied = 34;
inline constexpr uint32_t kWriteDiskFull = 35;
inline constexpr uint32_t kTransport13 = 36;
inline constexpr uint32_t kResolveNotFound = 0x10025;   // 65573
inline constexpr uint32_t kResolveTryAgain = 0x10026;   // 65574
inline constexpr uint32_t kResolveFailed = 0x10027;     // 65575
}  // namespace resultcode

// Transport code → result code: 0–8 unchanged, 9 → 12, 10 → 27, 11 → 30,
// 12 → 32, 13 → 36; anything else is logged and gives 1.
uint32_t MapMorletErrorCode(int transportCode);

class CMorletMng {
public:
    CMorletMng() = default;
    virtual ~CMorletMng();
    CMorletMng(const CMorletMng&) = delete;
    CMorletMng& operator=(const CMorletMng&) = delete;

    // Loads the transport (once) and opens the session (once).
    virtual bool Initialize(const TransportConnectData* connect, uint32_t connectionWord, const char* service,
                            const char* operation);
    virtual void Terminate();

    // One command. The option word keeps the upper 16 bits of the low half
    // and the high half of `optionSource`; the attempt number (bits 0–5) and
    // the extension value (from bit 6) are merged in. `reserved` is unused.
    int SendCommand(const TransportConnectData* connect, const TransportRetryPair* retry, uint64_t optionSource,
                    uint32_t attempt, uint16_t extensionValue, const cmdspec_t* spec,
                    const TransportNamespace* namespaces, uint32_t namespaceCount, const void* reserved,
                    cmdspec_t** responses, uint32_t* responseCount, const TransportCallbackOption* callbacks,
                    uint32_t callbackCount);

    // Loads a copy of the transport for this one call.
    static int CreateXMLfromCmdSpec(const cmdspec_t* document, char* buffer, uint32_t bufferSize,
                                    uint32_t* outSize, const TransportNamespace* namespaces,
                                    uint32_t namespaceCount);

    static uint64_t BuildOptionWord(uint64_t optionSource, uint32_t attempt, uint16_t extensionValue);

    // The loaded transport (for freeing responses), or null.
    platform::DynamicLibrary* Library() { return library_.IsLoaded() ? &library_ : nullptr; }
    void* Session() const { return session_; }
    bool ResponseExpected() const { return responseExpected_ != 0; }

private:
    platform::DynamicLibrary library_;
    uint8_t responseExpected_ = 1;
    void* session_ = nullptr;
};
