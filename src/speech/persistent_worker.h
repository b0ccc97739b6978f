#pragma once
// The persistent transcription worker: one interpreter process that loads a
// model once and answers one request line at a time. At most one exists, for
// one model, in a process-wide slot.
#include <asio/awaitable.hpp>
#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>

#include "common/status.h"

namespace dorva::speech {

// Makes sure the slot holds a live worker started for exactly this model name
// (case matters); starts one and waits for its "READY" line otherwise.
asio::awaitable<Status> ensure_persistent_service(std::string model_name);

// What one request came to: the worker's answer line, trimmed, or none when
// the worker stayed silent past the request's bound (it was then killed and
// taken out of the slot). The bound grows once the worker has said how long
// the recording is (see worker_answer_limit).
struct WorkerAnswer {
    std::optional<std::string> line;
    std::chrono::milliseconds bound{};  // the bound in force at the end
};

// Sends "path|language" to the worker and waits for its answer within the
// bound. Blocks its thread for the exchange; the worker's lock is held throughout.
Outcome<WorkerAnswer> exchange_with_worker(const std::string& audio_path, const std::string& language);

// The exchange with a silent worker as an error text.
Outcome<std::string> send_persistent_request(const std::string& audio_path, const std::string& language);

// The error text of a worker that stayed silent past its bound.
std::string silent_worker_text(std::chrono::milliseconds bound);

// Takes the worker out of the slot and kills it; whether there was one.
bool stop_persistent_service();

// The running worker's process id, if the slot holds one (for logs and tests).
std::optional<pid_t> persistent_worker_pid();

}  // namespace dorva::speech
