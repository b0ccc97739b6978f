// Starting, probing, health-checking and stopping the HTTP speech service,
// against a fake service made by the test. Uses port 5001: runs serially.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <thread>

#include "os/process/child.h"
#include "speech/speech_service.h"
#include "speech/tcp_probe.h"
#include "speech/time_limits.h"
#include "bundled_runtime.h"
#include "speech_test_support.h"
#include "support/eventually.h"

using namespace speech_test;
using namespace std::chrono_literals;
using dorva::json;
namespace speech = dorva::speech;

namespace {

// Reads behaviour.json from its working directory (the script's folder):
// open_after (seconds before listening), never_open, fail_health (how many
// /health requests answer 503 first). Answers only requests that carry the
// token of its environment, and notes each Authorization it got in seen.txt.
const char* kFakeService = R"PY(
import http.server, json, os, time
token = os.environ.get("DORVALINT_SERVICE_TOKEN", "")
cfg = json.load(open("behaviour.json"))
if cfg.get("never_open"):
    time.sleep(3600)
time.sleep(cfg.get("open_after", 0))
state = {"health": 0}

class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        if self.path != "/health":
            self.send_response(404)
            self.end_headers()
            return
        given = self.headers.get("Authorization", "")
        with open("seen.txt", "a") as seen:
            seen.write(given + "\n")
        if not token or given != "Bearer " + token:
            self.send_response(401)
            self.end_headers()
            return
        state["health"] += 1
        if state["health"] <= cfg.get("fail_health", 0):
            self.send_response(503)
            self.end_headers()
            self.wfile.write(b"warming up")
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.end_headers()
        self.wfile.write(b'{"status": "healthy"}')

    def log_message(self, *args):
        pass

http.server.HTTPServer.allow_reuse_address = True
http.server.HTTPServer(("127.0.0.1", 5001), Handler).serve_forever()
)PY";

// Tells only that something accepts connections there, not whose server it is, so tests that care
// about the owner ask the service commands as well.
bool port_open() { return speech::tcp_connects("127.0.0.1", 5001, 200ms); }

// Reads to the end of the stream instead of asking for a size, since files under /proc report a
// size of zero. Binary mode keeps the NUL bytes that separate entries there. A file that cannot be
// opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Records a failure without ending the test, after at most ten seconds or so. It stands between a
// stop and whatever needs the port next, because the tests all share this one port.
void wait_port_closed() {
    EXPECT_TRUE(dorva::testing::eventually([] { return !port_open(); }));
}

// Gives each test its own resource directory with a fake runtime and script, and leaves the port
// closed for the next one. The directory is a member, so it is removed after TearDown has stopped
// the service that works in it.
class SpeechService : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_FALSE(port_open()) << "port 5001 is taken by something else";
        make_fake_interpreter(dir.path);
        // Empty packages are enough: the dependency check before a start has to find both modules,
        // and the fake script imports neither.
        write_file(dir.path / "site" / "faster_whisper" / "__init__.py", "");
        write_file(dir.path / "site" / "whisper" / "__init__.py", "");
        // Replaces the placeholder script that make_fake_interpreter has just written.
        write_file(dir.path / "whisper_service_faster.py", kFakeService);
        behave({});
        SpeechEnvironment::get().shell().set_resource_dir(dir.path);
        // The limits are global and some tests change them, so every test sets the pause anew.
        // Thirty attempts at 100 ms give the fake about 3 s to answer.
        speech::time_limits().service_attempt_pause = 100ms;
        // The log is shared by the whole program; emptying it last keeps lines of earlier tests
        // out of this test's checks.
        SpeechEnvironment::get().take_log();
    }
    // The result is ignored because many tests have already stopped the service or never got one
    // running.
    void TearDown() override {
        (void)speech::stop_whisper_service();
        wait_port_closed();
    }
    // The script loads this file once as it starts, so a change affects the next start and not a
    // running process. An empty argument arrives as null and is written as an empty object,
    // because the script calls get() on what it loads.
    void behave(json cfg) { write_file(dir.path / "behaviour.json", cfg.is_null() ? "{}" : cfg.dump()); }
    bool logged(const std::string& text) { return SpeechEnvironment::get().log_contains(text); }

    ScratchDir dir{"speech-service"};
};

