#include "common/async_slots.h"
#include "common/log.h"
#include "common/runtime.h"
#include "common/text.h"
#include "common/utf8.h"
#include "os/process/capture.h"
#include "speech/embedded_scripts.h"
#include "speech/model_name.h"
#include "speech/runtime_lookup.h"
#include "speech/temp_audio.h"
#include "speech/time_limits.h"
#include "speech/transcription.h"

namespace dorva::speech {

namespace {

// Every run loads the speech packages (a model: some 170 MB and a second of
// CPU) in a fresh interpreter, and the program forks for it; a page that asks
// for hundreds at once would otherwise fill the machine and hold up the GUI
// thread. A few run at a time; the others wait in order, and past a short
// queue a run is refused at once.
constexpr std::size_t kRunsAtOnce = 2;
constexpr std::size_t kRunsWaiting = 16;

AsyncSlots& interpreter_runs() {
    static AsyncSlots slots(kRunsAtOnce, kRunsWaiting);
    return slots;
}

// A run's interpreter takes a whole core for a second or more as it starts;
// at the same priority as the program it left the page and the GUI thread
// short of the processor during a burst, and the window's answers waited.
constexpr int kRunNiceness = 10;

const std::string kTooManyRuns = "too many runs are waiting already (" + std::to_string(kRunsAtOnce) +
                                 " run at a time, " + std::to_string(kRunsWaiting) + " may wait)";

struct ScriptRun {
    bool started = false;
    std::string error;       // why it could not be run, or why it was stopped
    bool succeeded = false;  // exited with code 0
    std::string out, err;    // decoded as UTF-8, invalid sequences replaced
};

// Runs the interpreter with "-c" and a script in the script's folder, standard
// input the null device, both outputs captured. Blocks; call on the blocking pool.
ScriptRun run_script(const RuntimeLocation& where, const std::string& script, std::chrono::milliseconds limit) {
    os::process::Spec spec;
    spec.argv = {where.interpreter, "-c", script};
    spec.cwd = script_folder(where.script);
    spec.in = os::process::Stdio::Null;
    spec.niceness = kRunNiceness;
    if (spec.cwd) log::out("📍 Setting working directory: " + path_text(*spec.cwd));
    auto captured = os::process::run_captured(spec, limit);
    ScriptRun run;
    if (!captured) {
        run.error = captured.error();
        return run;
    }
    run.started = true;
    run.out = utf8::lossy(captured.value().out);
    run.err = utf8::lossy(captured.value().err);
    if (captured.value().timed_out) {
        run.error = "no result within " + describe_limit(limit) + ", the process was stopped";
        return run;
    }
    run.succeeded = captured.value().status.success();
    if (!run.succeeded && run.err.empty()) run.err = "the interpreter ended with " + captured.value().status.describe();
    return run;
}

// The failure of a run that did not succeed, logged and as the caller's error
// text; none when it succeeded. `what` names the run in lower case
// ("transcription"), `what_capitalised` as a sentence starts with it.
std::optional<std::string> run_failure(const ScriptRun& run, const std::string& what,
                                       const std::string& what_capitalised) {
    if (!run.started) {
        log::out("❌ Failed to execute " + what + ": " + run.error);
        return "Failed to execute " + what + ": " + run.error;
    }
    if (run.error.empty() && run.succeeded) return std::nullopt;
    const std::string& reason = run.error.empty() ? run.err : run.error;
    log::out("❌ Direct " + what + " failed: " + reason);
    return what_capitalised + " failed: " + reason;
}

ScriptRun refused_run() {
    ScriptRun run;
    run.error = kTooManyRuns;
    return run;
}

}  // namespace

asio::awaitable<Outcome<std::string>> transcribe_audio_once(std::vector<std::uint8_t> audio,
                                                            std::optional<std::string> model,
                                                            std::optional<std::string> language,
                                                            std::optional<double> temperature) {
    using R = Outcome<std::string>;
    const std::string model_name = model.value_or("base");
    if (auto name = check_model_name(model_name); !name) co_return R::fail(name.error());
    log::out("🎤 Direct audio transcription...");
    auto where = locate_python_and_script();
    if (!where) co_return R::fail(where.error());
    auto slot = co_await interpreter_runs().acquire();
    if (!slot) co_return R::fail(*run_failure(refused_run(), "transcription", "Transcription"));

    auto file = write_temp_audio(audio, "Failed to create temp file: ", "Failed to write audio data: ");
    if (!file) co_return R::fail(file.error());
    const std::string lang = language.value_or("auto");
    const std::string script =
        one_shot_script(model_name, path_text(file.value().path()),
                        lang == "auto" ? std::nullopt : std::optional<std::string>(lang), temperature.value_or(0.1));
    const auto limit = time_limits().one_shot_run;
    ScriptRun run = co_await runtime::run_blocking([&] { return run_script(where.value(), script, limit); });

    if (auto failure = run_failure(run, "transcription", "Transcription")) co_return R::fail(*failure);
    log::out("✅ Direct transcription successful");
    co_return R::ok(std::string(trim(run.out)));
}

asio::awaitable<Outcome<std::string>> check_whisper_health_direct() {
    using R = Outcome<std::string>;
    log::out("🔍 Direct health check for Whisper service...");
    auto where = locate_python_and_script();
    if (!where) co_return R::fail(where.error());
    auto slot = co_await interpreter_runs().acquire();
    if (!slot) co_return R::fail(*run_failure(refused_run(), "health check", "Health check"));
    const auto limit = time_limits().health_run;
    ScriptRun run = co_await runtime::run_blocking([&] { return run_script(where.value(), health_script(), limit); });

    if (auto failure = run_failure(run, "health check", "Health check")) co_return R::fail(*failure);
    std::string report(trim(run.out));
    log::out("✅ Direct health check successful: " + report);
    co_return R::ok(report);
}

}  // namespace dorva::speech
