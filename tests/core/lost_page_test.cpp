/*
 * Tests what becomes of a window whose page is lost. The fixture hands the fake shell's window
 * events to core::handle_page_lost and moves a manual clock, so a test loses a page, lets time
 * pass and counts the reloads among the shell's calls. Shared flags steer the outcome: an open
 * operation holds the main page back, and a recording still running leaves delivery to others.
 * TRANSCRIPTION_MUTEX makes the back end wait for the page's own run. Flags and stored bytes are
 * therefore set before the page is lost.
 */
#include "core/lost_page.h"

#include <cctype>

#include "fallback_fixture.h"

using namespace core_test;
using namespace dorva;

namespace {

struct LostPage : FallbackTest {
    void SetUp() override {
        FallbackTest::SetUp();
        // Time now moves only when a test moves it, which is what makes "not reloaded yet" a firm
        // statement.
        clock.set_auto_advance(false);
        shell.hooks.window_event = core::handle_page_lost;
    }
    // Lets `by` pass on the clock in the reload's steps, each woken task run on.
    void pass(std::chrono::milliseconds by) {
        // Small steps let a task that sleeps again after each look wake once per step instead of
        // once in all. A span between steps is rounded up: 250 ms runs three steps and advances
        // 300 ms.
        for (auto passed = 0ms; passed < by; passed += 100ms) {
            clock.advance(100ms);
            ASSERT_TRUE(clock.settle());
        }
    }
    // Compares the whole call text, so only reloads of exactly this label count.
    int reloads(const std::string& label) const {
        int n = 0;
        for (const auto& call : shell.calls()) n += call == "reload_page " + label;
        return n;
    }
};

}  // namespace

TEST_F(LostPage, WithNoOperationOpenThePageLoadsAgainAtOnce) {
    // The clock is never advanced in this test: the reload must have happened by the time this
    // call returns.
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
    // Time advanced before the reload task sleeps on the clock would not count for it, so wait
    // until it does.
    ASSERT_TRUE(clock.wait_for_waiters(1));
    // Well inside the 30 s bound, so only the open operation can be holding the page back.
    pass(20s);
    EXPECT_EQ(reloads("main"), 0);
    EXPECT_EQ(clock.pending(), 1);  // still looking
    state::OPERATION_IN_PROGRESS = false;
    // One step is enough, since the task looks at the flag at least that often.
    pass(100ms);
    EXPECT_EQ(reloads("main"), 1);
    EXPECT_TRUE(shell.window("main")->page_ready);
}

TEST_F(LostPage, AnOperationThatStaysOpenHoldsThePageDownOnlyForItsBound) {
    open_operation();
    shell.lose_page("main");
    ASSERT_TRUE(clock.wait_for_waiters(1));
    // 299 steps reach 29.9 s, just short of the bound; the single step after them completes 30 s.
    pass(29900ms);
    EXPECT_EQ(reloads("main"), 0);
    pass(100ms);
    EXPECT_EQ(reloads("main"), 1);
    EXPECT_TRUE(logged("⚠️ Operation still open after 30 s - loading the main page again anyway"));
    // Giving up the wait reloads the page but does not close the operation.
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);
}

TEST_F(LostPage, ARecordingThatHadEndedIsPastedByTheBackEndOnceTheLockIsFree) {
    open_operation();  // released; the page transcribes
    store({1, 2, 3});
    // Stands in for the page's own transcription, still running when the page goes.
    auto page_transcription = state::TRANSCRIPTION_MUTEX().try_lock();
    shell.lose_page("main");
    // Once the back end is queued for the lock, the absence of a paste shows that it waits, not
    // that it has yet to start.
    ASSERT_TRUE(eventually([&] { return state::TRANSCRIPTION_MUTEX().waiting() == 1; }));
    EXPECT_EQ(desktop.pastes(), 0);  // not while the page's transcription holds the lock
    page_transcription->release();
    // Time passes for the delivery's own short waits and the reload's looks.
    ASSERT_TRUE(eventually([&] {
        // Each try also moves the clock, because the delivery sleeps several times before it
        // closes the operation.
        clock.advance(10ms);
        return !state::OPERATION_IN_PROGRESS;
    }));
    EXPECT_EQ(desktop.pastes(), 1);
    EXPECT_EQ(desktop.clipboard(), "hello from the stored recording");
    EXPECT_TRUE(logged("🚑 Main page lost before it delivered the recording - the back end takes over"));
    pass(100ms);
    EXPECT_EQ(reloads("main"), 1);
}

