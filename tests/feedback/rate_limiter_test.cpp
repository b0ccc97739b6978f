// The sliding-hour limit and its status query, on an injected monotonic clock.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <thread>

#include "common/json.h"
#include "feedback/rate_limiter.h"
#include "log_capture.h"

namespace dorva::feedback {
namespace {

using namespace std::chrono;
using testing::LogCapture;

// A clock the tests move by hand. The returned function holds a pointer to this object, so it sees
// later changes to now and must not outlive the object.
struct FakeClock {
    // Well past the first hour, so that an instant one hour back exists.
    MonotonicInstant now = hours(10);
    MonotonicClock fn() {
        return [this] { return now; };
    }
};

// Copies the recorded instants while holding the lock, so the result can be compared after later
// calls. A user without an entry gives an empty list, the same as an entry with none.
std::vector<MonotonicInstant> stored(RateLimitStore& store) {
    auto access = store.lock();
    auto it = access->find(kRateLimitUser);
    return it == access->end() ? std::vector<MonotonicInstant>{} : it->second;
}

std::pair<std::uint32_t, std::uint32_t> status_of(RateLimitStore& store, FakeClock& clock) {
    auto s = feedback_rate_limit_status(store, clock.fn());
    EXPECT_TRUE(s) << s.error();
    return {s.value().used, s.value().remaining};
}

// Five admissions fall at 10:00 to 10:04 on the fake clock and three refusals at 10:05 to 10:07.
TEST(FeedbackRateLimiter, FiveAdmittedThenRefusedWithEventAndNothingRecorded) {
    RateLimitStore store;
    FakeClock clock;
    EXPECT_EQ(status_of(store, clock), std::make_pair(0u, 5u));
    EXPECT_TRUE(store.lock()->empty()) << "the status query must not create the entry";

    LogCapture capture;
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(check_feedback_rate_limit(store, {clock.fn(), {}}));
        clock.now += minutes(1);
    }
    EXPECT_TRUE(capture.lines().empty());
    EXPECT_EQ(status_of(store, clock), std::make_pair(5u, 0u));
    // Kept to prove that the refusals leave the recorded instants untouched, and to find the
    // oldest one below.
    const auto five = stored(store);

    for (int attempt = 0; attempt < 3; ++attempt) {
        Status refused = check_feedback_rate_limit(store, {clock.fn(), {}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), kRateLimitedText);
        EXPECT_EQ(std::string(kRateLimitedText).size(), 131u);
        clock.now += minutes(1);
    }
    EXPECT_EQ(stored(store), five) << "refusals are not recorded";
    auto events = capture.lines_starting("🔒 SECURITY: ");
    ASSERT_EQ(events.size(), 3u);
    auto event = parse_json(events[0].substr(std::string("🔒 SECURITY: ").size()));
    ASSERT_TRUE(event);
    EXPECT_EQ((*event)["event_type"], "rate_limit_exceeded");
    EXPECT_EQ((*event)["user_id"], "local_user");
    // The number of instants counted in the window, not of refusals; the refused call itself is
    // not included.
    EXPECT_EQ((*event)["attempts"], 5);

