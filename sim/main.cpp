// tvl-printer-sim: a printer on loopback that speaks the transport's wire
// protocol (docs/WIRE.md). Options are described in sim/README.md.
#include <libxml/parser.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/atomic_file.h"
#include "sim/fault_rules.h"
#include "sim/printer_state.h"
#include "sim/sim_server.h"

namespace {

// Set by the signal handler and the standard input watcher, and handed to the server as its signal
// to stop. Atomic because a handler and several threads touch it without a lock.
std::atomic<bool> gStop{false};

// Does nothing but set the flag: a handler may interrupt code at almost any point, so printing,
// locking or allocating here could deadlock.
void OnSignal(int)
{
    gStop = true;
}

constexpr const char* kUsage =
    "usage: tvl-printer-sim --state DIR [--port N | --pty] [--bind ADDRESS]\n"
    "                       [--fault RULE]... [--control FILE] [--wire-log DIR]\n"
    "                       [--partial-timeout MS] [--exit-on-eof] [--verbose]\n"
    "       tvl-printer-sim --help\n";

// What --help adds to the usage; sim/README.md has the state folder's files
// and every fault action.
constexpr const char* kHelp =
    "\n"
    "A printer on loopback for tests and the demo. The first line on standard\n"
    "output is where it listens: the TCP port, or the device path with --pty.\n"
    "\n"
    "  --state DIR            the printer's state folder (read and written)\n"
    "  --port N               TCP port (default 0: a free one)\n"
    "  --bind ADDRESS         address to listen on (default 127.0.0.1; ::1 for IPv6)\n"
    "  --pty                  serve on a new pseudo-terminal instead (a USB printer)\n"
    "  --fault RULE           a fault rule for the whole run (repeatable):\n"
    "                         [SERVICE/]OPERATION ACTION [ARGUMENT...] [skip=N] [times=N] [after=OPERATION]\n"
    "                         e.g. \"media/SendData delay 3000\", \"* busy times=2\"\n"
    "  --control FILE         fault rules read again whenever the file changes (default DIR/faults)\n"
    "  --wire-log DIR         every document on the wire into DIR\n"
    "  --partial-timeout MS   silence after which a half-received request is dropped (default 1000)\n"
    "  --exit-on-eof          end when standard input closes\n"
    "  --verbose              one line per exchange on standard error\n"
    "\n"
    "SIGTERM or SIGINT end it. Exit codes: 0 ended, 1 cannot listen or no state folder, 2 bad options.\n";

// The command line after parsing. The defaults stand for options not given, except that an empty
// control path becomes the "faults" file in the state folder once main has checked that folder.
struct Options {
    std::filesystem::path state;
    uint16_t port = 0;
    bool pty = false;
    std::string bind = "127.0.0.1";
    std::vector<sim::FaultRule> faults;
    std::filesystem::path control;
    sim::ServerOptions server;
    bool exitOnEof = false;
    bool help = false;
};

// Reads a whole decimal number up to max; out is written only on success. With max 65535, "8080"
// passes, while "80x" stops before its end, "" has no digits and "70000" is too large.
bool ParseNumber(const char* text, unsigned long max, unsigned long& out)
{
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    // A number too long for the type comes back as the largest unsigned long, so the comparison
    // with max refuses it too.
    if (end == text || *end != '\0' || value > max) return false;
    out = value;
    return true;
}

// Fills options from left to right; a repeated option replaces its earlier value, but fault rules
// add up. False means a message has been printed, and main then adds the usage and exits with 2.
bool ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        // Takes the next argument and moves i onto it, so the loop does not read it again as an
        // option. At the end of the line i stays put and the result is null.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        unsigned long number = 0;
        if (name == "--help" || name == "-h") {
            options.help = true;
        } else if (name == "--pty") {
            options.pty = true;
        } else if (name == "--exit-on-eof") {
            options.exitOnEof = true;
        } else if (name == "--verbose") {
            // Options without a value must be tested above this point: the next condition calls
            // value(), which consumes an argument for whatever name is left.
            options.server.verbose = true;
        } else if (const char* text = value(); text == nullptr) {
            // No argument was consumed, so argv[i] is still the option's own name.
            std::fprintf(stderr, "tvl-printer-sim: %s needs a value\n", argv[i]);
            return false;
        } else if (name == "--state") {
            options.state = text;
        } else if (name == "--port" && ParseNumber(text, 65535, number)) {
            options.port = static_cast<uint16_t>(number);
        } else if (name == "--bind") {
            options.bind = text;
        } else if (name == "--control") {
            options.control = text;
        } else if (name == "--wire-log") {
            options.server.wireLog = text;
        } else if (name == "--partial-timeout" && ParseNumber(text, 600000, number) && number > 0) {
            // Zero is refused along with numbers above 600000. A failed number makes its branch's
            // condition false, so it falls through to the last branch and is reported there as a
            // bad value.
            options.server.partialTimeout = std::chrono::milliseconds(number);
        } else if (name == "--fault") {
            sim::FaultRule rule;
            std::string error;
            if (!sim::ParseFaultRule(text, rule, error)) {
                std::fprintf(stderr, "tvl-printer-sim: --fault %s: %s\n", text, error.c_str());
                return false;
            }
            options.faults.push_back(rule);
        } else {
            // Here value() has advanced i, so the option's name is one place back.
            std::fprintf(stderr, "tvl-printer-sim: unknown option or bad value: %s %s\n", argv[i - 1], text);
            return false;
        }
    }
    // Help works without a state folder, but a bad option elsewhere on the line still fails before
    // this is reached.
    if (options.help) return true;
    if (options.state.empty()) {
        std::fprintf(stderr, "tvl-printer-sim: --state is required\n");
        return false;
    }
    return true;
}

