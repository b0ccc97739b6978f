/*
 * Checks how the caret position is chosen and when the mouse pointer stands in for it. The fake
 * supplies a focused window, a caret and a pointer; the test then compares the returned point and
 * the log line that explains the choice. When the pointer cannot be read either, the result is an
 * error.
 */
#include <gtest/gtest.h>

#include "desktop/cursor_position.h"
#include "fake_desktop_fixture.h"

using namespace dorva;
using namespace dorva::desktop;
using CursorTest = dorva::testing::FakeDesktopTest;

// Only the vertical coordinate decides: y must be above 0, while x may be negative. So (-1500, 80)
// is answered as it is, but (40, 0) and (40, -200) give the pointer at (2000, 300).
TEST_F(CursorTest, TheCaretIsAnsweredWhenItLiesBelowTheTopEdge) {
    struct Case {
        std::optional<os::ScreenPoint> caret;
        os::ScreenPoint answer;
        const char* line;  // the line that explains a fallback, if any
    };
    const os::ScreenPoint pointer{2000, 300};
    const Case cases[] = {
        {os::ScreenPoint{40, 120}, {40, 120}, nullptr},
        {os::ScreenPoint{-1500, 80}, {-1500, 80}, nullptr},  // a monitor left of the primary one
        {os::ScreenPoint{40, 0}, pointer,
         "⚠️ Invalid cursor position detected: (40, 0), falling back to mouse cursor"},
        {os::ScreenPoint{40, -200}, pointer,
         "⚠️ Invalid cursor position detected: (40, -200), falling back to mouse cursor"},
        {std::nullopt, pointer, "⚠️ Text cursor detection failed, falling back to mouse cursor"},
    };
    fake.set_pointer_position(pointer);
    for (const auto& c : cases) {
        // The fallback cases share the same pointer line, so without this a later case could pass
        // on a line left by an earlier one.
        log.clear();
        fake.set_caret_position(c.caret);
        auto point = get_text_caret_position();
        ASSERT_TRUE(point);
        EXPECT_EQ(point.value(), c.answer);
        if (c.line) {
            EXPECT_TRUE(log.has(c.line)) << log.all();
            EXPECT_TRUE(log.has("🖱️ Cursor position: (2000, 300), Monitor: 0x2")) << log.all();
        } else {
            EXPECT_TRUE(log.has("🎯 Text cursor position: (" + std::to_string(c.answer.x) + ", " +
                                std::to_string(c.answer.y) + ") via the accessibility bus"))
                << log.all();
        }
    }
}

// The caret is set to a valid point on purpose: the missing focused window alone must be enough to
// send the answer to the pointer.
TEST_F(CursorTest, WithoutAFocusedWindowOrPointerTheFallbacksSaySo) {
    fake.set_foreground_window(std::nullopt);
    fake.set_caret_position(os::ScreenPoint{40, 120});
    fake.set_pointer_position({10, 20});
    auto point = get_text_caret_position();
    ASSERT_TRUE(point);
    EXPECT_EQ(point.value(), (os::ScreenPoint{10, 20}));
    EXPECT_TRUE(log.has("⚠️ No foreground window found, falling back to mouse cursor"));
    EXPECT_TRUE(log.has("🖱️ Cursor position: (10, 20), Monitor: 0x1"));

    // No count is given, and the failure holds for both calls below. The fallback hands on the
    // same error that the direct pointer query gives.
    fake.fail_operation("pointer_position", "the pointer is on another screen");
    auto failed = get_text_caret_position();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Failed to get cursor position");
    EXPECT_EQ(get_mouse_cursor_position().error(), "Failed to get cursor position");
}
