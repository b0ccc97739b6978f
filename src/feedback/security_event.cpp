/*
 * Turns a security event and a moment into one log line: a fixed prefix followed by a JSON object.
 * Logging reads the clock once, the line builder makes the event's object and adds the timestamp,
 * and the result goes to the log. The timestamp is in UTC, with as many fraction digits as the
 * moment needs.
 */
#include "feedback/security_event.h"

#include <cstdio>

#include "common/json.h"
#include "common/log.h"

namespace dorva::feedback {
namespace {

using namespace std::chrono;

// Years 0 to 9999 take four digits, padded with zeros; outside that range -5 becomes "-0005" and
// 12345 becomes "+12345".
std::string year_text(int year) {
    char buf[16];
    if (year >= 0 && year <= 9999) {
        std::snprintf(buf, sizeof buf, "%04d", year);
    } else {
        // ISO 8601 expanded form: sign and at least five characters in all. (The
        // nanosecond system clock spans 1677 to 2262, so this is only a safeguard.)
        std::snprintf(buf, sizeof buf, "%c%04d", year < 0 ? '-' : '+', year < 0 ? -year : year);
    }
    return buf;
}

// Takes the nanoseconds within a second and picks the shortest of zero, three, six or nine digits
// that loses nothing: 250,000,000 gives ".250", 120,000 gives ".000120" and 1,500 gives
// ".000001500". The zero padding matters, since without it 120 microseconds would read as ".120".
std::string fraction_text(std::int64_t nanos) {
    // Room for any 64-bit value, though a fraction of a second needs ten bytes.
    char buf[24];
    if (nanos == 0) return "";
    if (nanos % 1'000'000 == 0) {
        std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(nanos / 1'000'000));
    } else if (nanos % 1'000 == 0) {
        std::snprintf(buf, sizeof buf, ".%06lld", static_cast<long long>(nanos / 1'000));
    } else {
        std::snprintf(buf, sizeof buf, ".%09lld", static_cast<long long>(nanos));
    }
    return buf;
}

// The event object; `json` keeps its members in byte order of their keys.
json event_object(const SecurityEvent& event) {
    // The last branch takes whatever type the earlier ones do not name. A new event type needs its
    // own branch: it would otherwise fail to compile, or be logged as "suspicious_input" if it
    // happens to have a field and a reason.
    return std::visit(
        [](const auto& e) -> json {
            using E = std::decay_t<decltype(e)>;
            json o = json::object();
            if constexpr (std::is_same_v<E, FeedbackSubmission>) {
                o["event_type"] = "feedback_submission";
                o["success"] = e.success;
                o["rate_limited"] = e.rate_limited;
                // The key is kept with null when there are no errors to report, so the object has
                // the same members for every submission.
                o["validation_errors"] = e.validation_errors ? json(*e.validation_errors) : json(nullptr);
                o["severity"] = e.success ? "info" : "warning";
            } else if constexpr (std::is_same_v<E, RateLimitExceeded>) {
                o["event_type"] = "rate_limit_exceeded";
                o["user_id"] = e.user_id;
                o["attempts"] = e.attempts;
                o["severity"] = "warning";
            } else if constexpr (std::is_same_v<E, ValidationFailure>) {
                o["event_type"] = "validation_failure";
                o["field"] = e.field;
                o["error"] = e.error;
                o["severity"] = "warning";
            } else {
                o["event_type"] = "suspicious_input";
                o["field"] = e.field;
                o["reason"] = e.reason;
                o["severity"] = "high";
            }
            return o;
        },
        event);
}

}  // namespace

std::string format_event_timestamp(system_clock::time_point moment) {
    auto ns = time_point_cast<nanoseconds>(moment);
    // Rounds down, not toward zero, so the time of day stays non-negative before 1970: one
    // nanosecond before the epoch becomes 1969-12-31T23:59:59.999999999+00:00.
    auto day = floor<days>(ns);
    year_month_day date{day};
    hh_mm_ss<nanoseconds> time{ns - day};
    char hms[32];
    std::snprintf(hms, sizeof hms, "-%02u-%02uT%02d:%02d:%02d", unsigned(date.month()), unsigned(date.day()),
                  int(time.hours().count()), int(time.minutes().count()), int(time.seconds().count()));
    return year_text(int(date.year())) + hms + fraction_text(time.subseconds().count()) + "+00:00";
}

std::string security_event_line(const SecurityEvent& event, system_clock::time_point moment) {
    json object = event_object(event);
    // Added last but not printed last: the sorted members put it before "user_id" or
    // "validation_errors", for example.
    object["timestamp"] = format_event_timestamp(moment);
    return "🔒 SECURITY: " + to_json_text(object);
}

// An empty clock function means the system clock; passing one in makes the logged time
// predictable.
void log_security_event(SecurityEvent event, const WallClock& wall_clock) {
    auto moment = wall_clock ? wall_clock() : system_clock::now();
    log::out(security_event_line(event, moment));
}

}  // namespace dorva::feedback