TEST_F(SpeechService, StartsWaitsForHealthAndStops) {
    EXPECT_EQ(run_command("check_whisper_service").value, false);
    EXPECT_TRUE(logged("❌ Whisper service is not running on port 5001"));

    // The delay makes the first attempt find a closed port, which yields the waiting line. Then
    // the first health request is counted as 1, not above fail_health, and gets 503; the second is
    // counted as 2 and gets 200.
    behave({{"open_after", 0.25}, {"fail_health", 1}});
    auto started = run_command("start_whisper_service");
    ASSERT_TRUE(started.ok) << started.error;
    EXPECT_EQ(started.value, nullptr);
    EXPECT_TRUE(logged("✅ Found Structure 2: Everything in resource directory"));
    EXPECT_TRUE(logged("✅ Python dependencies verified"));
    EXPECT_TRUE(logged("❌ Health check failed with status: 503 Service Unavailable"));
    EXPECT_TRUE(logged(
        "⚠️ Service responding but health check failed: Health check failed with status: 503 Service Unavailable"));
    EXPECT_TRUE(logged("✅ Whisper service health: {\"status\": \"healthy\"}"));
    EXPECT_TRUE(logged("⏳ Waiting for Whisper service to be ready... (attempt 1/30)"));

    EXPECT_EQ(run_command("check_whisper_service").value, true);
    // Taken while the service runs, so the same process can be looked up after the stop.
    auto pid = speech::service_pid();
    ASSERT_TRUE(pid);

    auto stopped = run_command("stop_whisper_service");
    EXPECT_TRUE(stopped.ok) << stopped.error;
    EXPECT_TRUE(logged("✅ Whisper service stopped"));
    EXPECT_FALSE(process_alive(*pid)) << "killed and reaped";
    wait_port_closed();
    EXPECT_EQ(run_command("check_whisper_service").value, false);

    // Without this, the next check could be met by a line from before. Stopping when nothing runs
    // is a success with a null value, not an error.
    SpeechEnvironment::get().take_log();
    EXPECT_EQ(run_command("stop_whisper_service").value, nullptr);
    EXPECT_TRUE(logged("ℹ️ Whisper service was not running"));
}

// The fake answers 401 unless the header matches the token in its own environment, so a successful
// start already shows that both sides hold the same one. The rest checks its form, where it can be
// seen, and that a second start gets another.
TEST_F(SpeechService, EachStartHandsItsProcessANewTokenThroughItsEnvironmentOnly) {
    ::setenv("DORVALINT_SERVICE_TOKEN", "inherited-from-whoever-started-us", 1);
    std::vector<std::string> tokens;
    for (int start = 0; start < 2; ++start) {
        // The script appends to this file, so it is removed to make its first line belong to this
        // start.
        std::filesystem::remove(dir.path / "seen.txt");
        auto started = run_command("start_whisper_service");
        ASSERT_TRUE(started.ok) << started.error;
        auto pid = speech::service_pid();
        ASSERT_TRUE(pid);
        // The wrapper replaces itself with python3 by exec, so this pid is the interpreter's and
        // /proc shows the environment and arguments it was really given.
        const std::string proc = "/proc/" + std::to_string(*pid);
        std::string seen = read_file(dir.path / "seen.txt");
        ASSERT_TRUE(seen.starts_with("Bearer ")) << seen;
        // "Bearer " takes 7 characters. With a token of 64 the first newline is at index 71, and
        // 71 - 7 gives the length to cut.
        const std::string token = seen.substr(7, seen.find('\n') - 7);
        EXPECT_EQ(token.size(), 64u);
        EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos) << token;
        std::string environment = read_file(proc + "/environ");
        // Entries in environ end with a NUL, so including it matches the whole value and not just
        // its beginning. It is appended as a char because a NUL inside a literal would end the
        // string there.
        EXPECT_NE(environment.find(std::string("DORVALINT_SERVICE_TOKEN=") + token + '\0'), std::string::npos);
        EXPECT_EQ(environment.find("inherited-from-whoever-started-us"), std::string::npos) << "ours replaces it";
        EXPECT_EQ(read_file(proc + "/cmdline").find(token), std::string::npos) << "never on its command line";
        EXPECT_FALSE(SpeechEnvironment::get().log_contains(token)) << "never logged";
        tokens.push_back(token);
        ASSERT_TRUE(run_command("stop_whisper_service").ok);
        wait_port_closed();
    }
    ::unsetenv("DORVALINT_SERVICE_TOKEN");
    EXPECT_NE(tokens[0], tokens[1]);
}

