#pragma once
#include <chrono>
#include <string>

#include "common/status.h"

namespace dorva::speech {

// A plain HTTP GET of http://host:port/path that never goes through a proxy,
// carrying "Authorization: Bearer <token>".
// Success: the body as text. Failure: the speech service's message texts
// ("Failed to connect to health endpoint: ...", "Health check failed with status: 503 Service Unavailable").
Outcome<std::string> get_health(const std::string& host, int port, const std::string& path, const std::string& token,
                                std::chrono::milliseconds limit);

}  // namespace dorva::speech
