#include <gtest/gtest.h>

#include <future>

#include "common/command_args.h"
#include "app/dispatcher.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "shell/fake_shell.h"

using namespace dorva;

namespace {
CommandReply dispatch(const std::string& name, json args = json::object()) {
    std::promise<CommandReply> reply;
    bool handled = core::dispatch_command(CommandRequest{name, std::move(args), "main"},
                                          [&](CommandReply r) { reply.set_value(std::move(r)); });
    if (!handled) return CommandReply::failure("unhandled");
    return reply.get_future().get();
}
}  // namespace

TEST(Dispatcher, UnknownNamesAndOtherLetterCaseAreNotHandled) {
    bool called = false;
    EXPECT_FALSE(core::dispatch_command({"no_such_command", json::object(), "main"}, [&](CommandReply) { called = true; }));
    EXPECT_FALSE(core::dispatch_command({"Show_Main_Window", json::object(), "main"}, [&](CommandReply) { called = true; }));
    EXPECT_FALSE(called);
}

TEST(Dispatcher, KnownCommandRunsAsATaskAndReplies) {
    shell::FakeShell fake;
    shell::install(&fake);
    dorva::testing::LogCapture log;
    CommandReply r = dispatch("hide_main_window");
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.value.is_null());
    EXPECT_FALSE(fake.window("main")->visible);
    shell::install(nullptr);
}

TEST(Dispatcher, ArgumentErrorsAndEscapedExceptionsBecomeErrorTexts) {
    CommandBody needs_flag = [](const CommandRequest& r) -> asio::awaitable<CommandReply> {
        co_return CommandReply::success(args::Reader(r.name, r.args).boolean("enabled"));
    };
    CommandBody throws = [](const CommandRequest&) -> asio::awaitable<CommandReply> {
        throw std::runtime_error("inner failure");
        co_return CommandReply::success();
    };
    auto run = [](const CommandBody& body, json a) {
        return dorva::testing::await_task(core::run_command_body(body, CommandRequest{"set_thing", std::move(a), "main"}));
    };
    EXPECT_EQ(run(needs_flag, {{"enabled", "true"}}).error,
              "invalid argument `enabled` for command `set_thing`: expected a boolean, found string");
    EXPECT_EQ(run(needs_flag, {{"enabled", true}}).value, true);
    EXPECT_EQ(run(throws, json::object()).error, "Command set_thing failed: inner failure");
}
