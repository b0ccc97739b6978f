/*
 * Runs the HTTP speech service as a child process and decides whether the program on its port is
 * that child. A start holds the start mutex from the first probe to the last health check: it
 * probes the port, picks a layout, verifies the runtime, makes a token, spawns the process and
 * polls until /health answers. The child lives in one process-wide slot behind its own mutex; the
 * probe reads its pid from there, and whoever stops the process first takes it out. The blocking
 * steps of a start run on the blocking pool.
 */
#include "speech/speech_service.h"

#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string_view>

#include "common/async_mutex.h"
#include "common/log.h"
#include "common/runtime.h"
#include "common/utf8.h"
#include "os/process/capture.h"
#include "os/fd_io.h"
#include "os/process/child.h"
#include "speech/health_request.h"
#include "speech/port_holder.h"
#include "speech/runtime_lookup.h"
#include "speech/tcp_probe.h"
#include "speech/time_limits.h"

namespace dorva::speech {

namespace {

namespace fs = std::filesystem;
constexpr auto kProbeLimit = std::chrono::seconds(1);
constexpr auto kHealthLimit = std::chrono::seconds(5);
// 32 random bytes become a token of 64 hex digits.
constexpr std::size_t kTokenBytes = 32;

// The mutex guards the child pointer. A null child means that no process of ours is on record.
struct ServiceSlot {
    std::mutex mutex;
    std::unique_ptr<os::process::Child> child;
};

// Never destroyed: quitting the program leaves the service running.
ServiceSlot& SERVICE_CHILD() {
    static ServiceSlot* slot = new ServiceSlot;
    return *slot;
}

// Kept apart from the slot's mutex because it is held across suspensions, for as long as a whole
// start takes. The slot's std::mutex is locked just for short steps that do not suspend.
AsyncMutex& SERVICE_START_MUTEX() {
    static AsyncMutex* mutex = new AsyncMutex;
    return *mutex;
}

std::optional<pid_t> child_pid() {
    std::lock_guard lock(SERVICE_CHILD().mutex);
    if (!SERVICE_CHILD().child) return std::nullopt;
    return SERVICE_CHILD().child->pid();
}

// Moving the pointer out leaves the slot empty, so two callers cannot both get the same child. The
// slow kill and wait then happen without the lock.
std::unique_ptr<os::process::Child> take_child() {
    std::lock_guard lock(SERVICE_CHILD().mutex);
    return std::move(SERVICE_CHILD().child);
}

// These names are resolved through PATH, so their absence as a file proves nothing.
bool is_bare_interpreter_name(const std::string& name) {
    return name == "python.exe" || name == "python3" || name == "python";
}

// Checks the interpreter and the script and that the service's packages import.
// Blocks; runs on the blocking pool.
Status verify_runtime(const ServiceLayout& layout) {
    if (!path_present(layout.interpreter)) {
        if (is_bare_interpreter_name(layout.interpreter)) {
            os::process::Spec probe{.argv = {layout.interpreter, "--version"}, .in = os::process::Stdio::Null};
            // Asks only whether the name can be started at all; the exit status of --version is
            // not looked at.
            if (!os::process::run_captured(probe, time_limits().dependency_check))
                return Status::fail("Python executable not found: " + layout.interpreter + " (not in PATH)");
        } else {
            return Status::fail("Python executable not found at: " + layout.interpreter);
        }
    }
    if (!path_present(layout.script)) return Status::fail("Whisper script not found at: " + layout.script);

    log::out("🔍 Checking Python dependencies...");
    // A real import also catches packages that are installed but fail to load, which a look at the
    // file system would miss.
    os::process::Spec check{
        .argv = {layout.interpreter, "-c", "import flask, faster_whisper, whisper; print('Dependencies OK')"},
        .in = os::process::Stdio::Null};
    auto ran = os::process::run_captured(check, time_limits().dependency_check);
    if (!ran) {
        log::out("❌ Failed to run Python dependency check: " + ran.error());
        return Status::fail("Failed to verify Python dependencies: " + ran.error());
    }
    // Tested before the exit status so that a run out of time is reported with its limit and not
    // as missing packages.
    if (ran.value().timed_out) {
        std::string why = "no answer within " + describe_limit(time_limits().dependency_check);
        log::out("❌ Failed to run Python dependency check: " + why);
        return Status::fail("Failed to verify Python dependencies: " + why);
    }
    if (!ran.value().status.success()) {
        std::string err = utf8::lossy(ran.value().err);
        log::out("❌ Python dependency check failed: " + err);
        return Status::fail("Python dependencies missing or corrupted. Error: " + err);
    }
    log::out("✅ Python dependencies verified");
    return Status::ok();
}

// A new random token for each start: only the process we start and we know it.
Outcome<std::string> new_service_token() {
    unsigned char bytes[kTokenBytes];
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on until the buffer is full.
    for (std::size_t got = 0; got < sizeof bytes;) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Outcome<std::string>::fail(os::system_error_text(errno));
        got += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) {
        // High half first: byte 0xA7 becomes "a7".
        token += kHex[b >> 4];
        token += kHex[b & 15];
    }
    return Outcome<std::string>::ok(std::move(token));
}

// Our environment with the token added: the service reads it from there, never
// from its command line, which every local user can read.
std::vector<std::string> service_environment(const std::string& token) {
    // With the "=" included, a variable whose name merely starts the same is kept. An inherited
    // token entry is dropped, so the child sees one value, the new one.
    const std::string prefix = std::string(kServiceTokenVariable) + "=";
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry)
        if (!std::string_view(*entry).starts_with(prefix)) env.emplace_back(*entry);
    env.push_back(prefix + token);
    return env;
}

