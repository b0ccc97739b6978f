#pragma once
// One running instance per user: a local socket in the user's runtime folder.
// A second launch forwards its arguments and working directory and exits.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;
class QLocalSocket;

namespace dorva::shell::qt {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;
    SingleInstance(const QString& identifier, Callback on_second, QObject* parent);

    enum class Claim { Forwarded, Listening, Failed };
    // Hands our launch to the running instance, or becomes it. Launches at the
    // same moment take turns under a lock, so exactly one of them listens.
    Claim claim(const QStringList& args, const QString& cwd);
    // True when another instance took our launch.
    bool forward_to_running(const QStringList& args, const QString& cwd);
    bool listen();
    void release();  // before a restart, so the new process can claim the name
    QString socket_path() const { return path_; }

private:
    void accept_connections();
    void hand_over(QLocalSocket& socket, const QStringList& args, const QString& cwd);

    QString path_;
    Callback on_second_;
    QLocalServer* server_ = nullptr;
};

}  // namespace dorva::shell::qt
