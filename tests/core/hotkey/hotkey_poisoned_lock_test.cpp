// A broken HOTKEY_CONFIG lock stays broken for the whole process, so these
// cases live in a test program of their own.
#include <gtest/gtest.h>

#include "core/hotkey/hotkey_commands.h"
#include "hotkey_test_support.h"
#include "shell/fake_shell.h"

using namespace dorva;
using namespace dorva::core;
using namespace dorva::state;

// Runs each command body against a poisoned configuration lock and compares the whole reply. After
// every command the fake's shortcut list must be as it was, so an update or reset has to read the
// configuration before it unregisters anything.
TEST(HotkeyCommandsWithABrokenLock, AnswerTheirOwnTextsAndChangeNothing) {
    hotkey_test::ConfigFolder folder;
    shell::FakeShell fake;
    shell::install(&fake);
    const os::Shortcut ctrl_alt_v{os::kCtrl | os::kAlt, "v"};
    // Registered up front so that a command that wrongly removed or replaced it would be noticed.
    ASSERT_TRUE(fake.fake_shortcuts().register_shortcut(ctrl_alt_v));
    CommandTable table;
    add_hotkey_commands(table);
    HOTKEY_CONFIG().mark_poisoned();

    const std::string broken = kPoisonedLockText;
    const json update = {{"modifiers", {"ctrl", "shift"}}, {"key", "r"}};
    struct Case {
        const char* command;
        json args;
        CommandReply expected;
    };
    // is_hotkey_registered turns the broken lock into a plain `false`, although the fake does hold
    // a shortcut.
    const Case cases[] = {
        {"get_current_hotkey", json::object(), CommandReply::failure("Failed to read hotkey config: " + broken)},
        {"update_global_hotkey", update, CommandReply::failure("Failed to read current hotkey config: " + broken)},
        {"reset_hotkey_to_default", json::object(),
         CommandReply::failure("Failed to read current hotkey config: " + broken)},
        {"is_hotkey_registered", json::object(), CommandReply::success(false)},
        // Testing a combination never reads the configuration.
        {"test_hotkey_availability", update, CommandReply::success(true)},
    };
    for (const Case& c : cases) {
        CommandReply reply = hotkey_test::run_command(table, c.command, c.args);
        EXPECT_EQ(reply.ok, c.expected.ok) << c.command;
        EXPECT_EQ(reply.error, c.expected.error) << c.command;
        EXPECT_EQ(reply.value, c.expected.value) << c.command;
        EXPECT_EQ(fake.fake_shortcuts().registered(), std::vector<os::Shortcut>{ctrl_alt_v}) << c.command;
    }
    // An empty result means there is no file at all: no command saved anything.
    EXPECT_FALSE(folder.read_file());
    // `fake` is a local, so the shell must stop pointing at it before it is destroyed.
    shell::install(nullptr);
}
