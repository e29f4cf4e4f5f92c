/*
 * Runs one UDP search: target texts become socket addresses, the same request goes to each from
 * one socket, and the answers are matched, de-duplicated and reported. RunPrinterSearch does all
 * this on the calling thread, including the report calls. The request id and community tie an
 * answer to this search; when given addresses are searched, the sender's endpoint also ties it to
 * a target. A CancelSignal may be set from another thread, and its descriptor is polled together
 * with the socket so that a cancel ends the wait.
 */
#include "outside/idsd/printer_search.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "outside/idsd/snmp_message.h"
#include "platform/random.h"
#include "platform/text.h"

namespace idsd {

namespace {

// One endpoint the request goes to. answered means that nothing more is awaited from it, so it is
// also set when the send failed.
struct Target {
    sockaddr_storage address{};
    socklen_t length = 0;
    bool answered = false;
};

// A link-local multicast address without a zone reaches nothing until an
// interface is named: it stands for the same address on each interface.
bool IsUnscopedLinkLocalMulticast(const std::string& text)
{
    in6_addr address{};
    return text.find('%') == std::string::npos && ::inet_pton(AF_INET6, text.c_str(), &address) == 1 &&
           IN6_IS_ADDR_MC_LINKLOCAL(&address);
}

// Only interfaces that are up, can multicast, are not loopback and have an IPv6 address count. A
// failure gives an empty list, and the multicast target is then dropped.
std::vector<unsigned> MulticastInterfaces()
{
    std::vector<unsigned> indexes;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return indexes;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET6) continue;
        const unsigned flags = entry->ifa_flags;
        if ((flags & IFF_UP) == 0 || (flags & IFF_MULTICAST) == 0 || (flags & IFF_LOOPBACK) != 0) continue;
        const unsigned index = ::if_nametoindex(entry->ifa_name);
        // getifaddrs has one entry per address, so an interface with two IPv6 addresses turns up
        // twice.
        if (index != 0 && std::find(indexes.begin(), indexes.end(), index) == indexes.end())
            indexes.push_back(index);
    }
    ::freeifaddrs(list);
    return indexes;
}

// Adds no target, one or several for a text. A name that does not resolve is passed over, and the
// search goes on with the others.
void AddTarget(std::vector<Target>& targets, const std::string& text, const SearchPlan& plan)
{
    const std::string port = std::to_string(plan.port);
    if (plan.family == AF_INET6 && plan.wholeNetwork && IsUnscopedLinkLocalMulticast(text)) {
        for (unsigned index : MulticastInterfaces()) {
            Target target;
            auto* v6 = reinterpret_cast<sockaddr_in6*>(&target.address);
            v6->sin6_family = AF_INET6;
            v6->sin6_port = htons(plan.port);
            ::inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr);
            // The scope picks the outgoing link; two usable interfaces give two targets that
            // differ only here.
            v6->sin6_scope_id = index;
            target.length = sizeof *v6;
            targets.push_back(target);
        }
        return;
    }
    addrinfo hints{};
    hints.ai_family = plan.family;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* list = nullptr;
    // Only the first result is used, so a host with several addresses is asked at one of them.
    if (::getaddrinfo(text.c_str(), port.c_str(), &hints, &list) != 0 || list == nullptr) return;
    if (list->ai_addrlen <= sizeof(sockaddr_storage)) {
        Target target;
        std::memcpy(&target.address, list->ai_addr, list->ai_addrlen);
        target.length = list->ai_addrlen;
        targets.push_back(target);
    }
    ::freeaddrinfo(list);
}

// Compares field by field, because the structures also hold padding and flow data that may differ
// for the same endpoint. The IPv6 scope is not compared.
bool SameEndpoint(const sockaddr_storage& a, const sockaddr_storage& b)
{
    if (a.ss_family != b.ss_family) return false;
    if (a.ss_family == AF_INET) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    }
    if (a.ss_family == AF_INET6) {
        const auto& x = reinterpret_cast<const sockaddr_in6&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in6&>(b);
        return x.sin6_port == y.sin6_port && std::memcmp(&x.sin6_addr, &y.sin6_addr, sizeof x.sin6_addr) == 0;
    }
    return false;
}

// One byte is kept for the terminator: a 70-byte serial number in the 65-byte field keeps at most
// 64 bytes, fewer if the cut would split a character.
template <size_t N>
void CopyCut(char (&field)[N], std::string_view text)
{
    std::string_view kept = platform::Utf8PrefixByBytes(text, N - 1);
    std::memcpy(field, kept.data(), kept.size());
    field[kept.size()] = '\0';
}

// True for an IPv4 address whose first byte is 127, the same address mapped into IPv6, and the
// IPv6 loopback address. An unknown family counts as outside.
bool IsLoopback(const sockaddr_storage& address)
{
    if (address.ss_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in&>(address).sin_addr.s_addr) >> 24) == 127;
    if (address.ss_family != AF_INET6) return false;
    const in6_addr& v6 = reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
}

// The tests and their tools set TVL_LOOPBACK_ONLY: a search of theirs that
// would leave the machine ends the process, loudly, before anything is
// sent, instead of reaching a real network unnoticed.
void RequireLoopbackWhenGuarded(const std::vector<Target>& targets)
{
    const char* guard = std::getenv("TVL_LOOPBACK_ONLY");
    if (guard == nullptr || guard[0] == '\0') return;
    // Names are already resolved here, so a host name is judged by the address it would really
    // reach.
    for (const Target& target : targets) {
        if (IsLoopback(target.address)) continue;
        std::fprintf(stderr, "qunidsd: search target %s is outside loopback (TVL_LOOPBACK_ONLY is set)\n",
                     AnswerAddressText(reinterpret_cast<const sockaddr*>(&target.address)).c_str());
        std::abort();
    }
}

