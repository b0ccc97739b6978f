#pragma once
// The waits of an operation's fallbacks. Their fixed delays go through a clock
// that tests replace; the bounds on waiting for the transcription lock and for
// a lost page are settings that tests shorten.
#include <asio/awaitable.hpp>
#include <chrono>

namespace dorva::core {

class FallbackClock {
public:
    virtual ~FallbackClock() = default;
    // Blocks the calling (plain) thread.
    virtual void sleep(std::chrono::milliseconds delay) = 0;
    // Suspends the calling task, not its thread.
    virtual asio::awaitable<void> pause(std::chrono::milliseconds delay) = 0;
};

FallbackClock& fallback_clock();
// nullptr puts the real clock back.
void set_fallback_clock(FallbackClock* clock);

struct FallbackLimits {
    // Longer than any holder keeps the transcription lock: a persistent
    // transcription gives up after 13 min, a one-shot run after 15 min.
    std::chrono::milliseconds transcription_lock_wait{std::chrono::minutes(20)};
    // How long a main page that lost its render process during an open
    // operation stays down while the back end's fallbacks close the operation.
    std::chrono::milliseconds lost_page_reload_wait{std::chrono::seconds(30)};
    // A paste that the paste debounce dropped is tried again one debounce
    // later, this many times in all.
    int debounced_paste_attempts = 3;
    // How long a termination signal waits for a dictation whose transcription
    // is under way to be pasted before the run ends all the same.
    std::chrono::milliseconds termination_transcription_wait{std::chrono::seconds(10)};
};

// Process-wide; read at each use.
FallbackLimits& fallback_limits();

}  // namespace dorva::core
