#pragma once
// The persistent transcription worker: one interpreter process that loads a
// model once and answers one request line at a time. At most one exists, for
// one model, in a process-wide slot.
#include <asio/awaitable.hpp>
#include <optional>
#include <string>
#include <sys/types.h>

#include "common/status.h"

namespace dorva::speech {

// Makes sure the slot holds a live worker started for exactly this model name
// (case matters); starts one and waits for its "READY" line otherwise.
asio::awaitable<Status> ensure_persistent_service(std::string model_name);

// Sends "path|language" to the worker and returns its answer line, trimmed.
// Blocks its thread for the exchange; the worker's lock is held throughout.
Outcome<std::string> send_persistent_request(const std::string& audio_path, const std::string& language);

// Takes the worker out of the slot and kills it; whether there was one.
bool stop_persistent_service();

// The running worker's process id, if the slot holds one (for logs and tests).
std::optional<pid_t> persistent_worker_pid();

}  // namespace dorva::speech
