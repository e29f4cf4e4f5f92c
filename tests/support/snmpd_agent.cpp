/*
 * Starts snmpd with a configuration written for one printer and reads values back with snmpget.
 * The constructor finds the program, decides whether to use ::1 as well, and calls StartOnce until
 * an attempt succeeds or the attempts run out. StartOnce picks a port, writes the configuration,
 * forks, and watches the log until the agent is ready or gone. A failed attempt leaves pid_ at -1,
 * which is what Started() and the retry loop test. Get depends on the port and the community of
 * that start.
 */
#include "tests/support/snmpd_agent.h"

#include "tests/support/child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace testsupport {

namespace {

constexpr int kStartAttempts = 5;
constexpr auto kStartTime = std::chrono::seconds(10);
constexpr auto kStopTime = std::chrono::seconds(5);

// A snmpd.conf string: double quotes and backslashes escaped.
std::string Quoted(const std::string& text)
{
    std::string quoted = "\"";
    for (char c : text) {
        // For example, a"b becomes "a\"b" with its outer quotes.
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Tries a UDP port on the loopback address of the family by binding it and closing the socket
// again, so the port is tested but not reserved. With port 0 the system picks one, and getsockname
// tells which through `chosen`.
bool Bindable(int family, uint16_t port, uint16_t* chosen)
{
    const int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_storage address{};
    socklen_t length = 0;
    if (family == AF_INET) {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        length = sizeof *v4;
    } else {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        v6->sin6_addr = in6addr_loopback;
        length = sizeof *v6;
    }
    bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0;
    if (ok && chosen != nullptr) {
        socklen_t size = sizeof address;
        ok = ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        *chosen = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&address)->sin_port
                                          : reinterpret_cast<sockaddr_in6*>(&address)->sin6_port);
    }
    ::close(fd);
    return ok;
}

}  // namespace

std::optional<std::string> SnmpdAgent::Program()
{
    // The usual places are tried before the shell's search, as sbin folders are often not in a
    // normal user's PATH.
    for (const char* candidate : {"/usr/sbin/snmpd", "/usr/local/sbin/snmpd"}) {
        if (::access(candidate, X_OK) == 0) return std::string(candidate);
    }
    auto found = RunCommand({"sh", "-c", "command -v snmpd"});
    if (found.exitCode == 0 && !found.output.empty()) {
        std::string path = found.output.substr(0, found.output.find('\n'));
        if (!path.empty()) return path;
    }
    return std::nullopt;
}

bool SnmpdAgent::HaveIpv6Loopback()
{
    return Bindable(AF_INET6, 0, nullptr);
}

SnmpdAgent::SnmpdAgent(std::string community, SnmpdPrinter printer, SnmpdPlace place)
    : community_(std::move(community)), printer_(std::move(printer)), place_(std::move(place))
{
    auto program = Program();
    if (!program) {
        error_ = "snmpd is not installed";
        return;
    }
    // Only the first agent answers on ::1 too: one address, one printer.
    ipv6_ = place_.address == "127.0.0.1" && HaveIpv6Loopback();
    // With port 0 a new attempt probes for a new port; a fixed port is tried again as it is.
    // error_ may still hold the text of an earlier attempt after a later one succeeds, so it has a
    // meaning only while Started() is false.
    for (int attempt = 0; attempt < kStartAttempts && !Started(); ++attempt) StartOnce(*program);
}

SnmpdAgent::~SnmpdAgent()
{
    Stop();
}

