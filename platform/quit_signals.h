#pragma once

// SIGINT and SIGTERM as a request to quit, for a program with an event loop:
// instead of ending the process at once, each signal is noted on a pipe
// that the loop watches (ReadFd), and the program ends itself as a close
// would end it. A second signal ends the process as the default action
// does: the operator (or the session) does not want to wait.
//
// One object at a time; its handlers are those of a QuitHandlers.

#include <csignal>
#include <optional>

namespace platform {

// SIGINT and SIGTERM handed to `handler` for the object's life, and the
// handlers before it restored when it goes. A signal ignored when the
// program started (a job a shell started in the background) stays ignored.
// Interrupted system calls go on; the handler's owner asks its own flag.
class QuitHandlers {
public:
    explicit QuitHandlers(void (*handler)(int));
    ~QuitHandlers();
    QuitHandlers(const QuitHandlers&) = delete;
    QuitHandlers& operator=(const QuitHandlers&) = delete;

private:
    struct sigaction keptInterrupt_ {};
    struct sigaction keptTerminate_ {};
};

class QuitSignals {
public:
    QuitSignals();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

    // False when the pipe could not be made or another object is installed:
    // the signals then keep what they did before.
    bool Installed() const { return installed_; }
    // Readable once a signal came; -1 when not installed.
    int ReadFd() const { return readFd_; }
    // The first signal noted and not yet taken (SIGINT or SIGTERM), 0 for
    // none; empties the pipe.
    int Take();

private:
    bool installed_ = false;
    int readFd_ = -1;
    std::optional<QuitHandlers> handlers_;
};

}  // namespace platform
