// Certificate verification stays on: a local TLS server with a self-signed
// certificate is refused as a failure to connect, and nothing is posted.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "common/runtime.h"
#include "feedback/submission.h"
#include "log_capture.h"
#include "os/process/capture.h"
#include "os/process/child.h"
#include "os/process/line_reader.h"

namespace dorva::feedback {
namespace {

namespace proc = dorva::os::process;
using namespace std::chrono;

// A failed openssl step makes the constructor return early with port() still 0, so a test has to
// check the port before it connects. The object owns both the server process and the directory
// with its key and certificate.
class SelfSignedServer {
public:
    SelfSignedServer() {
        // The process id in the name keeps test processes running at the same time from
        // overwriting each other's key.
        dir_ = std::filesystem::temp_directory_path() / ("feedback-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_);
        auto made = proc::run_captured(
            {{"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost", "-days", "1",
              "-keyout", (dir_ / "key.pem").string(), "-out", (dir_ / "cert.pem").string()}},
            seconds(30));
        if (!made || !made.value().status.success()) return;
        // Port 0 lets the system pick a free port. The server prints the chosen one on stdout,
        // which is why that stream is a pipe.
        proc::Spec spec{{"openssl", "s_server", "-accept", "127.0.0.1:0", "-www", "-cert", (dir_ / "cert.pem").string(),
                         "-key", (dir_ / "key.pem").string()}};
        spec.in = proc::Stdio::Null;
        spec.out = proc::Stdio::Pipe;
        spec.err = proc::Stdio::Null;
        auto child = proc::spawn(spec);
        if (!child) return;
        child_ = std::move(child.value());
        proc::LineReader lines(child_.stdout_pipe().get());
        // At most five lines are read with 10 s for each, so a silent server cannot hang the test.
        // A timeout or the end of the output leaves port_ at 0.
        for (int i = 0; i < 5 && port_ == 0; ++i) {
            auto line = lines.read_line(seconds(10));
            if (line.kind != proc::LineRead::Kind::Line) break;
            auto at = line.text.find("ACCEPT 127.0.0.1:");
            if (at != std::string::npos) port_ = std::stoi(line.text.substr(at + 17));
        }
    }
    ~SelfSignedServer() {
        if (child_.pid() > 0) child_.kill_and_reap();
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    int port() const { return port_; }

private:
    std::filesystem::path dir_;
    proc::Child child_;
    int port_ = 0;
};

TEST(SubmitFeedbackTls, SelfSignedCertificateIsAFailureToConnect) {
    SelfSignedServer server;
    ASSERT_NE(server.port(), 0) << "openssl s_server did not start";
    RateLimitStore store;
    SubmissionSettings settings;
    settings.timeout = seconds(10);
    const std::string url = "https://localhost:" + std::to_string(server.port()) + "/webhook/x";
    // The webhook address is handed in through this lookup, so the real process environment stays
    // untouched; other names read as unset.
    settings.environment = [url](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "FEEDBACK_WEBHOOK_URL") return url;
        return std::nullopt;
    };
    settings.limiter = &store;
    testing::LogCapture capture;
    json feedback = {{"feedback_type", "general"},
                     {"rating", 5},
                     {"message", "Works nicely, thanks."},
                     {"app_version", "1.0.11"},
                     {"timestamp", "t"}};
    CommandRequest request{"submit_feedback", json::object(), "main"};
    request.args["feedbackData"] = feedback;
    CommandReply reply;
    // The lambda refers to locals and the reply is read right afterwards, so the coroutine must
    // have finished when this call returns.
    runtime::run_on_own_runtime([&]() -> asio::awaitable<void> { reply = co_await submit_feedback(request, settings); });
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.error, "Unable to connect to feedback service. Please check your internet connection.");
    auto lines = capture.lines_starting("❌ Feedback submission network error: ");
    ASSERT_EQ(lines.size(), 1u);
    // The logged error must not give away the host of the webhook address.
    EXPECT_EQ(lines[0].find("localhost"), std::string::npos) << lines[0];
}

}  // namespace
}  // namespace dorva::feedback