// Whoever listens on the port first gets every connection: a server we did not
// start is never taken for the service, whoever runs it, and is left alone.
TEST_F(SpeechService, AServerOnThePortThatWeDidNotStartIsNotOurService) {
    // The first server runs the service's own script from the same folder, so the right program on
    // the port is not enough to be accepted. The second belongs to another user.
    struct Case {
        const char* what;
        dorva::os::process::Spec server;
    } cases[] = {
        {"the service script started by someone else",
         {.argv = {"/usr/bin/python3", (dir.path / "whisper_service_faster.py").string()}, .cwd = dir.path}},
        {"another user's HTTP server",
         {.argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "/usr/bin/python3", "-m",
                   "http.server", "--bind", "127.0.0.1", "5001"},
          .cwd = "/"}},
    };
    // Changing the user with setpriv needs root. The skip comes before the loop, so it leaves out
    // both cases and the start that follows them.
    if (::geteuid() != 0) GTEST_SKIP() << "another user's server needs root to start it";
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto other = dorva::os::process::spawn(c.server);
        ASSERT_TRUE(other);
        ASSERT_TRUE(dorva::testing::eventually(port_open));
        // Cleared in each round, so the checks that a line is absent see just this server's
        // commands.
        SpeechEnvironment::get().take_log();

        auto check = run_command("check_whisper_service");
        EXPECT_FALSE(check.ok);
        EXPECT_EQ(check.error, "Port 5001 is taken by another program");
        auto start = run_command("start_whisper_service");
        EXPECT_FALSE(start.ok);
        EXPECT_EQ(start.error, "Port 5001 is taken by another program");
        EXPECT_TRUE(logged("❌ Port 5001 is taken by another program, not by the Whisper service we started"));
        // The health, start and stop successes all begin with this text, so one check rules out
        // the three of them.
        EXPECT_FALSE(logged("✅ Whisper service")) << "nothing about it is taken for ours";
        EXPECT_FALSE(speech::service_pid()) << "nothing was started";
        EXPECT_EQ(run_command("stop_whisper_service").value, nullptr);
        EXPECT_TRUE(logged("ℹ️ Whisper service was not running"));
        EXPECT_TRUE(port_open()) << "not ours to stop";
        // The port must be free before the next round starts its own server.
        other.value().kill_and_reap();
        wait_port_closed();
    }
    // With the port free again, the service starts and is ours.
    ASSERT_TRUE(run_command("start_whisper_service").ok);
    EXPECT_EQ(run_command("check_whisper_service").value, true);
}

// Another program that takes the port while ours is still starting ends the wait at once.
TEST_F(SpeechService, APortTakenWhileTheServiceStartsEndsTheStart) {
    // Our process stays alive without listening, which leaves the port free for the other server
    // to take.
    behave({{"never_open", true}});
    speech::time_limits().service_attempt_pause = 500ms;  // the other server has 15 s to open
    dorva::CommandReply reply;
    // The command blocks until the start has ended, so it runs on its own thread while the test
    // brings in the other server. The reply is read after the join, when that thread can no longer
    // write to it.
    std::thread start([&] { reply = run_command("start_whisper_service"); });
    // The other server may come only once our process exists. Earlier, the start could find the
    // port taken before launching anything and give the same error without ever waiting.
    ASSERT_TRUE(dorva::testing::eventually([] { return speech::service_pid().has_value(); }));
    auto other = dorva::os::process::spawn(
        {.argv = {"/usr/bin/python3", "-m", "http.server", "--bind", "127.0.0.1", "5001"}, .cwd = "/"});
    ASSERT_TRUE(other);
    start.join();
    EXPECT_EQ(reply.error, "Port 5001 is taken by another program");
    other.value().kill_and_reap();
}

