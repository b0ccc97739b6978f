#include "shell/qt/page_bridge.h"

#include <QTimer>
#include <algorithm>

#include "common/json.h"
#include "shell/qt/call_arguments.h"
#include "shell/qt/carried_bytes.h"
#include "shell/qt/gui_thread.h"

namespace dorva::shell::qt {

namespace {
const char* const kForeignSender = "Commands are accepted only from the program's own pages";

// The window's own calls touch nothing the page's other calls do, so they need
// not wait for the recordings on their way: a window keeps answering during a
// burst of them.
bool goes_on_at_once(const QString& command) { return command.startsWith(QLatin1String("plugin:window|")); }
}  // namespace

PageBridge::PageBridge(std::string label, std::function<bool()> sender_trusted, Evaluate evaluate, Handler handler,
                       QObject* parent, std::chrono::milliseconds parcel_limit, WaitingCalls* waiting)
    : QObject(parent),
      label_(std::move(label)),
      sender_trusted_(std::move(sender_trusted)),
      evaluate_(std::move(evaluate)),
      handler_(std::move(handler)),
      parcel_limit_(parcel_limit),
      waiting_(waiting) {}

std::function<void(CommandReply)> PageBridge::replier(const QString& call_id) {
    QPointer<PageBridge> self(this);
    return [self, call_id](CommandReply r) {
        QString payload = r.ok ? QString::fromStdString(to_json_text(r.value)) : QString::fromStdString(r.error);
        post_to_gui([self, call_id, ok = r.ok, payload] {
            if (self) Q_EMIT self->reply(call_id, ok, payload);
        });
    };
}

// A call that has come, holding its text's share of the bound, or failing
// with the refusal when the text would go over it.
std::shared_ptr<PageBridge::Call> PageBridge::arrived(const QString& call_id, const QString& command,
                                                      const QString& args_json) {
    auto call = std::make_shared<Call>(Call{{}, command, args_json, {}, {}, replier(call_id)});
    // The page may have navigated since it got the bridge: only our own pages may command us.
    if (!sender_trusted_()) {
        call->failure = kForeignSender;
    } else if (waiting_ && !surely_too_large(args_json)) {  // a text surely too large is refused as such
        std::string refusal;
        if (auto share = waiting_->take(std::size_t(args_json.size()), &refusal)) {
            call->share = std::move(*share);
        } else {
            call->failure = refusal;
            call->args.clear();
        }
    }
    return call;
}

void PageBridge::invoke(const QString& call_id, const QString& command, const QString& args_json) {
    auto call = arrived(call_id, command, args_json);
    if (goes_on_at_once(command)) return dispatch(*call);
    calls_.push_back(std::move(call));
    go_on();
}

void PageBridge::invoke_carrying(const QString& call_id, const QString& command, const QString& args_json) {
    auto call = arrived(call_id, command, args_json);
    calls_.push_back(call);
    if (call->failure) {
        // Refused already; its parcel is left to the page.
    } else if (!is_parcel_id(call_id)) {
        // The id goes into a script: only the wrapper's own form of it does.
        call->failure = "Invalid call id for a call with bytes";
    } else {
        call->id = call_id;
        call->ready = false;
        untaken_.push_back(call);
        take_parcels();
    }
    go_on();
}

void PageBridge::take_parcels() {
    if (taking_ || untaken_.empty()) return;
    taking_ = true;
    // Held weakly: a script's closure may outlive the take (a page that never answers), its calls may not.
    std::vector<std::weak_ptr<Call>> batch(untaken_.begin(), untaken_.end());
    QStringList ids;
    for (const auto& call : untaken_) ids << call->id;
    untaken_.clear();
    QPointer<PageBridge> self(this);
    QPointer<QTimer> limit = new QTimer(this);
    // Whichever comes first, the page's answer or the limit, settles the take.
    auto done = std::make_shared<bool>(false);
    auto finish = [self, limit, done, batch = std::move(batch)](std::optional<QVariant> result) {
        if (*done || !self) return;
        *done = true;
        if (limit) limit->deleteLater();
        self->taken(batch, result);
    };
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, this, [finish] { finish(std::nullopt); });
    limit->start(parcel_limit_);
    evaluate_(parcels_script(ids, kMaxTakenBytes), [finish](const QVariant& result) { finish(result); });
}

void PageBridge::taken(const std::vector<std::weak_ptr<Call>>& asked, const std::optional<QVariant>& result) {
    taking_ = false;
    std::vector<std::shared_ptr<Call>> batch;
    for (const auto& weak : asked)
        if (auto call = weak.lock()) batch.push_back(std::move(call));
    const bool trusted = sender_trusted_();
    const QVariantMap handed = result && result->typeId() == QMetaType::QVariantMap ? result->toMap() : QVariantMap();
    // The page stops at its bound on bytes: the calls after the last one it handed over wait for the next take.
    // (A take that handed over none of them ends them all, so that no take is asked for again without end.)
    const bool any_handed =
        std::any_of(batch.begin(), batch.end(), [&](const auto& c) { return handed.contains(c->id); });
    std::vector<std::shared_ptr<Call>> later;
    for (const auto& call : batch) {
        if (!result) {
            settle(*call, "The page did not hand over the call's recording in time", {});
        } else if (!trusted) {
            settle(*call, kForeignSender, {});
        } else if (!handed.contains(call->id) && any_handed) {
            later.push_back(call);
        } else {
            auto bytes = parcel_bytes(handed.value(call->id), kMaxCallArgumentBytes);
            if (bytes)
                settle(*call, std::nullopt, std::move(bytes.value()));
            else
                settle(*call, bytes.error(), {});
        }
    }
    untaken_.insert(untaken_.begin(), later.begin(), later.end());
    take_parcels();
    go_on();
}

void PageBridge::settle(Call& call, std::optional<std::string> failure, ByteArguments bytes) {
    call.ready = true;
    if (!failure && waiting_) {
        std::string refusal;
        if (auto share = waiting_->take(carried_size(bytes), &refusal)) {
            call.share.join(std::move(*share));
        } else {
            failure = refusal;
            bytes.clear();
        }
    }
    call.failure = std::move(failure);
    call.bytes = std::move(bytes);
}

void PageBridge::go_on() {
    while (!calls_.empty() && calls_.front()->ready) {
        std::shared_ptr<Call> call = std::move(calls_.front());
        calls_.pop_front();
        dispatch(*call);
    }
}

void PageBridge::dispatch(Call& call) {
    if (call.failure) return call.respond(CommandReply::failure(*call.failure));
    handler_(label_, call.command, call.args, std::move(call.bytes), std::move(call.share), std::move(call.respond));
}

}  // namespace dorva::shell::qt
