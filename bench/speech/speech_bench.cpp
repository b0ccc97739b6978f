// Speech client benchmark, run by hand. The program's persistent worker (A)
// against the engine called directly in its own interpreter (B), in pairs that
// alternate which goes first, with the benchmark and both interpreters pinned
// to one core:
//   - start: the worker's start to READY against the engine's whole-process
//     start (interpreter, imports and model in both), and the first request
//     after READY (no preload) against the second;
//   - requests: the whole command body against the engine's transcription
//     alone, for three utterances, with the time measured inside the worker
//     and the program's glue around it;
//   - the one-shot path (a fresh interpreter per request);
//   - the worker's resident memory over many requests.
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/json.h"
#include "common/log.h"
#include "common/runtime.h"
#include "os/fd_io.h"
#include "os/process/capture.h"
#include "os/process/child.h"
#include "os/process/line_reader.h"
#include "shell/fake_shell.h"
#include "speech/persistent_worker.h"
#include "speech/transcription.h"

namespace fs = std::filesystem;
using namespace dorva;
using namespace std::chrono_literals;
using clock_type = std::chrono::steady_clock;

namespace {

struct Options {
    int runs = 15;
    int requests = 150;
    int cpu = -1;  // none given: the last core this process may use
    fs::path resources = DORVA_SOURCE_DIR "/resources";
};

const char* kUsage =
    "usage: speech_bench [--runs N] [--requests N] [--cpu N] [RESOURCES]\n"
    "  --runs N      pairs per comparison (default 15)\n"
    "  --requests N  requests of the memory run (default 150; 0 skips it)\n"
    "  --cpu N       the core to pin to (default: the last one allowed)\n";

struct Utterance {
    const char* name;
    const char* text;
};

const Utterance kUtterances[] = {
    {"short", "please call me back this afternoon"},  // about 2.4 s
    {"medium", "the delivery is scheduled for tuesday morning so please keep the side gate open until noon"},  // about 5 s
    {"long",
     "the quarterly report is almost finished but we still need the numbers from the finance team "
     "and a short summary of the customer feedback before we can send it out on friday"},  // about 10 s
};

// Status and Outcome have no default value, which use_future needs: carry them out by reference.
template <class T>
T run(asio::awaitable<T> task) {
    std::optional<T> out;
    asio::co_spawn(
        runtime::tasks(), [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(task)); }, asio::use_future)
        .get();
    return std::move(*out);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> r;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) r.push_back(a[i] / b[i]);
    return r;
}

double seconds_between(clock_type::time_point from, clock_type::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "speech_bench: %s\n", what.c_str());
    std::exit(1);
}

void sh(std::vector<std::string> argv) {
    auto r = os::process::run_captured({.argv = argv, .in = os::process::Stdio::Null}, std::chrono::minutes(2));
    if (!r || !r.value().status.success()) fail(argv[0] + " failed: " + (r ? r.value().err : r.error()));
}

struct Clip {
    std::string name;
    fs::path webm;
    double seconds;
    std::vector<std::uint8_t> bytes;
};

Clip make_clip(const fs::path& dir, const Utterance& u) {
    fs::path wav = dir / (std::string(u.name) + ".wav"), webm = dir / (std::string(u.name) + ".webm");
    sh({"flite", "-voice", "slt", "-t", u.text, "-o", wav.string()});
    sh({"ffmpeg", "-loglevel", "error", "-y", "-i", wav.string(), "-c:a", "libopus", "-b:a", "128k", webm.string()});
    std::ifstream in(webm, std::ios::binary);
    Clip c{u.name, webm, static_cast<double>(fs::file_size(wav) - 44) / 32000.0, {}};  // flite: 16 kHz 16-bit mono
    c.bytes.assign(std::istreambuf_iterator<char>(in), {});
    return c;
}

// Pins this process before it starts any thread, so every thread and child
// (the worker, the engine's interpreter) inherits the one core.
int pin_to_one_core(int cpu) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) fail("sched_getaffinity failed");
    if (cpu < 0)
        for (int i = 0; i < CPU_SETSIZE; ++i)
            if (CPU_ISSET(i, &allowed)) cpu = i;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) fail("cannot pin to core " + std::to_string(cpu));
    return cpu;
}

// The worker's own notes of each request (see worker_clock/sitecustomize.py),
// on the same monotonic clock as steady_clock.
class WorkerClock {
public:
    explicit WorkerClock(fs::path file) : file_(std::move(file)) {}
    const fs::path& file() const { return file_; }