    // Refusals never move the moment of the next admission: the oldest
    // instant's hour is what frees a place.
    clock.now = five.front() + hours(1);
    // At 11:00 the instant from 10:00 is exactly an hour old and drops out. Four remain, and this
    // admission makes five again.
    EXPECT_TRUE(check_feedback_rate_limit(store, {clock.fn(), {}}));
    EXPECT_EQ(stored(store).size(), 5u);
}

// An instant counts while it is younger than 3600 seconds; at exactly 3600 it no longer does.
// Rounding to whole seconds would lose the case that is one tick younger.
TEST(FeedbackRateLimiter, WindowBoundaryIsExactAtFullResolution) {
    struct Case {
        const char* what;
        MonotonicInstant age;
        bool counts;
    };
    const Case cases[] = {
        {"exactly 3600 s old", seconds(3600), false},
        {"one tick younger", seconds(3600) - MonotonicInstant(1), true},
        {"older", seconds(3601), false},
        {"ten minutes", minutes(10), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RateLimitStore store;
        FakeClock clock;
        ASSERT_TRUE(check_feedback_rate_limit(store, {clock.fn(), {}}));
        clock.now += c.age;
        // The status has to be asked before the second check, because that check prunes and
        // records.
        EXPECT_EQ(status_of(store, clock).first, c.counts ? 1u : 0u);
        EXPECT_EQ(stored(store).size(), 1u) << "the status query removes nothing";
        ASSERT_TRUE(check_feedback_rate_limit(store, {clock.fn(), {}}));
        // The new instant is stored either way: with the old one still counting there are two,
        // otherwise just the new one.
        EXPECT_EQ(stored(store).size(), c.counts ? 2u : 1u) << "the check prunes what no longer counts";
    }
}

TEST(FeedbackRateLimiter, MixedAgesAndTheClocksFirstHour) {
    RateLimitStore store;
    FakeClock clock;
    clock.now = hours(5);
    ASSERT_TRUE(check_feedback_rate_limit(store, {clock.fn(), {}}));
    ASSERT_TRUE(check_feedback_rate_limit(store, {clock.fn(), {}}));
    clock.now += minutes(55);
    ASSERT_TRUE(check_feedback_rate_limit(store, {clock.fn(), {}}));
    clock.now += minutes(10);  // two instants are 65 minutes old, one 10
    // It is now 6:05, so the cutoff lies at 5:05. The two instants from 5:00 are out and the one
    // from 5:55 counts.
    EXPECT_EQ(status_of(store, clock), std::make_pair(1u, 4u));
    // No check has run since the clock moved, so the expired instants are still stored.
    EXPECT_EQ(stored(store).size(), 3u);

    // Before the clock is an hour old there is no cutoff: everything counts.
    RateLimitStore young;
    FakeClock early;
    early.now = seconds(1);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(check_feedback_rate_limit(young, {early.fn(), {}}));
    // Going back an hour from here would pass the clock's zero. The five instants from second 1
    // must still count instead of being lost to a wrapped or negative cutoff.
    early.now = minutes(59);
    EXPECT_EQ(status_of(young, early), std::make_pair(5u, 0u));
    LogCapture capture;
    EXPECT_FALSE(check_feedback_rate_limit(young, {early.fn(), {}}));
}

// Four places are taken before the threads start. If counting and recording were two separate
// locked steps, both threads could see four and both be admitted. One round may miss that
// interleaving, hence the repetition.
TEST(FeedbackRateLimiter, TwoThreadsRaceForTheLastPlace) {
    for (int round = 0; round < 50; ++round) {
        RateLimitStore store;
        FakeClock clock;
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(check_feedback_rate_limit(store, {clock.fn(), {}}));
        LogCapture capture;
        std::atomic<int> admitted{0};
        // Holds each thread until both have arrived, so that the two checks overlap as closely as
        // possible.
        std::barrier start(2);
        auto contender = [&] {
            start.arrive_and_wait();
            if (check_feedback_rate_limit(store, {clock.fn(), {}})) ++admitted;
        };
        std::thread a(contender), b(contender);
        a.join();
        b.join();
        ASSERT_EQ(admitted.load(), 1);
        ASSERT_EQ(stored(store).size(), 5u);
        // The loser is refused in the regular way and logs its one event.
        ASSERT_EQ(capture.lines_starting("🔒 SECURITY: ").size(), 1u);
    }
}

TEST(FeedbackRateLimiter, PoisonedStoreFailsBothOperationsAndStaysUsable) {
    RateLimitStore store;
    FakeClock clock;
    ASSERT_TRUE(check_feedback_rate_limit(store, {clock.fn(), {}}));
    // A holder that throws inside the locked section poisons the store.
    try {
        // The access object is destroyed while the exception unwinds, which is how the store
        // learns that its holder failed.
        auto access = store.lock();
        throw std::runtime_error("failure while holding the lock");
    } catch (const std::runtime_error&) {}
    LogCapture capture;
    // The second pass shows that a failed call does not clear the poisoned state.
    for (int i = 0; i < 2; ++i) {
        Status check = check_feedback_rate_limit(store, {clock.fn(), {}});
        ASSERT_FALSE(check);
        EXPECT_EQ(check.error(), "Rate limiter error");
        auto status = feedback_rate_limit_status(store, clock.fn());
        ASSERT_FALSE(status);
        EXPECT_EQ(status.error(), "Rate limiter error");
    }
    // A store error is not a rate-limit refusal, so no security event may appear.
    EXPECT_TRUE(capture.lines().empty());
    // Taking the lock directly still works on a poisoned store; it is the two operations that
    // refuse. The instant from before the failure is kept.
    EXPECT_EQ(stored(store).size(), 1u);  // the lock is free again and nothing changed
}

}  // namespace
}  // namespace dorva::feedback
