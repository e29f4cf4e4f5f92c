/*
 * Turns quit signals into bytes on a non-blocking pipe that an event loop can watch. The handler
 * records the first signal in g_signal and writes its number to the pipe, where Take collects it.
 * This state is global because a signal handler receives no object.
 */
#include "platform/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace platform {

namespace {

std::atomic<int> g_writeFd{-1};
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may only touch lock-free atomics");

void OnQuitSignal(int signal)
{
    int expected = 0;
    // Take does not reset g_signal, so a second signal lands here even after the first was taken.
    // The raised signal is blocked while its handler runs and strikes on return.
    if (!g_signal.compare_exchange_strong(expected, signal)) {
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    // A full pipe already says that a signal came.
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd.load(), &byte, 1);
    errno = saved;
}

}  // namespace

QuitHandlers::QuitHandlers(void (*handler)(int))
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, nullptr, &keptInterrupt_);
    ::sigaction(SIGTERM, nullptr, &keptTerminate_);
    if (keptInterrupt_.sa_handler != SIG_IGN) ::sigaction(SIGINT, &action, nullptr);
    if (keptTerminate_.sa_handler != SIG_IGN) ::sigaction(SIGTERM, &action, nullptr);
}

QuitHandlers::~QuitHandlers()
{
    ::sigaction(SIGINT, &keptInterrupt_, nullptr);
    ::sigaction(SIGTERM, &keptTerminate_, nullptr);
}

QuitSignals::QuitSignals()
{
    if (g_writeFd.load() != -1) return;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = ends[0];
    g_signal.store(0);
    g_writeFd.store(ends[1]);
    // Comes last, so the handler finds the pipe ready.
    handlers_.emplace(&OnQuitSignal);
    installed_ = true;
}

QuitSignals::~QuitSignals()
{
    if (!installed_) return;
    // Handlers go first, so that no signal writes to a closed descriptor.
    handlers_.reset();
    const int writeFd = g_writeFd.exchange(-1);
    ::close(writeFd);
    ::close(readFd_);
}

int QuitSignals::Take()
{
    if (!installed_) return 0;
    unsigned char byte = 0;
    int first = 0;
    while (::read(readFd_, &byte, 1) == 1) {
        if (first == 0) first = byte;
    }
    return first;
}

}  // namespace platform