// Ends the printer when whoever started it goes away (its end of our
// standard input closes), so a crashed test leaves no printer behind.
void WatchStandardInput()
{
    std::thread([] {
        char buffer[256];
        while (!gStop) {
            pollfd entry{STDIN_FILENO, POLLIN, 0};
            // The 200 ms limit lets the loop notice a stop that came from a signal. A timeout and
            // an interrupted poll both just go round again.
            if (::poll(&entry, 1, 200) <= 0) continue;
            // Input is read and thrown away; a result of 0 means the other end closed, and an
            // error counts as the same.
            if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) gStop = true;
        }
    }).detach();
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        std::fputs(kHelp, stdout);
        return 0;
    }
    std::error_code error;
    // The folder must exist already and is not created here. A failed lookup gives false through
    // the error code instead of throwing.
    if (!std::filesystem::is_directory(options.state, error)) {
        std::fprintf(stderr, "tvl-printer-sim: no state folder %s\n", options.state.c_str());
        return 1;
    }
    if (options.control.empty()) options.control = options.state / "faults";
    // A failure to create the folder does not end the start-up, as the error code is not looked
    // at.
    if (!options.server.wireLog.empty()) std::filesystem::create_directories(options.server.wireLog, error);

    // The state folder stands in for the printer's memory: files are
    // replaced whole for readers on other links, but a crash of the test
    // machine need not find them on disk.
    platform::SetFlushToDisk(false);
    // libxml2 wants its global set-up done once, before several threads parse, so it comes ahead
    // of the server.
    xmlInitParser();
    struct sigaction action {};
    action.sa_handler = OnSignal;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    sim::Printer printer(options.state);
    sim::FaultBook faults(options.faults, options.control);
    sim::Server server(printer, faults, options.server, gStop);
    std::string text;
    std::string failure;
    if (options.pty) {
        if (!server.OpenPty(text, failure)) {
            std::fprintf(stderr, "tvl-printer-sim: %s\n", failure.c_str());
            return 1;
        }
    } else {
        uint16_t bound = 0;
        // With port 0 the system picks a free port, and bound brings back the real number to
        // print.
        if (!server.ListenTcp(options.bind, options.port, bound, failure)) {
            std::fprintf(stderr, "tvl-printer-sim: %s\n", failure.c_str());
            return 1;
        }
        text = std::to_string(bound);
    }
    // The first line of output tells where the printer listens.
    std::printf("%s\n", text.c_str());
    // Standard output into a pipe is held back in a buffer, so without the flush a test waiting
    // for this line would hang.
    std::fflush(stdout);
    if (options.exitOnEof) WatchStandardInput();
    server.Run();
    // Connection threads may still be inside an exchange; the process ends
    // without waiting for them.
    std::fflush(stderr);
    // Skips destructors and exit handlers, so the printer, fault book and server are not torn down
    // under threads still using them. It does not flush stdio either, hence the explicit flush
    // before it.
    std::_Exit(0);
}
