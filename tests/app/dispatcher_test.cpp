/*
 * Checks how a command name from the page finds its body, and that the reply comes back through
 * the callback. The dispatch helper turns that callback into a plain return value, and the last
 * test looks at the routing table without running any command.
 */
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "app/dispatcher.h"
#include "shell/fake_shell.h"
#include "support/await_task.h"
#include "support/log_capture.h"

using namespace dorva;

namespace {
// Blocks until the reply arrives. The callback refers to the local promise, so the wait also keeps
// the promise alive until it has been set.
CommandReply dispatch(const std::string& name, json args = json::object()) {
    std::promise<CommandReply> reply;
    bool handled = app::dispatch_command(CommandRequest{name, std::move(args), "main"},
                                         [&](CommandReply r) { reply.set_value(std::move(r)); });
    // A refused name gets no callback, so waiting on the future here would hang.
    if (!handled) return CommandReply::failure("unhandled");
    return reply.get_future().get();
}
}  // namespace

TEST(Dispatcher, UnknownNamesAndOtherLetterCaseAreNotHandled) {
    bool called = false;
    EXPECT_FALSE(app::dispatch_command({"no_such_command", json::object(), "main"}, [&](CommandReply) { called = true; }));
    EXPECT_FALSE(
        app::dispatch_command({"Show_Main_Window", json::object(), "main"}, [&](CommandReply) { called = true; }));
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
    // The fake is a local: uninstalled here, it leaves no dangling pointer for later tests.
    shell::install(nullptr);
}

// Which fifty-three, with their argument keys, is the page contract test's to say
// (page_contract_check.mjs compares the table with the page's own).
TEST(Dispatcher, RoutesFiftyThreeCommandsEachWithItsArgumentKeys) {
    const CommandTable& table = app::command_table();
    EXPECT_EQ(table.size(), 53u);
    // Null stands for an unknown name, so a command that takes no arguments still needs a key
    // list.
    for (const std::string& name : table.names()) EXPECT_NE(table.argument_keys(name), nullptr) << name;
    EXPECT_EQ(table.argument_keys("no_such_command"), nullptr);
    ASSERT_NE(table.argument_keys("copy_to_clipboard_and_paste"), nullptr);
    EXPECT_EQ(*table.argument_keys("copy_to_clipboard_and_paste"), ArgumentKeys{"text"});
}
