/*
 * Holds the process-wide time limits, derives the answer limit from the recording's length and
 * formats limits for messages.
 */
#include "speech/time_limits.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace dorva::speech {

TimeLimits& time_limits() {
    static TimeLimits limits;
    return limits;
}

std::string describe_limit(std::chrono::milliseconds limit) {
    auto ms = limit.count();
    // The largest unit that divides evenly is used: 180000 gives "3 min", 90000 "90 s", 1500 "1500
    // ms".
    if (ms % 60000 == 0) return std::to_string(ms / 60000) + " min";
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

std::chrono::milliseconds worker_answer_limit(std::optional<double> audio_seconds) {
    const TimeLimits& limits = time_limits();
    // NaN must be caught here, because clamp would let it through to the integer cast.
    if (!audio_seconds || !std::isfinite(*audio_seconds)) return limits.worker_answer_unknown_length;
    constexpr double kLongestExtraMs = 1e10;  // some months: no overflow whatever the package says
    const double extra_ms =
        std::clamp(*audio_seconds * limits.worker_answer_per_audio_second * 1000.0, 0.0, kLongestExtraMs);
    // With the defaults, 3.5 s of audio adds 10500 ms to 15000, so 25.5 s; whole_seconds shows
    // that as "26 s". A negative length adds nothing.
    return limits.worker_answer_base + std::chrono::milliseconds(static_cast<long long>(std::ceil(extra_ms)));
}

std::string whole_seconds(std::chrono::milliseconds limit) {
    return std::to_string((limit.count() + 999) / 1000) + " s";
}

}  // namespace dorva::speech
