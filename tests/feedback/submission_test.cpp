// submit_feedback end to end against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <thread>

#include "common/runtime.h"
#include "feedback/feedback_data.h"
#include "feedback/scrub.h"
#include "feedback/submission.h"
#include "log_capture.h"
#include "test_http_server.h"

namespace dorva::feedback {
namespace {

using namespace std::chrono;
using testing::Answer;
using testing::LogCapture;
using testing::no_answer;
using testing::ReceivedRequest;
using testing::RefusingPort;
using testing::status_answer;
using testing::TestHttpServer;

using Environment = std::map<std::string, std::string>;

// The base record, which passes validation. Tests take a fresh copy and change single fields, so a
// refusal can be traced to the field they changed.
json valid_feedback() {
    return json{{"name", "Ann Smith"},
                {"email", "ann@example.com"},
                {"feedback_type", "bug"},
                {"rating", 4},
                {"message", "The popup stays open after pasting."},
                {"app_version", "1.0.11"},
                {"timestamp", "2025-03-01T12:00:00.000Z"}};
}

// Puts the record under the one argument key the command reads. The test for a missing key builds
// its CommandRequest by hand instead.
CommandRequest request_for(json feedback) {
    return CommandRequest{"submit_feedback", json{{"feedbackData", std::move(feedback)}}, "main"};
}

// Cuts the submission off from the real process: variables come from the map and admissions go to
// the test's own store. The store is held by pointer, so it must outlive each submission made with
// these settings.
SubmissionSettings settings_for(RateLimitStore& store, Environment env, milliseconds timeout = seconds(10)) {
    SubmissionSettings s;
    s.timeout = timeout;
    // The lambda owns the map, since the settings outlive this call. A name not in the map reads
    // as unset, while a name mapped to "" reads as set but empty; the endpoint and secret tests
    // depend on that difference.
    s.environment = [env = std::move(env)](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    };
    s.default_endpoint = "";
    s.limiter = &store;
    return s;
}

// Blocks until the coroutine has finished. The lambda captures this frame by reference, which
// holds only because the frame stays alive for the whole run.
CommandReply submit(CommandRequest request, SubmissionSettings settings) {
    CommandReply reply;
    runtime::run_on_own_runtime(
        [&]() -> asio::awaitable<void> { reply = co_await submit_feedback(std::move(request), std::move(settings)); });
    return reply;
}

// Counts the timestamps stored for the one user the limiter tracks here. It uses find, so asking
// does not create an entry, and a user without an entry counts as 0.
std::size_t admitted(RateLimitStore& store) {
    auto access = store.lock();
    auto it = access->find(kRateLimitUser);
    return it == access->end() ? 0 : it->second.size();
}

// What a receiver holding the secret computes, compared in constant time.
bool signature_verifies(const ReceivedRequest& request, const std::string& secret) {
    const std::string* header = request.header("x-hub-signature-256");
    // 7 characters of "sha256=" and 64 hex digits make 71. The size must be checked first, because
    // the comparison at the end reads 64 bytes from offset 7 whatever the header holds.
    if (!header || header->size() != 71 || header->rfind("sha256=", 0) != 0) return false;
    unsigned char code[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    static const unsigned char none = 0;
    HMAC(EVP_sha256(), secret.empty() ? static_cast<const void*>(&none) : secret.data(), int(secret.size()),
         reinterpret_cast<const unsigned char*>(request.body.data()), request.body.size(), code, &length);
    std::string expected;
    static const char digits[] = "0123456789abcdef";
    for (unsigned int i = 0; i < length; ++i) {
        // The high half of the byte comes first, so 0x2f becomes "2f". The digits are lower case,
        // and a header in upper case would not match.
        expected += digits[code[i] >> 4];
        expected += digits[code[i] & 0xF];
    }
    return CRYPTO_memcmp(expected.data(), header->data() + 7, 64) == 0;
}

// Walks the edges of each status class: 200 to 299 succeed, 500 to 599 blame the server, and 600
// falls back to the general text. 400 and 429 have their own texts, 401 and 403 share one, and
// other 4xx codes such as 402 get the general one. The test server sends "X" as its reason phrase,
// so the status names expected in the log must come from the client's side.
TEST(SubmitFeedback, EachStatusGivesItsText) {
    struct Case {
        int code;
        bool success;
        std::string text;
        std::string status_text;
    };
    const std::string general = "Failed to submit feedback. Please try again later.";
    const std::string server = "Server temporarily unavailable. Please try again later.";
    const std::string auth = "Authentication failed. Please contact support.";
    const Case cases[] = {
        {200, true, "Feedback submitted successfully", "200 OK"},
        {201, true, "Feedback submitted successfully", "201 Created"},
        {204, true, "Feedback submitted successfully", "204 No Content"},
        {299, true, "Feedback submitted successfully", "299 <unknown status code>"},
        {400, false, "Invalid feedback data. Please check your input and try again.", "400 Bad Request"},
        {401, false, auth, "401 Unauthorized"},
        {403, false, auth, "403 Forbidden"},
        {402, false, general, "402 Payment Required"},
        {404, false, general, "404 Not Found"},
        {413, false, general, "413 Payload Too Large"},
        {422, false, general, "422 Unprocessable Entity"},
        {429, false, "Too many requests. Please wait before trying again.", "429 Too Many Requests"},
        {500, false, server, "500 Internal Server Error"},
        {503, false, server, "503 Service Unavailable"},
        {599, false, server, "599 <unknown status code>"},
        {600, false, general, "600 <unknown status code>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // A 2xx answer whose body reports an error still counts as success.
        TestHttpServer server([&](const ReceivedRequest&) {
            // A 204 answer may not carry a body, so it gets an empty one.
            return status_answer(c.code, c.code == 204 ? "" : "{\"error\":\"rejected\"}");
        });
        RateLimitStore store;
        LogCapture capture;
        CommandReply reply =
            submit(request_for(valid_feedback()), settings_for(store, {{"FEEDBACK_WEBHOOK_URL", server.url()}}));
        EXPECT_EQ(server.requests().size(), 1u);
        EXPECT_EQ(reply.ok, c.success);
        // The value is read as text only on success; a failed reply is judged by its error text.
        EXPECT_EQ(c.success ? reply.value.get<std::string>() : reply.error, c.text);
        auto events = capture.lines_starting("🔒 SECURITY: ");
        if (c.success) {
            EXPECT_EQ(capture.lines_starting("✅ Feedback submitted successfully (status: " + c.status_text + ")").size(), 1u)
                << capture.all();
            ASSERT_EQ(events.size(), 1u);
            EXPECT_NE(
                events[0].find(
                    "\"event_type\":\"feedback_submission\",\"rate_limited\":false,\"severity\":\"info\",\"success\":true"),
                std::string::npos);
        } else {
            EXPECT_EQ(capture.lines_starting("❌ Feedback submission failed: HTTP " + c.status_text).size(), 1u)
                << capture.all();
            // An HTTP failure is logged as a plain line only. The submission event belongs to a
            // delivered record.
            EXPECT_TRUE(events.empty());
        }
        // The place in the limit is taken whatever the server answers, so a 500 costs the user as
        // much as a 200.
        EXPECT_EQ(admitted(store), 1u);
    }
}

// Runs the same record through the three states of the secret: set, set but empty, and unset. The
// signature is recomputed over the bytes the server received, so any change to the body between
// signing and sending would show.
TEST(SubmitFeedback, PostsTheScrubbedRecordSignedOverTheExactBody) {
    json feedback = valid_feedback();
    feedback["message"] = "My card 4111 1111 1111 1111 was declined, call (555) 010-0199.";
    // Forty letters in a row look like an API key to the scrubber, so the whole name is expected
    // to be replaced.
    feedback["name"] = std::string(40, 'q');
    struct Case {
        const char* what;
        Environment env;
        std::optional<std::string> secret;  // what the receiver verifies with
    };
    const Case cases[] = {
        {"secret", {{"WEBHOOK_SECRET", "s3cr\xC3\xA9t-value"}}, "s3cr\xC3\xA9t-value"},
        {"empty secret", {{"WEBHOOK_SECRET", ""}}, ""},
        {"no secret", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestHttpServer server([](const ReceivedRequest&) { return status_answer(200); });
        Environment env = c.env;
        env["FEEDBACK_WEBHOOK_URL"] = server.url("/webhook/0f8fad5b-d9cb-469f-a165-70867728950e");
        RateLimitStore store;
        LogCapture capture;
        CommandReply reply = submit(request_for(feedback), settings_for(store, env));
        ASSERT_TRUE(reply.ok) << reply.error;

        auto requests = server.requests();
        ASSERT_EQ(requests.size(), 1u);
        // The reference points into the local copy made above; binding it to a temporary result of
        // requests() would leave it dangling.
        const ReceivedRequest& r = requests[0];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/webhook/0f8fad5b-d9cb-469f-a165-70867728950e");
        ASSERT_TRUE(r.header("content-type"));
        EXPECT_EQ(*r.header("content-type"), "application/json");
        ASSERT_TRUE(r.header("user-agent"));
        EXPECT_EQ(*r.header("user-agent"), "Dorvalint/1.0.11");
        // A second header would mean that the HTTP library's own user agent went out beside the
        // one set here.
        EXPECT_EQ(r.header_count("user-agent"), 1u);

        FeedbackData expected;
        expected.name = "[API_KEY_REDACTED]";
        expected.email = "ann@example.com";
        expected.feedback_type = "bug";
        expected.rating = 4;
        // \b holds between "call" and the space, so the space and "(" go too.
        expected.message = "My card [CREDIT_CARD_REDACTED] was declined, call[PHONE_REDACTED].";
        expected.app_version = "1.0.11";
        expected.timestamp = "2025-03-01T12:00:00.000Z";
        std::string body;
        // The expected body comes from the serializer itself, so this compares scrubbing and exact
        // bytes, not the format of the record.
        serialize_feedback_data(expected, body);
        EXPECT_EQ(r.body, body);

        auto secret_lines = capture.lines_starting("🔐 ");
        if (c.secret) {
            EXPECT_TRUE(signature_verifies(r, *c.secret));
            ASSERT_EQ(secret_lines.size(), 2u);
            EXPECT_EQ(secret_lines[0], "🔐 Security check: webhook_secret present = true");
            EXPECT_EQ(secret_lines[1], "🔐 Secret length: " + std::to_string(c.secret->size()) + " characters");
        } else {
            // Without a secret the header must be missing altogether, not present with an empty
            // value.
            EXPECT_EQ(r.header("x-hub-signature-256"), nullptr);
            ASSERT_EQ(secret_lines.size(), 1u);
            EXPECT_EQ(secret_lines[0], "🔐 Security check: webhook_secret present = false");
        }
        EXPECT_EQ(capture.lines_starting("📝 Submitting feedback: type=bug, rating=4 (validation passed)").size(), 1u);
    }
}

TEST(SubmitFeedback, TransportFailuresAndRefusedEndpoints) {
    TestHttpServer silent([](const ReceivedRequest&) { return no_answer(); });
    // Headers of a 200 whose body never comes: the answer is judged by its
    // status, so this must end well before the time-out.
    TestHttpServer stalled([](const ReceivedRequest&) {
        // Announces 1000000 bytes, sends 7 and holds the connection open, so a client that waited
        // for the full body would run into its time-out.
        return Answer{"HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\npartial", true};
    });
    TestHttpServer redirecting([&](const ReceivedRequest& r) {
        // The target of the redirect would answer 200, so following it would show up both as a
        // success and as a second request.
        return r.target == "/moved" ? status_answer(200) : status_answer(302, "", "Location: /moved\r\n");
    });
    TestHttpServer accepting([](const ReceivedRequest&) { return status_answer(200); });
    RefusingPort closed;
    const std::string timed_out = "Request timed out. Please check your internet connection and try again.";
    const std::string connect = "Unable to connect to feedback service. Please check your internet connection.";
    const std::string other = "Network error occurred. Please try again later.";
    struct Case {
        const char* what;
        std::optional<std::string> endpoint;  // nullopt: unset
        bool ok;
        std::string text;
        // Tells whether the transport error line is expected. Any HTTP answer, the 302 included,
        // must not write it.
        bool network_line;
        // Short, so that the endpoint that never answers fails quickly; a case may set its own
        // limit as a last member.
        milliseconds timeout = milliseconds(700);
    };
    const std::string closed_url = "http://127.0.0.1:" + std::to_string(closed.port()) + "/webhook/x";
    const Case cases[] = {
        {"never answers", silent.url(), false, timed_out, true},
        {"closed port", closed_url, false, connect, true},
        // A slow resolver must not turn this into a time-out, hence the longer limit.
        {"unresolvable host", "https://feedback.does-not-exist.invalid/webhook/x", false, connect, true, seconds(15)},
        {"stalled body", stalled.url(), true, "Feedback submitted successfully", false},
        {"plain http to localhost", "http://localhost:" + std::to_string(accepting.port()) + "/webhook/x", true,
         "Feedback submitted successfully", false},
        {"redirect not followed", redirecting.url(), false, "Failed to submit feedback. Please try again later.", false},
        {"plain http elsewhere", "http://feedback.example.com/webhook/x", false, other, true},
        {"loopback-looking name", "http://127.0.0.1.example.com/webhook/x", false, other, true},
        {"other scheme", "ftp://127.0.0.1/webhook/x", false, other, true},
        {"not a URL", "feedback endpoint", false, other, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Environment env;
        if (c.endpoint) env["FEEDBACK_WEBHOOK_URL"] = *c.endpoint;
        RateLimitStore store;
        LogCapture capture;
        auto started = steady_clock::now();
        CommandReply reply = submit(request_for(valid_feedback()), settings_for(store, env, c.timeout));
        auto took = steady_clock::now() - started;
        EXPECT_EQ(reply.ok, c.ok);
        EXPECT_EQ(c.ok ? reply.value.get<std::string>() : reply.error, c.text);
        EXPECT_EQ(capture.lines_starting("❌ Feedback submission network error: ").size(), c.network_line ? 1u : 0u)
            << capture.all();
        // This holds for the refused URLs too: the place is taken before the endpoint's scheme and
        // host are judged.
        EXPECT_EQ(admitted(store), 1u) << "a failed delivery still counts";
        // The three extra seconds leave room for starting the runtime and threads on a busy
        // machine.
        EXPECT_LT(took, c.timeout + seconds(3));
        // Searching for an empty text finds it at position 0 of any output, so an unset or empty
        // endpoint has to be skipped.
        if (c.endpoint && !c.endpoint->empty()) {
            EXPECT_EQ(capture.all().find(*c.endpoint), std::string::npos) << "a console line shows the endpoint";
        }
    }
    EXPECT_EQ(redirecting.requests().size(), 1u) << "the redirect must not be followed";
}

// An unset variable falls back to the built-in endpoint, but one set to the empty text overrides
// it and switches sending off. The server's count staying at 1 shows that the second attempt did
// not use the fallback.
TEST(SubmitFeedback, BuiltInEndpointIsUsedOnlyWhenTheVariableIsUnset) {
    TestHttpServer server([](const ReceivedRequest&) { return status_answer(200); });
    RateLimitStore store;
    LogCapture capture;
    SubmissionSettings settings = settings_for(store, {});
    settings.default_endpoint = server.url("/built-in");
    EXPECT_TRUE(submit(request_for(valid_feedback()), settings).ok);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target, "/built-in");

    SubmissionSettings empty_set = settings_for(store, {{"FEEDBACK_WEBHOOK_URL", ""}});
    empty_set.default_endpoint = server.url("/built-in");
    CommandReply reply = submit(request_for(valid_feedback()), empty_set);
    EXPECT_EQ(reply.error, kNotConfiguredText);
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST(SubmitFeedback, WithoutAnEndpointNothingIsCountedOrSent) {
    struct Case {
        const char* what;
        std::optional<std::string> variable;  // nullopt: unset
    } cases[] = {{"unset, empty built-in", std::nullopt}, {"set to the empty text", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Environment env;
        if (c.variable) env["FEEDBACK_WEBHOOK_URL"] = *c.variable;
        RateLimitStore store;
        LogCapture capture;
        // Six tries are one more than the limit of five. If unconfigured attempts were counted,
        // the sixth would return the rate-limit text instead.
        for (int i = 0; i < 6; ++i) {
            CommandReply reply = submit(request_for(valid_feedback()), settings_for(store, env));
            EXPECT_EQ(reply.error, "Feedback sending is not configured.");
        }
        EXPECT_EQ(admitted(store), 0u);
        EXPECT_TRUE(capture.lines_starting("❌ Feedback submission network error: ").empty()) << capture.all();
        // Field errors still come first.
        json bad = valid_feedback();
        bad["rating"] = 9;
        EXPECT_EQ(submit(request_for(bad), settings_for(store, env)).error, "Rating must be between 1 and 5");
    }
}

// One store and one server serve all the steps, so a refusal that wrongly counted or sent
// something would upset the checks that follow. The order checked is arguments, then fields, then
// the rate limit, then sending.
TEST(SubmitFeedback, RefusalsBeforeSendingReachNoServerAndCountNothing) {
    TestHttpServer server([](const ReceivedRequest&) { return status_answer(500); });
    RateLimitStore store;
    Environment env = {{"FEEDBACK_WEBHOOK_URL", server.url()}, {"WEBHOOK_SECRET", "k"}};

    {
        LogCapture capture;
        // An empty argument object fails before the feedback is looked at, so not even a security
        // line is written.
        CommandReply reply = submit(CommandRequest{"submit_feedback", json::object(), "main"}, settings_for(store, env));
        EXPECT_EQ(
            reply.error,
            "invalid args `feedbackData` for command `submit_feedback`: command submit_feedback missing required key feedbackData");
        EXPECT_TRUE(capture.lines().empty());
    }
    {
        LogCapture capture;
        json bad = valid_feedback();
        bad["rating"] = 9;
        CommandReply reply = submit(request_for(bad), settings_for(store, env));
        EXPECT_EQ(reply.error, "Rating must be between 1 and 5");
        // A record with a bad field is refused before the secret is looked up, which leaves the
        // validation failure as its only security event.
        EXPECT_TRUE(capture.lines_starting("🔐").empty());
        EXPECT_EQ(capture.lines_starting("🔒 SECURITY: ").size(), 1u);
    }
    EXPECT_EQ(admitted(store), 0u);
    EXPECT_TRUE(server.requests().empty());

    // Five failed deliveries still count; the sixth never reaches the server.
    LogCapture capture;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(submit(request_for(valid_feedback()), settings_for(store, env)).error,
                  "Server temporarily unavailable. Please try again later.");
    }
    CommandReply sixth = submit(request_for(valid_feedback()), settings_for(store, env));
    EXPECT_EQ(sixth.error, kRateLimitedText);
    EXPECT_EQ(server.requests().size(), 5u);
    // The event reports the 5 places already taken; the refused sixth attempt is not added to
    // them.
    EXPECT_EQ(capture.lines_starting("🔒 SECURITY: {\"attempts\":5,").size(), 1u);
}

// Checking for a free place and taking it must happen as one step under the store's lock.
// Otherwise both threads could see four entries and both would be let through.
TEST(SubmitFeedback, TwoAtOnceForTheLastPlace) {
    TestHttpServer server([](const ReceivedRequest&) { return status_answer(200); });
    RateLimitStore store;
    {
        // The lock is held only inside this block. If it lasted until the threads ran, both would
        // wait for it while this thread waited for them. The four entries carry the present time,
        // so they still count and leave one place out of five.
        auto access = store.lock();
        auto now = steady_clock::now().time_since_epoch();
        (*access)[kRateLimitUser] = {now, now, now, now};
    }
    LogCapture capture;
    CommandReply first, second;
    Environment env = {{"FEEDBACK_WEBHOOK_URL", server.url()}};
    std::thread a([&] { first = submit(request_for(valid_feedback()), settings_for(store, env)); });
    std::thread b([&] { second = submit(request_for(valid_feedback()), settings_for(store, env)); });
    a.join();
    b.join();
    // Just one of the two may succeed; which one is left to the scheduler, so the next line picks
    // the loser by its flag.
    EXPECT_NE(first.ok, second.ok);
    EXPECT_EQ((first.ok ? second : first).error, kRateLimitedText);
    EXPECT_EQ(server.requests().size(), 1u);
}

// The real 30 s limit; out of the default run (see the test folder's CMakeLists).
TEST(SubmitFeedback, DISABLED_RealThirtySecondTimeOut) {
    TestHttpServer silent([](const ReceivedRequest&) { return no_answer(); });
    RateLimitStore store;
    SubmissionSettings settings = settings_for(store, {{"FEEDBACK_WEBHOOK_URL", silent.url()}});
    // settings_for sets ten seconds, so the default of the struct is put back here, and the
    // assertion below pins it to 30.
    settings.timeout = SubmissionSettings{}.timeout;
    ASSERT_EQ(settings.timeout, seconds(30));
    LogCapture capture;
    auto started = steady_clock::now();
    CommandReply reply = submit(request_for(valid_feedback()), settings);
    auto took = steady_clock::now() - started;
    EXPECT_EQ(reply.error, "Request timed out. Please check your internet connection and try again.");
    // The lower bound shows that the wait really ran its course and did not end early on some
    // other error.
    EXPECT_GE(took, seconds(29));
    EXPECT_LT(took, seconds(35));
}

}  // namespace
}  // namespace dorva::feedback
