/*
 * Checks that run_command_body turns exceptions thrown by a command's body into an error reply,
 * with separate wording for bad arguments and for other failures.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "common/command_args.h"
#include "common/command_table.h"
#include "support/await_task.h"

using namespace dorva;

TEST(CommandBody, ArgumentErrorsAndEscapedExceptionsBecomeErrorTexts) {
    CommandBody needs_flag = [](const CommandRequest& r) -> asio::awaitable<CommandReply> {
        co_return CommandReply::success(args::Reader(r.name, r.args).boolean("enabled"));
    };
    CommandBody throws = [](const CommandRequest&) -> asio::awaitable<CommandReply> {
        // The co_return after the throw is never reached, but it makes the lambda a coroutine, so
        // the exception is raised while the task runs and not when the body is called.
        throw std::runtime_error("inner failure");
        co_return CommandReply::success();
    };
    // Runs a body to its end and returns its reply. The request's name, "set_thing", is what both
    // error texts quote.
    auto run = [](const CommandBody& body, json a) {
        return dorva::testing::await_task(run_command_body(body, CommandRequest{"set_thing", std::move(a), "main"}));
    };
    EXPECT_EQ(run(needs_flag, {{"enabled", "true"}}).error,
              "invalid argument `enabled` for command `set_thing`: expected a boolean, found string");
    EXPECT_EQ(run(needs_flag, {{"enabled", true}}).value, true);
    EXPECT_EQ(run(throws, json::object()).error, "Command set_thing failed: inner failure");
}
