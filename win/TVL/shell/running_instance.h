#pragma once

// A later start of the program in the same session asks the running one to
// bring its window to the front. The request is a connection to a socket
// beside the session's instance lock, which only the user can reach; the
// running instance owns the socket for as long as it holds the lock.

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>

class QLocalServer;

class RunningInstanceChannel : public QObject {
public:
    RunningInstanceChannel();
    ~RunningInstanceChannel() override;

    // Takes requests from later starts; `raise` runs on the GUI thread for
    // each. Only the holder of the instance lock may call it: a socket left
    // by an instance that died is replaced.
    bool Listen(std::function<void()> raise);

    // Asks the running instance, without waiting for it; true when it
    // listens.
    static bool AskToRaise();

    static std::filesystem::path SocketPath();

private:
    std::unique_ptr<QLocalServer> server_;
    std::function<void()> raise_;
};
