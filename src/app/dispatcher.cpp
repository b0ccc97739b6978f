#include "app/dispatcher.h"

#include <exception>

#include "common/command_args.h"
#include "common/runtime.h"
#include "core/operation_commands.h"
#include "core/window_commands.h"
#include "core/hotkey/hotkey_commands.h"
#include "speech/speech_commands.h"
#include "feedback/feedback_commands.h"

namespace dorva::core {

const CommandTable& command_table() {
    static const CommandTable table = [] {
        CommandTable t;
        add_operation_commands(t);
        add_window_commands(t);
        add_hotkey_commands(t);
        speech::add_commands(t);
        feedback::add_commands(t);
        return t;
    }();
    return table;
}

asio::awaitable<CommandReply> run_command_body(const CommandBody& body, const CommandRequest& request) {
    try {
        co_return co_await body(request);
    } catch (const args::ArgumentError& e) {
        co_return CommandReply::failure(e.what());
    } catch (const std::exception& e) {
        co_return CommandReply::failure("Command " + request.name + " failed: " + e.what());
    }
}

bool dispatch_command(CommandRequest request, std::function<void(CommandReply)> reply) {
    const CommandBody* body = command_table().find(request.name);
    if (!body) return false;
    runtime::spawn(
        [body, request = std::move(request), reply = std::move(reply)]() -> asio::awaitable<void> {
            reply(co_await run_command_body(*body, request));
        },
        "command");
    return true;
}

}  // namespace dorva::core
