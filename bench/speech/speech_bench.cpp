// Speech client benchmark, run by hand: worker start to READY, the persistent
// path's latency for a 3 s and a 10 s utterance against the engine called
// directly in Python on the same files, and the one-shot path. Medians of 5.
#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/log.h"
#include "common/runtime.h"
#include "os/process/capture.h"
#include "shell/fake_shell.h"
#include "speech/persistent_worker.h"
#include "speech/transcription.h"

namespace fs = std::filesystem;
using namespace dorva;
using clock_type = std::chrono::steady_clock;

namespace {

constexpr int kRuns = 5;

const char* kShort = "please call me back this afternoon";  // about 3 s
const char* kLong =
    "the quarterly report is almost finished but we still need the numbers from the finance team "
    "and a short summary of the customer feedback before we can send it out on friday";  // about 10 s

// Status and Outcome have no default value, which use_future needs: carry them out by reference.
template <class T>
T run(asio::awaitable<T> task) {
    std::optional<T> out;
    asio::co_spawn(runtime::tasks(), [&]() -> asio::awaitable<void> { out.emplace(co_await std::move(task)); },
                   asio::use_future)
        .get();
    return std::move(*out);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double seconds_since(clock_type::time_point t) {
    return std::chrono::duration<double>(clock_type::now() - t).count();
}

bool sh(std::vector<std::string> argv, std::string* out = nullptr) {
    auto r = os::process::run_captured({.argv = argv, .in = os::process::Stdio::Null}, std::chrono::minutes(10));
    if (!r || !r.value().status.success()) {
        std::fprintf(stderr, "failed: %s\n%s\n", argv[0].c_str(), r ? r.value().err.c_str() : r.error().c_str());
        return false;
    }
    if (out) *out = r.value().out;
    return true;
}

struct Clip {
    fs::path webm;
    double seconds;
    std::vector<std::uint8_t> bytes;
};

Clip make_clip(const fs::path& dir, const std::string& name, const std::string& text) {
    fs::path wav = dir / (name + ".wav"), webm = dir / (name + ".webm");
    sh({"flite", "-voice", "slt", "-t", text, "-o", wav.string()});
    sh({"ffmpeg", "-loglevel", "error", "-y", "-i", wav.string(), "-c:a", "libopus", "-b:a", "128k", webm.string()});
    std::ifstream in(webm, std::ios::binary);
    Clip c{webm, static_cast<double>(fs::file_size(wav) - 44) / 32000.0, {}};
    c.bytes.assign(std::istreambuf_iterator<char>(in), {});
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path resources = argc > 1 ? fs::path(argv[1]) : fs::path(DORVA_SOURCE_DIR "/resources");
    shell::FakeShell shell;
    shell.set_resource_dir(resources);
    shell::install(&shell);
    log::set_sink([](log::Stream, std::string_view) {});  // the client's log lines would drown the table

    fs::path dir = fs::temp_directory_path() / ("dorva-speech-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    std::vector<Clip> clips = {make_clip(dir, "short", kShort), make_clip(dir, "long", kLong)};

    // Worker start to READY (interpreter start, imports and model load).
    std::vector<double> ready;
    for (int i = 0; i < kRuns; ++i) {
        speech::stop_persistent_service();
        auto t = clock_type::now();
        auto ok = run(speech::ensure_persistent_service("base"));
        if (!ok) {
            std::fprintf(stderr, "worker start failed: %s\n", ok.error().c_str());
            return 1;
        }
        ready.push_back(seconds_since(t));
    }

    // Persistent path: the whole command body (lock, temp file, request, answer).
    std::vector<std::vector<double>> persistent(clips.size());
    for (std::size_t c = 0; c < clips.size(); ++c) {
        for (int i = 0; i < kRuns; ++i) {
            auto t = clock_type::now();
            auto r = run(speech::transcribe_audio_persistent(clips[c].bytes, "base", std::nullopt));
            persistent[c].push_back(seconds_since(t));
            if (!r) std::fprintf(stderr, "transcription failed: %s\n", r.error().c_str());
        }
    }
    speech::stop_persistent_service();

    // The engine alone, in Python, on the same files.
    std::string direct_out;
    std::vector<std::string> py = {(resources / "python/bin/python3").string(), DORVA_SOURCE_DIR "/bench/speech/engine_direct.py",
                                   "base", std::to_string(kRuns)};
    for (const auto& c : clips) py.push_back(c.webm.string());
    if (!sh(py, &direct_out)) return 1;
    json direct = *parse_json(direct_out);

    // One-shot path: a fresh interpreter per request.
    std::vector<double> one_shot;
    for (int i = 0; i < kRuns; ++i) {
        auto t = clock_type::now();
        auto r = run(speech::transcribe_audio_once(clips[0].bytes, "base", std::nullopt, 0.0));
        one_shot.push_back(seconds_since(t));
        if (!r) std::fprintf(stderr, "one-shot failed: %s\n", r.error().c_str());
    }

    std::printf("Speech client benchmark, medians of %d runs\n\n", kRuns);
    std::printf("worker start to READY           %6.3f s  (engine model load alone %6.3f s)\n", median(ready),
                median(direct["load_seconds"].get<std::vector<double>>()));
    std::printf("\n%-10s %8s %14s %14s %9s\n", "utterance", "audio", "persistent", "engine alone", "overhead");
    for (std::size_t c = 0; c < clips.size(); ++c) {
        double p = median(persistent[c]);
        double e = median(direct["transcribe_seconds"][clips[c].webm.string()].get<std::vector<double>>());
        std::printf("%-10s %6.2f s %12.3f s %12.3f s %8.3fx\n", c == 0 ? "short" : "long", clips[c].seconds, p, e, p / e);
    }
    std::printf("\none-shot (%.2f s utterance)     %6.3f s\n", clips[0].seconds, median(one_shot));
    fs::remove_all(dir);
    return 0;
}
