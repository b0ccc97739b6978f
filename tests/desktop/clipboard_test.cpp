/*
 * Drives the clipboard routines against a fake desktop layer, then reads back what the fake
 * recorded: its calls, the text of both selections and whether the clipboard is still open.
 * Failures are injected by operation name with a count, so a test can tell a routine that tries
 * again from one that gives up. Tests that need clean call records per case install a fake of
 * their own inside the loop and must put the fixture's fake back before going on. Nearly every
 * path ends by checking that the clipboard was released, on failure as well as on success.
 */
#include <gtest/gtest.h>

#include "desktop/clipboard.h"
#include "fake_desktop_fixture.h"

using namespace dorva;
using namespace dorva::desktop;
using ClipboardTest = dorva::testing::FakeDesktopTest;

namespace {
// Matches whole names, so "clipboard.empty" does not count calls of other clipboard operations.
int count_calls(const std::vector<std::string>& calls, const std::string& name) {
    return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}
}  // namespace

// The plain write tries to open once; the other three routines try five times. With 4 failed opens
// the fifth attempt succeeds, and with 5 the routine reports an error worded for its own purpose.
TEST_F(ClipboardTest, RetryingRoutinesMakeFiveOpenAttemptsAndUseTheFirstThatSucceeds) {
    struct Case {
        const char* routine;
        int failed_opens;
        const char* error;  // nullptr: succeeds
    };
    const Case cases[] = {
        {"set", 1, "Failed to open clipboard"},
        {"set", 0, nullptr},
        {"set_with_retry", 4, nullptr},
        {"set_with_retry", 5, "Failed to open clipboard after 5 attempts"},
        {"clear", 4, nullptr},
        {"clear", 5, "Failed to open clipboard for clearing"},
        {"read", 4, nullptr},
        {"read", 5, "Failed to open clipboard for reading"},
    };
    for (const auto& c : cases) {
        // A new fake per case starts with an empty call record, so the count below belongs to this
        // case alone.
        os::FakeDesktopOs fresh;
        os::install_desktop(&fresh);
        fresh.set_clipboard("before");
        if (c.failed_opens) fresh.fail_operation("open_clipboard", "held by another program", c.failed_opens);
        std::string routine = c.routine;
        std::optional<std::string> error;
        // Any routine name not matched here falls through to the read in the last branch.
        if (routine == "set") {
            if (Status s = set_clipboard_text("after"); !s) error = s.error();
        } else if (routine == "set_with_retry") {
            if (Status s = set_clipboard_text_with_retry("after"); !s) error = s.error();
        } else if (routine == "clear") {
            if (Status s = clear_clipboard_with_retry(); !s) error = s.error();
        } else {
            if (auto text = clipboard_text(); !text) error = text.error();
        }
        SCOPED_TRACE(routine + " with " + std::to_string(c.failed_opens) + " failed opens");
        // An empty optional stands for success, so this one comparison catches a missing error, an
        // unexpected one and a wrong message.
        EXPECT_EQ(error, c.error ? std::optional<std::string>(c.error) : std::nullopt);
        int single = routine == "set" ? 1 : 5;
        // One attempt follows the failed ones unless the limit is reached first: 4 failures give
        // min(5, 5) = 5 opens, 5 failures give min(6, 5) = 5, and the plain write with 1 failure
        // gives min(2, 1) = 1.
        EXPECT_EQ(count_calls(fresh.calls(), "open_clipboard"), std::min(c.failed_opens + 1, single));
        EXPECT_FALSE(fresh.clipboard_open());
        if (c.error) {
            EXPECT_EQ(fresh.clipboard(), "before");  // a failed open changes nothing
        }
    }
    // The last per-case fake is gone once the loop ends, so the installed pointer has to return to
    // one that still lives.
    os::install_desktop(&fake);
}

