#include "core/lost_page.h"

#include <chrono>

#include "common/guarded.h"
#include "common/log.h"
#include "common/runtime.h"
#include "core/direct_trigger.h"
#include "core/fallback_timing.h"
#include "speech/time_limits.h"
#include "state/state.h"

namespace dorva::core {

namespace {

using namespace std::chrono_literals;

asio::awaitable<void> reload_main_page_once_operation_closed() {
    const auto limit = fallback_limits().lost_page_reload_wait;
    constexpr auto kLook = 100ms;
    for (auto waited = 0ms; state::OPERATION_IN_PROGRESS.load() && waited < limit; waited += kLook)
        co_await fallback_clock().pause(kLook);
    if (state::OPERATION_IN_PROGRESS.load())
        log::out("⚠️ Operation still open after " + speech::describe_limit(limit) +
                 " - loading the main page again anyway");
    if (Status s = shell::current().reload_page("main"); !s)
        log::out("❌ Could not load the main page again: " + s.error());
}

// A page lost after its recording ended (during its own transcription, say)
// cannot paste it any more: once the transcription lock is free the back end
// pastes the stored recording itself. A page lost while still recording, or
// before it stored its recording, is left to the release's own fallbacks.
asio::awaitable<void> deliver_recording_of_lost_page() {
    const auto recording_ended = [] { return !state::RECORDING.load() && !state::WAITING_FOR_RELEASE.load(); };
    if (!recording_ended()) co_return;
    auto transcription = co_await state::TRANSCRIPTION_MUTEX().lock_within(fallback_limits().transcription_lock_wait);
    if (!transcription || !state::OPERATION_IN_PROGRESS.load() || !recording_ended()) co_return;
    {
        // Nothing stored: the release watchdog's direct trigger finds the page unable
        // to act and unblocks the application.
        auto stored = state::STORED_AUDIO().lock();
        if (stored.poisoned() || !stored->has_value()) co_return;
    }
    log::out("🚑 Main page lost before it delivered the recording - the back end takes over");
    (void)co_await deliver_stored_recording_or_clean_up(*transcription);
}

}  // namespace

void handle_page_lost(const std::string& label, shell::WindowEvent& event) {
    if (label != "main" || !state::OPERATION_IN_PROGRESS.load()) return;
    event.defer_reload();
    log::out("⏳ Main page lost during an open operation - it loads again once the operation is closed");
    runtime::spawn(deliver_recording_of_lost_page, "delivery of the lost page's recording");
    runtime::spawn(reload_main_page_once_operation_closed, "reload of the main page");
}

}  // namespace dorva::core
