#include "shell/qt/page_bridge.h"

#include "common/json.h"
#include "shell/qt/call_arguments.h"
#include "shell/qt/carried_bytes.h"
#include "shell/qt/gui_thread.h"

namespace dorva::shell::qt {

namespace {
const char* const kForeignSender = "Commands are accepted only from the program's own pages";
}

PageBridge::PageBridge(std::string label, std::function<bool()> sender_trusted, Evaluate evaluate, Handler handler,
                       QObject* parent)
    : QObject(parent),
      label_(std::move(label)),
      sender_trusted_(std::move(sender_trusted)),
      evaluate_(std::move(evaluate)),
      handler_(std::move(handler)) {}

std::function<void(CommandReply)> PageBridge::replier(const QString& call_id) {
    QPointer<PageBridge> self(this);
    return [self, call_id](CommandReply r) {
        QString payload = r.ok ? QString::fromStdString(to_json_text(r.value)) : QString::fromStdString(r.error);
        post_to_gui([self, call_id, ok = r.ok, payload] {
            if (self) Q_EMIT self->reply(call_id, ok, payload);
        });
    };
}

void PageBridge::invoke(const QString& call_id, const QString& command, const QString& args_json) {
    auto respond = replier(call_id);
    // The page may have navigated since it got the bridge: only our own pages may command us.
    if (!sender_trusted_()) return respond(CommandReply::failure(kForeignSender));
    handler_(label_, command, args_json, {}, std::move(respond));
}

void PageBridge::invoke_carrying(const QString& call_id, const QString& command, const QString& args_json) {
    auto respond = replier(call_id);
    if (!sender_trusted_()) return respond(CommandReply::failure(kForeignSender));
    // The id goes into a script: only the wrapper's own form of it does.
    if (!is_parcel_id(call_id)) return respond(CommandReply::failure("Invalid call id for a call with bytes"));
    QPointer<PageBridge> self(this);
    evaluate_(parcel_script(call_id), [self, command, args_json, respond](const QVariant& parcel) {
        if (!self) return respond(CommandReply::failure("The page went away"));
        if (!self->sender_trusted_()) return respond(CommandReply::failure(kForeignSender));
        auto bytes = parcel_bytes(parcel, kMaxCallArgumentBytes);
        if (!bytes) return respond(CommandReply::failure(bytes.error()));
        self->handler_(self->label_, command, args_json, std::move(bytes.value()), respond);
    });
}

}  // namespace dorva::shell::qt
