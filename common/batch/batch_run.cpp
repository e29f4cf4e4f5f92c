#include "common/batch/batch_run.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <utility>

#include "common/printer_access/printer_connector.h"

namespace {

std::atomic<bool> g_cancel{false};
std::atomic<int> g_signal{0};
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "a signal handler may only touch lock-free atomics");

// The run's progress sink and its current step; the batch runs on one
// thread, the printer libraries call back on it.
std::mutex g_progressMutex;
IBatchProgressSink* g_progress = nullptr;
std::string g_step;

void OnSignal(int signal)
{
    if (g_signal.load() != 0) {
        // A second signal: the operator does not want to wait for the
        // printer. The default action ends the process.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    RequestBatchCancel(signal);
}

size_t TerminalColumns(std::FILE* out)
{
    winsize size{};
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

}  // namespace

const std::atomic<bool>& BatchCancelFlag()
{
    return g_cancel;
}

bool BatchCancelRequested()
{
    return g_cancel.load();
}

int BatchCancelSignal()
{
    return g_signal.load();
}

void RequestBatchCancel(int signal)
{
    g_signal.store(signal);
    g_cancel.store(true);
}

void ResetBatchCancel()
{
    g_cancel.store(false);
    g_signal.store(0);
}

void EndProcessBySignal(int signal)
{
    std::fflush(stdout);
    std::fflush(stderr);
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    // A signal whose default is not to end the process.
    std::_Exit(128 + signal);
}

void BatchProgressStep(const std::string& step)
{
    const std::lock_guard lock(g_progressMutex);
    g_step = step;
    if (g_progress != nullptr) g_progress->Show(g_step, 0, 0);
}

void BatchProgressCount(size_t done, size_t total)
{
    const std::lock_guard lock(g_progressMutex);
    if (g_progress != nullptr) g_progress->Show(g_step, done, total);
}

TerminalProgressLine::TerminalProgressLine(std::FILE* out, std::string prefix, size_t columns)
    : out_(out), prefix_(std::move(prefix)), columns_(columns != 0 ? columns : TerminalColumns(out))
{
}

TerminalProgressLine::~TerminalProgressLine()
{
    Clear();
}

void TerminalProgressLine::Show(const std::string& step, size_t done, size_t total)
{
    std::string text = prefix_ + step;
    if (total != 0) text += " (" + std::to_string(done) + " of " + std::to_string(total) + ")";
    // A line that wrapped could not be rewritten from its start.
    if (columns_ > 1 && text.size() > columns_ - 1) text.resize(columns_ - 1);
    if (text == shown_) return;
    // Blanks over what is left of a longer line before.
    const std::string padding(shown_.size() > text.size() ? shown_.size() - text.size() : 0, ' ');
    std::fprintf(out_, "\r%s%s\r%s", text.c_str(), padding.c_str(), text.c_str());
    std::fflush(out_);
    shown_ = std::move(text);
}

void TerminalProgressLine::Clear()
{
    if (shown_.empty()) return;
    std::fprintf(out_, "\r%s\r", std::string(shown_.size(), ' ').c_str());
    std::fflush(out_);
    shown_.clear();
}

BatchRunScope::BatchRunScope(IBatchProgressSink* progress) : progress_(progress)
{
    {
        const std::lock_guard lock(g_progressMutex);
        g_progress = progress_;
        g_step.clear();
    }
    CPrinterConnector::SetProcessStopFlag(&g_cancel);
    CPrinterConnector::SetLinkFailureWatcher(&BatchRunScope::OnLinkFailure, this);
    // Interrupted waits of the printer calls go on; they ask the flag.
    handlers_.emplace(&OnSignal);
}

BatchRunScope::~BatchRunScope()
{
    handlers_.reset();
    CPrinterConnector::SetLinkFailureWatcher(nullptr, nullptr);
    CPrinterConnector::SetProcessStopFlag(nullptr);
    const std::lock_guard lock(g_progressMutex);
    g_progress = nullptr;
    g_step.clear();
}

std::vector<int> BatchRunScope::LinkFailures() const
{
    const std::lock_guard lock(mutex_);
    return linkFailures_;
}

void BatchRunScope::OnLinkFailure(void* scope, int transportCode)
{
    auto* self = static_cast<BatchRunScope*>(scope);
    const std::lock_guard lock(self->mutex_);
    for (int seen : self->linkFailures_)
        if (seen == transportCode) return;
    self->linkFailures_.push_back(transportCode);
}
