#pragma once
// How long the speech client waits for its child processes before it kills
// them. Generous enough for a real Whisper model on a slow CPU; tests shorten them.
#include <chrono>

namespace dorva::speech {

struct TimeLimits {
    std::chrono::milliseconds worker_ready{std::chrono::minutes(3)};    // model load up to "READY"
    std::chrono::milliseconds worker_answer{std::chrono::minutes(10)};  // one transcription request
    std::chrono::milliseconds one_shot_run{std::chrono::minutes(15)};   // load + transcribe + exit
    std::chrono::milliseconds health_run{std::chrono::seconds(60)};     // package imports
    std::chrono::milliseconds dependency_check{std::chrono::seconds(60)};
    std::chrono::milliseconds service_attempt_pause{std::chrono::seconds(1)};  // readiness loop
};

// Process-wide; read at each use.
TimeLimits& time_limits();

// "3 min", "1.5 s", "250 ms": how a limit appears in error texts.
std::string describe_limit(std::chrono::milliseconds limit);

}  // namespace dorva::speech
