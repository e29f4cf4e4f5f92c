/*
 * Resolves printer names to address records and builds the URL of a printer's web page from an
 * address text. ResolveName picks a resolver by the form of the text, retries temporary failures,
 * and copies the results into a C array that the caller gives back through ReleaseAddr.
 * GetAdminUrl does no lookup: it only checks the text, encodes it as a URL host and writes it to
 * the caller's buffer.
 */
#include "src/pdiscovery/name_resolution.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"
#include "src/pdiscovery/printer_record.h"
#include "src/shared/comlib_log.h"
#include "src/shared/core_clock.h"

namespace pdiscovery {

namespace {

// The union of the five IPTRACK_OPTION bits, 0x1 + 0x2 + 0x4 + 0x10 + 0x20; other caller bits,
// such as 0x8, are dropped before the resolver sees them.
constexpr uint32_t kResolveFlagMask = 0x37;
constexpr int kResolveAttempts = 3;
constexpr std::chrono::milliseconds kTryAgainPause{500};
// Records number the families differently from the resolvers: 2 means IPv6 here but is kFamilyV4
// there, so the value must be translated, not copied.
constexpr uint8_t kRecordFamilyV4 = 1;
constexpr uint8_t kRecordFamilyV6 = 2;

bool IsUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The bracketed host of an IPv6 literal, "fe80::1" or "fe80::1%zone"; an
// IPv4-mapped address ("::ffff:192.0.2.1") is one too. The zone is
// introduced by "%25" in a URL; a zone that already starts so (and is not
// an interface number) is taken as encoded. Zone characters outside the
// unreserved set cannot stand there.
bool Ipv6LiteralHost(std::string_view text, std::string& host)
{
    const size_t percent = text.find('%');
    const std::string address(text.substr(0, percent));
    in6_addr parsed{};
    if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1) return false;
    if (percent == std::string_view::npos) {
        host = "[" + address + "]";
        return true;
    }
    // Both "fe80::1%eth0" and "fe80::1%25eth0" give "[fe80::1%25eth0]". An all-digit zone is kept
    // whole, so "%25" means interface 25 and becomes "%2525".
    std::string_view zone = text.substr(percent + 1);
    const bool number = zone.find_first_not_of("0123456789") == std::string_view::npos;
    if (zone.size() > 2 && zone.substr(0, 2) == "25" && !number) zone.remove_prefix(2);
    if (zone.empty()) return false;
    for (unsigned char c : zone) {
        if (!IsUnreserved(c)) return false;
    }
    host = "[" + address + "%25" + std::string(zone) + "]";
    return true;
}

// A host name without dots: unreserved characters stand as they are, the
// bytes of other UTF-8 characters are percent-encoded; any other character
// (a delimiter, a quote, a blank, a control) cannot be part of a host.
bool PlainHostName(std::string_view text, std::string& host)
{
    if (text.empty() || !platform::IsValidUtf8(text)) return false;
    static const char kHex[] = "0123456789ABCDEF";
    host.clear();
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and fail
    // the range test below. "ü" is the bytes C3 BC and becomes "%C3%BC". On failure host may hold
    // a partial result.
    for (unsigned char c : text) {
        if (IsUnreserved(c)) {
            host += static_cast<char>(c);
        } else if (c >= 0x80) {
            host += '%';
            host += kHex[c >> 4];
            host += kHex[c & 0xF];
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

// The choice rests on the form of the text alone, so a plain name without dots, such as
// "printer1", also gets the IPv6 resolver.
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
    // Only a temporary failure is repeated; any other result ends the loop at once. No pause
    // follows the last attempt, so at most two pauses, one second in total, are added.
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

    // The extra element holds the all-zero record that ends the array; it also keeps the
    // allocation size above zero when nothing was resolved.
    auto* records = static_cast<ResolvedAddressRecord*>(std::calloc(resolved.size() + 1, sizeof(ResolvedAddressRecord)));
    if (records == nullptr) {
        COMLIB_LOG('e', PD_FAILED, "PDResolveName : memory shortage.");
        *addresses = nullptr;
        return PD_FAILED;
    }
    int used = 0;
    for (const iptracker::ResolvedAddress& address : resolved) {
        // The index advances only after a successful copy, so an address too long for its field
        // leaves no gap: the next one reuses the slot.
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
    // Clears whatever a skipped address may have left in this slot. The terminator is not included
    // in the count.
    records[used] = ResolvedAddressRecord{};
    *addresses = records;
    *count = used;
    return PD_FOUND;
}

// Pairs with the calloc in ResolveName; null is accepted, as free ignores it.
void ReleaseAddr(void* addresses)
{
    std::free(addresses);
}

int GetAdminUrl(const char* address, char* url, uint32_t urlSize)
{
    if (address == nullptr || address[0] == '\0' || url == nullptr || urlSize == 0) return PD_FAILED;
    std::string host;
    // An IPv6 literal may hold dots (an IPv4-mapped one), so it is told
    // apart before the address classes are.
    if (!Ipv6LiteralHost(address, host)) {
        switch (iptracker::classifyAddress(address)) {
        case iptracker::kAddressV4: host = address; break;
        case iptracker::kAddressNoDot:
            if (!PlainHostName(address, host)) return PD_FAILED;
            break;
        case iptracker::kAddressName: COMLIB_LOG('e', 0, "splitBonjourName() failed."); return PD_FAILED;
        default: return PD_FAILED;
        }
    }
    const std::string text = "http://" + host + "/";
    if (text.size() >= urlSize) return 4;
    std::memcpy(url, text.c_str(), text.size() + 1);
    return PD_FOUND;
}

}  // namespace pdiscovery