// The three writers run in a row and the count of empty calls covers them all. The rest of the
// test fails one step at a time after a successful open, where the error must name that step and
// the clipboard must still be released.
TEST_F(ClipboardTest, WritesReplaceTheTextInOneStepAndNameTheFailedStep) {
    // Never emptied first: another program would see the empty moment.
    fake.set_clipboard("before");
    ASSERT_TRUE(set_clipboard_text("new"));
    ASSERT_TRUE(set_clipboard_text_with_retry("newer"));
    ASSERT_TRUE(set_clipboard_and_primary_text("newest"));
    EXPECT_EQ(count_calls(fake.calls(), "clipboard.empty"), 0);
    EXPECT_EQ(fake.clipboard(), "newest");
    EXPECT_EQ(fake.primary(), "newest");

    // Only one failure is injected, so a second try at setting the text would have succeeded. The
    // expected error therefore also shows that the five attempts cover opening, not writing.
    fake.fail_operation("clipboard.set_text", "refused", 1);
    Status s = set_clipboard_text_with_retry("lost");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Failed to set clipboard data");
    EXPECT_FALSE(fake.clipboard_open());
    EXPECT_EQ(fake.clipboard(), "newest");  // the old text stays

    // Here the failing step is the write to the primary selection. The test fixes the message and
    // the release, and leaves open what the ordinary clipboard holds afterwards.
    fake.fail_operation("clipboard.set_primary", "refused", 1);
    s = set_clipboard_and_primary_text("half");
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Failed to set the primary selection");
    EXPECT_FALSE(fake.clipboard_open());

    // As with writing, a single refusal to empty is final, although opening is retried by this
    // routine.
    fake.fail_operation("clipboard.empty", "refused", 1);
    s = clear_clipboard_with_retry();
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Failed to empty clipboard");
    EXPECT_FALSE(fake.clipboard_open());
}

// The comparison is exact: a trailing space or newline already makes it another program's text. A
// missing primary selection is accepted when only the clipboard is asked about, and is a failure
// when both are.
TEST_F(ClipboardTest, TheClipboardServesTheTextOnlyWhenEachSelectionHoldsExactlyIt) {
    struct Case {
        std::optional<std::string> clipboard, primary;
        bool primary_too;
        const char* failure;  // nullptr: it serves the text
    };
    const Case cases[] = {
        {"ours", std::nullopt, false, nullptr},
        {"ours", "ours", true, nullptr},
        {"old text", std::nullopt, false, "another program's text is on the clipboard"},
        {"ours ", std::nullopt, false, "another program's text is on the clipboard"},
        {std::nullopt, std::nullopt, false, "the clipboard holds no text"},
        {"ours\n", std::nullopt, false, "another program's text is on the clipboard"},
        {"ours", "selected elsewhere", true, "another program's text is on the primary selection"},
        {"ours", std::nullopt, true, "the primary selection holds no text"},
    };
    for (const auto& c : cases) {
        os::FakeDesktopOs fresh;
        os::install_desktop(&fresh);
        fresh.set_clipboard(c.clipboard);
        // The handle lives only in this block, so the clipboard is released before the routine
        // under test opens it.
        if (c.primary) {
            // The primary selection as another program left it.
            auto open = fresh.open_clipboard();
            ASSERT_TRUE(open);
            ASSERT_TRUE(open.value()->set_text(*c.primary, os::Selection::Primary));
        }
        Status served = clipboard_serves("ours", c.primary_too);
        SCOPED_TRACE(c.clipboard.value_or("(none)") + " / " + c.primary.value_or("(none)"));
        if (c.failure) {
            ASSERT_FALSE(served);
            EXPECT_EQ(served.error(), c.failure);
        } else {
            EXPECT_TRUE(served) << served.error();
        }
        EXPECT_FALSE(fresh.clipboard_open());
    }
    os::install_desktop(&fake);
    fake.set_clipboard("ours");
    // This routine passes the cause on in its message, unlike a plain read, which replaces the
    // cause with a fixed text.
    fake.fail_operation("clipboard.text", "the owner did not answer in time", 1);
    Status unread = clipboard_serves("ours", false);
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error(), "the clipboard could not be read: the owner did not answer in time");
}

