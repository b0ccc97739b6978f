#include "speech/persistent_worker.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>

#include "common/async_mutex.h"
#include "common/log.h"
#include "common/runtime.h"
#include "common/text.h"
#include "os/fd_io.h"
#include "os/process/child.h"
#include "os/process/line_reader.h"
#include "os/process/stream_drain.h"
#include "speech/embedded_scripts.h"
#include "speech/runtime_lookup.h"
#include "speech/time_limits.h"

namespace dorva::speech {

namespace {

using os::process::LineRead;

constexpr std::size_t kPipeBuffer = 8192;

struct PersistentService {
    // Declared before the child so the child is killed before the drain waits for the pipe's end.
    std::unique_ptr<os::process::StreamDrain> stderr_drain;
    os::process::Child process;
    std::unique_ptr<os::process::LineReader> answers;
    std::string model_name;
};

struct Slot {
    std::mutex mutex;
    std::unique_ptr<PersistentService> worker;
};

// Never destroyed: at our exit the worker sees the end of its input and ends by itself.
Slot& PERSISTENT_SERVICE() {
    static Slot* slot = new Slot;
    return *slot;
}

AsyncMutex& SERVICE_STARTUP_MUTEX() {
    static AsyncMutex* mutex = new AsyncMutex;
    return *mutex;
}

std::unique_ptr<PersistentService> take_worker() {
    std::lock_guard lock(PERSISTENT_SERVICE().mutex);
    return std::move(PERSISTENT_SERVICE().worker);
}

void log_stderr_tail(const PersistentService& worker) {
    std::istringstream tail(worker.stderr_drain->tail());
    std::vector<std::string> lines;
    for (std::string line; std::getline(tail, line);)
        if (!trim(line).empty()) lines.push_back(line);
    std::size_t from = lines.size() > 5 ? lines.size() - 5 : 0;
    for (std::size_t i = from; i < lines.size(); ++i) log::out("   - worker stderr: " + lines[i]);
}

// Starts the interpreter and waits for its first line. Runs on the blocking pool.
Status start_worker(const std::string& model) {
    auto location = locate_python_and_script();
    if (!location) return Status::fail(location.error());
    log::out("🚀 Starting persistent Whisper service with model: " + model);

    os::process::Spec spec;
    spec.argv = {location.value().interpreter, "-c", worker_script(model)};
    spec.cwd = script_folder(location.value().script);
    spec.in = spec.out = spec.err = os::process::Stdio::Pipe;
    os::process::ignore_sigpipe();
    auto started = os::process::spawn(spec);
    if (!started) return Status::fail("Failed to start persistent service: " + started.error());

    auto worker = std::make_unique<PersistentService>();
    worker->process = std::move(started.value());
    if (!worker->process.stdin_pipe().valid()) return Status::fail("Failed to get stdin");
    if (!worker->process.stdout_pipe().valid()) return Status::fail("Failed to get stdout");
    // The worker writes several KiB to stderr per request; an unread pipe would stall it.
    worker->stderr_drain = std::make_unique<os::process::StreamDrain>(std::move(worker->process.stderr_pipe()));
    worker->answers = std::make_unique<os::process::LineReader>(worker->process.stdout_pipe().get(), kPipeBuffer);
    worker->model_name = model;

    const auto limit = time_limits().worker_ready;
    LineRead first = worker->answers->read_line(limit);
    switch (first.kind) {
        case LineRead::Kind::Error: return Status::fail("Failed to read ready signal: " + first.text);
        case LineRead::Kind::TimedOut:
            log::out("❌ Persistent worker sent no ready signal within " + describe_limit(limit) + "; killing it");
            log_stderr_tail(*worker);
            return Status::fail("Failed to read ready signal: no answer from the worker within " + describe_limit(limit));
        case LineRead::Kind::Line:
        case LineRead::Kind::End: break;
    }
    if (trim(first.text) != "READY") {
        // Killed rather than left to notice its closed pipes: nothing is left running.
        log_stderr_tail(*worker);
        return Status::fail("Service failed to initialize: " + first.text);
    }
    log::out("✅ Persistent Whisper service started with model: " + model);
    std::unique_ptr<PersistentService> replaced;
    {
        std::lock_guard lock(PERSISTENT_SERVICE().mutex);
        replaced = std::exchange(PERSISTENT_SERVICE().worker, std::move(worker));
    }
    return Status::ok();  // `replaced` (normally none) is killed and reaped here
}

bool refused_in_request(const std::string& text) { return text.find_first_of("|\r\n") != std::string::npos; }

}  // namespace

asio::awaitable<Status> ensure_persistent_service(std::string model) {
    auto startup = co_await SERVICE_STARTUP_MUTEX().lock();
    log::out("🔒 SERVICE STARTUP: Acquired startup mutex for model '" + model + "'");

    bool reuse = false;
    {
        std::lock_guard lock(PERSISTENT_SERVICE().mutex);
        auto& worker = PERSISTENT_SERVICE().worker;
        if (!worker) {
            log::out("🔍 SERVICE CHECK: No service running, needs startup");
        } else {
            // A worker whose process has ended cannot answer; it is replaced like any other.
            bool healthy = !worker->process.try_wait().has_value();
            bool matches = worker->model_name == model;
            log::out(std::string("🔍 SERVICE CHECK: healthy=") + (healthy ? "true" : "false") +
                     ", model_matches=" + (matches ? "true" : "false") + " (current: '" + worker->model_name +
                     "', requested: '" + model + "')");
            reuse = healthy && matches;
        }
    }
    if (reuse) co_return Status::ok();

    log::out("🔄 SERVICE RESTART: Starting new service for model '" + model + "'");
    if (auto old = take_worker()) {
        old.reset();  // killed and reaped
        log::out("🔄 Stopped old persistent service");
    }
    log::out("🚀 Starting new persistent service with model: " + model);
    co_return co_await runtime::run_blocking([&] { return start_worker(model); });
}

namespace {

// The worker's note, ahead of its answer, of how long the recording it decoded is.
constexpr std::string_view kLengthNote = "DURATION ";

// The recording's length from a note ("DURATION 3.52", "DURATION unknown"); none when it is not a note.
std::optional<std::optional<double>> length_note(std::string_view line) {
    if (!line.starts_with(kLengthNote)) return std::nullopt;
    std::string_view value = trim(line.substr(kLengthNote.size()));
    double seconds = 0;
    auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);  // never the locale's
    if (error != std::errc() || end != value.data() + value.size()) return std::optional<double>{};
    return std::optional<double>{seconds};
}

}  // namespace

