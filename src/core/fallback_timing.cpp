/*
 * Delays go to the clock installed last, or to the real one while none is installed; the limits
 * are one shared object that callers may change.
 */
#include "core/fallback_timing.h"

#include <atomic>
#include <thread>

#include "common/runtime.h"

namespace dorva::core {

namespace {

class RealClock : public FallbackClock {
public:
    void sleep(std::chrono::milliseconds delay) override { std::this_thread::sleep_for(delay); }
    asio::awaitable<void> pause(std::chrono::milliseconds delay) override { co_await runtime::sleep_for(delay); }
};

RealClock real_clock;
// Not owned: an installed clock must outlive its use.
std::atomic<FallbackClock*> installed{nullptr};

}  // namespace

FallbackClock& fallback_clock() {
    FallbackClock* clock = installed.load();
    return clock ? *clock : real_clock;
}

void set_fallback_clock(FallbackClock* clock) { installed.store(clock); }

FallbackLimits& fallback_limits() {
    static FallbackLimits limits;
    return limits;
}

}  // namespace dorva::core
