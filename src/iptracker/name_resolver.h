#pragma once

// Printer address resolution: the class of an address text, the resolver
// that goes with it, name-to-address and address-to-name lookups over the
// system's name service.

#include <netdb.h>
#include <sys/socket.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace iptracker {

// Result codes of the resolvers.
enum : int {
    IPTRACK_S_OK = 0,
    IPTRACK_E_INVALIDARG = 1,
    IPTRACK_E_OUTOFMEMORY = 2,
    IPTRACK_E_NOTSUPPORTED = 30,       // not resolvable or not supported
    IPTRACK_E_RESOLVE_TRYAGAIN = 31,   // temporary failure of the name service
    IPTRACK_E_RESOLVE_NOTFOUND = 32,   // no such name, or no address
};

// Resolve options (bit set).
enum : uint32_t {
    IPTRACK_OPTION_V4 = 0x1,
    IPTRACK_OPTION_V6 = 0x2,
    IPTRACK_OPTION_ONE = 0x4,
    IPTRACK_OPTION_NO_ADDRCONFIG = 0x10,
    IPTRACK_OPTION_ANY_FAMILY = 0x20,
};

// Address families as the original records number them.
inline constexpr uint8_t kFamilyV4 = 2;
inline constexpr uint8_t kFamilyV6 = 23;

enum AddressClass : int { kAddressV4 = 0, kAddressNoDot = 1, kAddressName = 2 };

struct ResolvedAddress {
    uint8_t family = 0;    // kFamilyV4 or kFamilyV6
    std::string address;   // numeric form, no port, no scope
    uint32_t scope = 0;    // IPv6 scope identifier, 0 for IPv4
    uint16_t port = 0;     // as it stands in the socket address (network order)
};

// 0: four dot-separated groups of one to three decimal digits (no range
// check); 1: otherwise a text without "."; 2: anything else.
int classifyAddress(std::string_view address);

// The system's name service, replaceable for tests (a temporary failure
// cannot be provoked otherwise).
class NameService {
public:
    virtual ~NameService() = default;
    virtual int GetAddrInfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) = 0;
    virtual void FreeAddrInfo(addrinfo* list) = 0;
    virtual int GetNameInfo(const sockaddr* address, socklen_t length, char* host, socklen_t hostLength,
                            char* service, socklen_t serviceLength, int flags) = 0;
};

NameService& SystemNameService();
// nullptr restores the system's service.
void SetNameServiceForTesting(NameService* service);

class CNameResolver {
public:
    CNameResolver();
    virtual ~CNameResolver();
    CNameResolver(const CNameResolver&) = delete;
    CNameResolver& operator=(const CNameResolver&) = delete;

    virtual int resolve(const char* name, uint32_t options, std::vector<ResolvedAddress>* out);
    virtual std::string reverse(const char* address, uint32_t scope);
    virtual int resolveService(const char* name, const char* service, std::string* value);
    virtual int LookupPrinterService(const char* name, std::string* value, int check);
    virtual bool ToSocketAddress(sockaddr_storage* out, socklen_t* length, const char* address, uint32_t scope) = 0;
    virtual uint32_t GetFamilyMask();
};

class CV4Resolver : public CNameResolver {
public:
    bool ToSocketAddress(sockaddr_storage* out, socklen_t* length, const char* address, uint32_t scope) override;
};

class CV6Resolver : public CNameResolver {
public:
    bool ToSocketAddress(sockaddr_storage* out, socklen_t* length, const char* address, uint32_t scope) override;
};

// Names of the network-service discovery are not resolvable here: resolve
// reports IPTRACK_E_NOTSUPPORTED.
class CBonjourResolver : public CNameResolver {
public:
    int resolve(const char* name, uint32_t options, std::vector<ResolvedAddress>* out) override;
    std::string reverse(const char* address, uint32_t scope) override;
    bool ToSocketAddress(sockaddr_storage* out, socklen_t* length, const char* address, uint32_t scope) override;
};

}  // namespace iptracker
