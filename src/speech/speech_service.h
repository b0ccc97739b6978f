#pragma once
// The runtime's own HTTP speech service on 127.0.0.1 port 5001: started,
// probed, health-checked and stopped by the back end.
#include <asio/awaitable.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>

#include "common/status.h"

namespace dorva::speech {

inline constexpr const char* kServiceHost = "127.0.0.1";
inline constexpr int kServicePort = 5001;
inline constexpr int kServiceReadinessAttempts = 30;
// The environment variable that hands the service the token of its start; the
// service answers only requests that carry it ("Authorization: Bearer <token>").
inline constexpr const char* kServiceTokenVariable = "DORVALINT_SERVICE_TOKEN";

// Whether a TCP connection to the service's address succeeds within 1 s.
bool probe_whisper_service();

// Starts the service (unless one already answers) with a new token and waits
// until its /health answers to that token. Starts are serialised; a process of ours still in the slot is
// stopped before a new one starts.
asio::awaitable<Status> launch_whisper_service();

// Kills the service process we started, if any.
Status stop_whisper_service();

// The service process in the slot, if any (for tests).
std::optional<pid_t> service_pid();

struct ServiceLayout {
    std::string interpreter;
    std::string script;
};
// Chooses interpreter and script by the four resource layouts, logging the one found.
ServiceLayout choose_service_layout(const std::filesystem::path& resource_dir);

}  // namespace dorva::speech
