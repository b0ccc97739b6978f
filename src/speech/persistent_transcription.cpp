#include "common/json.h"
#include "common/log.h"
#include "common/runtime.h"
#include "speech/model_name.h"
#include "speech/persistent_worker.h"
#include "speech/runtime_lookup.h"
#include "speech/silent_wav.h"
#include "speech/temp_audio.h"
#include "speech/transcription.h"
#include "state/state.h"

namespace dorva::speech {

namespace {

// The answer a transcription gets when the engine stayed silent twice: the
// failure object a worker writes for a transcription that failed, so that the
// page ends the dictation with it rather than trying the engine a third time.
std::string silent_engine_answer(std::chrono::milliseconds bound) {
    // Written as the worker's own encoder writes it.
    return "{\"error\": " + to_json_text(json(silent_worker_text(bound))) +
           ", \"text\": \"\", \"language\": \"unknown\"}";
}

}  // namespace

asio::awaitable<Outcome<std::string>> transcribe_audio_persistent(std::vector<std::uint8_t> audio,
                                                                  std::optional<std::string> model_arg,
                                                                  std::optional<std::string> language_arg) {
    using R = Outcome<std::string>;
    const std::string model = model_arg.value_or("base");
    if (auto name = check_model_name(model); !name) co_return R::fail(name.error());
    auto transcription = co_await state::TRANSCRIPTION_MUTEX().lock();
    if (state::TRANSCRIPTION_CANCELLED.exchange(false)) co_return R::fail("Transcription was cancelled");

    const std::string language = language_arg.value_or("auto");
    log::out("📞 TRANSCRIPTION REQUEST: Ensuring service for model '" + model + "'");
    if (auto ready = co_await ensure_persistent_service(model); !ready) co_return R::fail(ready.error());

    auto file = write_temp_audio(audio, "Failed to create temp file: ", "Failed to write audio data: ");
    if (!file) co_return R::fail(file.error());
    const std::string path = path_text(file.value().path());
    auto answer = co_await runtime::run_blocking([&] { return exchange_with_worker(path, language); });
    if (answer && !answer.value().line) {
        // The silent worker is gone; a new one gets the same recording once more.
        log::out("🔄 Transcribing the recording once more with a new worker");
        if (auto ready = co_await ensure_persistent_service(model); !ready) co_return R::fail(ready.error());
        answer = co_await runtime::run_blocking([&] { return exchange_with_worker(path, language); });
    }
    if (!answer) co_return R::fail(answer.error());
    if (!answer.value().line) {
        log::out("❌ Transcription failed: " + silent_worker_text(answer.value().bound) + ", twice");
        co_return R::ok(silent_engine_answer(answer.value().bound));
    }
    log::out("✅ Persistent transcription completed");
    // Kept before the lock is let go, so a fallback that waits for it finds it.
    if (auto kept = state::LAST_PERSISTENT_ANSWER().lock(); !kept.poisoned())
        *kept = state::PersistentAnswer{std::move(audio), *answer.value().line};
    co_return R::ok(*answer.value().line);
}

asio::awaitable<Outcome<std::string>> preload_whisper_model(std::string model) {
    using R = Outcome<std::string>;
    if (auto name = check_model_name(model); !name) co_return R::fail(name.error());
    log::out("🔥 Pre-loading and warming up " + model + " model...");
    log::out("📞 DIRECT TRANSCRIPTION REQUEST: Ensuring service for model '" + model + "'");
    if (auto ready = co_await ensure_persistent_service(model); !ready) co_return R::fail(ready.error());

    auto file = write_temp_audio(make_silent_wav(),
                                 "Failed to create temp file for warm-up: ", "Failed to write dummy audio data: ");
    if (!file) co_return R::fail(file.error());
    const std::string path = path_text(file.value().path());
    // The answer is not looked at: a worker that answers at all has its model loaded.
    auto answer = co_await runtime::run_blocking([&] { return send_persistent_request(path, "auto"); });
    if (!answer) {
        log::out("⚠️ Model warm-up failed: " + answer.error());
        co_return R::ok(model + " model service started (warm-up incomplete)");
    }
    log::out("✅ " + model + " model successfully pre-loaded and warmed up!");
    co_return R::ok(model + " model ready for instant transcription");
}

}  // namespace dorva::speech
