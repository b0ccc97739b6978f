#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "desktop/paste.h"
#include "fake_desktop_fixture.h"
#include "desktop/modifier_release.h"
#include "os/modifiers.h"
#include "state/state.h"

using namespace dorva;
using namespace dorva::desktop;
using PasteTest = dorva::testing::FakeDesktopTest;

TEST_F(PasteTest, APasteWithin1000msOfTheLastIsDroppedAndReportedAsNotPasted) {
    ASSERT_TRUE(paste_text("first"));
    EXPECT_EQ(fake.pastes(), 1);

    advance(999);
    Status dropped = paste_text("second");
    ASSERT_FALSE(dropped);
    EXPECT_EQ(dropped.error().rfind(kPasteDebouncedError, 0), 0u) << dropped.error();
    EXPECT_TRUE(log.has("⚠️ Paste operation debounced! Last paste was 999ms ago"));
    EXPECT_EQ(fake.pastes(), 1);
    EXPECT_EQ(fake.clipboard(), "first");  // neither clipboard nor keyboard touched

    advance(1);  // 1000 ms after the accepted paste
    ASSERT_TRUE(paste_text("third"));
    EXPECT_EQ(fake.pastes(), 2);
    EXPECT_EQ(fake.clipboard(), "third");
}

TEST_F(PasteTest, ADroppedPasteDoesNotMoveTheLastPasteTime) {
    std::vector<bool> pasted;
    for (int i = 0; i < 6; ++i) {
        pasted.push_back(static_cast<bool>(paste_text("again")));
        advance(500);
    }
    EXPECT_EQ(pasted, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(PasteTest, AFailedPasteStillCountsForTheDebounceAndAClockSetBackIsNotDebounced) {
    fake.fail_operation("open_clipboard", "held", 1);
    Status failed = paste_text("lost");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to open clipboard");
    advance(500);
    EXPECT_FALSE(paste_text("retry"));

    now_ms -= 60'000;  // the wall clock was set back
    EXPECT_TRUE(paste_text("after the clock change"));
}

TEST_F(PasteTest, EachApplicationGetsItsOwnPath) {
    enum Path { Batch, Slow, Terminal, Emacs };
    struct Case {
        std::optional<os::ForegroundWindow> window;
        Path path;
    };
    const Case cases[] = {
        {os::ForegroundWindow{"Document1 - Word", "OpusApp"}, Slow},
        {os::ForegroundWindow{"Microsoft Teams", "Chromium"}, Slow},  // any "Microsoft" title
        {os::ForegroundWindow{"notes", "WordPad"}, Slow},
        {os::ForegroundWindow{"report.odt - LibreOffice Writer", "libreoffice-writer"}, Slow},
        {os::ForegroundWindow{"my word list", "Gedit"}, Batch},  // only lower case
        {os::ForegroundWindow{"report.ods - LibreOffice Calc", "libreoffice-calc"}, Batch},
        {os::ForegroundWindow{"", ""}, Batch},
        {std::nullopt, Batch},                                                   // no window has the focus
        {os::ForegroundWindow{std::string(511, 'x') + "Word", "Gedit"}, Batch},  // beyond the 511 characters read
        // Terminals by their class, in any case; a title alone does not make one.
        {os::ForegroundWindow{"user@host: ~", "XTerm"}, Terminal},
        {os::ForegroundWindow{"user@host: ~", "URxvt"}, Terminal},
        {os::ForegroundWindow{"user@host: ~", "Lxterminal"}, Terminal},
        {os::ForegroundWindow{"user@host: ~", "Gnome-terminal"}, Terminal},
        {os::ForegroundWindow{"bash", "st-256color", "st-256color"}, Terminal},
        {os::ForegroundWindow{"Terminal", "Gedit"}, Batch},
        // Emacs scrolls on Ctrl+V and yanks the clipboard on Shift+Insert.
        {os::ForegroundWindow{"*scratch* - GNU Emacs", "Emacs-gtk", "emacs-gtk"}, Emacs},
        {os::ForegroundWindow{"notes.org", "Emacs", "emacs"}, Emacs},
        {os::ForegroundWindow{"notes - Microsoft Word", "XTerm"}, Slow},  // the word-processor test comes first
    };
    for (const auto& c : cases) {
        os::FakeDesktopOs fresh;
        os::install_desktop(&fresh);
        fresh.set_foreground_window(c.window);
        log.clear();
        advance(1000);
        ASSERT_TRUE(paste_text("text"));
        SCOPED_TRACE(c.window ? c.window->title + " / " + c.window->class_name : "no window");
        EXPECT_EQ(fresh.clipboard(), "text");
        EXPECT_EQ(log.has("📝 Microsoft Word detected, using specialized approach"), c.path == Slow);
        EXPECT_EQ(log.has("🖥️ Terminal detected, pasting the primary selection with Shift+Insert"),
                  c.path == Terminal);
        EXPECT_EQ(log.has("📝 Emacs detected, pasting the clipboard with Shift+Insert"), c.path == Emacs);
        const bool shift_insert = c.path == Terminal || c.path == Emacs;
        EXPECT_EQ(fresh.pastes(), c.path == Batch ? 1 : 0);
        EXPECT_EQ(fresh.terminal_pastes(), shift_insert ? 1 : 0);
        EXPECT_EQ(fresh.slow_pastes(), c.path == Slow
                                           ? std::vector<std::chrono::milliseconds>{std::chrono::milliseconds(10)}
                                           : std::vector<std::chrono::milliseconds>{});
        // Terminals paste the primary selection: it holds the same text.
        EXPECT_EQ(fresh.primary(), shift_insert ? std::optional<std::string>("text") : std::nullopt);
        EXPECT_TRUE(log.has("✅ Backend: Text copied and pasted successfully"));
    }
    os::install_desktop(&fake);
}

// Whatever window the text goes to, both selections carry it without the
// control characters that would act as keys there.
TEST_F(PasteTest, TheTextIsPastedWithoutItsControlCharactersOnEveryPath) {
    const os::ForegroundWindow windows[] = {{"notes.txt - Editor", "Gedit", "gedit"},
                                            {"Document1 - Word", "OpusApp", ""},
                                            {"user@host: ~", "XTerm", "xterm"},
                                            {"*scratch* - GNU Emacs", "Emacs", "emacs"}};
    for (const auto& window : windows) {
        SCOPED_TRACE(window.class_name);
        fake.set_foreground_window(window);
        log.clear();
        advance(1000);
        ASSERT_TRUE(paste_text("\x03\x15        touch FILE\r"));
        EXPECT_EQ(fake.clipboard(), "        touch FILE\n");
        if (fake.primary()) {
            EXPECT_EQ(fake.primary(), "        touch FILE\n");
        }
        EXPECT_TRUE(
            log.has("🧹 Left out 2 control characters from the text to paste: they would act as keys where "
                    "it is pasted"));
        EXPECT_TRUE(log.has("📋 Backend: Copying to clipboard and pasting: 19 characters"));
    }
    advance(1000);
    log.clear();
    ASSERT_TRUE(paste_text("line one\r\nline two"));
    EXPECT_EQ(fake.clipboard(), "line one\nline two");
    EXPECT_FALSE(log.has("🧹 Left out"));
}

TEST_F(PasteTest, AnotherProgramsTextIsTakenBackBeforeTheKeysOrNothingIsPasted) {
    struct Case {
        const char* name;
        std::optional<os::ForegroundWindow> window;
        int take_overs;  // -1: after every write
        bool pasted;
    };
    const Case cases[] = {
        {"taken over once", std::nullopt, 1, true},
        {"taken over twice", std::nullopt, 2, true},
        {"taken over every time", std::nullopt, -1, false},
        {"word processor, every time", os::ForegroundWindow{"Document1 - Word", "OpusApp"}, -1, false},
        {"terminal, every time", os::ForegroundWindow{"~", "XTerm"}, -1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        os::FakeDesktopOs fresh;
        os::install_desktop(&fresh);
        fresh.set_foreground_window(c.window);
        fresh.take_over_after_writes("the manager's old text", c.take_overs);
        log.clear();
        advance(1000);
        Status s = paste_text("ours");
        if (c.pasted) {
            ASSERT_TRUE(s) << s.error();
            EXPECT_EQ(fresh.clipboard(), "ours");
            EXPECT_EQ(fresh.pastes(), 1);
            EXPECT_TRUE(
                log.has("⚠️ The clipboard does not hold the text to paste (another program's text is on "
                        "the clipboard), taking it again"));
        } else {
            ASSERT_FALSE(s);
            EXPECT_EQ(s.error(),
                      "Nothing was pasted: another program took over the clipboard (another program's text is on the "
                      "clipboard)");
            // No keys at all: they would paste the other program's text.
            EXPECT_EQ(fresh.pastes() + fresh.terminal_pastes(), 0);
            EXPECT_TRUE(fresh.slow_pastes().empty());
            EXPECT_FALSE(log.has("✅ Backend: Text copied and pasted successfully"));
        }
        EXPECT_FALSE(fresh.clipboard_open());
    }
    os::install_desktop(&fake);
}

TEST_F(PasteTest, TheClipboardIsAskedAfterTheModifiersAreReleasedRightBeforeTheKeys) {
    fake.set_held_modifiers(os::kCtrl | os::kAlt);
    std::thread user([&] {
        // While the user still holds the keys another program takes the clipboard.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        fake.set_clipboard("copied meanwhile");
        fake.set_held_modifiers(0);
    });
    ASSERT_TRUE(paste_text("ours"));
    user.join();
    EXPECT_EQ(fake.clipboard(), "ours");
    EXPECT_EQ(fake.pastes(), 1);
    auto calls = fake.calls();
    auto last_read = std::find(calls.rbegin(), calls.rend(), "clipboard.text");
    auto keys = std::find(calls.rbegin(), calls.rend(), "send_paste_keystroke");
    ASSERT_NE(last_read, calls.rend());
    EXPECT_LT(keys, last_read);  // reversed: the keys came after the last look
    EXPECT_EQ(std::find(calls.begin(), calls.end(), "clipboard.empty"), calls.end());
}

TEST_F(PasteTest, EachPathReportsItsOwnFailures) {
    // Normal path: a refused keystroke fails the paste, the text stays on the clipboard.
    fake.fail_paste("XTest refused");
    Status s = paste_text("kept");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Failed to send paste keystroke");
    EXPECT_EQ(fake.clipboard(), "kept");
    EXPECT_FALSE(log.has("✅ Backend: Text copied and pasted successfully"));

    // Word-processor path: five failed opens fail it; a refused slow send does not.
    fake.set_foreground_window(os::ForegroundWindow{"Document1 - Word", "OpusApp"});
    fake.fail_operation("open_clipboard", "held", 5);
    advance(1000);
    s = paste_text("lost");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Failed to open clipboard after 5 attempts");

    fake.fail_operation("send_paste_keystroke_slowly", "XTest refused", 1);
    advance(1000);
    EXPECT_TRUE(paste_text("sent anyway"));
}

TEST_F(PasteTest, TheLogKeepsOnlyTheTextsLength) {
    ASSERT_TRUE(paste_text("my secret diagnosis"));
    EXPECT_TRUE(log.has("📋 Backend: Copying to clipboard and pasting: 19 characters"));
    EXPECT_EQ(log.all().find("secret"), std::string::npos) << log.all();
    const std::vector<std::string> expected = {
        "📋 Backend: Copying to clipboard and pasting: 19 characters",
        "✅ Backend: Text copied and pasted successfully",
    };
    EXPECT_EQ(log.out(), expected);
}

TEST_F(PasteTest, KeysWaitUntilTheModifiersAreReleased) {
    fake.set_held_modifiers(os::kCtrl | os::kAlt);
    std::atomic<bool> released{false};
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        released = true;
        fake.set_held_modifiers(0);
    });
    ASSERT_TRUE(paste_text("after the release"));
    EXPECT_TRUE(released.load());  // the keys went out only once the user let go
    user.join();
    EXPECT_EQ(fake.pastes(), 1);
    EXPECT_EQ(log.all().find("still held"), std::string::npos) << log.all();
    EXPECT_TRUE(log.has("⏳ Waiting for the keys to be released before the paste keystroke"));
}

// Short bounds for the waits, and the hotkey up, around each test.
class HeldKeysTest : public PasteTest {
protected:
    void SetUp() override {
        PasteTest::SetUp();
        set_modifier_release_bounds(
            ModifierReleaseBounds{std::chrono::milliseconds(300), std::chrono::milliseconds(1500)});
        state::HOTKEY_HELD.store(false);
    }
    void TearDown() override {
        set_modifier_release_bounds(std::nullopt);
        state::HOTKEY_HELD.store(false);
        PasteTest::TearDown();
    }
    // The user lets go of the hotkey and of the modifiers at these times from now.
    std::thread user(std::optional<int> hotkey_up_ms, std::optional<int> modifiers_up_ms) {
        return std::thread([=, this] {
            auto start = std::chrono::steady_clock::now();
            if (hotkey_up_ms) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(*hotkey_up_ms));
                state::HOTKEY_HELD.store(false);
            }
            if (modifiers_up_ms) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(*modifiers_up_ms));
                fake.set_held_modifiers(0);
            }
        });
    }
};