bool SnmpdAgent::StartOnce(const std::string& program)
{
    // A port free on both loopback addresses; the agent may still lose it
    // to someone else, and then the next attempt takes another.
    uint16_t port = place_.port;
    // A fixed port skips the IPv4 probe. With ::1 in use, the port found for IPv4 must be free
    // there too, since both addresses share one number.
    if ((port == 0 && !Bindable(AF_INET, 0, &port)) || (ipv6_ && !Bindable(AF_INET6, port, nullptr))) {
        error_ = "no free UDP port on loopback";
        return false;
    }
    const std::filesystem::path data = dir_.Path() / ("data" + std::to_string(port));
    std::filesystem::create_directories(data);
    const std::filesystem::path config = dir_.Path() / "snmpd.conf";
    // Named by port, so an attempt at another port does not take an earlier attempt's log for its
    // own.
    const std::filesystem::path log = dir_.Path() / ("snmpd" + std::to_string(port) + ".log");
    std::string text = "agentaddress udp:" + place_.address + ":" + std::to_string(port);
    if (ipv6_) text += ",udp6:[::1]:" + std::to_string(port);
    text += "\n";
    // A question to any loopback address comes from 127.0.0.1.
    text += "rocommunity " + community_ + " 127.0.0.0/8\n";
    if (ipv6_) text += "rocommunity6 " + community_ + " ::1\n";
    // An override line makes the agent answer this OID with the given text in place of any value
    // of its own. The OIDs are numeric because MIBS is empty below and no names are loaded.
    text += std::string("override ") + kModelOid + " octet_str " + Quoted(printer_.model) + "\n";
    text += std::string("override ") + kSerialOid + " octet_str " + Quoted(printer_.serial) + "\n";
    text += std::string("override ") + kDeviceIdOid + " octet_str " + Quoted(printer_.deviceId) + "\n";
    text += "[snmp] persistentDir " + data.string() + "\n";
    WriteFile(config, text);

    // -f keeps snmpd in the foreground, so the forked pid stays the agent's own. -C with -c reads
    // this configuration and no system one, and -I starts only the listed modules.
    const std::vector<std::string> argv = {program, "-f", "-C", "-c", config.string(), "-Lf", log.string(),
                                           "-I", "override,vacm_conf,snmpv3mibs"};
    const std::vector<std::string> env = {"SNMP_PERSISTENT_DIR=" + data.string(), "SNMPCONFPATH=" + data.string(),
                                          "MIBS=", "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    // The pointer arrays are built before the fork because allocating memory is not allowed
    // between fork and exec. execve does not change the strings, which makes the const_cast
    // harmless.
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);

    // Taken before the fork, so the child can compare it with its parent.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0) {
        error_ = std::string("fork failed: ") + std::strerror(errno);
        return false;
    }
    if (pid == 0) {
        // Only async-signal-safe calls between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the test process ended before prctl took effect, no death signal would come; a
        // changed parent pid shows that case. The signal is tied to the thread that forked, so the
        // thread that creates the agent must live as long as the agent is needed.
        if (::getppid() != parent) ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    pid_ = pid;
    port_ = port;

    // Ready once it has logged its version; gone when it could not bind.
    const auto deadline = std::chrono::steady_clock::now() + kStartTime;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // waitpid has also reaped the child, so pid_ is cleared at once: the system may give the
        // number to another process, and Stop must not signal that one. A failed execve ends up
        // here too, through exit code 127.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            std::error_code ignored;
            error_ = "snmpd ended at start: " +
                     (std::filesystem::exists(log, ignored) ? ReadFile(log) : std::string());
            return false;
        }
        std::error_code ignored;
        if (std::filesystem::exists(log, ignored) &&
            ReadFile(log).find("NET-SNMP version") != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Stop leaves error_ alone but resets pid_, so the constructor may try again.
    error_ = "snmpd did not start within 10 s";
    Stop();
    return false;
}

void SnmpdAgent::Stop()
{
    if (pid_ <= 0) return;
    StopProcess(pid_, kStopTime);
    pid_ = -1;
}

std::vector<std::string> SnmpdAgent::Get(const std::string& host, const std::vector<std::string>& oids) const
{
    const std::string data = (dir_.Path() / "snmpget").string();
    // `env` sets the variables for snmpget alone and leaves the test's own environment as it is.
    // An IPv6 host needs brackets before the port: ::1 at port 1161 becomes udp6:[::1]:1161.
    std::vector<std::string> argv = {"env", "SNMP_PERSISTENT_DIR=" + data, "SNMPCONFPATH=" + data, "MIBS=",
                                     "snmpget", "-v2c", "-c", community_, "-Oqv", "-t", "2", "-r", "1",
                                     (host.find(':') != std::string::npos ? "udp6:[" + host + "]" : host) + ":" +
                                         std::to_string(port_)};
    argv.insert(argv.end(), oids.begin(), oids.end());
    const CommandResult result = RunCommand(argv);
    std::vector<std::string> values;
    // A failed query gives an empty list, so callers should check the size before they index it.
    if (result.exitCode != 0) return values;
    size_t start = 0;
    while (start < result.output.size()) {
        size_t end = result.output.find('\n', start);
        if (end == std::string::npos) end = result.output.size();
        std::string line = result.output.substr(start, end - start);
        // -Oqv writes a string between double quotes.
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"') line = line.substr(1, line.size() - 2);
        values.push_back(line);
        // Steps over the newline, so a final one adds no empty entry: two quoted lines, "A" and
        // "B", give the values A and B. A value that itself contains a newline would come out as
        // several entries.
        start = end + 1;
    }
    return values;
}

}  // namespace testsupport