// The remainder is 0 to 0x7FFFFFFD, so adding 1 gives 1 to 0x7FFFFFFE, which fits int32_t.
int32_t NewRequestId()
{
    // Positive and never 0, as agents expect of a request id.
    return static_cast<int32_t>(platform::RandomUint64() % 0x7FFFFFFEu) + 1;
}

}  // namespace

CancelSignal::CancelSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CancelSignal::~CancelSignal()
{
    if (fd_ >= 0) ::close(fd_);
}

void CancelSignal::Cancel()
{
    // Set before the write, so a search woken by the descriptor already sees the flag. The event
    // is not read back, which keeps the descriptor readable.
    cancelled_.store(true);
    if (fd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] ssize_t written = ::write(fd_, &one, sizeof one);
    }
}

// Gives an empty text for another family or a failed conversion; RunPrinterSearch drops such an
// answer.
std::string AnswerAddressText(const sockaddr* address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        if (::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text) == nullptr) return {};
        return text;
    }
    if (address->sa_family != AF_INET6) return {};
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    if (::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text) == nullptr) return {};
    std::string result = text;
    if (v6->sin6_scope_id != 0) {
        char name[IF_NAMESIZE] = {};
        result += '%';
        // If the interface has no name any more, its number is used: index 3 gives "%3".
        result += ::if_indextoname(v6->sin6_scope_id, name) != nullptr ? std::string(name)
                                                                       : std::to_string(v6->sin6_scope_id);
    }
    return result;
}

// Returns 0 alike when nobody answered and when the search could not start.
int RunPrinterSearch(const SearchPlan& plan, const CancelSignal& cancel, const PrinterReport& report)
{
    if (cancel.Cancelled()) return 0;
    std::vector<Target> targets;
    for (const std::string& text : plan.targets) AddTarget(targets, text, plan);
    if (targets.empty()) return 0;
    // Must stay ahead of the first sendto.
    RequireLoopbackWhenGuarded(targets);

    const int socketFd = ::socket(plan.family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socketFd < 0) return 0;
    // Closes the socket on every return, and also when report throws.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{socketFd};
    // Without this option the kernel refuses to send to a broadcast address; IPv6 multicast needs
    // no such permission.
    if (plan.wholeNetwork && plan.family == AF_INET) {
        const int on = 1;
        ::setsockopt(socketFd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    }

    const int32_t requestId = NewRequestId();
    const std::vector<uint8_t> request = BuildPrinterRequest(requestId, plan.community);
    if (request.empty()) return 0;
    // Number of targets whose answered is still false; the two must change together.
    size_t waiting = 0;
    for (Target& target : targets) {
        const ssize_t sent = ::sendto(socketFd, request.data(), request.size(), 0,
                                      reinterpret_cast<const sockaddr*>(&target.address), target.length);
        // A target that the message cannot reach is not waited for.
        target.answered = sent != static_cast<ssize_t>(request.size());
        if (!target.answered) ++waiting;
    }
    if (waiting == 0) return 0;

    const auto deadline = std::chrono::steady_clock::now() + plan.timeout;
    std::vector<uint8_t> buffer(65536);
    std::vector<std::string> reported;
    int count = 0;
    while (!cancel.Cancelled() && (plan.wholeNetwork || waiting > 0)) {
        // Rounded up: with 0.4 ms left the poll waits 1 ms, where rounding down would end the
        // search early.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd fds[2] = {{socketFd, POLLIN, 0}, {cancel.Fd(), POLLIN, 0}};
        // Each wait is capped at 1000 ms, so the cancel flag is looked at about once a second even
        // without a descriptor.
        const int ready = ::poll(fds, cancel.Fd() >= 0 ? 2 : 1, static_cast<int>(std::min<int64_t>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        // Empties the socket before polling again. It is non-blocking, so recvfrom fails once
        // nothing is queued and the outer loop checks the time and the cancel.
        for (;;) {
            sockaddr_storage from{};
            socklen_t fromLength = sizeof from;
            const ssize_t got = ::recvfrom(socketFd, buffer.data(), buffer.size(), 0,
                                           reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (got <= 0) break;
            Target* target = nullptr;
            if (!plan.wholeNetwork) {
                for (Target& candidate : targets) {
                    if (!candidate.answered && SameEndpoint(candidate.address, from)) {
                        target = &candidate;
                        break;
                    }
                }
                if (target == nullptr) continue;
            }
            auto answer = ReadPrinterAnswer(buffer.data(), static_cast<size_t>(got), requestId, plan.community);
            // The target stays open after an unusable datagram, so a proper answer arriving later
            // still counts.
            if (!answer) continue;
            const std::string address = AnswerAddressText(reinterpret_cast<const sockaddr*>(&from));
            // One device may answer several times, for example when asked through more than one
            // broadcast target. The text includes the zone, so equal link-local addresses on two
            // links stay distinct.
            if (address.empty() || std::find(reported.begin(), reported.end(), address) != reported.end()) continue;
            if (target != nullptr) {
                target->answered = true;
                --waiting;
            }
            reported.push_back(address);
            QUNNSCH_PRINTER_INFO record{};
            record.number = ++count;
            CopyCut(record.address, address);
            CopyCut(record.serialNumber, answer->serial);
            CopyCut(record.modelName, answer->model);
            CopyCut(record.deviceId, answer->deviceId);
            report(record);
            // The callback itself may have cancelled; datagrams already queued are then left
            // unread.
            if (cancel.Cancelled()) break;
        }
    }
    return count;
}

}  // namespace idsd
