#include "app/dispatcher.h"

#include "common/runtime.h"
#include "core/core_commands.h"
#include "desktop/desktop_commands.h"
#include "feedback/feedback_commands.h"
#include "speech/speech_commands.h"

namespace dorva::app {

const CommandTable& command_table() {
    static const CommandTable table = [] {
        CommandTable t;
        core::add_commands(t);
        desktop::add_commands(t);
        speech::add_commands(t);
        feedback::add_commands(t);
        return t;
    }();
    return table;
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

}  // namespace dorva::app
