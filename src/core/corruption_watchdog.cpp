#include "core/corruption_watchdog.h"

#include "common/guarded.h"
#include "common/log.h"
#include "core/direct_trigger.h"
#include "core/fallback_timing.h"
#include "state/state.h"

namespace dorva::core {

namespace {

using namespace std::chrono_literals;

// The cancel flag this watchdog set is meant for a transcription it could not
// stop; once the watchdog holds the lock itself, the flag must not outlive it
// and cancel the next dictation's transcription.
struct ClearCancelOnExit {
    ~ClearCancelOnExit() { state::TRANSCRIPTION_CANCELLED.exchange(false); }
};

}  // namespace

asio::awaitable<void> watch_webview2_corruption() {
    co_await fallback_clock().pause(4000ms);
    if (!state::OPERATION_IN_PROGRESS.load()) co_return;

    log::out("🚨 WEBVIEW2 CORRUPTION DETECTED during monitor transition");
    state::TRANSCRIPTION_CANCELLED.exchange(true);
    auto transcription = state::TRANSCRIPTION_MUTEX().try_lock();
    if (!transcription) co_return;  // the next holder of the lock gives up and clears the flag
    ClearCancelOnExit clear_cancel;

    (void)co_await deliver_stored_recording_or_clean_up(*transcription);
}

}  // namespace dorva::core