TEST_F(LostPage, APageLostWhileStillRecordingIsLeftToTheReleasesFallbacks) {
    open_operation();
    // These two flags are the difference from the test above: the key is still held, so the back
    // end must not take the recording over.
    state::RECORDING = true;
    state::WAITING_FOR_RELEASE = true;
    // Bytes are there to be pasted, so it is the flags and not a lack of audio that prevent it.
    store({1, 2, 3});
    shell.lose_page("main");
    ASSERT_TRUE(clock.wait_for_waiters(1));
    pass(300ms);
    EXPECT_EQ(desktop.pastes(), 0);
    EXPECT_TRUE(state::OPERATION_IN_PROGRESS);
    EXPECT_FALSE(log.has("🚑"));
    state::OPERATION_IN_PROGRESS = false;
    pass(100ms);
    EXPECT_EQ(reloads("main"), 1);
}

namespace {

// What the page's own persistent run left when its page was lost, and what the back end pastes.
struct KeptAnswerCase {
    const char* what;
    std::vector<std::uint8_t> transcribed;  // the bytes the worker answered for
    const char* answer;
    const char* pasted;
    // GoogleTest prints a parameter through this, so a failure shows the case's name rather than
    // its raw bytes.
    friend void PrintTo(const KeptAnswerCase& c, std::ostream* out) { *out << c.what; }
};

struct LostPageAfterItsTranscription : LostPage, ::testing::WithParamInterface<KeptAnswerCase> {};

}  // namespace

// The back end may reuse the answer left by the page's run only if it belongs to the bytes now
// stored and is not a failure. Whichever way it goes, exactly one paste follows.
TEST_P(LostPageAfterItsTranscription, PastesTheWorkersAnswerForTheStoredBytesElseTranscribesAgain) {
    const KeptAnswerCase& c = GetParam();
    open_operation();
    store({1, 2, 3});
    auto page_transcription = state::TRANSCRIPTION_MUTEX().try_lock();
    shell.lose_page("main");
    ASSERT_TRUE(eventually([&] { return state::TRANSCRIPTION_MUTEX().waiting() == 1; }));
    // The worker answers while the page's run still holds the lock; then the run ends.
    *state::LAST_PERSISTENT_ANSWER().lock() = state::PersistentAnswer{c.transcribed, c.answer};
    // Released only after the answer is in place, so the back end finds it as soon as it gets the
    // lock.
    page_transcription->release();
    ASSERT_TRUE(eventually([&] {
        clock.advance(10ms);
        return !state::OPERATION_IN_PROGRESS;
    }));
    EXPECT_EQ(desktop.pastes(), 1);
    EXPECT_EQ(desktop.clipboard(), c.pasted);
    EXPECT_FALSE(state::LAST_PERSISTENT_ANSWER().lock()->has_value());  // gone with the stored recording
}

// The first case pastes the kept answer. {1, 2} is not the stored {1, 2, 3}, so the second
// transcribes again, and so does the third, whose bytes match but whose answer carries an error.
INSTANTIATE_TEST_SUITE_P(Cases, LostPageAfterItsTranscription,
                         ::testing::Values(KeptAnswerCase{"the same bytes",
                                                          {1, 2, 3},
                                                          R"({"text": "hello from the page's own run", "language": "en"})",
                                                          "hello from the page's own run"},
                                           KeptAnswerCase{"other bytes",
                                                          {1, 2},
                                                          R"({"text": "hello from the page's own run", "language": "en"})",
                                                          "hello from the stored recording"},
                                           KeptAnswerCase{"a failure object",
                                                          {1, 2, 3},
                                                          R"({"error": "too long", "text": "", "language": "unknown"})",
                                                          "hello from the stored recording"}),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "the
                             // same bytes" becomes the_same_bytes. The cast is needed because
                             // isalnum is undefined for negative char values.
                             std::string name;
                             for (char ch : std::string(info.param.what))
                                 name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
                             return name;
                         });
