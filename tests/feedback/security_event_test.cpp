// Security-event lines, byte for byte, with an injected wall clock.
#include <gtest/gtest.h>

#include <thread>

#include "common/json.h"
#include "feedback/security_event.h"
#include "log_capture.h"

namespace dorva::feedback {
namespace {

using namespace std::chrono;
using testing::LogCapture;

// Adds the clock parts to the day's distance from the epoch and casts the sum to the system
// clock's own duration. The cast drops whatever that tick cannot hold, so the cases with single
// nanoseconds need a clock that counts nanoseconds.
system_clock::time_point at(sys_days day, hours h, minutes m, seconds s, nanoseconds ns = {}) {
    return system_clock::time_point(duration_cast<system_clock::duration>(day.time_since_epoch() + h + m + s + ns));
}
const sys_days kMarch1 = sys_days(year(2025) / March / 1);

// Lines are compared whole, so a new key, another key order or a changed severity breaks a case.
// Keys stand in alphabetical order whatever the order of the event's fields. A submission is
// "info" in the successful case and "warning" in the failed, rate-limited one, and an absent
// validation error is written as null rather than left out.
TEST(SecurityEventLog, EachKindGivesItsExactLine) {
    struct Case {
        SecurityEvent event;
        system_clock::time_point moment;
        std::string line;
    };
    const Case cases[] = {
        {FeedbackSubmission{true, false, std::nullopt}, at(kMarch1, 12h, 0min, 5s, 250ms),
         "🔒 SECURITY: {\"event_type\":\"feedback_submission\",\"rate_limited\":false,\"severity\":\"info\","
         "\"success\":true,\"timestamp\":\"2025-03-01T12:00:05.250+00:00\",\"validation_errors\":null}"},
        {RateLimitExceeded{"local_user", 5}, at(kMarch1, 12h, 0min, 7s, 123456700ns),
         "🔒 SECURITY: {\"attempts\":5,\"event_type\":\"rate_limit_exceeded\",\"severity\":\"warning\","
         "\"timestamp\":\"2025-03-01T12:00:07.123456700+00:00\",\"user_id\":\"local_user\"}"},
        {ValidationFailure{"rating", "Rating must be between 1 and 5"}, at(kMarch1, 12h, 0min, 0s),
         "🔒 SECURITY: {\"error\":\"Rating must be between 1 and 5\",\"event_type\":\"validation_failure\","
         "\"field\":\"rating\",\"severity\":\"warning\",\"timestamp\":\"2025-03-01T12:00:00+00:00\"}"},
        {SuspiciousInput{"message", "Contains sensitive keyword: credit card"}, at(kMarch1, 12h, 0min, 9s, 123400us),
         "🔒 SECURITY: {\"event_type\":\"suspicious_input\",\"field\":\"message\","
         "\"reason\":\"Contains sensitive keyword: credit card\",\"severity\":\"high\","
         "\"timestamp\":\"2025-03-01T12:00:09.123400+00:00\"}"},
        {FeedbackSubmission{false, true, std::string("bad")}, at(kMarch1, 0h, 0min, 0s),
         "🔒 SECURITY: {\"event_type\":\"feedback_submission\",\"rate_limited\":true,\"severity\":\"warning\","
         "\"success\":false,\"timestamp\":\"2025-03-01T00:00:00+00:00\",\"validation_errors\":\"bad\"}"},
    };
    for (const auto& c : cases) {
        LogCapture capture;
        log_security_event(c.event, [&] { return c.moment; });
        auto lines = capture.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], c.line);
    }
}

// The fraction takes the shortest of 0, 3, 6 or 9 digits that loses nothing: 250ms gives .250,
// 123400us needs six digits and gives .123400, and 5ns gives .000000005. The 1969 moment lies
// before the epoch, so its count is negative and the day must be rounded down: rounding toward
// zero would give July 21.
TEST(SecurityEventLog, TimestampFractionsAndYears) {
    struct Case {
        system_clock::time_point moment;
        const char* text;
    };
    const Case cases[] = {
        {at(kMarch1, 12h, 0min, 0s), "2025-03-01T12:00:00+00:00"},
        {at(kMarch1, 12h, 0min, 0s, 250ms), "2025-03-01T12:00:00.250+00:00"},
        {at(kMarch1, 12h, 0min, 0s, 1ms), "2025-03-01T12:00:00.001+00:00"},
        {at(kMarch1, 12h, 0min, 0s, 123400us), "2025-03-01T12:00:00.123400+00:00"},
        {at(kMarch1, 12h, 0min, 0s, 123456700ns), "2025-03-01T12:00:00.123456700+00:00"},
        {at(kMarch1, 12h, 0min, 0s, 5ns), "2025-03-01T12:00:00.000000005+00:00"},
        {at(sys_days(year(1999) / December / 31), 23h, 59min, 59s), "1999-12-31T23:59:59+00:00"},
        {at(sys_days(year(1969) / July / 20), 20h, 17min, 40s), "1969-07-20T20:17:40+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_event_timestamp(c.moment), c.text);
}

TEST(SecurityEventLog, ValuesAreEscapedAndStayOnOneLine) {
    LogCapture capture;
    // Quote, backslash, tab, newline and the control byte 0x01 must come out escaped, while the
    // slash and the UTF-8 bytes of the accented letter and the emoji pass through unchanged.
    log_security_event(ValidationFailure{"f", "q\" b\\ t\t n\n u\x01 \xC3\xA9 \xF0\x9F\x8E\x89 /"},
                       [] { return at(kMarch1, 12h, 0min, 0s); });
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find('\n'), std::string::npos);
    EXPECT_NE(lines[0].find("\"error\":\"q\\\" b\\\\ t\\t n\\n u\\u0001 \xC3\xA9 \xF0\x9F\x8E\x89 /\""), std::string::npos)
        << lines[0];
}

TEST(SecurityEventLog, ConcurrentEventsGiveWholeLines) {
    LogCapture capture;
    auto burst = [] {
        for (int i = 0; i < 200; ++i) log_security_event(RateLimitExceeded{"local_user", std::uint64_t(i)});
    };
    std::thread a(burst), b(burst);
    // Both threads must end before the lines are read, or the count of 2 x 200 could fall short.
    a.join();
    b.join();
    auto lines = capture.lines();
    ASSERT_EQ(lines.size(), 400u);
    for (const auto& line : lines) {
        // rfind with position 0 matches only at the start of the line. Two events mixed into one
        // line would fail here or in the JSON parse below.
        ASSERT_EQ(line.rfind("🔒 SECURITY: {", 0), 0u) << line;
        ASSERT_TRUE(parse_json(line.substr(std::string("🔒 SECURITY: ").size()))) << line;
    }
}

}  // namespace
}  // namespace dorva::feedback
