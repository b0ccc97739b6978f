/*
 * Lets the page read and steer the restart advice given after monitor changes. The query and
 * switch commands work directly on the shared atomics, so a new setting counts from the next
 * monitor reading. The others pass the request on to the restart notice's functions.
 */
#include "desktop/monitor_commands.h"

#include <chrono>

#include "common/command_args.h"
#include "common/log.h"
#include "common/runtime.h"
#include "common/text.h"
#include "desktop/monitor_state.h"
#include "desktop/restart_notice.h"

namespace dorva::desktop {

namespace {

asio::awaitable<CommandReply> is_restart_pending(const CommandRequest&) {
    co_return CommandReply::success(RESTART_PENDING.load());
}

asio::awaitable<CommandReply> set_auto_restart_enabled(const CommandRequest& request) {
    // The reader looks the argument up by the name that is also declared in the table below; the
    // two must stay the same.
    bool enabled = args::Reader(request.name, request.args).boolean("enabled");
    AUTO_RESTART_ENABLED.store(enabled);
    log::out(std::string("🔄 Auto-restart on monitor transition set to: ") + bool_text(enabled));
    co_return CommandReply::success(std::string("Auto-restart enabled: ") + bool_text(enabled));
}

asio::awaitable<CommandReply> get_auto_restart_enabled(const CommandRequest&) {
    co_return CommandReply::success(AUTO_RESTART_ENABLED.load());
}

asio::awaitable<CommandReply> show_restart_notification(const CommandRequest&) {
    // The reply carries whatever send_restart_notification returns.
    co_return CommandReply::success(send_restart_notification());
}

asio::awaitable<CommandReply> dismiss_restart_notification_command(const CommandRequest&) {
    dismiss_restart_notification();
    co_return CommandReply::success("Restart notification dismissed");
}

asio::awaitable<CommandReply> trigger_app_restart(const CommandRequest&) {
    restart_application();
    // The caller gets no answer: the process ends and starts again.
    for (;;) co_await runtime::sleep_for(std::chrono::hours(1));
}

}  // namespace

void add_monitor_commands(CommandTable& table) {
    table.add("is_restart_pending", is_restart_pending);
    // The one command here with an argument, so its name is listed for the table.
    table.add("set_auto_restart_enabled", {"enabled"}, set_auto_restart_enabled);
    table.add("get_auto_restart_enabled", get_auto_restart_enabled);
    table.add("show_restart_notification", show_restart_notification);
    table.add("dismiss_restart_notification", dismiss_restart_notification_command);
    table.add("trigger_app_restart", trigger_app_restart);
}

}  // namespace dorva::desktop