Status start_service_process(const ServiceLayout& layout, const std::string& token) {
    // A bare name must stay as it is to be looked up in PATH; only an absolute path is normalised.
    std::string interpreter =
        fs::path(layout.interpreter).is_absolute() ? process_path(layout.interpreter) : layout.interpreter;
    std::string script = process_path(layout.script);
    log::out("📍 Normalized Python executable: " + interpreter);
    log::out("📍 Normalized script path: " + script);

    // A process of ours that never answered would be orphaned by a new start: stop it first.
    if (auto old = take_child()) {
        log::out("🔄 Stopping the previous Whisper service process (PID " + std::to_string(old->pid()) + ")");
        old->kill_and_reap();
    }

    os::process::Spec spec{
        .argv = {interpreter, script}, .env = service_environment(token), .cwd = script_folder(script)};
    if (spec.cwd) log::out("📍 Normalized working directory: " + path_text(*spec.cwd));
    auto started = os::process::spawn(spec);
    if (!started) {
        log::out("❌ Failed to start Whisper service: " + started.error());
        return Status::fail("Failed to start Whisper service: " + started.error());
    }
    log::out("✅ Whisper service process started with PID: " + std::to_string(started.value().pid()));
    // Locked for the store alone, so a pid lookup does not wait for the spawn. The start mutex
    // held by the caller keeps a second start from filling the slot in between.
    std::lock_guard lock(SERVICE_CHILD().mutex);
    SERVICE_CHILD().child = std::make_unique<os::process::Child>(std::move(started.value()));
    return Status::ok();
}

// Each round pauses, probes the port and, if our process answers, asks /health. A failed probe and
// a failed health answer both use up a round; a foreign holder ends the wait at once. The token is
// held by reference and lives in the awaiting coroutine.
asio::awaitable<Status> wait_until_ready(const std::string& token) {
    for (int failed = 0;;) {
        if (failed >= kServiceReadinessAttempts) {
            log::out("❌ Whisper service started but not responding after " + std::to_string(kServiceReadinessAttempts) +
                     " seconds");
            co_return Status::fail("Whisper service started but not responding on port 5001 after 30 seconds");
        }
        // The pause comes first because a process just spawned needs time to open its port.
        co_await runtime::sleep_for(time_limits().service_attempt_pause);
        ServiceOnPort found = co_await runtime::run_blocking([] { return probe_whisper_service(); });
        // Ours cannot listen there any more: the port was taken before it got to it.
        if (found == ServiceOnPort::Foreign) co_return Status::fail(kPortTakenText);
        if (found == ServiceOnPort::Ours) {
            log::out("✅ Whisper service successfully started and responding after " + std::to_string(failed + 1) +
                     " seconds");
            // An open port alone is not readiness: the health request carries the token of this
            // start, and only a good answer ends the wait with success.
            auto health = co_await runtime::run_blocking(
                [&] { return get_health(kServiceHost, kServicePort, "/health", token, kHealthLimit); });
            if (health) {
                log::out("✅ Whisper service health: " + health.value());
                log::out("✅ Whisper service health check passed");
                co_return Status::ok();
            }
            log::out("❌ " + health.error());
            log::out("⚠️ Service responding but health check failed: " + health.error());
        }
        ++failed;
        const std::string progress = std::to_string(failed) + "/" + std::to_string(kServiceReadinessAttempts) + ")";
        // Progress is logged for rounds 1 to 5, then for every fifth: 10, 15 and so on up to 30.
        if (failed <= 5)
            log::out("⏳ Waiting for Whisper service to be ready... (attempt " + progress);
        else if (failed % 5 == 0)
            log::out("⏳ Still waiting for Whisper service... (attempt " + progress);
    }
}

}  // namespace

ServiceOnPort probe_whisper_service() {
    // A connection alone says nothing about who answers: any local user can
    // listen on the port first. Ours is the process we started holding it.
    switch (loopback_port_holder(kServicePort, child_pid())) {
        case PortHolder::Other:
            log::out("❌ Port 5001 is taken by another program, not by the Whisper service we started");
            return ServiceOnPort::Foreign;
        // Holding the port is not enough, the process must also accept a connection. If it does
        // not within the limit, the result is Absent, and a start will then replace it.
        case PortHolder::Process:
            if (tcp_connects(kServiceHost, kServicePort, kProbeLimit)) {
                log::out("✅ Whisper service is running on port 5001");
                return ServiceOnPort::Ours;
            }
            break;
        case PortHolder::Nobody: break;
    }
    log::out("❌ Whisper service is not running on port 5001");
    return ServiceOnPort::Absent;
}

