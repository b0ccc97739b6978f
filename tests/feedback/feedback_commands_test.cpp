// The two commands as the dispatcher sees them, on the process-wide store and
// the real environment; the whole run's standard output is checked for leaks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "common/runtime.h"
#include "feedback/feedback_commands.h"
#include "feedback/submission.h"
#include "test_http_server.h"

namespace dorva::feedback {
namespace {

using testing::ReceivedRequest;
using testing::status_answer;
using testing::TestHttpServer;

// Looks the command up by name and runs its body to completion before returning. The lambda fills
// reply by reference, so the read below relies on run_on_own_runtime returning only once the
// coroutine is done. An unknown name records a failure and yields a default reply instead of
// dereferencing null.
CommandReply call(const CommandTable& table, const std::string& name, json args) {
    const CommandBody* body = table.find(name);
    EXPECT_NE(body, nullptr) << name;
    CommandReply reply;
    if (!body) return reply;
    const CommandRequest request{name, std::move(args), "main"};
    runtime::run_on_own_runtime([&]() -> asio::awaitable<void> { reply = co_await (*body)(request); });
    return reply;
}

// Sends this process's standard output to a file while alive.
class StdoutToFile {
public:
    StdoutToFile() : path_(testing_path()) {
        // Text already buffered belongs to the real output; without this flush it would land in
        // the file.
        std::fflush(stdout);
        saved_ = ::dup(1);
        std::FILE* f = std::fopen(path_.c_str(), "w");
        ::dup2(::fileno(f), 1);
        // Closes only the descriptor fopen made. Descriptor 1 is a duplicate by now and keeps the
        // file open.
        std::fclose(f);
    }
    ~StdoutToFile() {
        restore();
        std::remove(path_.c_str());
    }
    // Restoring first flushes the last buffered text into the file, so the read below sees the
    // whole capture.
    std::string finish() {
        restore();
        std::ifstream in(path_);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    // The process id keeps test processes running side by side from sharing one file.
    static std::string testing_path() {
        return (std::filesystem::temp_directory_path() / ("feedback-stdout-" + std::to_string(::getpid()))).string();
    }
    // Runs from both finish() and the destructor; the -1 left behind turns the second call into a
    // no-op. The flush has to precede the switch back, or buffered text would reach the real
    // output and escape the leak checks.
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

// The order of calls matters, because the store outlives each call: the fresh status must come
// before the two submissions, and the last status counts them.
TEST(FeedbackCommands, StatusAndSubmissionThroughTheTable) {
    CommandTable table;
    add_commands(table);
    EXPECT_EQ(table.names(),
              (std::vector<std::string>{"get_feedback_rate_limit_status", "is_feedback_configured", "submit_feedback"}));
    ::unsetenv("FEEDBACK_WEBHOOK_URL");
    // With the variable unset the answer follows the built-in endpoint, so this holds whether or
    // not the build has one.
    EXPECT_EQ(call(table, "is_feedback_configured", json::object()).value, json(!built_in_endpoint().empty()));

    CommandReply fresh = call(table, "get_feedback_rate_limit_status", json::object());
    ASSERT_TRUE(fresh.ok) << fresh.error;
    EXPECT_EQ(to_json_text(fresh.value), "[0,5]");

    // One server gives both outcomes, chosen by path: 503 for /webhook/fail and 200 for the rest.
    TestHttpServer server([](const ReceivedRequest& r) { return status_answer(r.target == "/webhook/fail" ? 503 : 200); });
    const std::string secret = "very-secret-signing-key-7741";
    const std::string message = "Dictation drops the first word quite often.";
    const std::string name = "Bartholomew Quill";
    const std::string email = "bartholomew.quill@example.net";
    json feedback = {{"name", name},    {"email", email},     {"feedback_type", "feature"},
                     {"rating", 2},     {"message", message}, {"app_version", "1.0"},
                     {"timestamp", "t"}};

    // Loopback requests never go through a proxy, even when one is configured.
    testing::RefusingPort proxy;
    // A request sent to this port would not reach the server above, and the count of two requests
    // below would fail.
    const std::string proxy_url = "http://127.0.0.1:" + std::to_string(proxy.port());
    for (const char* variable : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) ::setenv(variable, proxy_url.c_str(), 1);

    // Failure text that gtest prints before finish() goes to the file as well.
    StdoutToFile captured;
    ::setenv("WEBHOOK_SECRET", secret.c_str(), 1);
    ::setenv("FEEDBACK_WEBHOOK_URL", server.url("/webhook/ok").c_str(), 1);
    EXPECT_EQ(call(table, "is_feedback_configured", json::object()).value, json(true));
    CommandReply sent = call(table, "submit_feedback", json{{"feedbackData", feedback}});
    ::setenv("FEEDBACK_WEBHOOK_URL", server.url("/webhook/fail").c_str(), 1);
    // Only the variable changed since the first call, so reaching the failing path shows that the
    // endpoint is read again for each submission.
    CommandReply failed = call(table, "submit_feedback", json{{"feedbackData", feedback}});
    ::unsetenv("WEBHOOK_SECRET");
    ::unsetenv("FEEDBACK_WEBHOOK_URL");
    // The environment belongs to the process, so a leftover proxy would affect later tests.
    for (const char* variable : {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"}) ::unsetenv(variable);
    // Standard output is back in place before the checks, so their failures are visible.
    const std::string out = captured.finish();

    EXPECT_TRUE(sent.ok) << sent.error << "\n" << out;
    EXPECT_EQ(sent.value, json("Feedback submitted successfully"));
    EXPECT_EQ(failed.error, "Server temporarily unavailable. Please try again later.");
    // Stops the test here if a request is absent, since the next line indexes the list.
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_NE(server.requests()[0].header("x-hub-signature-256"), nullptr);

    EXPECT_NE(out.find("🔐 Security check: webhook_secret present = true\n"), std::string::npos) << out;
    EXPECT_NE(out.find("✅ Feedback submitted successfully (status: 200 OK)\n"), std::string::npos) << out;
    // The address and the path are on the list too: the log may say whether a secret is present
    // and what the status was, but not where the feedback went.
    for (const std::string& hidden : {secret, message, name, email, std::string("127.0.0.1"), std::string("/webhook/")}) {
        EXPECT_EQ(out.find(hidden), std::string::npos) << "standard output shows " << hidden << ":\n" << out;
    }

    // Arguments are ignored, and asking records nothing.
    for (json args : {json::object(), json{{"anything", 1}}}) {
        CommandReply status = call(table, "get_feedback_rate_limit_status", args);
        ASSERT_TRUE(status.ok);
        // The 503 submission used up a place just as the successful one did: 2 used, 3 left of 5.
        EXPECT_EQ(to_json_text(status.value), "[2,3]");
    }
}

TEST(FeedbackCommands, ProxyTunnelAnswerIsNotTheWebhooksAnswer) {
    // A proxy that accepts the tunnel and then drops it: the TLS handshake with
    // the webhook never happens, so nothing was delivered.
    TestHttpServer proxy([](const ReceivedRequest&) {
        return testing::Answer{"HTTP/1.1 200 Connection established\r\n\r\n", false};
    });
    ::setenv("HTTPS_PROXY", proxy.url("").c_str(), 1);
    RateLimitStore store;
    SubmissionSettings settings;
    // A store of its own keeps this submission out of the process-wide count.
    settings.limiter = &store;
    settings.timeout = std::chrono::seconds(10);
    // Supplies the endpoint without touching the process environment; the proxy variable above is
    // set in the real one.
    settings.environment = [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "FEEDBACK_WEBHOOK_URL") return "https://feedback.example.com/webhook/x";
        return std::nullopt;
    };
    CommandRequest request{"submit_feedback", json::object(), "main"};
    request.args["feedbackData"] = {{"feedback_type", "bug"},
                                    {"rating", 1},
                                    {"message", "Crashes on start-up."},
                                    {"app_version", "1"},
                                    {"timestamp", "t"}};
    CommandReply reply;
    runtime::run_on_own_runtime([&]() -> asio::awaitable<void> { reply = co_await submit_feedback(request, settings); });
    ::unsetenv("HTTPS_PROXY");

    ASSERT_EQ(proxy.requests().size(), 1u);
    // CONNECT only asks for the tunnel. Taking its 200 for the webhook's answer would report a
    // delivery that did not happen.
    EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "Unable to connect to feedback service. Please check your internet connection.");
}

}  // namespace
}  // namespace dorva::feedback
