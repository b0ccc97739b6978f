/*
 * Runs the hotkey commands by name through a command table and checks that three places agree
 * afterwards: the shortcuts registered with the fake shell, the configuration in memory and the
 * file in a test folder. A change registers first and saves last, so a refused registration leaves
 * all three as they were, while a failed save leaves only the file behind. The HotkeySetup tests
 * do the same for the start of the program, where the file is read first and then registered.
 * Configuration and installed shell are process-wide, so they are reset or replaced for each test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "common/command_args.h"
#include "core/hotkey/hotkey_commands.h"
#include "core/hotkey/hotkey_config.h"
#include "core/hotkey/hotkey_setup.h"
#include "hotkey_test_support.h"
#include "shell/fake_shell.h"

using namespace dorva;
using namespace dorva::core;
using namespace dorva::state;
using hotkey_test::run_command;
using os::Shortcut;

namespace {

const Shortcut kCtrlAltV{os::kCtrl | os::kAlt, "v"};
const Shortcut kCtrlShiftR{os::kCtrl | os::kShift, "r"};
const Shortcut kAltF5{os::kAlt, "f5"};

// Builds the arguments that the availability and update commands share. An empty modifier list is
// still passed, which is how the rows without a modifier are made.
json combo(std::vector<std::string> modifiers, std::string key) { return {{"modifiers", modifiers}, {"key", key}}; }

// Starts from the state after a normal start: default configuration in memory, Ctrl+Alt+V
// registered. The fake shell lets a test refuse a combination as if another program held it.
class HotkeyCommands : public ::testing::Test {
protected:
    void SetUp() override {
        hotkey_test::reset_core_state();
        shell::install(&shell_);
        add_hotkey_commands(table_);
        ASSERT_TRUE(shortcuts().register_shortcut(kCtrlAltV));  // as start-up leaves it
    }
    void TearDown() override { shell::install(nullptr); }

    os::FakeGlobalShortcuts& shortcuts() { return shell_.fake_shortcuts(); }
    CommandReply run(const std::string& name, json args = json::object()) { return run_command(table_, name, args); }
    // Returns a copy, so no lock on the configuration is still held when the test runs its next
    // command.
    HotkeyConfig current() { return *HOTKEY_CONFIG().read(); }

    hotkey_test::ConfigFolder folder_;
    hotkey_test::LogCapture logs_;
    shell::FakeShell shell_;
    CommandTable table_;
};

}  // namespace

TEST_F(HotkeyCommands, GetCurrentHotkeyAnswersTheConfigurationObject) {
    CommandReply reply = run("get_current_hotkey");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.value, json::parse(R"({"modifiers":["ctrl","alt"],"key":"v","display_name":"Ctrl+Alt+V"})"));
}

TEST_F(HotkeyCommands, AvailabilityIsTestedByARegistrationThatIsUndoneAtOnce) {
    // With an answer the command must succeed and return it; without one it must fail with exactly
    // this error.
    struct Case {
        const char* what;
        json args;
        std::optional<bool> answer;
        std::string error;
    };
    // Makes the fake turn down Alt+F5, as if another program had it.
    shortcuts().refuse(kAltF5);
    // "Our own hotkey" is spelt CTRL and V and still meets the registered ctrl+alt+v, so case does
    // not matter. The row with both a bad modifier and a bad key expects the modifier's error, so
    // modifiers are checked first.
    const Case cases[] = {
        {"free", combo({"ctrl", "shift"}, "r"), true, ""},
        {"held by another program", combo({"alt"}, "f5"), false, ""},
        {"our own hotkey", combo({"CTRL", "alt"}, "V"), false, ""},
        {"unsupported key", combo({"ctrl"}, "enter"), std::nullopt, "Unsupported key: enter"},
        {"unsupported modifier", combo({"super"}, "enter"), std::nullopt, "Unsupported modifier: super"},
        {"no modifier", combo({}, "a"), std::nullopt, kModifierRequired},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        logs_.clear();
        CommandReply reply = run("test_hotkey_availability", c.args);
        if (c.answer) {
            ASSERT_TRUE(reply.ok) << reply.error;
            EXPECT_EQ(reply.value, *c.answer);
        } else {
            ASSERT_FALSE(reply.ok);
            EXPECT_EQ(reply.error, c.error);
        }
        // A trial registration of Ctrl+Shift+R that was not undone would show up here as a second
        // entry.
        EXPECT_EQ(shortcuts().registered(), std::vector<Shortcut>{kCtrlAltV});
        EXPECT_TRUE(logs_.out().empty());
        // The test is also silent and leaves the configuration alone.
        EXPECT_EQ(current(), default_hotkey_config());
    }
    // A missing key and a text in place of the list are errors of the call itself: they throw and
    // give no failed reply.
    EXPECT_THROW(run("test_hotkey_availability", {{"modifiers", {"ctrl"}}}), args::ArgumentError);
    EXPECT_THROW(run("test_hotkey_availability", {{"modifiers", "ctrl"}, {"key", "v"}}), args::ArgumentError);
}

TEST_F(HotkeyCommands, UpdateMovesTheHotkeyAndWritesTheFile) {
    CommandReply reply = run("update_global_hotkey", combo({"ctrl", "shift"}, "r"));
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, true);
    EXPECT_EQ(shortcuts().registered(), std::vector<Shortcut>{kCtrlShiftR});
    const HotkeyConfig expected{{"ctrl", "shift"}, "r", "Ctrl+Shift+R"};
    EXPECT_EQ(current(), expected);
    // The file holds the indented form, while the command's answer further down is compared with
    // the plain one.
    EXPECT_EQ(folder_.read_file(), pretty_hotkey_config(expected));
    EXPECT_TRUE(logs_.has("✅ Successfully updated global hotkey to: Ctrl+Shift+R"));
    EXPECT_EQ(run("get_current_hotkey").value, json::parse(serialize_hotkey_config(expected)));
    EXPECT_EQ(load_hotkey_config(), expected);  // what the next start reads

    // The same combination again: unregistered, then registered again.
    reply = run("update_global_hotkey", combo({"ctrl", "shift"}, "r"));
    // This works only because the old registration goes first: a combination the program itself
    // holds counts as taken, as the availability test shows.
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(shortcuts().registered(), std::vector<Shortcut>{kCtrlShiftR});
}

TEST_F(HotkeyCommands, ARefusedOrInvalidUpdateKeepsTheOldHotkeyEverywhere) {
    shortcuts().refuse(kAltF5);
    // A prefix that ends in a space leaves the rest of the message open; one without it must be
    // the whole message.
    struct Case {
        json args;
        std::string error_prefix;
    };
    const Case cases[] = {
        {combo({"alt"}, "f5"), "Failed to register new hotkey: "},
        {combo({"ctrl"}, "enter"), "Unsupported key: enter"},
        {combo({"ctrl", "Super"}, "Q1"), "Unsupported modifier: Super"},
        // Keys every program types with are never taken from them.
        {combo({}, "a"), kModifierRequired},
        {combo({}, "f5"), kModifierRequired},
        {combo({"shift"}, "a"), kShiftNotEnough},
    };
    for (const Case& c : cases) {
        CommandReply reply = run("update_global_hotkey", c.args);
        ASSERT_FALSE(reply.ok);
        // rfind with position 0 looks only at the start of the text, so 0 means that the error
        // begins with the prefix.
        EXPECT_EQ(reply.error.rfind(c.error_prefix, 0), 0u) << reply.error;
        EXPECT_TRUE(reply.error == c.error_prefix || c.error_prefix.back() == ' ') << reply.error;
        EXPECT_EQ(shortcuts().registered(), std::vector<Shortcut>{kCtrlAltV});
        EXPECT_EQ(current(), default_hotkey_config());
        // No file at all exists after a failed update, as nothing was saved before it either.
        EXPECT_FALSE(folder_.read_file());
    }
    EXPECT_EQ(run("is_hotkey_registered").value, true);
}

TEST_F(HotkeyCommands, AFailedSaveLeavesTheNewHotkeyCurrentAndReportsTheSaveError) {
    // A plain file standing where a folder is needed makes creating the config folder fail even
    // for root, which removing write permission would not.
    std::ofstream(folder_.root() / "blocker") << "x";
    setenv("APPDATA", (folder_.root() / "blocker").c_str(), 1);
    CommandReply reply = run("update_global_hotkey", combo({"ctrl", "shift"}, "r"));
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.error.rfind("Failed to create config directory: ", 0), 0u) << reply.error;
    // The save comes after registering and is not rolled back, so the new hotkey works until the
    // program ends although the reply is an error.
    EXPECT_EQ(shortcuts().registered(), std::vector<Shortcut>{kCtrlShiftR});
    EXPECT_EQ(current().display_name, "Ctrl+Shift+R");
}

TEST_F(HotkeyCommands, ResetGoesBackToCtrlAltV) {
    // Moves away from the default first, so that the reset has something to change in all three
    // places.
    ASSERT_TRUE(run("update_global_hotkey", combo({"ctrl", "shift"}, "r")).ok);
    logs_.clear();
    CommandReply reply = run("reset_hotkey_to_default");
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.value, true);
    EXPECT_EQ(shortcuts().registered(), std::vector<Shortcut>{kCtrlAltV});
    EXPECT_EQ(current(), default_hotkey_config());
    EXPECT_EQ(folder_.read_file(), pretty_hotkey_config(default_hotkey_config()));
    EXPECT_TRUE(logs_.has("✅ Successfully reset global hotkey to default: Ctrl+Alt+V"));
}

TEST_F(HotkeyCommands, ARefusedResetRegistersThePreviousHotkeyAgain) {
    ASSERT_TRUE(run("update_global_hotkey", combo({"ctrl", "shift"}, "r")).ok);
    const auto file_before = folder_.read_file();
    // By now Ctrl+Alt+V is no longer registered by the program, so the refusal hits the reset's
    // new registration.
    shortcuts().refuse(kCtrlAltV);
    CommandReply reply = run("reset_hotkey_to_default");
    ASSERT_FALSE(reply.ok);
    EXPECT_EQ(reply.error.rfind("Failed to reset to default hotkey: ", 0), 0u) << reply.error;
    // The old hotkey has to be given up before the default is tried, so its presence here shows
    // that it was registered a second time.
    EXPECT_EQ(shortcuts().registered(), std::vector<Shortcut>{kCtrlShiftR});
    EXPECT_EQ(current().display_name, "Ctrl+Shift+R");
    // The file still names Ctrl+Shift+R, so the next start agrees with what is registered now.
    EXPECT_EQ(folder_.read_file(), file_before);
    EXPECT_EQ(run("is_hotkey_registered").value, true);
}

TEST_F(HotkeyCommands, IsHotkeyRegisteredAnswersTheRealState) {
    EXPECT_EQ(run("is_hotkey_registered").value, true);
    // Empties the registry without touching the configuration, which still names Ctrl+Alt+V; the
    // answer has to follow the registry.
    ASSERT_TRUE(shortcuts().unregister_all());  // lost, e.g. the grab went away
    EXPECT_EQ(run("is_hotkey_registered").value, false);
    *HOTKEY_CONFIG().lock() = HotkeyConfig{{"ctrl"}, "enter", "Ctrl+ENTER"};  // a file naming an unusable key
    // A configured key that cannot be turned into a shortcut gives a plain false, not an error.
    EXPECT_EQ(run("is_hotkey_registered").value, false);
}

TEST_F(HotkeyCommands, ConcurrentUpdatesNeverLeaveTwoHotkeysOrAMismatch) {
    for (int round = 0; round < 100; ++round) {
        // Either update may come last, so the replies are not checked and both final hotkeys are
        // allowed.
        std::thread a([&] { run("update_global_hotkey", combo({"ctrl", "shift"}, "r")); });
        std::thread b([&] { run("update_global_hotkey", combo({"alt"}, "f5")); });
        a.join();
        b.join();
        auto registered = shortcuts().registered();
        // Two entries would mean that one update registered before the other had removed its own;
        // the next check catches a registry and a configuration set by different threads.
        ASSERT_EQ(registered.size(), 1u) << "round " << round;
        ASSERT_EQ(registered[0], parse_hotkey_shortcut(current()).value()) << "round " << round;
    }
}

TEST(HotkeySetup, StartUpRegistersTheConfiguredHotkeyOrSaysWhyNot) {
    // err must match in full, out_tail only covers the last lines printed, and waiting is filled
    // in only by the row whose hotkey is taken.
    struct Case {
        const char* what;
        std::optional<std::string> file;
        bool taken;
        std::vector<std::string> err;
        std::vector<std::string> out_tail;
        std::vector<Shortcut> registered;
        std::vector<Shortcut> waiting = {};
    };
    // The last two failures differ: an unsupported key is kept and reported as an error with
    // nothing registered, while a missing modifier is rejected on reading and the default is
    // registered in its place.
    const Case cases[] = {
        {"no file",
         std::nullopt,
         false,
         {},
         {"✅ Global shortcut registered: Ctrl+Alt+V", "💡 Usage: Press Ctrl+Alt+V to start recording!"},
         {kCtrlAltV}},
        {"saved hotkey",
         pretty_hotkey_config({{"ctrl", "shift"}, "r", "Ctrl+Shift+R"}),
         false,
         {},
         {"✅ Global shortcut registered: Ctrl+Shift+R", "💡 Usage: Press Ctrl+Shift+R to start recording!"},
         {kCtrlShiftR}},
        {"unsupported key",
         pretty_hotkey_config({{"ctrl"}, "Enter", "Ctrl+ENTER"}),
         false,
         {"❌ Invalid hotkey configuration: Unsupported key: Enter", "💡 Try using the Voice Test button instead"},
         {},
         {}},
        {"taken by another program",
         std::nullopt,
         true,
         {"❌ Failed to register global shortcut Ctrl+Alt+V: ctrl+alt+v is already registered by another program",
          "⚠️ Hotkey conflict detected! Please change the hotkey in Settings.",
          "💡 You can still use the Voice Test button"},
         {},
         {},
         {kCtrlAltV}},
        {"no modifier",
         pretty_hotkey_config({{}, "a", "+A"}),
         false,
         {},
         {"⚠️ Failed to parse hotkey config: At least one modifier key (Ctrl, Alt, Shift or Super) is required for "
          "safety, using default",
          "✅ Global shortcut registered: Ctrl+Alt+V", "💡 Usage: Press Ctrl+Alt+V to start recording!"},
         {kCtrlAltV}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hotkey_test::reset_core_state();
        hotkey_test::ConfigFolder folder;
        // Written before the load, which reads the file once; without it the default applies.
        if (c.file) folder.write_file(*c.file);
        shell::FakeShell fake;
        shell::install(&fake);
        if (c.taken) fake.fake_shortcuts().refuse(kCtrlAltV);
        hotkey_test::LogCapture logs;
        Status first = load_and_register_hotkey();
        // Success and error lines exclude each other: a row that expects error lines must return a
        // failed status.
        EXPECT_EQ(static_cast<bool>(first), c.err.empty());
        EXPECT_EQ(hotkey_registered(), !c.registered.empty());
        EXPECT_EQ(fake.fake_shortcuts().waiting(), c.waiting);
        EXPECT_EQ(logs.err(), c.err);
        auto out = logs.out();
        // Must stop the test here when there are too few lines, since the next line steps back
        // from the end by the size of out_tail.
        ASSERT_GE(out.size(), c.out_tail.size());
        EXPECT_EQ(std::vector<std::string>(out.end() - c.out_tail.size(), out.end()), c.out_tail);
        EXPECT_EQ(fake.fake_shortcuts().registered(), c.registered);
        // Holds for the failing rows too: the unusable Ctrl+Enter stays in memory as the file has
        // it.
        EXPECT_EQ(*HOTKEY_CONFIG().read(), load_hotkey_config());
        // The fake is destroyed at the end of this round, so it must not stay installed.
        shell::install(nullptr);
    }
}

// Another program holds the hotkey at the start, then lets go: the waiting
// registration is granted (the plug-in's retry) and the state follows.
TEST(HotkeySetup, AHotkeyTakenAtTheStartWaitsAndIsTheProgramsOnceFree) {
    hotkey_test::reset_core_state();
    hotkey_test::ConfigFolder folder;
    shell::FakeShell fake;
    shell::install(&fake);
    CommandTable table;
    add_hotkey_commands(table);
    // Refused before the start, so the first registration fails but is kept waiting.
    fake.fake_shortcuts().refuse(kCtrlAltV);
    hotkey_test::LogCapture logs;
    Status first = load_and_register_hotkey();
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error(), "ctrl+alt+v is already registered by another program");
    EXPECT_EQ(run_command(table, "is_hotkey_registered").value, false);
    // Grants the waiting registration without any further command, so the answer turns true on its
    // own.
    fake.fake_shortcuts().let_go(kCtrlAltV);
    EXPECT_EQ(run_command(table, "is_hotkey_registered").value, true);
    // Lost again, as when a layout change puts it on a key another program holds.
    fake.fake_shortcuts().take_away(kCtrlAltV);
    // The answer is taken from the registry at each call, so a loss after the grant shows at once.
    EXPECT_EQ(run_command(table, "is_hotkey_registered").value, false);
    shell::install(nullptr);
}
