#include "shell/qt/page_bridge.h"

#include "common/json.h"
#include "shell/qt/gui_thread.h"

namespace dorva::shell::qt {

PageBridge::PageBridge(std::string label, std::function<bool()> sender_trusted, Handler handler, QObject* parent)
    : QObject(parent), label_(std::move(label)), sender_trusted_(std::move(sender_trusted)), handler_(std::move(handler)) {}

void PageBridge::invoke(const QString& call_id, const QString& command, const QString& args_json) {
    QPointer<PageBridge> self(this);
    auto respond = [self, call_id](CommandReply r) {
        QString payload = r.ok ? QString::fromStdString(to_json_text(r.value)) : QString::fromStdString(r.error);
        post_to_gui([self, call_id, ok = r.ok, payload] {
            if (self) Q_EMIT self->reply(call_id, ok, payload);
        });
    };
    // The page may have navigated since it got the bridge: only our own pages may command us.
    if (!sender_trusted_()) {
        respond(CommandReply::failure("Commands are accepted only from the program's own pages"));
        return;
    }
    handler_(label_, command, args_json, std::move(respond));
}

}  // namespace dorva::shell::qt
