#include "speech/time_limits.h"

#include <string>

namespace dorva::speech {

TimeLimits& time_limits() {
    static TimeLimits limits;
    return limits;
}

std::string describe_limit(std::chrono::milliseconds limit) {
    auto ms = limit.count();
    if (ms % 60000 == 0) return std::to_string(ms / 60000) + " min";
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

}  // namespace dorva::speech