TEST_F(HeldKeysTest, KeysStillHeldWhenTheWaitRunsOutSendNothingAndLeaveTheTextOnTheClipboard) {
    struct Case {
        unsigned held;
        std::optional<os::ForegroundWindow> window;
        const char* error;
    };
    const Case cases[] = {
        {os::kShift, std::nullopt, "Shift was still held after 0.3 s; the text is on the clipboard"},
        {os::kCtrl | os::kAlt, std::nullopt, "Ctrl and Alt were still held after 0.3 s; the text is on the clipboard"},
        // The word processor's slow keys wait the same way.
        {os::kCtrl | os::kAlt | os::kSuper, os::ForegroundWindow{"Document1 - Word", "OpusApp"},
         "Ctrl, Alt and Super were still held after 0.3 s; the text is on the clipboard"},
    };
    for (const Case& c : cases) {
        advance(2000);
        fake.set_held_modifiers(c.held);
        if (c.window) fake.set_foreground_window(*c.window);
        Status answer = paste_text("kept for the user");
        ASSERT_FALSE(answer) << c.error;
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(fake.pastes(), 0);
        EXPECT_TRUE(fake.slow_pastes().empty());
        EXPECT_EQ(fake.clipboard(), "kept for the user");
    }
    EXPECT_FALSE(log.has("✅ Backend: Text copied and pasted successfully"));
    EXPECT_TRUE(log.has("⚠️ Ctrl and Alt were still held after 300ms, not sending the paste keystroke"));

    // A keyboard that cannot be read does not hold the paste up.
    fake.fail_operation("held_keys", "no display", 1);
    ASSERT_TRUE(send_paste_keystroke_slowly());
    EXPECT_EQ(fake.slow_pastes().size(), 1u);
}

