/*
 * Keeps a sliding window of admission times under one key in a lock-guarded store. The check drops
 * expired instants, then either refuses or records the new one, all under a single lock, so two
 * callers cannot both take the last place. The status query applies the same window test but
 * leaves the store untouched. Both fail with the same text when the lock is poisoned.
 */
#include "feedback/rate_limiter.h"

#include <algorithm>
#include <optional>

namespace dorva::feedback {
namespace {

MonotonicInstant read(const MonotonicClock& clock) {
    return clock ? clock() : std::chrono::steady_clock::now().time_since_epoch();
}

// Instants strictly later than the cutoff count; before the clock is an hour
// old there is no cutoff and every instant counts.
std::optional<MonotonicInstant> cutoff(MonotonicInstant now) {
    // Example: at 4000 s the cutoff is 400 s, so an admission at exactly 400 s has expired and one
    // at 401 s still counts.
    if (now < kRateLimitWindow) return std::nullopt;
    return now - std::chrono::duration_cast<MonotonicInstant>(kRateLimitWindow);
}

bool counts(MonotonicInstant instant, const std::optional<MonotonicInstant>& cut) { return !cut || instant > *cut; }

}  // namespace

RateLimitStore& FEEDBACK_RATE_LIMITER() {
    static RateLimitStore store;
    return store;
}

Status check_feedback_rate_limit(RateLimitStore& store, const RateLimitClocks& clocks) {
    auto access = store.lock();
    if (access.poisoned()) return Status::fail(kRateLimiterErrorText);
    const MonotonicInstant now = read(clocks.monotonic);
    const auto cut = cutoff(now);
    auto& admitted = (*access)[kRateLimitUser];
    // Pruning comes before the size test, so the size is the count within the window and the list
    // never grows past the limit.
    std::erase_if(admitted, [&](MonotonicInstant instant) { return !counts(instant, cut); });
    if (admitted.size() >= kRateLimitMax) {
        // Logged with the lock held so the event and the verdict belong together.
        log_security_event(RateLimitExceeded{kRateLimitUser, admitted.size()}, clocks.wall);
        return Status::fail(kRateLimitedText);
    }
    admitted.push_back(now);
    return Status::ok();
}

Outcome<RateLimitStatus> feedback_rate_limit_status(RateLimitStore& store, const MonotonicClock& clock) {
    std::uint32_t used = 0;
    {
        auto access = store.lock();
        if (access.poisoned()) return Outcome<RateLimitStatus>::fail(kRateLimiterErrorText);
        const auto cut = cutoff(read(clock));
        auto entry = access->find(kRateLimitUser);
        if (entry != access->end()) {
            // Expired instants may still be stored, because only the check removes them; hence a
            // filtered count instead of the list's size.
            used =
                static_cast<std::uint32_t>(std::count_if(entry->second.begin(), entry->second.end(),
                                                         [&](MonotonicInstant instant) { return counts(instant, cut); }));
        }
    }
    // The comparison keeps the unsigned subtraction from wrapping below zero.
    std::uint32_t remaining = used < kRateLimitMax ? std::uint32_t(kRateLimitMax) - used : 0;
    return Outcome<RateLimitStatus>::ok({used, remaining});
}

}  // namespace dorva::feedback
