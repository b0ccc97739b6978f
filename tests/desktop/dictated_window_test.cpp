// The paste gives the focus back to the window the hotkey was pressed in when
// a click on one of our own windows took it since.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "desktop/paste.h"
#include "fake_desktop_fixture.h"
#include "state/state.h"

using namespace dorva;
using namespace dorva::desktop;

namespace {

constexpr os::WindowId kEditor = 0x100;  // another program's window, the hotkey pressed in it
constexpr os::WindowId kMain = 0x200;    // our main window
constexpr os::WindowId kOther = 0x300;   // another program's window

// Opens three windows, of which only kMain counts as our own, and leaves an operation open as if a
// hotkey press had started it. Each test then sets where the press happened and where the focus is
// now, pastes, and looks at the activations and keystrokes the fake recorded.
class DictatedWindowTest : public dorva::testing::FakeDesktopTest {
protected:
    void SetUp() override {
        FakeDesktopTest::SetUp();
        fake.open_window(kEditor, false);
        fake.open_window(kMain, true);
        fake.open_window(kOther, false);
        state::OPERATION_IN_PROGRESS.store(true);
    }
    // The operation flag and the recorded press are global and would otherwise leak into the next
    // test.
    void TearDown() override {
        state::OPERATION_IN_PROGRESS.store(false);
        *state::PRESS_FOCUS().lock() = std::nullopt;
        FakeDesktopTest::TearDown();
    }
    // Records the press as the application would see it; no window means nothing had the focus.
    // The 4242 is the time of the press, which must come back unchanged in the activation.
    void pressed_in(std::optional<os::WindowId> window) {
        std::optional<state::PressFocus> press;
        if (window) press = state::PressFocus{*window, *window == kMain, 4242};
        *state::PRESS_FOCUS().lock() = press;
    }
    int calls_of(const std::string& name) const {
        int n = 0;
        for (const auto& call : fake.calls()) n += call == name;
        return n;
    }
};

// The focus goes back only if all of these hold: an operation is open, the press was in a known
// window that is not ours, and the focus is now in ours. Every row after the first breaks one of
// them. The text is pasted in all six rows.
TEST_F(DictatedWindowTest, TheFocusGoesBackOnlyFromOurOwnWindowToAnotherProgramsWindowOfThePress) {
    struct Case {
        const char* what;
        std::optional<os::WindowId> pressed_in;
        os::WindowId focused_at_paste;
        bool operation_open;
        std::optional<os::WindowId> activated;
    };
    const Case cases[] = {
        {"a click on our window moved the focus", kEditor, kMain, true, kEditor},
        {"the user went to another program", kEditor, kOther, true, std::nullopt},
        {"the focus never moved", kEditor, kEditor, true, std::nullopt},
        {"the hotkey was pressed in our own window", kMain, kMain, true, std::nullopt},
        {"no window had the focus at the press", std::nullopt, kMain, true, std::nullopt},
        {"no operation of a press is open (the Record tab's own recording)", kEditor, kMain, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        advance(2000);  // past the paste debounce
        pressed_in(c.pressed_in);
        fake.set_focused_window(c.focused_at_paste);
        state::OPERATION_IN_PROGRESS.store(c.operation_open);
        // One fake serves the whole table, so its records add up: the first row brings the
        // activations to 1 and the later rows must leave them there.
        const auto before = fake.activations().size();
        const int pastes = fake.pastes();

        ASSERT_TRUE(paste_text("hello"));
        EXPECT_EQ(fake.pastes(), pastes + 1);
        auto activations = fake.activations();
        if (c.activated) {
            ASSERT_EQ(activations.size(), before + 1);
            // With the press's own time, so the window manager takes it as the user's action.
            EXPECT_EQ(activations.back(), std::make_pair(*c.activated, std::uint64_t{4242}));
            EXPECT_TRUE(
                log.has("🎯 The focus is in our own window: giving it back to the window the hotkey was pressed in"));
        } else {
            EXPECT_EQ(activations.size(), before);
        }
    }
}

// When the focus cannot be given back, the paste fails without sending keys, but the text is
// already on the clipboard and the error tells the user so.
TEST_F(DictatedWindowTest, AClosedOrUnwillingWindowOfThePressGetsNothingAndTheTextStaysOnTheClipboard) {
    struct Case {
        const char* what;
        bool closed;
        std::string error;
    };
    const Case cases[] = {
        {"the window was closed", true, "the window you dictated into was closed; the text is on the clipboard"},
        {"the window does not take the focus", false,
         "the window you dictated into did not take the focus back (the window did not take the focus); the text "
         "is on the clipboard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        advance(2000);
        pressed_in(kEditor);
        fake.set_focused_window(kMain);
        if (c.closed) fake.close_window(kEditor);
        // The window still exists in this row but refuses the activation; the reason given here
        // reappears in parentheses in the expected error.
        if (!c.closed) fake.fail_operation("activate_window", "the window did not take the focus", 1);
        const int pastes = fake.pastes();

        Status pasted = paste_text("dictated words");
        ASSERT_FALSE(pasted);
        EXPECT_EQ(pasted.error(), c.error);
        EXPECT_EQ(fake.pastes(), pastes) << "no keys go to our own window";
        EXPECT_EQ(fake.clipboard(), "dictated words");
        EXPECT_FALSE(log.has("✅ Backend: Text copied and pasted successfully"));
        // The first row closed this window, and the next row needs it open.
        fake.open_window(kEditor, false);
    }
}

// The focus is right when the paste begins and wrong when the keys are released, so a check made
// only before the wait would miss the click.
TEST_F(DictatedWindowTest, AClickOnOurWindowDuringTheWaitForTheKeysIsAnsweredBeforeTheKeystroke) {
    pressed_in(kEditor);
    fake.set_focused_window(kEditor);
    // The keys are still held at the paste; the user clicks our window (Stop)
    // while the paste waits for them, then lets go.
    fake.set_held_modifiers(os::kCtrl | os::kAlt);
    // Two key queries show that the paste is already waiting. The focus must move before the keys
    // are released: in the other order the paste could go on while the editor still had the focus,
    // and no activation would be seen.
    std::thread user([&] {
        while (calls_of("held_keys") < 2) std::this_thread::yield();
        fake.set_focused_window(kMain);
        fake.set_held_modifiers(0);
    });
    Status pasted = paste_text("late click");
    // Joined before the assertions, since a failed ASSERT returns at once and destroying a thread
    // that is still joinable ends the process.
    user.join();
    ASSERT_TRUE(pasted) << pasted.error();
    ASSERT_EQ(fake.activations().size(), 1u);
    EXPECT_EQ(fake.activations().back().first, kEditor);
    EXPECT_EQ(fake.pastes(), 1);
}

}  // namespace