TEST_F(HeldKeysTest, WhileTheHotkeyItselfIsHeldTheWaitIsForItsRelease) {
    // Held far longer than the person's bound: the text waits for the release.
    state::HOTKEY_HELD.store(true);
    fake.set_held_modifiers(os::kCtrl | os::kAlt);
    // Taken before the user's clock starts, so the time measured is never short of theirs.
    auto start = std::chrono::steady_clock::now();
    std::thread release = user(900, 1000);
    ASSERT_TRUE(paste_text("the first thirty seconds"));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    release.join();
    EXPECT_EQ(fake.pastes(), 1);

    // Once the hotkey is up, the person's bound counts from then on.
    advance(2000);
    state::HOTKEY_HELD.store(true);
    fake.set_held_modifiers(os::kCtrl | os::kAlt);
    start = std::chrono::steady_clock::now();
    release = user(600, std::nullopt);
    Status answer = paste_text("still held");
    // The bound runs from the last look that saw the hotkey down: one poll
    // (10 ms) before its release, or more on a loaded machine (27 ms seen), so
    // 100 ms are left for it. Counted from the start it would end at 300 ms,
    // at the release at 600 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
    release.join();
    EXPECT_EQ(answer.error(), "Ctrl and Alt were still held after 0.3 s; the text is on the clipboard");

    // A hotkey that never goes up ends the wait at its own bound.
    advance(2000);
    state::HOTKEY_HELD.store(true);
    answer = paste_text("never released");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().rfind("the hotkey was still held after 1.", 0), 0u) << answer.error();
    EXPECT_EQ(fake.pastes(), 1);
}

