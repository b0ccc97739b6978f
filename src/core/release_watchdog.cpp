#include "core/release_watchdog.h"

#include "common/event_names.h"
#include "common/log.h"
#include "common/runtime.h"
#include "core/direct_trigger.h"
#include "core/fallback_timing.h"
#include "shell/shell.h"
#include "state/state.h"

namespace dorva::core {

using namespace std::chrono_literals;

void watch_stop_and_paste() {
    fallback_clock().sleep(4000ms);
    if (!state::OPERATION_IN_PROGRESS.load()) {
        log::out("✅ EVENT DEBUG: Frontend responded to stop-and-paste event successfully");
        return;
    }
    // The page's transcription holds the lock: the page took the event and is
    // at work (a sentence can take the engine longer than 4 s). Were the page
    // lost meanwhile, its loss hands the stored recording to the back end.
    if (state::TRANSCRIPTION_MUTEX().is_locked()) {
        log::out("✅ EVENT DEBUG: Frontend responded to stop-and-paste event - transcription in progress");
        return;
    }
    log::out("⚠️ EVENT DEBUG: Frontend did not respond to stop-and-paste event after 4s");
    log::out("📡 EVENT DEBUG: This suggests frontend event listener may be broken after monitor change");
    log::out("🚀 EVENT DEBUG: Using direct command fallback (bypassing broken event system)");
    runtime::spawn(run_direct_trigger_fallback, "run_direct_trigger_fallback");
}

void send_emergency_trigger() {
    fallback_clock().sleep(500ms);
    log::out("🔄 Attempting direct frontend trigger as fallback");
    if (Status s = shell::current().emit(events::kEmergencyTranscriptionTrigger, nullptr); s) {
        log::out("✅ Emergency transcription trigger sent");
    } else {
        log::out("❌ Emergency trigger also failed: " + s.error());
    }
}

}  // namespace dorva::core
