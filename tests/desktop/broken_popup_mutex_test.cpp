// A popup mutex whose holder failed stays broken for the whole process, so
// these tests have a process of their own.
#include <gtest/gtest.h>

#include "desktop/popup_cleanup.h"
#include "desktop/popup_creation.h"
#include "desktop_fixture.h"
#include "support/await_task.h"

using namespace dorva;
using namespace dorva::desktop;

namespace {
struct BrokenPopupMutex : dorva::testing::DesktopTest {
    void SetUp() override {
        DesktopTest::SetUp();
        POPUP_MUTEX().mark_poisoned();
    }
};
}  // namespace

TEST_F(BrokenPopupMutex, TheCommandRefusesAndReleasesItsGuard) {
    Status s = show_recording_popup(1, 2, true);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Failed to acquire popup mutex");
    EXPECT_TRUE(logged("❌ Failed to acquire popup mutex: poisoned lock: another task failed inside"));
    EXPECT_TRUE(logged("🔓 Creation unlocked"));
    EXPECT_FALSE(POPUP_CREATION_LOCK);
    EXPECT_FALSE(fake.window("recording-popup"));
}

TEST_F(BrokenPopupMutex, TheCleanUpFailsAndReleasesItsGuard) {
    add("recording-popup");
    Status s = dorva::testing::await_task(cleanup_popups_with_retries());
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error(), "Failed to acquire popup mutex");
    EXPECT_FALSE(POPUP_CLEANUP_IN_PROGRESS);
    // The attempts ran before the registry step.
    EXPECT_FALSE(fake.window("recording-popup"));
}