// Tries the layouts in a fixed order and returns the first that fits. The bundled interpreter is
// chosen only together with a script; a script found alone is paired with the interpreter from
// PATH.
ServiceLayout choose_service_layout(const fs::path& dir_in) {
    const fs::path dir = dir_in.has_filename() ? dir_in : dir_in.parent_path();
    auto both = [](const fs::path& i, const fs::path& s) { return path_present(i) && path_present(s); };
    const fs::path own_python = dir / kPythonFolder / kInterpreterInFolder;

    if (dir.filename() == kInstalledLayoutFolder) {
        // For /opt/x/app this gives /opt/x, where python sits beside app. A relative "app" without
        // a parent stands for itself.
        fs::path parent = dir.has_parent_path() && dir.parent_path() != dir ? dir.parent_path() : dir;
        fs::path interpreter = parent / kPythonFolder / kInterpreterInFolder;
        if (both(interpreter, dir / kServiceScript)) {
            log::out("✅ Found Structure 0: Bundle structure with executable in app/ subdirectory");
            return {path_text(interpreter), path_text(dir / kServiceScript)};
        }
    }
    if (both(own_python, dir / kInstalledLayoutFolder / kServiceScript)) {
        log::out("✅ Found Structure 1: app/ and python/ subdirectories");
        return {path_text(own_python), path_text(dir / kInstalledLayoutFolder / kServiceScript)};
    }
    if (both(own_python, dir / kServiceScript)) {
        log::out("✅ Found Structure 2: Everything in resource directory");
        return {path_text(own_python), path_text(dir / kServiceScript)};
    }
    // The order matters when several copies exist: app/ wins over the folder itself, and bin/
    // comes last.
    for (const fs::path& script :
         {dir / kInstalledLayoutFolder / kServiceScript, dir / kServiceScript, dir / "bin" / kServiceScript}) {
        if (path_present(script)) {
            log::out("✅ Found Structure 3: System Python with script at " + path_text(script));
            return {kBareInterpreter, path_text(script)};
        }
    }
    log::out("❌ Could not find valid production bundle structure");
    log::out("   Checked paths:");
    log::out("   - Resource dir: " + path_text(dir));
    // There is no error result: the default pair is returned, and verify_runtime then reports the
    // missing script by its path.
    return {kBareInterpreter, path_text(dir / kServiceScript)};
}

asio::awaitable<Status> launch_whisper_service() {
    // Held until the coroutine ends, readiness wait included. A second start therefore waits, and
    // after a successful first one its probe finds the service already running.
    auto serialised = co_await SERVICE_START_MUTEX().lock();
    log::out("🚀 Starting Whisper service...");
    switch (co_await runtime::run_blocking([] { return probe_whisper_service(); })) {
        case ServiceOnPort::Ours: log::out("✅ Whisper service already running"); co_return Status::ok();
        case ServiceOnPort::Foreign: co_return Status::fail(kPortTakenText);
        case ServiceOnPort::Absent: break;
    }
    auto dir = resource_dir();
    if (!dir) co_return Status::fail(dir.error());
    log::out("📍 Resource directory: " + path_text(dir.value()));
    log::out("🏭 Production mode detected");
    ServiceLayout layout = choose_service_layout(dir.value());
    log::out("📍 Python executable: " + layout.interpreter);
    log::out("📍 Whisper script: " + layout.script);
    log::out("🔍 Verifying dependencies...");
    // Verification and the token come before start_service_process, which kills the previous
    // child. A failure in either leaves that child untouched.
    if (auto ok = co_await runtime::run_blocking([&] { return verify_runtime(layout); }); !ok) co_return ok;
    auto token = new_service_token();
    if (!token) {
        log::out("❌ Failed to start Whisper service: " + token.error());
        co_return Status::fail("Failed to start Whisper service: " + token.error());
    }
    if (auto ok = co_await runtime::run_blocking([&] { return start_service_process(layout, token.value()); }); !ok)
        co_return ok;
    co_return co_await wait_until_ready(token.value());
}

// Does not take the start mutex, so it can run while a start is still waiting for readiness. With
// an empty slot it succeeds, which makes repeated stops harmless.
Status stop_whisper_service() {
    log::out("🛑 Stopping Whisper service...");
    auto child = take_child();
    if (!child) {
        log::out("ℹ️ Whisper service was not running");
        return Status::ok();
    }
    if (auto killed = child->kill(); !killed) {
        log::out("❌ Failed to stop Whisper service: " + killed.error());
        return Status::fail("Failed to stop Whisper service: " + killed.error());
    }
    // Collects the exit status, so the killed process does not stay behind as a zombie.
    child->wait();
    log::out("✅ Whisper service stopped");
    return Status::ok();
}

std::optional<pid_t> service_pid() { return child_pid(); }

}  // namespace dorva::speech
