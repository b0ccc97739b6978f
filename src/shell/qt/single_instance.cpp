#include "shell/qt/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

#include "common/json.h"
#include "common/log.h"

namespace dorva::shell::qt {

namespace {
// A launch's line (its arguments and working directory as JSON) is far
// shorter; a connection that sends more without an end is dropped.
constexpr qint64 kMaxLineBytes = 64 * 1024;

// A folder only we can enter, so no other user can pose as the running instance.
bool private_folder(const QString& dir) {
    struct stat st {};
    return ::lstat(dir.toLocal8Bit().constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

QString runtime_folder() {
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!dir.isEmpty() && private_folder(dir)) return dir;
    dir = QDir::tempPath() + "/dorvalint-" + QString::number(getuid());
    ::mkdir(dir.toLocal8Bit().constData(), 0700);
    if (private_folder(dir)) return dir;
    log::err("⚠️ No private runtime folder: the single-instance check is off");
    return {};
}
}  // namespace

SingleInstance::SingleInstance(const QString& identifier, Callback on_second, QObject* parent)
    : QObject(parent), on_second_(std::move(on_second)) {
    QString folder = runtime_folder();
    if (!folder.isEmpty()) path_ = folder + "/" + identifier + ".instance";
}

SingleInstance::Claim SingleInstance::claim(const QStringList& args, const QString& cwd) {
    if (path_.isEmpty()) return Claim::Failed;
    // Held from the check until we listen: a launch that waits for it finds us.
    const QByteArray lock_path = (path_ + ".lock").toLocal8Bit();
    int lock = ::open(lock_path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) log::err("⚠️ Could not lock " + lock_path.toStdString());
    QLocalSocket socket;
    socket.connectToServer(path_);
    const bool running = socket.waitForConnected(1000);
    const bool listening = !running && listen();
    if (lock >= 0) ::close(lock);  // releases the lock
    if (!running) return listening ? Claim::Listening : Claim::Failed;
    hand_over(socket, args, cwd);
    return Claim::Forwarded;
}

bool SingleInstance::forward_to_running(const QStringList& args, const QString& cwd) {
    if (path_.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(path_);
    if (!socket.waitForConnected(1000)) return false;
    hand_over(socket, args, cwd);
    return true;
}

void SingleInstance::hand_over(QLocalSocket& socket, const QStringList& args, const QString& cwd) {
    json message = {{"args", json::array()}, {"cwd", cwd.toStdString()}};
    for (const QString& a : args) message["args"].push_back(a.toStdString());
    socket.write(QByteArray::fromStdString(to_json_text(message) + "\n"));
    socket.flush();
    socket.waitForBytesWritten(2000);
    // Wait for the running instance to take it, so the message is not lost when we exit.
    socket.waitForReadyRead(3000);
    socket.disconnectFromServer();
}

bool SingleInstance::listen() {
    if (path_.isEmpty()) return false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(path_)) {
        // A stale socket from a process that died: nobody answered it above,
        // and under the lock of claim() nobody else is starting to listen.
        QLocalServer::removeServer(path_);
        if (!server_->listen(path_)) return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::accept_connections);
    return true;
}

void SingleInstance::accept_connections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // Qt stops reading from the connection once this much waits unread.
        socket->setReadBufferSize(kMaxLineBytes);
        auto take = [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() >= kMaxLineBytes) {
                    log::err("⚠️ A launch's message on the single-instance socket has no end within " +
                             std::to_string(kMaxLineBytes) + " bytes: the connection is dropped");
                    socket->abort();
                    socket->deleteLater();
                }
                return;
            }
            auto message = parse_json(socket->readLine(kMaxLineBytes + 1).toStdString());
            socket->write("ok\n");
            socket->flush();
            std::vector<std::string> args;
            std::string cwd;
            if (message && message->is_object()) {
                if (auto it = message->find("args"); it != message->end() && it->is_array())
                    for (const auto& a : *it)
                        if (a.is_string()) args.push_back(a.get<std::string>());
                if (auto it = message->find("cwd"); it != message->end() && it->is_string())
                    cwd = it->get<std::string>();
            }
            if (on_second_) on_second_(args, cwd);
        };
        connect(socket, &QLocalSocket::readyRead, this, take);
        take();  // the line may have arrived before we connected
    }
}

void SingleInstance::release() {
    if (server_) {
        server_->close();
        QLocalServer::removeServer(path_);
    }
}

}  // namespace dorva::shell::qt
