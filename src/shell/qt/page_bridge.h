#pragma once
// The object a bridged page talks to over the web channel: commands in,
// replies and events out.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>

#include "common/command.h"

namespace dorva::shell::qt {

class PageBridge : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const std::string& label, const QString& command, const QString& args,
                                       std::function<void(CommandReply)> reply)>;
    PageBridge(std::string label, std::function<bool()> sender_trusted, Handler handler, QObject* parent);

    // Called on the GUI thread.
    void send_event(const QString& name, const QString& payload_json) { Q_EMIT event(name, payload_json); }

public Q_SLOTS:
    void invoke(const QString& call_id, const QString& command, const QString& args_json);

Q_SIGNALS:
    void reply(const QString& call_id, bool ok, const QString& payload);
    void event(const QString& name, const QString& payload);

private:
    std::string label_;
    std::function<bool()> sender_trusted_;
    Handler handler_;
};

}  // namespace dorva::shell::qt
