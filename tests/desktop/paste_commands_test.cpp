/*
 * Calls the clipboard, paste and cursor commands by name and checks both the reply and what
 * reached the fake desktop. Each call goes through run(), which builds a new command table, so
 * nothing carries over in the table. The clipboard, the paste count, injected failures and the
 * time of the last paste do carry over between calls within a test, so the order of calls matters
 * and accepted pastes are kept apart with advance().
 */
#include <gtest/gtest.h>

#include "common/command_table.h"
#include "desktop/paste_commands.h"
#include "fake_desktop_fixture.h"
#include "support/await_task.h"

using namespace dorva;
using PasteCommandsTest = dorva::testing::FakeDesktopTest;

namespace {

// Registers the commands, looks one up and waits for its body to finish. An unknown name throws
// instead of giving a failed reply, so a misspelt name cannot pass for an expected refusal.
CommandReply run(const std::string& name, json args = json::object()) {
    CommandTable table;
    desktop::add_paste_commands(table);
    const CommandBody* body = table.find(name);
    if (!body) throw std::logic_error("no command " + name);
    CommandRequest request{name, std::move(args), "main"};
    return dorva::testing::await_task(run_command_body(*body, request));
}

}  // namespace

TEST_F(PasteCommandsTest, ClipboardCommandsAnswerAsThePagesExpect) {
    fake.set_clipboard("h\xc3\xa9llo");
    CommandReply content = run("get_clipboard_content");
    ASSERT_TRUE(content.ok) << content.error;
    EXPECT_EQ(content.value, "h\xc3\xa9llo");

    CommandReply cleared = run("clear_clipboard");
    ASSERT_TRUE(cleared.ok);
    EXPECT_TRUE(cleared.value.is_null());
    EXPECT_EQ(run("get_clipboard_content").value, "");

    // Given without a count, the failure stays in force, so both clear commands below meet it: the
    // first reports it, the second still answers ok with null.
    fake.fail_operation("open_clipboard", "held");
    CommandReply refused = run("clear_clipboard");
    ASSERT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "Failed to open clipboard for clearing");
    CommandReply at_start = run("clear_clipboard_on_recording_start");
    EXPECT_TRUE(at_start.ok);  // never fails the start of a recording
    EXPECT_TRUE(at_start.value.is_null());
}

TEST_F(PasteCommandsTest, PasteCommandsTakeTheTextArgument) {
    CommandReply pasted = run("copy_to_clipboard_and_paste", {{"text", "h\xc3\xa9llo \xf0\x9f\x98\x80 world"}});
    ASSERT_TRUE(pasted.ok) << pasted.error;
    EXPECT_TRUE(pasted.value.is_null());
    EXPECT_EQ(fake.clipboard(), "h\xc3\xa9llo \xf0\x9f\x98\x80 world");

    // The clock has not moved since the accepted paste, so this one falls inside the 1000 ms
    // debounce.
    CommandReply too_soon = run("copy_to_clipboard_and_paste", {{"text", "again"}});
    ASSERT_FALSE(too_soon.ok);
    EXPECT_EQ(too_soon.error.rfind("Paste operation debounced", 0), 0u) << too_soon.error;

    EXPECT_FALSE(run("copy_to_clipboard_and_paste").ok);  // "text" is required
    EXPECT_FALSE(run("copy_to_clipboard_and_paste", {{"text", 5}}).ok);
    EXPECT_EQ(fake.pastes(), 1);

    EXPECT_EQ(run("remove_last_sentence", {{"text", "One. Two. Three"}}).value, "One. Two.");
    EXPECT_EQ(run("remove_last_sentence", {{"text", " \n "}}).value, "");

    // A single sentence cut leaves nothing, and that empty text is still pasted.
    advance(1000);
    CommandReply cut = run("remove_last_sentence_and_paste", {{"text", "Only one sentence."}});
    ASSERT_TRUE(cut.ok) << cut.error;
    EXPECT_EQ(fake.clipboard(), "");
    EXPECT_EQ(fake.pastes(), 2);

    // Each paste command's text loses the control characters a paste must not carry.
    advance(1000);
    ASSERT_TRUE(run("copy_to_clipboard_and_paste", {{"text", "\x1b[201~ls\r"}}).ok);
    EXPECT_EQ(fake.clipboard(), "ls\n");
    advance(1000);
    // Cutting "Bye." leaves "Say \x03hi\r."; dropping the \x03 and turning the CR into LF gives
    // "Say hi\n.".
    ASSERT_TRUE(run("remove_last_sentence_and_paste", {{"text", "Say \x03hi\r. Bye."}}).ok);
    EXPECT_EQ(fake.clipboard(), "Say hi\n.");
}

TEST_F(PasteCommandsTest, CursorCommandsAnswerAnXYPair) {
    fake.set_pointer_position({-300, 450});
    CommandReply pointer = run("get_cursor_position");
    ASSERT_TRUE(pointer.ok);
    EXPECT_EQ(pointer.value, ordered_json::array({-300, 450}));

    fake.set_caret_position(os::ScreenPoint{120, 640});
    CommandReply caret = run("get_text_cursor_position");
    ASSERT_TRUE(caret.ok) << caret.error;
    EXPECT_EQ(caret.value, ordered_json::array({120, 640}));

    // With no caret and the pointer read failing as well, there is no position left to answer
    // with.
    fake.fail_operation("pointer_position", "gone");
    fake.set_caret_position(std::nullopt);
    CommandReply failed = run("get_text_cursor_position");
    ASSERT_FALSE(failed.ok);
    EXPECT_EQ(failed.error, "Failed to get cursor position");
}
