#pragma once
// One running instance per user: a local socket in the user's runtime folder.
// A second launch forwards its arguments and working directory and exits.
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QLocalServer;

namespace dorva::shell::qt {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    using Callback = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;
    SingleInstance(const QString& identifier, Callback on_second, QObject* parent);

    // True when another instance took our launch; false when we are now the instance.
    bool forward_to_running(const QStringList& args, const QString& cwd);
    bool listen();
    void release();  // before a restart, so the new process can claim the name
    QString socket_path() const { return path_; }

private:
    void accept_connections();

    QString path_;
    Callback on_second_;
    QLocalServer* server_ = nullptr;
};

}  // namespace dorva::shell::qt
