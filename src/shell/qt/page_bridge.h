#pragma once
// The object a bridged page talks to over the web channel: commands in,
// replies and events out. A call with bytes comes as `invoke_carrying`; its
// bytes are taken out of the page before the call goes on, and the calls after
// it wait for that, so that calls go on in the order the page made them; only
// the window's own calls ("plugin:window|…") go on at once. One take is in the
// page at a time; the calls with bytes that come meanwhile are taken together
// by the next.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/command.h"
#include "shell/qt/waiting_calls.h"

namespace dorva::shell::qt {

class PageBridge : public QObject {
    Q_OBJECT
public:
    // `share` is the call's part of the bound on waiting calls, to be dropped once the call is decoded.
    using Handler =
        std::function<void(const std::string& label, const QString& command, const QString& args, ByteArguments bytes,
                           WaitingCalls::Share share, std::function<void(CommandReply)> reply)>;
    // Runs a script in the page and hands its result on, on the GUI thread;
    // always answers (with no value when the page went away).
    using Evaluate = std::function<void(const QString& script, std::function<void(const QVariant&)> result)>;
    // A parcel not handed over within `parcel_limit` (a hung page) fails its call. Calls wait
    // within `waiting` (none: without a bound) from their arrival until they are decoded.
    PageBridge(std::string label, std::function<bool()> sender_trusted, Evaluate evaluate, Handler handler,
               QObject* parent, std::chrono::milliseconds parcel_limit = std::chrono::seconds(10),
               WaitingCalls* waiting = nullptr);

    // Called on the GUI thread.
    void send_event(const QString& name, const QString& payload_json) { Q_EMIT event(name, payload_json); }

public Q_SLOTS:
    void invoke(const QString& call_id, const QString& command, const QString& args_json);
    void invoke_carrying(const QString& call_id, const QString& command, const QString& args_json);

Q_SIGNALS:
    void reply(const QString& call_id, bool ok, const QString& payload);
    void event(const QString& name, const QString& payload);

private:
    struct Call {
        QString id;
        QString command;
        QString args;
        ByteArguments bytes;
        WaitingCalls::Share share;
        std::function<void(CommandReply)> respond;
        bool ready = true;
        std::optional<std::string> failure;  // answered with this instead of going on
    };
    std::function<void(CommandReply)> replier(const QString& call_id);
    std::shared_ptr<Call> arrived(const QString& call_id, const QString& command, const QString& args_json);
    void take_parcels();
    // `result` is the take's script result, none when the page did not answer in time.
    void taken(const std::vector<std::weak_ptr<Call>>& asked, const std::optional<QVariant>& result);
    void settle(Call& call, std::optional<std::string> failure, ByteArguments bytes);
    void go_on();
    void dispatch(Call& call);

    std::string label_;
    std::function<bool()> sender_trusted_;
    Evaluate evaluate_;
    Handler handler_;
    std::chrono::milliseconds parcel_limit_;
    WaitingCalls* waiting_;
    // The GUI thread's alone, all in the page's order:
    std::deque<std::shared_ptr<Call>> calls_;
    std::deque<std::shared_ptr<Call>> untaken_;  // calls whose parcels no take has asked for yet
    bool taking_ = false;                        // a take is in the page
};

}  // namespace dorva::shell::qt
