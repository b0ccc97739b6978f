/*
 * Keeps the page's latest recording in shared state and offers commands to store it, clear it or
 * have the back end transcribe. The persistent worker's answer is kept under a lock of its own and
 * is dropped when the recording is cleared or a new operation starts.
 */
#include "core/stored_recording.h"

#include "common/command_args.h"
#include "common/guarded.h"
#include "common/log.h"
#include "core/backend_transcription.h"
#include "state/state.h"

namespace dorva::core {

namespace {

asio::awaitable<CommandReply> store_recording_audio_data(const CommandRequest& request) {
    // The bytes are read before the lock is taken, so it is held just for the move.
    std::vector<std::uint8_t> audio = args::Reader(request).byte_list("audioData");
    auto stored = state::STORED_AUDIO().lock();
    if (stored.poisoned())
        co_return CommandReply::failure(std::string("Failed to store audio data: ") + kPoisonedLockText);
    // An empty recording is stored too: it counts as present.
    *stored = std::move(audio);
    co_return CommandReply::success(nullptr);
}

asio::awaitable<CommandReply> clear_stored_audio_data(const CommandRequest&) {
    if (Status s = clear_stored_audio(); !s) co_return CommandReply::failure(s.error());
    co_return CommandReply::success(nullptr);
}

// The audio is not among the arguments: the four options are optional and go on as given or
// absent.
asio::awaitable<CommandReply> execute_backend_transcription_with_stored_audio(const CommandRequest& request) {
    args::Reader in(request.name, request.args);
    BackendTranscriptionRequest wanted{in.optional_text("modelName"), in.optional_text("language"),
                                       in.optional_text("textToInject"), in.optional_number("temperature")};
    auto answer = co_await execute_backend_transcription(std::move(wanted));
    if (!answer) co_return CommandReply::failure(answer.error());
    co_return CommandReply::success(answer.value());
}

// The worker's answer goes with the recording it was kept for.
void drop_persistent_answer() {
    // A broken lock is passed over silently, so dropping the answer never makes the caller fail.
    if (auto kept = state::LAST_PERSISTENT_ANSWER().lock(); !kept.poisoned()) kept->reset();
}

}  // namespace

// Takes the answer's lock while still holding the recording's, so code that needs both must take
// them in this order to avoid a deadlock. On a broken recording lock it returns early and the kept
// answer stays.
Status clear_stored_audio() {
    auto stored = state::STORED_AUDIO().lock();
    if (stored.poisoned()) return Status::fail(std::string("Failed to clear stored audio data: ") + kPoisonedLockText);
    stored->reset();
    drop_persistent_answer();
    return Status::ok();
}

void drop_stored_audio_for_new_operation() {
    // Dropped first, because the early return below would otherwise leave an old answer behind
    // when the store is empty or its lock broken.
    drop_persistent_answer();
    auto stored = state::STORED_AUDIO().lock();
    if (stored.poisoned() || !stored->has_value()) return;
    stored->reset();
    log::out("🧹 Stored recording of the previous operation dropped");
}

void add_stored_recording_commands(CommandTable& table) {
    table.add("store_recording_audio_data", {"audioData"}, store_recording_audio_data);
    table.add("clear_stored_audio_data", clear_stored_audio_data);
    table.add("execute_backend_transcription_with_stored_audio",
              {"modelName", "language", "textToInject", "temperature"}, execute_backend_transcription_with_stored_audio);
}

}  // namespace dorva::core