    struct Note {
        clock_type::time_point read, answered;
    };
    // The next note of this worker; it is written just after the answer, so wait a little for it.
    Note next(pid_t pid) {
        std::size_t wanted = taken_[pid]++;
        for (auto deadline = clock_type::now() + 2s; clock_type::now() < deadline; std::this_thread::sleep_for(1ms)) {
            auto notes = notes_of(pid);
            if (notes.size() > wanted) return notes[wanted];
        }
        fail("the worker wrote no timing note (is the worker clock loaded?)");
    }

private:
    std::vector<Note> notes_of(pid_t pid) const {
        std::ifstream in(file_);
        std::vector<Note> notes;
        long long p, read_ns, answered_ns;
        while (in >> p >> read_ns >> answered_ns)
            if (p == pid)
                notes.push_back({clock_type::time_point(std::chrono::nanoseconds(read_ns)),
                                 clock_type::time_point(std::chrono::nanoseconds(answered_ns))});
        return notes;
    }
    fs::path file_;
    std::map<pid_t, std::size_t> taken_;
};

struct Request {
    double total, inside, before, after;  // seconds: command body, in the worker, glue before and after it
    std::string text;
};

Request program_request(WorkerClock& clock, const Clip& clip) {
    auto start = clock_type::now();
    auto r = run(speech::transcribe_audio_persistent(clip.bytes, "base", std::nullopt));
    auto end = clock_type::now();
    if (!r) fail("transcription failed: " + r.error());
    auto note = clock.next(*speech::persistent_worker_pid());
    auto line = parse_json(r.value());
    return {seconds_between(start, end), seconds_between(note.read, note.answered), seconds_between(start, note.read),
            seconds_between(note.answered, end),
            line && line->contains("text") ? (*line)["text"].get<std::string>() : r.value()};
}

double start_program_worker() {
    speech::stop_persistent_service();
    auto start = clock_type::now();
    if (auto ok = run(speech::ensure_persistent_service("base")); !ok) fail("worker start failed: " + ok.error());
    return seconds_between(start, clock_type::now());
}

// engine_direct.py in its own interpreter, started as the worker is: same
// interpreter, same folder, without the worker clock.
class EngineAlone {
public:
    explicit EngineAlone(const fs::path& resources) {
        os::process::Spec spec;
        spec.argv = {(resources / "python/bin/python3").string(), DORVA_SOURCE_DIR "/bench/speech/engine_direct.py",
                     "base"};
        spec.cwd = resources;
        spec.env.emplace();
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "PYTHONPATH=", 11) != 0 && std::strncmp(*e, "DORVA_BENCH_", 12) != 0)
                spec.env->push_back(*e);
        spec.in = spec.out = os::process::Stdio::Pipe;
        spec.err = os::process::Stdio::Null;
        auto start = clock_type::now();
        auto child = os::process::spawn(spec);
        if (!child) fail("cannot start the engine: " + child.error());
        child_ = std::move(child.value());
        answers_ = std::make_unique<os::process::LineReader>(child_.stdout_pipe().get());
        if (auto ready = answers_->read_line(60s); ready.text != "READY\n")
            fail("the engine did not start: " + ready.text);
        ready_seconds_ = seconds_between(start, clock_type::now());
    }
    double ready_seconds() const { return ready_seconds_; }

    // The transcription's own time, measured in the engine's process.
    std::pair<double, std::string> transcribe(const Clip& clip) {
        std::string error;
        if (!os::write_all(child_.stdin_pipe().get(), clip.webm.string() + "\n", error)) fail("engine: " + error);
        auto answer = answers_->read_line(120s);
        auto line = parse_json(answer.text);
        if (answer.kind != os::process::LineRead::Kind::Line || !line) fail("engine answered: " + answer.text);
        return {(*line)["seconds"].get<double>(), (*line)["text"].get<std::string>()};
    }

private:
    os::process::Child child_;
    std::unique_ptr<os::process::LineReader> answers_;
    double ready_seconds_ = 0;
};

long rss_kib(pid_t pid, const char* field = "VmRSS:") {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
    return -1;
}

Options parse_options(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto number = [&] {
            if (i + 1 >= argc) fail(std::string("missing value after ") + a + "\n" + kUsage);
            return std::atoi(argv[++i]);
        };
        if (a == "--runs")
            o.runs = std::max(1, number());
        else if (a == "--requests")
            o.requests = std::max(0, number());
        else if (a == "--cpu")
            o.cpu = number();
        else if (a == "--help" || a == "-h" || a.rfind("--", 0) == 0)
            fail(kUsage);
        else
            o.resources = a;
    }
    return o;
}

