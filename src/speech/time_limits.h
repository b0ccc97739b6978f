#pragma once
// How long the speech client waits for its child processes before it kills
// them. Generous enough for a real Whisper model on a slow CPU; tests shorten them.
#include <chrono>
#include <optional>
#include <string>

namespace dorva::speech {

struct TimeLimits {
    std::chrono::milliseconds worker_ready{std::chrono::minutes(3)};  // model load up to "READY"
    // One transcription request: the bundled engine decodes at about 0.3x real
    // time, so a worker still silent after the base time plus three times the
    // recording's length has stopped working. Until the worker has said how
    // long the recording is, the base time alone applies.
    std::chrono::milliseconds worker_answer_base{std::chrono::seconds(15)};
    double worker_answer_per_audio_second = 3.0;
    // When the speech package cannot tell the recording's length.
    std::chrono::milliseconds worker_answer_unknown_length{std::chrono::minutes(10)};
    std::chrono::milliseconds one_shot_run{std::chrono::minutes(15)};  // load + transcribe + exit
    std::chrono::milliseconds health_run{std::chrono::seconds(60)};    // package imports
    std::chrono::milliseconds dependency_check{std::chrono::seconds(60)};
    std::chrono::milliseconds service_attempt_pause{std::chrono::seconds(1)};  // readiness loop
};

// Process-wide; read at each use.
TimeLimits& time_limits();

// "3 min", "1.5 s", "250 ms": how a limit appears in error texts.
std::string describe_limit(std::chrono::milliseconds limit);

// The bound on one request's answer for a recording of this length, if known.
std::chrono::milliseconds worker_answer_limit(std::optional<double> audio_seconds);

// A limit in whole seconds, rounded up: "26 s".
std::string whole_seconds(std::chrono::milliseconds limit);

}  // namespace dorva::speech
