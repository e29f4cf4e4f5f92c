#include "src/pdiscovery/name_resolution.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "src/pdiscovery/printer_record.h"
#include "src/shared/comlib_log.h"
#include "src/shared/core_clock.h"

namespace pdiscovery {

namespace {

constexpr uint32_t kResolveFlagMask = 0x37;
constexpr int kResolveAttempts = 3;
constexpr std::chrono::milliseconds kTryAgainPause{500};
constexpr uint8_t kRecordFamilyV4 = 1;
constexpr uint8_t kRecordFamilyV6 = 2;

// "fe80::1" or "fe80::1%zone" (RFC 6874 zone characters).
bool SplitIpv6Literal(std::string_view text, std::string& address, std::string& zone)
{
    const size_t percent = text.find('%');
    address = std::string(text.substr(0, percent));
    zone = percent == std::string_view::npos ? std::string() : std::string(text.substr(percent + 1));
    in6_addr parsed{};
    if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
    if (percent != std::string_view::npos && zone.empty()) return false;
    for (char c : zone) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (!unreserved) return false;
    }
    return true;
}

// A host name without dots may stand in a URL's host part as it is, unless
// it holds characters that would end or change that part.
bool IsPlainHostName(std::string_view text)
{
    for (unsigned char c : text) {
        if (c <= 0x20 || c == 0x7F) return false;
        if (std::strchr("/\\?#@:[]%", c) != nullptr) return false;
    }
    return !text.empty();
}

}  // namespace

std::unique_ptr<iptracker::CNameResolver> generateResolver(const char* name)
{
    if (name == nullptr) return nullptr;
    switch (iptracker::classifyAddress(name)) {
    case iptracker::kAddressV4: return std::make_unique<iptracker::CV4Resolver>();
    case iptracker::kAddressNoDot: return std::make_unique<iptracker::CV6Resolver>();
    case iptracker::kAddressName: return std::make_unique<iptracker::CBonjourResolver>();
    default: return nullptr;
    }
}

int ResolveName(const char* name, uint32_t flags, ResolvedAddressRecord** addresses, int* count)
{
    if (name == nullptr || addresses == nullptr || count == nullptr) {
        COMLIB_LOG('e', PD_FAILED, "PDResolveName : invalid parameter.");
        return PD_FAILED;
    }
    std::unique_ptr<iptracker::CNameResolver> resolver = generateResolver(name);
    if (!resolver) {
        COMLIB_LOG('e', PD_FAILED, "PDResolveName : generateResolver(%s) failed.", name);
        return PD_FAILED;
    }
    std::vector<iptracker::ResolvedAddress> resolved;
    int result = iptracker::IPTRACK_E_RESOLVE_TRYAGAIN;
    for (int attempt = 1; attempt <= kResolveAttempts; ++attempt) {
        result = resolver->resolve(name, flags & kResolveFlagMask, &resolved);
        if (result != iptracker::IPTRACK_E_RESOLVE_TRYAGAIN) break;
        COMLIB_LOG('e', static_cast<uint32_t>(result),
                   "PDResolveName : CNameResolver::resolve(%s) returned IPTRACK_E_RESOLVE_TRYAGAIN.", name);
        if (attempt < kResolveAttempts) core::Clock().Sleep(kTryAgainPause);
    }
    resolver.reset();
    if (result == iptracker::IPTRACK_E_RESOLVE_TRYAGAIN) return PD_FAILED;
    if (result == iptracker::IPTRACK_E_RESOLVE_NOTFOUND) return PD_NOT_FOUND;
    if (result != iptracker::IPTRACK_S_OK) {
        COMLIB_LOG('i', static_cast<uint32_t>(result), "PDResolveName : CNameResolver::resolve(%s) failed.", name);
        return PD_FAILED;
    }

    auto* records = static_cast<ResolvedAddressRecord*>(std::calloc(resolved.size() + 1, sizeof(ResolvedAddressRecord)));
    if (records == nullptr) {
        COMLIB_LOG('e', PD_FAILED, "PDResolveName : memory shortage.");
        *addresses = nullptr;
        return PD_FAILED;
    }
    int used = 0;
    for (const iptracker::ResolvedAddress& address : resolved) {
        ResolvedAddressRecord& record = records[used];
        if (!CopyToField(address.address, record.address)) {
            COMLIB_LOG('e', 0, "PDResolveName : wcscpy_s failed.");
            continue;
        }
        record.family = address.family == iptracker::kFamilyV4 ? kRecordFamilyV4 : kRecordFamilyV6;
        record.port = address.port;
        record.scopeId = address.scope;
        ++used;
    }
    records[used] = ResolvedAddressRecord{};
    *addresses = records;
    *count = used;
    return PD_FOUND;
}

void ReleaseAddr(void* addresses)
{
    std::free(addresses);
}

int GetAdminUrl(const char* address, char* url, uint32_t urlSize)
{
    if (address == nullptr || address[0] == '\0' || url == nullptr || urlSize == 0) return PD_FAILED;
    std::string text;
    switch (iptracker::classifyAddress(address)) {
    case iptracker::kAddressV4: text = std::string("http://") + address + "/"; break;
    case iptracker::kAddressNoDot: {
        // Only an IPv6 literal goes between brackets (its zone introduced
        // by "%25"); a host name without dots stands as it is.
        std::string literal;
        std::string zone;
        if (SplitIpv6Literal(address, literal, zone)) {
            text = "http://[" + literal + (zone.empty() ? "" : "%25" + zone) + "]/";
        } else if (IsPlainHostName(address)) {
            text = std::string("http://") + address + "/";
        } else {
            return PD_FAILED;
        }
        break;
    }
    case iptracker::kAddressName: COMLIB_LOG('e', 0, "splitBonjourName() failed."); return PD_FAILED;
    default: return PD_FAILED;
    }
    if (text.size() >= urlSize) return 4;
    std::memcpy(url, text.c_str(), text.size() + 1);
    return PD_FOUND;
}

}  // namespace pdiscovery
