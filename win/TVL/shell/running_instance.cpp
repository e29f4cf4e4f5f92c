#include "win/TVL/shell/running_instance.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QLocalServer>
#include <QLocalSocket>

#include <cstring>

#include "platform/named_lock.h"
#include "win/TVL/startup_environment.h"

RunningInstanceChannel::RunningInstanceChannel() = default;

RunningInstanceChannel::~RunningInstanceChannel()
{
    // The socket goes with the instance, so a later start shows its message
    // at once instead of asking nobody.
    if (server_) server_->close();
}

std::filesystem::path RunningInstanceChannel::SocketPath()
{
    return platform::NamedLock::LockFileFor(kLocalInstanceLock).replace_extension(".socket");
}

bool RunningInstanceChannel::Listen(std::function<void()> raise)
{
    raise_ = std::move(raise);
    const QString path = QString::fromStdString(SocketPath().string());
    QLocalServer::removeServer(path);
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_->nextPendingConnection()) {
            socket->close();
            socket->deleteLater();
            if (raise_) raise_();
        }
    });
    return server_->listen(path);
}

bool RunningInstanceChannel::AskToRaise()
{
    const std::string path = SocketPath().string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A local connection is made or refused at once; a running instance
    // that is too busy to take it (full backlog) is not waited for.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}
