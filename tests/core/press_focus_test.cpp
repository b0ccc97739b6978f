// The window that has the focus at an accepted press is kept for the paste.
#include <gtest/gtest.h>

#include <optional>

#include "core/press_focus.h"
#include "os/fake_desktop_os.h"
#include "state/state.h"

using namespace dorva;

TEST(PressFocus, ThePressKeepsTheFocusedWindowWhetherItIsOursAndItsTimeOrNothing) {
    os::FakeDesktopOs fake;
    os::install_desktop(&fake);
    fake.open_window(0x100, false);
    fake.open_window(0x200, true);

    fake.set_focused_window(0x100);
    core::remember_press_focus();
    auto editor = *state::PRESS_FOCUS().read();
    ASSERT_TRUE(editor.has_value());
    EXPECT_EQ(editor->window, 0x100u);
    EXPECT_FALSE(editor->ours);

    fake.set_focused_window(0x200);
    core::remember_press_focus();
    auto main = *state::PRESS_FOCUS().read();
    ASSERT_TRUE(main.has_value());
    EXPECT_EQ(main->window, 0x200u);
    EXPECT_TRUE(main->ours);
    EXPECT_GT(main->seen_at, editor->seen_at) << "each press carries its own time";

    // No window has the focus: nothing of an earlier press is kept.
    fake.set_focused_window(std::nullopt);
    core::remember_press_focus();
    EXPECT_EQ(*state::PRESS_FOCUS().read(), std::nullopt);
    os::install_desktop(nullptr);
}
