#pragma once
#include <chrono>
#include <string>

namespace dorva::speech {

// Whether a TCP connection to host:port (numeric IPv4) opens within the time limit.
bool tcp_connects(const std::string& host, int port, std::chrono::milliseconds limit);

}  // namespace dorva::speech