void print_load() {
    double load[3];
    if (getloadavg(load, 3) == 3)
        std::printf("machine load %.2f %.2f %.2f (other work shows in A and B alike)\n", load[0], load[1], load[2]);
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse_options(argc, argv);
    const int cpu = pin_to_one_core(options.cpu);
    const int n = options.runs;

    shell::FakeShell shell;
    shell.set_resource_dir(options.resources);
    shell::install(&shell);
    log::set_sink([](log::Stream, std::string_view) {});  // the client's log lines would drown the table

    fs::path dir = fs::temp_directory_path() / ("dorva-speech-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    WorkerClock clock(dir / "worker-clock.txt");
    setenv("PYTHONPATH", DORVA_SOURCE_DIR "/bench/speech/worker_clock", 1);
    setenv("DORVA_BENCH_WORKER_CLOCK", clock.file().c_str(), 1);

    std::vector<Clip> clips;
    for (const auto& u : kUtterances) clips.push_back(make_clip(dir, u));
    const Clip& first_clip = clips[0];

    std::printf(
        "Speech client benchmark: A = the program's persistent worker, B = the engine alone in its own\n"
        "interpreter; pairs alternate which goes first; all pinned to core %d; medians of n, ratios as the\n"
        "median of the per-pair ratios.\n",
        cpu);
    print_load();

    // Start: READY against the engine's whole start, then the first two requests (no preload).
    std::vector<double> ready_a, ready_b, first_total, first_inside, second_total, second_inside;
    for (int i = 0; i < n; ++i) {
        auto program = [&] {
            ready_a.push_back(start_program_worker());
            Request first = program_request(clock, first_clip), second = program_request(clock, first_clip);
            first_total.push_back(first.total), first_inside.push_back(first.inside);
            second_total.push_back(second.total), second_inside.push_back(second.inside);
        };
        auto engine = [&] { ready_b.push_back(EngineAlone(options.resources).ready_seconds()); };
        if (i % 2 == 0)
            program(), engine();
        else
            engine(), program();
    }
    std::printf("\nStart (n=%d)\n", n);
    std::printf("  worker start to READY     A %7.3f s   engine whole start B %7.3f s   A/B %.3fx\n", median(ready_a),
                median(ready_b), median(ratios(ready_a, ready_b)));
    std::printf("  first request after READY %7.3f s   (in the worker %7.3f s)\n", median(first_total),
                median(first_inside));
    std::printf("  second request            %7.3f s   (in the worker %7.3f s)   first/second %.3fx\n",
                median(second_total), median(second_inside), median(ratios(first_total, second_total)));

    // Requests: both interpreters loaded and warmed on every clip, then alternated pairs.
    start_program_worker();
    EngineAlone engine(options.resources);
    for (const auto& c : clips) program_request(clock, c), engine.transcribe(c);
    std::printf("\nRequests (n=%d per utterance; glue = command body minus the time in the worker)\n", n);
    std::printf("  %-8s %7s %11s %13s %9s %9s %9s %10s\n", "", "audio", "A command", "A in worker", "glue", "before",
                "after", "B engine");
    int mismatches = 0;
    for (const auto& c : clips) {
        std::vector<double> total, inside, glue, before, after, alone;
        for (int i = 0; i < n; ++i) {
            Request a;
            std::pair<double, std::string> b;
            if (i % 2 == 0)
                a = program_request(clock, c), b = engine.transcribe(c);
            else
                b = engine.transcribe(c), a = program_request(clock, c);
            total.push_back(a.total), inside.push_back(a.inside), glue.push_back(a.total - a.inside);
            before.push_back(a.before), after.push_back(a.after), alone.push_back(b.first);
            if (a.text != b.second) ++mismatches;
        }
        std::printf("  %-8s %5.2f s %9.3f s %11.3f s %6.1f ms %6.1f ms %6.1f ms %8.3f s   A/B %.3fx\n", c.name.c_str(),
                    c.seconds, median(total), median(inside), 1000 * median(glue), 1000 * median(before),
                    1000 * median(after), median(alone), median(ratios(total, alone)));
    }
    if (mismatches) std::printf("  (A and B heard different words in %d pairs)\n", mismatches);
    speech::stop_persistent_service();

    // One-shot path: a fresh interpreter per request.
    std::vector<double> one_shot;
    for (int i = 0; i < n; ++i) {
        auto t = clock_type::now();
        auto r = run(speech::transcribe_audio_once(first_clip.bytes, "base", std::nullopt, 0.0));
        one_shot.push_back(seconds_between(t, clock_type::now()));
        if (!r) fail("one-shot failed: " + r.error());
    }
    std::printf("\nOne-shot (%s utterance, n=%d)  %7.3f s\n", first_clip.name.c_str(), n, median(one_shot));

    // The worker's resident memory over many requests.
    if (options.requests > 0) {
        start_program_worker();
        pid_t pid = *speech::persistent_worker_pid();
        std::printf("\nWorker memory over %d requests (%s utterance, one worker)\n", options.requests,
                    first_clip.name.c_str());
        std::printf("  at READY   %6.1f MiB\n", rss_kib(pid) / 1024.0);
        for (int i = 1; i <= options.requests; ++i) {
            program_request(clock, first_clip);
            if (i == 1 || i == 10 || i % 50 == 0 || i == options.requests)
                std::printf("  after %-4d %6.1f MiB\n", i, rss_kib(pid) / 1024.0);
        }
        std::printf("  peak       %6.1f MiB\n", rss_kib(pid, "VmHWM:") / 1024.0);
        speech::stop_persistent_service();
    }
    fs::remove_all(dir);
    return 0;
}