// Thirty attempts at 10 ms take well under the 30 seconds the error names; that text does not
// follow the shortened pause.
TEST_F(SpeechService, GivesUpAfterThirtyAttemptsAndNeverOrphansTheProcess) {
    speech::time_limits().service_attempt_pause = 10ms;
    behave({{"never_open", true}});
    auto reply = run_command("start_whisper_service");
    EXPECT_EQ(reply.error, "Whisper service started but not responding on port 5001 after 30 seconds");
    auto log = SpeechEnvironment::get().take_log();
    std::vector<int> waiting, still;
    for (const auto& line : log) {
        int n;
        // A result of 1 means the text before the number matched and the number was read, so each
        // line lands in at most one of the two lists.
        if (sscanf(line.c_str(), "⏳ Waiting for Whisper service to be ready... (attempt %d/30)", &n) == 1)
            waiting.push_back(n);
        if (sscanf(line.c_str(), "⏳ Still waiting for Whisper service... (attempt %d/30)", &n) == 1) still.push_back(n);
    }
    // Attempts 1 to 5 are each logged, then every fifth one with the other wording; 6 to 9, for
    // example, leave no line.
    EXPECT_EQ(waiting, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(still, (std::vector<int>{10, 15, 20, 25, 30}));
    auto stuck = speech::service_pid();
    ASSERT_TRUE(stuck);
    EXPECT_TRUE(process_alive(*stuck)) << "the process stays, so it can still be stopped";

    // The next start stops the silent process before it starts another.
    speech::time_limits().service_attempt_pause = 100ms;
    // The stuck process has already read the old settings and sleeps on; this reaches the process
    // of the next start. The longer pause gives that one time to open the port.
    behave({});
    auto again = run_command("start_whisper_service");
    EXPECT_TRUE(again.ok) << again.error;
    EXPECT_FALSE(process_alive(*stuck));
    EXPECT_NE(speech::service_pid(), stuck);
}

// The delay before listening keeps the first start busy while the other two arrive.
TEST_F(SpeechService, ConcurrentStartsStartOneProcess) {
    behave({{"open_after", 0.3}});
    std::vector<std::thread> starts;
    // Sized before the threads start, so each writes its own element and the vector never moves.
    // The index is captured by value because the loop goes on changing it.
    std::vector<dorva::CommandReply> replies(3);
    for (int i = 0; i < 3; ++i) starts.emplace_back([&, i] { replies[i] = run_command("start_whisper_service"); });
    for (auto& t : starts) t.join();
    for (const auto& r : replies) EXPECT_TRUE(r.ok) << r.error;
    int launched = 0;
    for (const auto& line : SpeechEnvironment::get().take_log())
        launched += line.starts_with("✅ Whisper service process started with PID: ");
    EXPECT_EQ(launched, 1) << "the later starts find the first one answering";
}

TEST_F(SpeechService, StartErrors) {
    // Dependencies missing: the check's stderr is the reason.
    std::filesystem::remove_all(dir.path / "site" / "whisper");
    // The fake runtime's module path no longer holds whisper, so the import itself fails and
    // Python's traceback ends up in the error.
    auto missing = run_command("start_whisper_service");
    EXPECT_TRUE(missing.error.starts_with("Python dependencies missing or corrupted. Error: Traceback")) << missing.error;
    EXPECT_NE(missing.error.find("No module named 'whisper'"), std::string::npos);
    EXPECT_FALSE(speech::service_pid()) << "nothing is started before the checks pass";

    // Neither interpreter nor script: the bare interpreter is probed, then the script is missing.
    ScratchDir empty("speech-service-empty");
    SpeechEnvironment::get().shell().set_resource_dir(empty.path);
    auto no_script = run_command("start_whisper_service");
    EXPECT_EQ(no_script.error, "Whisper script not found at: " + (empty.path / "whisper_service_faster.py").string());
}

}  // namespace

namespace {

// The bundled service script on the real runtime.
TEST(BundledService, StartsAnswersAndStops) {
    // A plain test without the fixture, so it checks the port, sets the directory and waits for
    // the port to close by itself.
    ASSERT_FALSE(port_open());
    SpeechEnvironment::get().shell().set_resource_dir(bundled_resources());
    // Puts back the default limits, as the fixture's tests leave a pause meant for a quick fake.
    speech::time_limits() = speech::TimeLimits{};
    auto started = run_command("start_whisper_service");
    ASSERT_TRUE(started.ok) << started.error;
    // Only the beginning is checked, since the health text comes from the real service here and
    // not from the fake.
    EXPECT_TRUE(SpeechEnvironment::get().log_contains("✅ Whisper service health: "));
    EXPECT_EQ(run_command("check_whisper_service").value, true);
    auto stopped = run_command("stop_whisper_service");
    EXPECT_TRUE(stopped.ok) << stopped.error;
    wait_port_closed();
    EXPECT_EQ(run_command("check_whisper_service").value, false);
}

}  // namespace