// Ctrl and Alt let go of first, the hotkey's V still down: the server's grab
// of V is active then and would take the keystroke, so V counts as a held key.
TEST_F(HeldKeysTest, TheHotkeysOwnKeyHeldAfterItsModifiersHoldsTheKeystrokeBackToo) {
    struct Case {
        const char* name;
        std::string configured_key;  // the hotkey's key as its configuration names it
        std::string held_key;        // the key still down
        unsigned modifiers;
        bool grab_says_held;             // the shortcut's press was reported and its release not yet
        std::optional<int> released_ms;  // when the user lets go of every key; none: never
        const char* error;               // nullptr: pasted once the keys are up
    };
    const Case cases[] = {
        {"V held until the release the grab waits for", "v", "v", 0, true, 900, nullptr},
        {"the configuration's upper case names the same key", "V", "v", 0, true, 600, nullptr},
        {"V held past the person's bound", "v", "v", 0, false, std::nullopt,
         "V was still held after 0.3 s; the text is on the clipboard"},
        {"Ctrl and V past the person's bound", "v", "v", os::kCtrl, false, std::nullopt,
         "Ctrl and V were still held after 0.3 s; the text is on the clipboard"},
        {"another hotkey's key", "f5", "f5", 0, false, std::nullopt,
         "F5 was still held after 0.3 s; the text is on the clipboard"},
        // Only the hotkey's own key is waited for: a letter the user types elsewhere is not.
        {"a key that is not the hotkey's", "v", "k", 0, false, std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.clear();
        advance(2000);
        const int pastes_before = fake.pastes();
        state::HOTKEY_CONFIG().lock()->key = c.configured_key;
        state::HOTKEY_HELD.store(c.grab_says_held);
        fake.set_held_modifiers(c.modifiers);
        fake.set_held_key(c.held_key);
        const auto start = std::chrono::steady_clock::now();
        std::thread release([&] {
            if (!c.released_ms) return;
            std::this_thread::sleep_until(start + std::chrono::milliseconds(*c.released_ms));
            fake.set_held_key("");
            state::HOTKEY_HELD.store(false);
        });
        Status answer = paste_text("the dictation");
        const auto waited = std::chrono::steady_clock::now() - start;
        release.join();
        fake.set_held_key("");
        fake.set_held_modifiers(0);
        if (c.error) {
            ASSERT_FALSE(answer);
            EXPECT_EQ(answer.error(), c.error);
            EXPECT_EQ(fake.pastes(), pastes_before);
            EXPECT_EQ(fake.clipboard(), "the dictation");
            EXPECT_FALSE(log.has("✅ Backend: Text copied and pasted successfully"));
            continue;
        }
        ASSERT_TRUE(answer) << answer.error();
        EXPECT_EQ(fake.pastes(), pastes_before + 1);
        // Held far longer than the person's bound while the grab says held: the keys went out after the release.
        if (c.released_ms) {
            EXPECT_GE(waited, std::chrono::milliseconds(*c.released_ms));
        }
        EXPECT_EQ(log.has("⏳ Waiting for the keys to be released before the paste keystroke"), c.released_ms.has_value());
    }
    state::HOTKEY_CONFIG().lock()->key = state::default_hotkey_config().key;
}

TEST_F(HeldKeysTest, KeysOurOwnHotkeyTookAreSentAgainOnceTheModifiersAreUp) {
    fake.fail_operation("send_paste_keystroke", os::kKeystrokeTakenByHotkey, 2);
    ASSERT_TRUE(paste_text("after two tries"));
    EXPECT_EQ(fake.pastes(), 1);
    EXPECT_TRUE(log.has("⚠️ The paste keystroke met a modifier going down and reached no window (attempt 2)"));

    // A storm of presses that takes every try: the paste says it did not happen.
    advance(2000);
    fake.fail_operation("send_paste_keystroke", os::kKeystrokeTakenByHotkey, 10);
    Status answer = paste_text("never through");
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error(),
              "the keys kept being pressed while the paste keystroke was sent; the text is on the clipboard");
    EXPECT_EQ(fake.pastes(), 1);

    advance(2000);
    fake.set_foreground_window(os::ForegroundWindow{"Document1 - Word", "OpusApp"});
    fake.fail_operation("send_paste_keystroke_slowly", os::kKeystrokeTakenByHotkey, 1);
    ASSERT_TRUE(paste_text("slowly"));
    EXPECT_EQ(fake.slow_pastes().size(), 1u);
}

TEST(CutLastSentence, FollowsTheRuleForEachShapeOfText) {
    const std::pair<const char*, const char*> cases[] = {
        {"One. Two! Three and more", "One. Two!"},  // the unterminated tail goes
        {"First one. Second one.   ", "First one."},
        {"Really?!", "Really?"},
        {"Only one sentence.", ""},
        {"  no terminator at all \t", "no terminator at all"},
        {"Wait for it...", "Wait for it.."},
        {"   ", ""},
        {"", ""},
        {".", ""},
        {"\xe3\x80\x80"
         "Hello. World.\xc2\xa0",
         "Hello."},  // Unicode white space is trimmed
        {"A.b", "A."},
    };
    for (const auto& [text, cut] : cases) EXPECT_EQ(cut_last_sentence(text), cut) << text;
}
