/*
 * Turns names into lists of IPv4 and IPv6 addresses, and address texts back into names, through a
 * replaceable wrapper around getaddrinfo and getnameinfo. A forward lookup asks for both families
 * at once, filters the answer by option bits and family mask, and copies what is left into the
 * caller's vector. A reverse lookup first needs ToSocketAddress to parse the text for its family.
 * The Bonjour resolver answers without any lookup. The service pointer is shared by the whole
 * process, so change it only between lookups: a result list must be freed by the service that made
 * it.
 */
#include "src/iptracker/name_resolver.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "src/shared/comlib_log.h"

namespace iptracker {

namespace {

class SystemService final : public NameService {
public:
    int GetAddrInfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) override
    {
        return ::getaddrinfo(node, service, hints, result);
    }
    void FreeAddrInfo(addrinfo* list) override { ::freeaddrinfo(list); }
    int GetNameInfo(const sockaddr* address, socklen_t length, char* host, socklen_t hostLength, char* service,
                    socklen_t serviceLength, int flags) override
    {
        return ::getnameinfo(address, length, host, hostLength, service, serviceLength, flags);
    }
};

// Null means the system service. The pointer is not owned: nothing here deletes the object it
// refers to.
std::atomic<NameService*> g_service{nullptr};

NameService& Service()
{
    // Loaded once into a local, so the null test and the dereference see the same pointer even if
    // another thread stores a new one between them.
    NameService* service = g_service.load();
    return service != nullptr ? *service : SystemNameService();
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Numeric text of a raw address of the family; empty on failure.
std::string AddressToText(int family, const void* raw)
{
    if (raw == nullptr) {
        COMLIB_LOG('e', 0, "inet_ntop:invalid parameter.");
        return {};
    }
    // The longest IPv6 text needs 46 bytes with its terminator, so 65 is enough for both families.
    char text[65] = {};
    if (::inet_ntop(family, raw, text, sizeof text) == nullptr) {
        COMLIB_LOG('e', static_cast<uint32_t>(errno), "WSAAddressToStringW failed.");
        return {};
    }
    return text;
}

// Folds the resolver's codes into the caller's: a missing name and a name without usable addresses
// both become "not found", while a temporary failure stays apart so that a caller can retry. Other
// codes, such as EAI_FAIL, end as "not supported".
int MapLookupError(int error)
{
    switch (error) {
    case EAI_MEMORY: return IPTRACK_E_OUTOFMEMORY;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return IPTRACK_E_RESOLVE_NOTFOUND;
    case EAI_AGAIN: return IPTRACK_E_RESOLVE_TRYAGAIN;
    default: return IPTRACK_E_NOTSUPPORTED;
    }
}

}  // namespace

NameService& SystemNameService()
{
    // Built on first use, which C++ makes thread-safe, so it works even when called during static
    // initialisation.
    static SystemService service;
    return service;
}

// Passing null restores the system service. The given object must outlive every lookup that may
// use it.
void SetNameServiceForTesting(NameService* service)
{
    g_service.store(service);
}

int classifyAddress(std::string_view address)
{
    // ^(\d{1,3}\.){3}\d{1,3}$
    int result = kAddressV4;
    size_t i = 0;
    for (int group = 0; group < 4 && result == kAddressV4; ++group) {
        size_t digits = 0;
        // Reads up to four digits so that a group that is too long shows up: "1234.1.1.1" stops
        // with digits at 4 and is rejected below.
        while (i < address.size() && IsDigit(address[i]) && digits < 4) {
            ++i;
            ++digits;
        }
        if (digits == 0 || digits > 3) result = -1;
        else if (group < 3) {
            if (i < address.size() && address[i] == '.') ++i;
            else result = -1;
        }
    }
    if (result == kAddressV4 && i != address.size()) result = -1;
    if (result != kAddressV4) result = address.find('.') == std::string_view::npos ? kAddressNoDot : kAddressName;
    COMLIB_LOG('d', static_cast<uint32_t>(result), "classifyAddress() returned.");
    return result;
}

CNameResolver::CNameResolver() = default;

// The socket library needs no start or release here.
CNameResolver::~CNameResolver() = default;

uint32_t CNameResolver::GetFamilyMask()
{
    return 0xFFFFFFFFu;
}

// Clears the vector before the lookup, so a failed call leaves no old entries. Success means at
// least one entry; a lookup that worked but had everything filtered out returns "not found".
int CNameResolver::resolve(const char* name, uint32_t options, std::vector<ResolvedAddress>* out)
{
    if (name == nullptr || out == nullptr) {
        COMLIB_LOG('e', 0, "CNameResolver::resolve:invalid parameter.");
        return IPTRACK_E_INVALIDARG;
    }
    COMLIB_LOG('d', 0, "CNameResolver::resolve called for tracking name %s and option 0x%08x.", name, options);
    out->clear();

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo may list the same address once for each type.
    hints.ai_socktype = SOCK_STREAM;
    // AI_ADDRCONFIG leaves out families for which the host has no configured address; the option
    // turns that off.
    if ((options & IPTRACK_OPTION_NO_ADDRCONFIG) == 0) hints.ai_flags = AI_ADDRCONFIG;

    addrinfo* list = nullptr;
    int error = Service().GetAddrInfo(name, nullptr, &hints, &list);
    int failure = IPTRACK_S_OK;
    if (error != 0) {
        COMLIB_LOG('e', static_cast<uint32_t>(error), "ugetaddrinfo failed.");
        failure = MapLookupError(error);
        list = nullptr;
    } else {
        // The option bypasses only the resolver's own mask. The V4 and V6 bits in options still
        // decide, so with neither set no entry passes.
        uint32_t mask = (options & IPTRACK_OPTION_ANY_FAMILY) != 0 ? 0xFFFFFFFFu : GetFamilyMask();
        COMLIB_LOG('d', 0, "ugetaddrinfo called , getting data were as follows.");
        for (const addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
            if (entry->ai_addr == nullptr) continue;
            // The length is checked before the cast, so a short address record is never read as a
            // full sockaddr_in.
            if (entry->ai_family == AF_INET && (options & mask & IPTRACK_OPTION_V4) != 0 &&
                entry->ai_addrlen >= sizeof(sockaddr_in)) {
                const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
                ResolvedAddress address;
                address.family = kFamilyV4;
                address.address = AddressToText(AF_INET, &v4->sin_addr);
                // Copied as it stands, in network byte order.
                address.port = v4->sin_port;
                COMLIB_LOG('d', 0, "IPTRACK_V4 DATA: ipaddress %s port %d", address.address.c_str(), address.port);
                out->push_back(std::move(address));
            } else if (entry->ai_family == AF_INET6 && (options & mask & IPTRACK_OPTION_V6) != 0 &&
                       entry->ai_addrlen >= sizeof(sockaddr_in6)) {
                const auto* v6 = reinterpret_cast<const sockaddr_in6*>(entry->ai_addr);
                ResolvedAddress address;
                address.family = kFamilyV6;
                address.address = AddressToText(AF_INET6, &v6->sin6_addr);
                address.scope = v6->sin6_scope_id;
                address.port = v6->sin6_port;
                COMLIB_LOG('d', 0, "IPTRACK_V6 DATA: ipaddress %s port %d", address.address.c_str(), address.port);
                out->push_back(std::move(address));
            }
        }
        Service().FreeAddrInfo(list);
    }

    if ((options & IPTRACK_OPTION_ONE) != 0 && out->size() > 1) {
        const uint32_t both = IPTRACK_OPTION_V4 | IPTRACK_OPTION_V6;
        // With both families wanted, the first V4 entry wins over the order of the answer: V6 a,
        // V4 b, V4 c leaves b. If only one family was asked for, the top entry stays.
        if ((options & both) == both) {
            auto first4 = out->end();
            for (auto it = out->begin(); it != out->end(); ++it) {
                if (it->family == kFamilyV4) {
                    first4 = it;
                    break;
                }
            }
            if (first4 != out->end()) {
                // A copy is needed because assign must not be given a reference to an element of
                // the vector it replaces.
                ResolvedAddress keep = *first4;
                COMLIB_LOG('d', 0, "V4 address data was found: ipaddress %s port %d", keep.address.c_str(),
                           keep.port);
                out->assign(1, keep);
            } else {
                COMLIB_LOG('d', 0, "Leaving the top data because V4 address data was not found.");
                out->resize(1);
            }
        } else {
            COMLIB_LOG('d', 0, "Leaving the top data.");
            out->resize(1);
        }
    }

    if (failure != IPTRACK_S_OK) return failure;
    return out->empty() ? IPTRACK_E_RESOLVE_NOTFOUND : IPTRACK_S_OK;
}

// Gives an empty string on failure. An address without a known name is no failure: NI_NAMEREQD is
// not set, so getnameinfo returns its numeric text.
std::string CNameResolver::reverse(const char* address, uint32_t scope)
{
    if (address == nullptr) {
        COMLIB_LOG('e', 0, "CNameResolver::reverse:invalid parameter.");
        return {};
    }
    sockaddr_storage socketAddress{};
    socklen_t length = 0;
    if (!ToSocketAddress(&socketAddress, &length, address, scope)) return {};
    char host[NI_MAXHOST > 1025 ? NI_MAXHOST : 1025] = {};
    int error = Service().GetNameInfo(reinterpret_cast<const sockaddr*>(&socketAddress), length, host, sizeof host,
                                      nullptr, 0, NI_NOFQDN);
    if (error != 0) {
        COMLIB_LOG('e', static_cast<uint32_t>(error), "GetNameInfo failed.");
        return {};
    }
    return host;
}

int CNameResolver::resolveService(const char*, const char*, std::string*)
{
    return IPTRACK_E_NOTSUPPORTED;
}

// Reports "not supported" whatever resolveService returns; that result goes only to the log. A
// zero check is refused before the call.
int CNameResolver::LookupPrinterService(const char* name, std::string* value, int check)
{
    if (check == 0) {
        COMLIB_LOG('e', 0, "invalid parameter.");
        return IPTRACK_E_INVALIDARG;
    }
    int result = resolveService(name, "_printer._tcp", value);
    COMLIB_LOG('e', static_cast<uint32_t>(result), "resolveService() failed.");
    return IPTRACK_E_NOTSUPPORTED;
}

// The scope is ignored, as IPv4 has none. The outputs are written only after the text has parsed,
// so a failure leaves them untouched.
bool CV4Resolver::ToSocketAddress(sockaddr_storage* out, socklen_t* length, const char* address, uint32_t)
{
    if (out == nullptr || length == nullptr || address == nullptr) return false;
    if (std::strlen(address) > 64) {
        COMLIB_LOG('e', 0, "wcstombs_s failed.");
        return false;
    }
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    // A text that is no dotted address gives no socket address (rather than
    // the broadcast address, which would make a lookup of something else).
    if (::inet_pton(AF_INET, address, &v4.sin_addr) != 1) return false;
    // Clears the whole storage first, since sockaddr_in fills only its beginning.
    std::memset(out, 0, sizeof *out);
    std::memcpy(out, &v4, sizeof v4);
    *length = sizeof v4;
    return true;
}

bool CV6Resolver::ToSocketAddress(sockaddr_storage* out, socklen_t* length, const char* address, uint32_t scope)
{
    if (out == nullptr || length == nullptr || address == nullptr) return false;
    // Accept the forms the platform's parser takes: "[addr]", "[addr]:port",
    // "addr%zone"; the port and the zone are replaced below.
    std::string text(address);
    if (!text.empty() && text.front() == '[') {
        size_t close = text.find(']');
        // "[fe80::1%eth0]:80" has close at 13, so 12 characters are kept, "fe80::1%eth0", and the
        // zone step leaves "fe80::1". Without a closing bracket the text becomes empty and is
        // refused below.
        text = close == std::string::npos ? std::string() : text.substr(1, close - 1);
    }
    if (size_t zone = text.find('%'); zone != std::string::npos) text.erase(zone);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    if (text.empty() || ::inet_pton(AF_INET6, text.c_str(), &v6.sin6_addr) != 1) {
        COMLIB_LOG('e', static_cast<uint32_t>(EINVAL), "WSAStringToAddress failed.");
        return false;
    }
    v6.sin6_port = 0;
    v6.sin6_flowinfo = 0;
    // The zone comes only from the scope argument; one written in the text has been cut off.
    v6.sin6_scope_id = scope;
    std::memset(out, 0, sizeof *out);
    std::memcpy(out, &v6, sizeof v6);
    *length = sizeof v6;
    return true;
}

// Valid arguments still end in "not supported", with the vector emptied and the name only logged.
int CBonjourResolver::resolve(const char* name, uint32_t, std::vector<ResolvedAddress>* out)
{
    if (name == nullptr || out == nullptr) {
        COMLIB_LOG('e', 0, "CBonjourResolver::resolve:invalid parameter.");
        return IPTRACK_E_INVALIDARG;
    }
    out->clear();
    COMLIB_LOG('e', 0, "splitBonjourName(%s) failed.", name);
    return IPTRACK_E_NOTSUPPORTED;
}

std::string CBonjourResolver::reverse(const char*, uint32_t)
{
    return {};
}

bool CBonjourResolver::ToSocketAddress(sockaddr_storage*, socklen_t*, const char*, uint32_t)
{
    return false;
}

}  // namespace iptracker
