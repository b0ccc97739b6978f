#pragma once
// The transcription and preload commands' bodies, and the one-shot
// transcription that the back-end-only fallback also uses.
#include <asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/status.h"

namespace dorva::speech {

// Through the persistent worker, holding the transcription lock throughout.
// Defaults: model "base", language "auto". The answer is the worker's result line.
asio::awaitable<Outcome<std::string>> transcribe_audio_persistent(std::vector<std::uint8_t> audio,
                                                                  std::optional<std::string> model,
                                                                  std::optional<std::string> language);

// Starts the model's worker and warms it up with a second of silence.
asio::awaitable<Outcome<std::string>> preload_whisper_model(std::string model);

// A fresh interpreter for one file (no lock taken). Defaults: model "base",
// language "auto" (automatic detection), temperature 0.1. The answer is the
// script's trimmed standard output, normally one result line.
asio::awaitable<Outcome<std::string>> transcribe_audio_once(std::vector<std::uint8_t> audio,
                                                            std::optional<std::string> model,
                                                            std::optional<std::string> language,
                                                            std::optional<double> temperature);

// Whether the runtime's packages import: the health report line.
asio::awaitable<Outcome<std::string>> check_whisper_health_direct();

}  // namespace dorva::speech
