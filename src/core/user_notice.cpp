/*
 * Sends text to the desktop as a notification and decides when the page's notice needs one. The
 * command for a dictation's end asks the shell about the main window: when it is visible and not
 * minimized the message is only logged, otherwise it goes out, and the reply tells which.
 */
#include "core/user_notice.h"

#include "common/command_args.h"
#include "common/log.h"
#include "shell/notifications.h"
#include "shell/shell.h"

namespace dorva::core {

namespace {

asio::awaitable<CommandReply> notify_dictation_end(const CommandRequest& request) {
    std::string message = args::Reader(request.name, request.args).text("message");
    if (main_window_seen()) {
        log::out("📝 Dictation notice shown in the main window: " + message);
        co_return CommandReply::success(false);
    }
    notify_user(message);
    co_return CommandReply::success(true);
}

}  // namespace

void notify_user(const std::string& text) {
    log::out("🔔 Notifying the user: " + text);
    shell::notifications().show(text);
}

bool main_window_seen() {
    shell::Shell& sh = shell::current();
    auto visible = sh.is_window_visible("main");
    // A failed query counts as not seen, here and for the minimized state, so the notice still
    // goes out.
    if (!visible || !visible.value()) return false;
    auto minimized = sh.is_window_minimized("main");
    return minimized && !minimized.value();
}

void add_user_notice_commands(CommandTable& table) {
    table.add("notify_dictation_end", {"message"}, notify_dictation_end);
}

}  // namespace dorva::core