std::string silent_worker_text(std::chrono::milliseconds bound) {
    return "the speech engine did not answer within " + whole_seconds(bound);
}

Outcome<WorkerAnswer> exchange_with_worker(const std::string& audio_path, const std::string& language) {
    using R = Outcome<WorkerAnswer>;
    if (refused_in_request(language)) return R::fail("Invalid language: it must not contain '|' or a line break");
    if (refused_in_request(audio_path)) return R::fail("Invalid audio path: it must not contain '|' or a line break");

    std::unique_lock lock(PERSISTENT_SERVICE().mutex);
    auto& worker = PERSISTENT_SERVICE().worker;
    if (!worker) return R::fail("Persistent service not available");

    // The request writer buffers kPipeBuffer bytes: a line that fits reaches the
    // pipe only when it is flushed, a longer one is sent straight away. One write
    // of the whole line either way; its failure is named after that step.
    std::string line = audio_path + "|" + language + "\n";
    std::string error;
    if (!os::write_all(worker->process.stdin_pipe().get(), line, error))
        return R::fail((line.size() < kPipeBuffer ? "Failed to flush request: " : "Failed to send request: ") + error);

    using clock = std::chrono::steady_clock;
    const auto sent = clock::now();
    auto bound = time_limits().worker_answer_base;
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(sent + bound - clock::now());
        LineRead answer = worker->answers->read_line(std::max(left, std::chrono::milliseconds(0)));
        switch (answer.kind) {
            case LineRead::Kind::Error: return R::fail("Failed to read response: " + answer.text);
            case LineRead::Kind::TimedOut: {
                // A worker that stopped answering would hold every later request: replace it.
                log::out("❌ Persistent worker gave no answer within " + whole_seconds(bound) + "; killing it");
                log_stderr_tail(*worker);
                auto stuck = std::move(worker);
                lock.unlock();
                stuck.reset();
                return R::ok({std::nullopt, bound});
            }
            case LineRead::Kind::End:
                log::out("⚠️ Persistent worker ended without answering");
                log_stderr_tail(*worker);
                break;
            case LineRead::Kind::Line:
                if (auto length = length_note(answer.text)) {
                    bound = worker_answer_limit(*length);
                    continue;
                }
                break;
        }
        return R::ok({std::string(trim(answer.text)), bound});
    }
}

Outcome<std::string> send_persistent_request(const std::string& audio_path, const std::string& language) {
    auto exchanged = exchange_with_worker(audio_path, language);
    if (!exchanged) return Outcome<std::string>::fail(exchanged.error());
    if (!exchanged.value().line)
        return Outcome<std::string>::fail("Failed to read response: " + silent_worker_text(exchanged.value().bound));
    return Outcome<std::string>::ok(*exchanged.value().line);
}

bool stop_persistent_service() {
    auto worker = take_worker();
    return worker != nullptr;  // killed and reaped as it goes
}

std::optional<pid_t> persistent_worker_pid() {
    std::lock_guard lock(PERSISTENT_SERVICE().mutex);
    if (!PERSISTENT_SERVICE().worker) return std::nullopt;
    return PERSISTENT_SERVICE().worker->process.pid();
}

}  // namespace dorva::speech
