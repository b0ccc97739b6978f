#include "feedback/feedback_commands.h"

#include "feedback/rate_limiter.h"
#include "feedback/submission.h"

namespace dorva::feedback {
namespace {

// Reads the store only; arguments, if any, are ignored.
asio::awaitable<CommandReply> get_feedback_rate_limit_status(const CommandRequest&) {
    auto status = feedback_rate_limit_status(FEEDBACK_RATE_LIMITER());
    if (!status) co_return CommandReply::failure(status.error());
    co_return CommandReply::success(json::array({status.value().used, status.value().remaining}));
}

// Whether a submission has anywhere to go, so the form can say so before anything is written.
asio::awaitable<CommandReply> is_feedback_configured(const CommandRequest&) {
    co_return CommandReply::success(json(!feedback_endpoint().empty()));
}

}  // namespace

void add_commands(CommandTable& table) {
    table.add("submit_feedback", {"feedbackData"},
              [](const CommandRequest& request) { return submit_feedback(request); });
    table.add("get_feedback_rate_limit_status", get_feedback_rate_limit_status);
    table.add("is_feedback_configured", is_feedback_configured);
}

}  // namespace dorva::feedback
