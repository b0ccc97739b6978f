#pragma once
// The HTTP side of a submission: one client per submission, one POST whose
// answer is judged by its status alone.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/status.h"

namespace dorva::feedback {

struct HttpClient {
    std::shared_ptr<void> handle;  // the transfer handle, released with the client
};

// Total time-out for the request and the user agent it sends.
Outcome<HttpClient> create_http_client(std::chrono::milliseconds timeout, const std::string& user_agent);

enum class TransportFailure { TimedOut, Connect, Other };

struct PostResult {
    std::optional<long> status;  // the final status code, when an answer arrived
    TransportFailure failure = TransportFailure::Other;
    std::string description;  // the client's error text; never holds the URL
};

// Blocking POST. Only https is accepted, plain http only to a loopback host;
// redirects are not followed and the answer's body is never read.
PostResult post_webhook(HttpClient& client, const std::string& endpoint, const std::vector<std::string>& headers,
                        const std::string& body);

}  // namespace dorva::feedback
