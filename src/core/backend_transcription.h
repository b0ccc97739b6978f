#pragma once
// The back-end-only transcription: the stored recording transcribed by a
// one-shot run (or, when the persistent worker already answered for the same
// bytes, that answer), pasted into the focused application, the operation
// closed and the main page told, all without the page's help.
#include <asio/awaitable.hpp>
#include <optional>
#include <string>

#include "common/async_mutex.h"
#include "common/status.h"

namespace dorva::core {

// The answer of a run whose transcript was empty: nothing pasted, the operation left open.
inline constexpr const char* kNothingToInject = "No text to inject - transcription was empty";

struct BackendTranscriptionRequest {
    std::optional<std::string> model;
    std::optional<std::string> language;
    std::optional<std::string> text_to_inject;  // pasted instead of the transcript, even when empty
    std::optional<double> temperature;
};

// Takes the transcription lock (waiting at most fallback_limits().transcription_lock_wait)
// and gives up when TRANSCRIPTION_CANCELLED is set.
asio::awaitable<Outcome<std::string>> execute_backend_transcription(BackendTranscriptionRequest request);

// The same run under the transcription lock that the caller already holds
// (`held` proves it). The cancel flag is the caller's: this run does not look at it.
asio::awaitable<Outcome<std::string>> execute_backend_transcription_held(BackendTranscriptionRequest request,
                                                                         const AsyncMutex::Guard& held);

}  // namespace dorva::core