// The text is cut at the first zero byte before it is checked as UTF-8, so bad bytes after the
// zero do no harm and bad bytes before it fail the whole read.
TEST_F(ClipboardTest, ReadingTakesTheTextUpToItsFirstZeroAndRefusesInvalidUtf8) {
    struct Case {
        std::optional<std::string> held;
        std::optional<std::string> text;  // none: the conversion error
    };
    // Strings with an embedded zero are built with an explicit length, since the plain constructor
    // would stop at the zero: "before", the zero and "after" make 6 + 1 + 5 = 12 bytes. The
    // literal with "cd" is split because a hex escape would otherwise swallow those letters as
    // further digits.
    const Case cases[] = {
        {std::nullopt, ""},  // no text (nothing, or only an image)
        {"", ""},
        {"h\xc3\xa9llo \xf0\x9f\x98\x80 world", "h\xc3\xa9llo \xf0\x9f\x98\x80 world"},
        {std::string("before\0after", 12), "before"},
        {"ab\xff\xfe"
         "cd",
         std::nullopt},
        {"\xed\xa0\x80", std::nullopt},      // a lone surrogate
        {std::string("ok\0\xff", 4), "ok"},  // the bad bytes lie past the end
    };
    for (const auto& c : cases) {
        fake.set_clipboard(c.held);
        auto text = clipboard_text();
        if (c.text) {
            ASSERT_TRUE(text) << text.error();
            EXPECT_EQ(text.value(), *c.text);
        } else {
            ASSERT_FALSE(text);
            EXPECT_EQ(text.error(), "Failed to convert clipboard data to UTF-8");
        }
        EXPECT_FALSE(fake.clipboard_open());
    }
    // After a conversion failure the clipboard opens again.
    fake.set_clipboard("next");
    ASSERT_TRUE(clipboard_text());
    EXPECT_EQ(clipboard_text().value(), "next");

    fake.fail_operation("clipboard.text", "no answer", 1);
    auto failed = clipboard_text();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to lock clipboard data");
}

// An empty text that was written and a cleared clipboard are different states in the fake, an
// empty string against no value, yet both read back as "".
TEST_F(ClipboardTest, WrittenTextReadsBackUnchanged) {
    for (std::string text : {std::string(), std::string("h\xc3\xa9llo \xf0\x9f\x98\x80 world")}) {
        ASSERT_TRUE(set_clipboard_text(text));
        EXPECT_EQ(fake.clipboard(), text);
        EXPECT_EQ(clipboard_text().value(), text);
    }
    ASSERT_TRUE(clear_clipboard_with_retry());
    EXPECT_EQ(fake.clipboard(), std::nullopt);
    EXPECT_EQ(clipboard_text().value(), "");
}

// The routine's outcome shows only in the log, so a failure here cannot stop a recording. The
// three runs fail at opening, fail at emptying, and then succeed.
TEST_F(ClipboardTest, ClearingBeforeARecordingOnlyLogs) {
    fake.set_clipboard("old");
    fake.fail_operation("open_clipboard", "held", 1);
    clear_clipboard_before_recording();
    // The whole output is compared, so a further line, such as a success message after the
    // failure, would fail the test.
    EXPECT_EQ(log.out(), (std::vector<std::string>{"🧹 Clearing clipboard before recording starts...",
                                                   "⚠️ Failed to open clipboard for clearing (non-critical)"}));
    EXPECT_EQ(count_calls(fake.calls(), "open_clipboard"), 1);  // one attempt only
    EXPECT_EQ(fake.clipboard(), "old");

    // Clearing the log keeps each run's check from matching a line of the run before.
    log.clear();
    fake.fail_operation("clipboard.empty", "refused", 1);
    clear_clipboard_before_recording();
    EXPECT_TRUE(log.has("⚠️ Failed to empty clipboard (non-critical)"));

    log.clear();
    clear_clipboard_before_recording();
    EXPECT_TRUE(log.has("✅ Clipboard cleared successfully before recording"));
    EXPECT_EQ(fake.clipboard(), std::nullopt);
    EXPECT_FALSE(fake.clipboard_open());
}
