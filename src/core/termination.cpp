#include "core/termination.h"

#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>

#include "common/log.h"
#include "common/runtime.h"
#include "core/fallback_timing.h"
#include "core/user_notice.h"
#include "shell/shell.h"
#include "speech/time_limits.h"
#include "state/state.h"

namespace dorva::core {

namespace {

using namespace std::chrono_literals;

// Set while a signal waits for the dictation under way; a signal once the run
// is ending anyway asks for the same end again, which is harmless.
std::atomic<bool> finishing{false};

std::string signal_name(int sig) {
    switch (sig) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(sig);
    }
}

// Recorded and released: what is left is the transcription and the paste. A
// recording still under way is not waited for; its speech goes with the run.
bool transcription_under_way() {
    return state::OPERATION_IN_PROGRESS.load() && !state::RECORDING.load() && !state::WAITING_FOR_RELEASE.load();
}

asio::awaitable<void> finish_dictation_then_exit() {
    const auto limit = fallback_limits().termination_transcription_wait;
    constexpr auto kLook = 50ms;
    for (auto waited = 0ms; state::OPERATION_IN_PROGRESS.load() && waited < limit; waited += kLook)
        co_await fallback_clock().pause(kLook);
    if (state::OPERATION_IN_PROGRESS.load()) {
        log::out("⚠️ The dictation was not finished within " + speech::describe_limit(limit) + " - quitting anyway");
        notify_user("Dorvalint was closed before your dictation was transcribed: its text was not pasted.");
    } else {
        log::out("✅ The dictation under way is finished - quitting");
    }
    shell::current().exit(0);
    finishing.store(false);
}

}  // namespace

void handle_termination_signal(int sig) {
    const std::string name = signal_name(sig);
    if (finishing.load()) {
        log::out("⏳ " + name + " received - the dictation under way is being finished first");
        return;
    }
    if (!transcription_under_way()) {
        log::out("🛑 " + name + " received - quitting");
        shell::current().exit(0);
        return;
    }
    log::out("⏳ " + name + " received while a dictation is being transcribed - finishing it first (at most " +
             speech::describe_limit(fallback_limits().termination_transcription_wait) + ")");
    finishing.store(true);
    runtime::spawn(finish_dictation_then_exit, "the dictation finished before the end of the run");
}

}  // namespace dorva::core
