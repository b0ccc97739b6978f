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

// What answers on the service's address: nothing, the service process we
// started (it holds the port and a connection opens within 1 s), or another program.
enum class ServiceOnPort { Absent, Ours, Foreign };
ServiceOnPort probe_whisper_service();

// The answer of the service check and of a start that finds the port held by
// a program that is not the service we started.
inline constexpr const char* kPortTakenText = "Port 5001 is taken by another program";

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
