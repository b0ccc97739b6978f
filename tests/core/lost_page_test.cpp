#include "core/lost_page.h"

#include "fallback_fixture.h"

using namespace core_test;
using namespace dorva;

namespace {

struct LostPage : FallbackTest {
    void SetUp() override {
        FallbackTest::SetUp();
        shell.hooks.window_event = core::handle_page_lost;
    }
    int reloads(const std::string& label) const {
        int n = 0;
        for (const auto& call : shell.calls()) n += call == "reload_page " + label;
        return n;
    }
};

}  // namespace

TEST_F(LostPage, WithNoOperationOpenThePageLoadsAgainAtOnce) {
    shell.lose_page("main");
    EXPECT_EQ(reloads("main"), 1);
    EXPECT_TRUE(shell.window("main")->page_ready);
}

TEST_F(LostPage, DuringAnOperationTheMainPageStaysDownUntilTheOperationIsClosed) {
    open_operation();
    add_popup("recording-popup");
    shell.lose_page("main");
    shell.lose_page("recording-popup");  // other pages come back at once
    EXPECT_EQ(reloads("recording-popup"), 1);
    EXPECT_EQ(reloads("main"), 0);
    EXPECT_FALSE(shell.eval_script("main", "1"));  // so the fallbacks see a page that cannot act
    EXPECT_TRUE(logged("⏳ Main page lost during an open operation - it loads again once the operation is closed"));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(reloads("main"), 0);
    state::OPERATION_IN_PROGRESS = false;
    ASSERT_TRUE(eventually([&] { return reloads("main") == 1; }));
    EXPECT_TRUE(shell.window("main")->page_ready);
}

TEST_F(LostPage, AnOperationThatStaysOpenHoldsThePageDownOnlyForItsBound) {
    const auto saved = core::fallback_limits().lost_page_reload_wait;
    core::fallback_limits().lost_page_reload_wait = 200ms;
    open_operation();
    shell.lose_page("main");
    ASSERT_TRUE(eventually([&] { return reloads("main") == 1; }));
    core::fallback_limits().lost_page_reload_wait = saved;
    EXPECT_TRUE(logged("⚠️ Operation still open after 200 ms - loading the main page again anyway"));
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);
}

TEST_F(LostPage, ARecordingThatHadEndedIsPastedByTheBackEndOnceTheLockIsFree) {
    open_operation();  // released; the page transcribes
    store({1, 2, 3});
    auto page_transcription = state::TRANSCRIPTION_MUTEX().try_lock();
    shell.lose_page("main");
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(desktop.pastes(), 0);  // not while the page's transcription holds the lock
    page_transcription->release();
    ASSERT_TRUE(eventually([&] { return !state::OPERATION_IN_PROGRESS; }));
    EXPECT_EQ(desktop.pastes(), 1);
    EXPECT_EQ(desktop.clipboard(), "hello from the stored recording");
    EXPECT_TRUE(logged("🚑 Main page lost before it delivered the recording - the back end takes over"));
    ASSERT_TRUE(eventually([&] { return reloads("main") == 1; }));
}

TEST_F(LostPage, APageLostWhileStillRecordingIsLeftToTheReleasesFallbacks) {
    open_operation();
    state::RECORDING = true;
    state::WAITING_FOR_RELEASE = true;
    store({1, 2, 3});
    shell.lose_page("main");
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(desktop.pastes(), 0);
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);
    EXPECT_FALSE(log.has("🚑"));
    state::OPERATION_IN_PROGRESS = false;
    ASSERT_TRUE(eventually([&] { return reloads("main") == 1; }));
}
