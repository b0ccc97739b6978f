/*
 * Carries one feedback record from the raw request to the user's reply. submit_feedback runs the
 * steps in a fixed order: decoding, validation and the endpoint check come before the rate
 * limiter, so a record refused there uses up no attempt. Next a scrubbed copy is serialized,
 * signed if a secret exists, and posted off the coroutine. Detailed causes of a transport failure
 * go to the log, while the user gets a general text. The secret lives only from its reading to the
 * signature.
 */
#include "feedback/submission.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <vector>

#include "common/log.h"
#include "common/runtime.h"
#include "common/utf8.h"
#include "feedback/feedback_decode.h"
#include "feedback/scrub.h"
#include "feedback/signature.h"
#include "feedback/status_text.h"
#include "feedback/validation.h"
#include "feedback/webhook_client.h"

#ifndef DORVA_DEFAULT_FEEDBACK_WEBHOOK_URL
#define DORVA_DEFAULT_FEEDBACK_WEBHOOK_URL ""
#endif

namespace dorva::feedback {
namespace {

std::string transport_error_text(TransportFailure failure) {
    switch (failure) {
        case TransportFailure::TimedOut:
            return "Request timed out. Please check your internet connection and try again.";
        case TransportFailure::Connect:
            return "Unable to connect to feedback service. Please check your internet connection.";
        case TransportFailure::Other: break;
    }
    return "Network error occurred. Please try again later.";
}

// Only the message and the name pass through the scrubber; the other fields are copied as they
// are. An absent name stays absent.
FeedbackData scrubbed_copy(const FeedbackData& record) {
    FeedbackData copy = record;
    copy.message = scrub_personal_data(record.message);
    if (record.name) copy.name = scrub_personal_data(*record.name);
    return copy;
}

// Prints whether a secret is configured and its length in bytes, never the secret.
void log_secret_check(const std::optional<std::string>& secret) {
    log::out(std::string("🔐 Security check: webhook_secret present = ") + (secret ? "true" : "false"));
    if (!secret) return;
    log::out("🔐 Secret length: " + std::to_string(secret->size()) + " characters");
    if (secret->empty()) log::out("⚠️ WEBHOOK_SECRET is empty: the signature is made with an empty key");
}

void forget(std::optional<std::string>& secret) {
    // Resetting alone would release the memory with the secret's bytes still in it, so they are
    // overwritten first.
    if (secret && !secret->empty()) OPENSSL_cleanse(secret->data(), secret->size());
    secret.reset();
}

}  // namespace

std::optional<std::string> read_unicode_environment(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !utf8::is_valid(value)) return std::nullopt;
    // Copied at once, because a later change to the environment may invalidate getenv's pointer.
    return std::string(value);
}

std::string built_in_endpoint() { return DORVA_DEFAULT_FEEDBACK_WEBHOOK_URL; }

std::string feedback_endpoint(const SubmissionSettings& settings) {
    // The default replaces only nullopt: a variable set to an empty string wins over it, and
    // submit_feedback then answers that sending is not configured.
    return settings.environment("FEEDBACK_WEBHOOK_URL").value_or(settings.default_endpoint);
}

asio::awaitable<CommandReply> submit_feedback(CommandRequest request, SubmissionSettings settings) {
    auto decoded = read_feedback_data_arg(request);
    if (!decoded) co_return CommandReply::failure(decoded.error());
    // Refers into decoded, which stays in the coroutine frame until the task ends.
    const FeedbackData& record = decoded.value();

    if (Status valid = validate_feedback(record, settings.clocks.wall); !valid) {
        co_return CommandReply::failure(valid.error());
    }
    // Without an endpoint nothing can be delivered: refused before it could use up the hour.
    const std::string endpoint = feedback_endpoint(settings);
    if (endpoint.empty()) co_return CommandReply::failure(kNotConfiguredText);
    RateLimitStore& limiter = settings.limiter ? *settings.limiter : FEEDBACK_RATE_LIMITER();
    // From here on the submission counts against the hour, whatever happens next.
    if (Status admitted = check_feedback_rate_limit(limiter, settings.clocks); !admitted) {
        co_return CommandReply::failure(admitted.error());
    }
    // Made after validation, so the rules judge what the user typed and only the outgoing copy is
    // altered.
    const FeedbackData scrubbed = scrubbed_copy(record);

    std::optional<std::string> secret = settings.environment("WEBHOOK_SECRET");
    log_secret_check(secret);

    auto client = create_http_client(settings.timeout, kUserAgent);
    if (!client) {
        // This exit comes before the regular wipe further down, so it has to do its own.
        forget(secret);
        co_return CommandReply::failure("Failed to create HTTP client: " + client.error());
    }
    log::out("📝 Submitting feedback: type=" + record.feedback_type + ", rating=" + std::to_string(record.rating) +
             " (validation passed)");

    // The signature covers these exact bytes, so the body must not change once it is signed.
    std::string body;
    body.reserve(128);
    serialize_feedback_data(scrubbed, body);

    std::vector<std::string> headers = {"Content-Type: application/json", std::string("User-Agent: ") + kUserAgent};
    if (secret) headers.push_back("X-Hub-Signature-256: " + sign_feedback_body(body, *secret));
    // Wiped before the wait, so the secret is not kept in memory while the request runs, which may
    // take the whole time-out.
    forget(secret);

    // The only wait of a submission; no lock is held across it.
    PostResult result =
        co_await runtime::run_blocking([&] { return post_webhook(client.value(), endpoint, headers, body); });

    // No status means no complete HTTP answer arrived; any status, even 500, takes the path below.
    if (!result.status) {
        log::out("❌ Feedback submission network error: " + result.description);
        co_return CommandReply::failure(transport_error_text(result.failure));
    }
    const long status = *result.status;
    // 204 succeeds as well as 200; a 302 counts as a failure, since the client does not follow
    // redirects.
    if (status >= 200 && status <= 299) {
        log::out("✅ Feedback submitted successfully (status: " + http_status_text(status) + ")");
        log_security_event(FeedbackSubmission{true, false, std::nullopt}, settings.clocks.wall);
        co_return CommandReply::success(json(kSubmittedText));
    }
    log::out("❌ Feedback submission failed: HTTP " + http_status_text(status));
    co_return CommandReply::failure(failed_status_error_text(status));
}

}  // namespace dorva::feedback
