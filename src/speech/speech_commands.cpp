/*
 * Connects command names to the speech functions. Each handler reads its arguments by name, awaits
 * the work and turns the outcome into a CommandReply, so errors travel as reply text. Work that
 * blocks a thread is sent to the blocking pool, while functions that are coroutines themselves are
 * awaited directly. The handlers capture nothing and share no state here.
 */
#include "speech/speech_commands.h"

#include "common/command_args.h"
#include "common/runtime.h"
#include "speech/speech_service.h"
#include "speech/transcription.h"

namespace dorva::speech {

namespace {

CommandReply reply(const Outcome<std::string>& result) {
    return result ? CommandReply::success(result.value()) : CommandReply::failure(result.error());
}

// A Status carries no value, so success is answered with null.
CommandReply reply(const Status& status) {
    return status ? CommandReply::success(nullptr) : CommandReply::failure(status.error());
}

}  // namespace

void add_commands(CommandTable& table) {
    table.add("transcribe_audio_persistent", {"audioData", "modelName", "language"},
              [](const CommandRequest& request) -> asio::awaitable<CommandReply> {
                  // The handler is a coroutine holding the request by reference, so the request
                  // must outlive the whole await. The arguments are taken out before the first
                  // suspension.
                  args::Reader in(request);
                  auto audio = in.byte_list("audioData");
                  auto model = in.optional_text("modelName");
                  auto language = in.optional_text("language");
                  co_return reply(co_await transcribe_audio_persistent(std::move(audio), model, language));
              });
    table.add("preload_whisper_model", {"modelName"}, [](const CommandRequest& request) -> asio::awaitable<CommandReply> {
        args::Reader in(request.name, request.args);
        // Read with text, not optional_text: the preload takes a plain string and has no default
        // model.
        co_return reply(co_await preload_whisper_model(in.text("modelName")));
    });
    table.add("transcribe_audio_direct", {"audioData", "modelName", "language", "temperature"},
              [](const CommandRequest& request) -> asio::awaitable<CommandReply> {
                  args::Reader in(request);
                  auto audio = in.byte_list("audioData");
                  auto model = in.optional_text("modelName");
                  auto language = in.optional_text("language");
                  auto temperature = in.optional_number("temperature");
                  co_return reply(co_await transcribe_audio_once(std::move(audio), model, language, temperature));
              });
    table.add("check_whisper_health_direct", [](const CommandRequest&) -> asio::awaitable<CommandReply> {
        co_return reply(co_await check_whisper_health_direct());
    });
    table.add("check_whisper_service", [](const CommandRequest&) -> asio::awaitable<CommandReply> {
        // The probe can wait up to a second for a connection, which would stall the event loop if
        // called directly.
        switch (co_await runtime::run_blocking([] { return probe_whisper_service(); })) {
            case ServiceOnPort::Ours: co_return CommandReply::success(true);
            case ServiceOnPort::Absent: co_return CommandReply::success(false);
            // A foreign program on the port is reported as an error, not as false, so the caller
            // can tell it from a service that is merely not running.
            case ServiceOnPort::Foreign: break;
        }
        co_return CommandReply::failure(kPortTakenText);
    });
    table.add("start_whisper_service", [](const CommandRequest&) -> asio::awaitable<CommandReply> {
        co_return reply(co_await launch_whisper_service());
    });
    table.add("stop_whisper_service", [](const CommandRequest&) -> asio::awaitable<CommandReply> {
        // Stopping waits for the killed process to end, hence the blocking pool.
        co_return reply(co_await runtime::run_blocking([] { return stop_whisper_service(); }));
    });
}

}  // namespace dorva::speech
