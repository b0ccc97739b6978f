/*
 * Transcribes the stored recording and pastes the text without the page's help. Both entry points
 * end in run_holding_lock with the transcription lock held: one acquires the lock and honours the
 * cancel flag, the other relies on its caller's guard. A copy of the recording is then matched
 * with the persistent worker's kept answer or sent to a one-shot run, the transcript is taken out
 * of the answer, and the paste is claimed before the clipboard is touched. Only a successful paste
 * reaches the steps that clear the recording, reset the operation flags and notify the page.
 */
#include "core/backend_transcription.h"

#include <stdexcept>

#include "common/guarded.h"
#include "common/json.h"
#include "common/log.h"
#include "common/runtime.h"
#include "common/utf8.h"
#include "core/fallback_timing.h"
#include "core/page_scripts.h"
#include "core/stored_recording.h"
#include "desktop/clipboard.h"
#include "desktop/paste.h"
#include "desktop/popup_cleanup.h"
#include "shell/shell.h"
#include "speech/time_limits.h"
#include "speech/transcription.h"
#include "state/state.h"

namespace dorva::core {

namespace {

using namespace std::chrono_literals;
using Answer = Outcome<std::string>;

// A transcript is private: log lines carry only its length.
std::string characters(const std::string& text) { return std::to_string(utf8::decode(text).cp.size()) + " characters"; }

// An answer that is not JSON, or has no string under "text", is returned whole. An empty "text"
// string therefore gives an empty transcript, while a null one gives the raw JSON.
std::string transcript_of(const std::string& answer) {
    auto parsed = parse_json(answer);
    if (!parsed) {
        log::out("⚠️ Transcription result is not JSON, treating as plain text");
        return answer;
    }
    if (parsed->is_object()) {
        auto text = parsed->find("text");
        if (text != parsed->end() && text->is_string()) return text->get<std::string>();
    }
    log::out("⚠️ No text field in transcription result, using raw result");
    return answer;
}

// The persistent worker already answered for these very bytes (the page's own
// run, whose page was lost before it could paste): that answer is used instead
// of a second run. A failure object is not, so the one-shot run tries again.
std::optional<std::string> persistent_answer_for(const std::vector<std::uint8_t>& audio) {
    // The guard lives until the return, so the comparison and the copy see the same answer. A
    // poisoned lock, an empty slot or a single differing byte counts as no match.
    auto kept = state::LAST_PERSISTENT_ANSWER().lock();
    if (kept.poisoned() || !kept->has_value() || (*kept)->audio != audio) return std::nullopt;
    auto parsed = parse_json((*kept)->answer);
    if (parsed && parsed->is_object() && parsed->contains("error")) return std::nullopt;
    return (*kept)->answer;
}

// The request is only borrowed and must outlive the awaits; run_holding_lock keeps it in its own
// coroutine frame.
asio::awaitable<Answer> transcribe_stored(std::vector<std::uint8_t> audio, const BackendTranscriptionRequest& request) {
    if (auto kept = persistent_answer_for(audio)) {
        log::out("♻️ The persistent worker already transcribed this recording - its answer is used");
        co_return Answer::ok(std::move(*kept));
    }
    co_return co_await speech::transcribe_audio_once(std::move(audio), request.model, request.language,
                                                     request.temperature);
}

// Compares only the start of the error, so details after the debounce text do not matter. Success
// is ruled out first because error() throws on a successful Status.
bool debounced(const Status& pasted) { return !pasted && pasted.error().rfind(desktop::kPasteDebouncedError, 0) == 0; }

// The paste debounce drops a paste less than a second after the last one but
// nothing was pasted then: wait it out instead of counting it as delivered.
asio::awaitable<Status> paste_waiting_out_debounce(const std::string& text) {
    // At least one paste is tried even if the limit is zero or negative. With 3 attempts there are
    // at most two pauses, as the last debounced result is returned without waiting.
    const int attempts = std::max(1, fallback_limits().debounced_paste_attempts);
    for (int attempt = 1;; ++attempt) {
        Status pasted = co_await runtime::run_blocking([&] { return desktop::paste_text(text); });
        // Success and every failure other than the debounce end the loop at once.
        if (!debounced(pasted)) co_return pasted;
        if (attempt >= attempts) {
            log::out("⚠️ Paste still debounced after " + std::to_string(attempts) + " attempts - giving up");
            co_return pasted;
        }
        log::out("⏳ Paste debounced - pasting again in 1000 ms");
        co_await fallback_clock().pause(1000ms);
    }
}

void notify_page(const std::string& pasted) {
    shell::Shell& sh = shell::current();
    // Neither a missing window nor a refused script reaches the caller: the text is already pasted
    // by now, so the run still counts as successful.
    if (!sh.window_exists("main")) return;
    if (Status s = sh.eval_script("main", backend_completion_script(pasted)); s) {
        log::out("✅ Frontend notification sent successfully");
    } else {
        log::out("⚠️ Frontend notification failed (WebView2 context may still be corrupted): " + s.error());
    }
}

// Everything after the lock and the cancel test.
asio::awaitable<Answer> run_holding_lock(BackendTranscriptionRequest request) {
    // The operation may have been closed before the lock was obtained; going on could paste the
    // same recording a second time.
    if (!state::OPERATION_IN_PROGRESS.load()) {
        log::out("✅ BACKEND TRANSCRIPTION SKIPPED: Frontend already completed transcription");
        co_return Answer::ok("Frontend transcription already completed");
    }

    std::vector<std::uint8_t> audio;
    {
        // The inner scope releases the store's lock before the first co_await, so it is not held
        // during the slow transcription.
        auto stored = state::STORED_AUDIO().lock();
        if (stored.poisoned()) {
            log::out(std::string("❌ Failed to access stored audio data: ") + kPoisonedLockText);
            co_return Answer::fail(std::string("Failed to access stored audio data: ") + kPoisonedLockText);
        }
        if (!stored->has_value()) {
            log::out("⚠️ No stored audio data available");
            co_return Answer::fail("No audio data available for backend transcription");
        }
        audio = **stored;  // the store keeps its recording until the paste went through
    }
    log::out("✅ Retrieved stored audio data (" + std::to_string(audio.size()) + " bytes)");

    auto transcribed = co_await transcribe_stored(std::move(audio), request);
    if (!transcribed) {
        log::out("❌ Backend transcription failed: " + transcribed.error());
        co_return Answer::fail("Backend transcription failed: " + transcribed.error());
    }
    log::out("✅ Backend transcription successful");
    const std::string transcript = transcript_of(transcribed.value());

    std::string text;
    // A provided text replaces the transcript only once the transcription has succeeded; a failed
    // run has already returned above.
    if (request.text_to_inject) {
        text = *request.text_to_inject;
        log::out("📝 Using provided text for injection: " + characters(text));
    } else if (transcript.empty()) {
        log::out("⚠️ No transcribed text available, skipping injection");
        // deliver_stored_recording_or_clean_up compares the answer with this constant to tell an
        // empty transcript from a delivery, so it must be returned unchanged.
        co_return Answer::ok(kNothingToInject);
    } else {
        text = transcript;
        log::out("📝 Using transcribed text for injection: " + characters(text));
    }

    // The page may have pasted or closed the operation while this run transcribed
    // (a page held up for seconds): looked at again here, under the lock the
    // page's completion takes, so only one of the two pastes this recording.
    if (!state::claim_paste_for_backend()) {
        log::out("✅ BACKEND TRANSCRIPTION SKIPPED: Frontend already completed transcription");
        co_return Answer::ok("Frontend transcription already completed");
    }
    (void)co_await runtime::run_blocking([] { return desktop::clear_clipboard_with_retry(); });
    // Clearing the clipboard is best effort: its result is dropped and the paste follows after the
    // pause either way.
    co_await fallback_clock().pause(50ms);
    if (Status pasted = co_await paste_waiting_out_debounce(text); !pasted) {
        // The claim is given up again after a failed paste. The recording is still in the store,
        // because it is cleared only further down.
        state::give_up_backend_paste();
        log::out("❌ Failed to paste text: " + pasted.error());
        co_return Answer::fail("Text injection failed: " + pasted.error());
    }
    log::out("✅ Text pasted successfully: " + characters(text));

    (void)clear_stored_audio();
    co_await desktop::cleanup_all_popups();
    // The flags are reset while the transcription lock is still held, so a trigger waiting for
    // that lock finds the operation closed when its turn comes.
    state::OPERATION_IN_PROGRESS.exchange(false);
    state::RECORDING.exchange(false);
    state::WAITING_FOR_RELEASE.exchange(false);
    state::POPUP_VISIBLE.exchange(false);
    // A cancel request that arrived during this run is dropped here; left set, it would stop the
    // next run that takes the lock.
    state::TRANSCRIPTION_CANCELLED.exchange(false);
    (void)clear_stored_audio();
    log::out("✅ BACKEND-ONLY TRANSCRIPTION: Complete transcription flow executed successfully");

    notify_page(text);
    co_return Answer::ok("Backend-only transcription completed successfully. Text injected: '" + text + "'");
}

}  // namespace

// The guard is a local of this coroutine, so the lock stays held until run_holding_lock has
// finished. The cancel flag is read only after the wait, which lets a cancel issued meanwhile take
// effect.
asio::awaitable<Answer> execute_backend_transcription(BackendTranscriptionRequest request) {
    log::out("🚀 BACKEND-ONLY TRANSCRIPTION: Executing with stored audio data");
    const auto limit = fallback_limits().transcription_lock_wait;
    auto transcription = co_await state::TRANSCRIPTION_MUTEX().lock_within(limit);
    if (!transcription) {
        const std::string waited = speech::describe_limit(limit);
        log::out("⏱️ BACKEND TRANSCRIPTION MUTEX: Not free within " + waited + " - giving up");
        co_return Answer::fail("Backend transcription failed: the transcription lock was not free within " + waited);
    }
    log::out("🔒 BACKEND TRANSCRIPTION MUTEX: Acquired exclusive transcription access");
    if (state::TRANSCRIPTION_CANCELLED.load()) {
        log::out("🚫 BACKEND TRANSCRIPTION CANCELLED: Operation was cancelled while waiting for mutex");
        // The cancelled run consumes the flag so that the next one is not stopped too, and it
        // answers with success rather than an error.
        state::TRANSCRIPTION_CANCELLED.exchange(false);
        co_return Answer::ok("Backend transcription cancelled");
    }
    co_return co_await run_holding_lock(std::move(request));
}

// The guard is borrowed, not taken over: the caller must keep it alive until this coroutine has
// completed.
asio::awaitable<Answer> execute_backend_transcription_held(BackendTranscriptionRequest request,
                                                           const AsyncMutex::Guard& held) {
    // A guard that does not hold this very mutex is a programming error. The exception surfaces
    // when the coroutine is awaited, before any shared state is changed.
    if (!held.holds(state::TRANSCRIPTION_MUTEX()))
        throw std::logic_error("the back-end-only transcription needs the transcription lock held");
    log::out("🚀 BACKEND-ONLY TRANSCRIPTION: Executing with stored audio data");
    log::out("🔒 BACKEND TRANSCRIPTION MUTEX: Running under the caller's transcription access");
    co_return co_await run_holding_lock(std::move(request));
}

}  // namespace dorva::core
